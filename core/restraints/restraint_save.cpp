/*
 * Stores a restraint list as binary records and rebuilds it, with writer and reader depending on
 * the same field order and sizes. Weight, scopes and penalties are not part of the stored data.
 * Reading checks the length of each record before taking values from it and stops at the first
 * mismatch.
 */
#include "core/restraints/restraint_save.hpp"

#include <cstdint>

#include "core/crystal/sequential_records.hpp"

namespace rrestr {

namespace {
constexpr const char* kReadError = "Error on reading restraints information";

// The exact size is demanded, so a record of another sort is not taken for a count.
std::optional<std::int32_t> read_int_record(std::istream& in) {
    auto rec = seqrec::read_record(in);
    if (!rec || rec->size() != sizeof(std::int32_t)) return std::nullopt;
    seqrec::Reader r(rec->data(), rec->size());
    return r.get<std::int32_t>();
}
}  // namespace

void save_restraints(std::ostream& out, const RestraintList& list) {
    std::vector<unsigned char> buf;
    // The writer works on buf, so clearing buf between records lets the same writer be reused.
    seqrec::Writer w(buf);
    w.put(static_cast<std::int32_t>(list.size()));
    seqrec::write_record(out, buf);
    for (const RESTRAINT_TYPE& r : list) {
        buf.clear();
        w.put(static_cast<std::int32_t>(r.atoms.size()));
        seqrec::write_record(out, buf);
        buf.clear();
        w.put(static_cast<std::int32_t>(r.kind));
        for (int a : r.atoms) w.put(static_cast<std::int32_t>(a));
        w.put(r.value);
        w.put(r.target);
        w.put(r.sigma);
        seqrec::write_record(out, buf);
    }
}

void read_restraints(std::istream& in, RestraintList& list, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    const auto n = read_int_record(in);
    if (!n) {
        errormod::error_set(error, kReadError);
        return;
    }
    if (*n <= 0) return;
    // New records start from defaults, but a list already of this length keeps its records, and
    // with them the fields that are not read below.
    restraint_list_alloc(list, *n);
    for (std::int32_t i = 0; i < *n; ++i) {
        const auto m = read_int_record(in);
        if (!m || *m < 0) {
            errormod::error_set(error, kReadError);
            return;
        }
        auto rec = seqrec::read_record(in);
        // Kind and atoms take 4 bytes each and the three floats 12: a restraint on 3 atoms needs 4
        // * 4 + 12 = 28 bytes.
        const std::size_t expected = sizeof(std::int32_t) * (1 + static_cast<std::size_t>(*m)) + 3 * sizeof(float);
        if (!rec || rec->size() != expected) {
            errormod::error_set(error, kReadError);
            return;
        }
        seqrec::Reader rd(rec->data(), rec->size());
        RESTRAINT_TYPE& r = list[static_cast<std::size_t>(i)];
        r.kind = rd.get<std::int32_t>();
        r.atoms.assign(static_cast<std::size_t>(*m), 0);
        for (int& a : r.atoms) a = rd.get<std::int32_t>();
        r.value = rd.get<float>();
        r.target = rd.get<float>();
        r.sigma = rd.get<float>();
    }
}

}  // namespace rrestr

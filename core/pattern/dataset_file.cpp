/*
 * Saves patterns as a sequence of binary records on a unit and restores them. Each pattern has a
 * header with its counts, an optional wavelength record and, if it has points, a main record, the
 * arrays that are not empty and a style record. The reader learns from the counts which records
 * follow, so dataset_write and dataset_read must change together, field by field. The list
 * versions put the number of patterns in front. Net, smoothed, the angle corrections and the
 * profile sets are not saved.
 */
#include "core/pattern/dataset_file.hpp"

#include <cstring>

#include "core/util/text_source.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace datasetmod {

namespace {

// One record being written.
struct Out {
    std::string bytes;
    // Appends the value's bytes as they lie in memory, so the byte order is the machine's own.
    // Calls name std::int32_t explicitly to fix the stored width.
    template <class T>
    void put(T v) {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        bytes.append(b, sizeof(T));
    }
    // True is written as all bits set; In::flag tests only the lowest bit, so it accepts both -1
    // and 1.
    void flag(bool v) { put<std::int32_t>(v ? -1 : 0); }
    void floats(const std::vector<float>& v) {
        for (float f : v) put(f);
    }
};

// One record being read; `ok` drops as soon as it runs short.
struct In {
    std::string bytes;
    std::size_t pos = 0;
    bool ok = true;
    template <class T>
    T get() {
        T v{};
        // A short record gives zeros and clears ok for good, so callers can read a batch of fields
        // and test ok once at the end.
        if (pos + sizeof(T) > bytes.size()) {
            ok = false;
            return v;
        }
        std::memcpy(&v, bytes.data() + pos, sizeof(T));
        pos += sizeof(T);
        return v;
    }
    bool flag() { return (get<std::int32_t>() & 1) != 0; }
    std::vector<float> floats(int n) {
        std::vector<float> v(static_cast<std::size_t>(std::max(n, 0)));
        for (float& f : v) f = get<float>();
        return v;
    }
};

// Resets the position and ok along with the bytes, so one In can serve for record after record.
bool read_record(fileutil::TEXT_SOURCE& source, In& in) {
    in = In{};
    return source.read_bytes(in.bytes) == 0;
}

}  // namespace

// The unit must already be open for binary records. Record order here is the order in which
// dataset_read asks for them.
void dataset_write(const DATASET_TYPE& p, int unit) {
    const int n = dataset_npoints(p);
    Out r1;
    r1.put<std::int32_t>(p.kind);
    r1.put<std::int32_t>(n);
    r1.put<std::int32_t>(p.nwave);
    fileutil::unit_write_bytes(unit, r1.bytes);
    if (p.nwave > 0) {
        Out r2;
        std::vector<float> w = p.wavelength, q = p.wave_ratio;
        // Padded or cut to exactly nwave values each, the number the reader takes for both lists.
        w.resize(static_cast<std::size_t>(p.nwave), 0.0f);
        q.resize(static_cast<std::size_t>(p.nwave), 0.0f);
        r2.floats(w);
        r2.floats(q);
        fileutil::unit_write_bytes(unit, r2.bytes);
    }
    // A pattern without points ends here, with no style record either; the reader stops at the
    // same place.
    if (n <= 0) return;
    Out r3;
    // The reader takes n values for each of these three, so the working angles and intensities
    // must be as long as twotheta.
    r3.floats(p.twotheta);
    r3.floats(p.twotheta_work);
    r3.floats(p.intensity);
    r3.put(p.step);
    r3.put(p.twotheta_min);
    r3.put(p.twotheta_max);
    r3.put<std::int32_t>(p.radtype);
    r3.flag(p.synchrotron);
    std::string name = p.file_name;
    // A fixed field of 256 characters: shorter names are filled with blanks, which the reader
    // trims, and longer ones are cut.
    name.resize(kFileNameLength, ' ');
    r3.bytes += name;
    r3.put<std::int32_t>(p.kind);
    // Stored counting from 1, so the range 0..99 is written as 1 and 100.
    r3.put<std::int32_t>(p.first + 1);
    r3.put<std::int32_t>(p.last + 1);
    const auto& s = p.background_settings;
    r3.put<std::int32_t>(s.type);
    r3.flag(s.automatic);
    r3.put<std::int32_t>(s.ncoef);
    r3.put<std::int32_t>(s.iterations);
    r3.put<std::int32_t>(s.half_window);
    r3.put(s.range_min);
    r3.put(s.range_max);
    r3.put(p.background_centre);
    // These four counts tell the reader which of the following records exist and how long they
    // are.
    r3.put<std::int32_t>(static_cast<std::int32_t>(p.calc.size()));
    r3.put<std::int32_t>(static_cast<std::int32_t>(p.background.size()));
    r3.put<std::int32_t>(static_cast<std::int32_t>(p.anchor_points.size()));
    r3.put<std::int32_t>(static_cast<std::int32_t>(p.background_coef.size()));
    fileutil::unit_write_bytes(unit, r3.bytes);
    auto array = [&](const std::vector<float>& v) {
        if (v.empty()) return;
        Out r;
        r.floats(v);
        fileutil::unit_write_bytes(unit, r.bytes);
    };
    array(p.calc);
    array(p.background);
    if (!p.anchor_points.empty()) {
        Out r;
        // Anchor points are stored as x, y pairs, not as two separate lists.
        for (const auto& a : p.anchor_points) {
            r.put(a.x);
            r.put(a.y);
        }
        fileutil::unit_write_bytes(unit, r.bytes);
    }
    array(p.background_coef);
    Out r8;
    for (int v : p.style.style) r8.put<std::int32_t>(v);
    r8.put<std::int32_t>(p.style.state);
    fileutil::unit_write_bytes(unit, r8.bytes);
}

// Fills p as it goes, so after an error the record is partly overwritten. Members that are not
// stored keep the values they had.
void dataset_read(DATASET_TYPE& p, fileutil::TEXT_SOURCE& source, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    auto fail = [&] { errormod::error_set(err, "Error on reading diffraction data"); };
    In r;
    if (!read_record(source, r)) return fail();
    const int kind = r.get<std::int32_t>(), n = r.get<std::int32_t>(), nwave = r.get<std::int32_t>();
    if (!r.ok || nwave < 0) return fail();
    p.kind = static_cast<PatternAbscissa>(kind);  // the stored number
    p.nwave = nwave;
    if (nwave > 0) {
        if (!read_record(source, r)) return fail();
        p.wavelength = r.floats(nwave);
        p.wave_ratio = r.floats(nwave);
        if (!r.ok) return fail();
    }
    // Nothing more was written for an empty pattern; reading on would take the next pattern's
    // header.
    if (n <= 0) return;
    if (!read_record(source, r)) return fail();
    p.twotheta = r.floats(n);
    p.twotheta_work = r.floats(n);
    p.intensity = r.floats(n);
    p.step = r.get<float>();
    p.twotheta_min = r.get<float>();
    p.twotheta_max = r.get<float>();
    p.radtype = r.get<std::int32_t>();
    p.synchrotron = r.flag();
    // The name is cut straight from the bytes and not through get, so its length has to be tested
    // here.
    if (r.pos + kFileNameLength > r.bytes.size()) return fail();
    p.file_name = textutil::trim_right(std::string_view(r.bytes).substr(r.pos, kFileNameLength));
    r.pos += kFileNameLength;
    // The kind is stored twice; this second value replaces the one from the header.
    p.kind = static_cast<PatternAbscissa>(r.get<std::int32_t>());
    p.first = r.get<std::int32_t>() - 1;
    p.last = r.get<std::int32_t>() - 1;
    auto& s = p.background_settings;
    s.type = r.get<std::int32_t>();
    s.automatic = r.flag();
    s.ncoef = r.get<std::int32_t>();
    s.iterations = r.get<std::int32_t>();
    s.half_window = r.get<std::int32_t>();
    s.range_min = r.get<float>();
    s.range_max = r.get<float>();
    p.background_centre = r.get<float>();
    // Initialisers in one declaration run from left to right, which keeps the order of the fields.
    const int nc = r.get<std::int32_t>(), nb = r.get<std::int32_t>(), na = r.get<std::int32_t>(),
              nk = r.get<std::int32_t>();
    // Tested before the counts are used as sizes and before first and last can serve as indices.
    if (!r.ok || p.first < 0 || p.last >= n || nc < 0 || nb < 0 || na < 0 || nk < 0) return fail();
    auto array = [&](int count, std::vector<float>& v) {
        // A count of 0 means that no record was written, which is a success.
        if (count <= 0) return true;
        if (!read_record(source, r)) return false;
        v = r.floats(count);
        return r.ok;
    };
    // The calls run left to right and stop at the first failure, matching the order of the
    // records.
    if (!array(nc, p.calc) || !array(nb, p.background)) return fail();
    if (na > 0) {
        if (!read_record(source, r)) return fail();
        p.anchor_points.resize(static_cast<std::size_t>(na));
        for (auto& a : p.anchor_points) {
            a.x = r.get<float>();
            a.y = r.get<float>();
        }
        if (!r.ok) return fail();
    }
    if (!array(nk, p.background_coef)) return fail();
    if (!read_record(source, r)) return fail();
    for (int& v : p.style.style) v = r.get<std::int32_t>();
    p.style.state = r.get<std::int32_t>();
    if (!r.ok) return fail();
}

void write_datasets(int unit) {
    Out r;
    r.put<std::int32_t>(dataset_size());
    fileutil::unit_write_bytes(unit, r.bytes);
    for (const auto& p : pattern_list()) dataset_write(p, unit);
}

// If the leading count cannot be read or is negative, the list stays as it was.
void read_datasets(fileutil::TEXT_SOURCE& source, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    In r;
    const bool got = read_record(source, r);
    const int n = got ? r.get<std::int32_t>() : 0;
    if (!got || !r.ok || n < 0) {
        errormod::error_set(err, "Error on reading datasets");
        return;
    }
    reallocate_datasets(n);
    for (auto& p : pattern_list()) {
        dataset_read(p, source, err);
        // Later patterns can only be located once this one has been read to its end, so reading
        // stops.
        if (err.error) return;
    }
}

void dataset_read(DATASET_TYPE& p, int unit, errormod::ERROR_TYPE& err) {
    fileutil::with_unit_source(unit, {}, [&](fileutil::TEXT_SOURCE& s) { dataset_read(p, s, err); });
}

void read_datasets(int unit, errormod::ERROR_TYPE& err) {
    fileutil::with_unit_source(unit, {}, [&](fileutil::TEXT_SOURCE& s) { read_datasets(s, err); });
}

void print_pattern_info(const DATASET_TYPE& p, int unit, bool closing_line) {
    const std::string text = pattern_info_text(p, closing_line);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        fileutil::unit_write_line(unit, text.substr(start, nl - start));
        // Relies on the text ending in a newline: otherwise nl would be npos, start would wrap
        // round to 0 and the loop would never end.
        start = nl + 1;
    }
}

}  // namespace datasetmod

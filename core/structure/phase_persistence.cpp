/*
 * Saves crystal phases to a binary stream and restores them, item by item in a fixed order. Single
 * phases and arrays share the same item routines, an array being a count followed by its phases.
 * Reading goes into fresh default phases that replace the caller's data only after everything has
 * been read, so a failed read leaves the old phases intact. Writing gives no such protection,
 * since a failure can leave a partly written stream.
 */
#include "core/structure/phase_persistence.hpp"

#include <cstdint>
#include <cstring>

#include "core/crystal/cell_content.hpp"
#include "core/crystal/sequential_records.hpp"
#include "core/structure/saved_models.hpp"
#include "core/structure/structure_records.hpp"
#include "core/util/textutil.hpp"

namespace crystal_phase {

namespace {

using reflection_type_util::kReflectionRecordBytes;

using seqrec::read_int32;
using seqrec::write_int32;

// The order of these writes is the file format: read_phase_items expects the same items in the
// same order, so a change here needs its counterpart there.
bool write_phase_items(const CRYSTAL_PHASE_T& p, std::ostream& out, errormod::ERROR_TYPE* error) {
    std::vector<unsigned char> name;
    // The name takes a field of fixed length, and an empty one is stored as a blank.
    seqrec::Writer(name).put_text(p.name.empty() ? std::string(" ") : p.name, kPhaseTextLength);
    seqrec::write_record(out, name);
    unit_cell::write_cell(out, p.cell);
    spginfom::write_spacegroup(out, p.spacegroup);
    elements::write_cell_content(out, p.content, p.formula);
    if (!atomlist::write_structure_binary(out, p.atoms, &p.bonds, error)) return false;
    // The flag is stored as -1 or 0, and the model atoms follow only when it is set. The reader
    // looks at the lowest bit, which is 1 for -1 and 0 for 0.
    write_int32(out, p.has_model ? -1 : 0);
    if (p.has_model && !atomlist::write_structure_binary(out, p.model_atoms, nullptr, error)) return false;
    write_reflection_records(out, p.reflections);
    if (!model_util::write_structure_array(out, p.saved_models, error)) return false;
    std::vector<unsigned char> style;
    seqrec::Writer(style).put_all(p.style);
    seqrec::write_record(out, style);
    return bool(out);
}

// Reads one phase into `p` (a default phase); false with the error set.
bool read_phase_items(CRYSTAL_PHASE_T& p, std::istream& in, errormod::ERROR_TYPE& error) {
    auto name = seqrec::read_record(in);
    // The length must match exactly, so a stream that does not start with a phase name is rejected
    // before anything else is interpreted.
    if (!name || name->size() != kPhaseTextLength) {
        errormod::error_set(error, "Error on reading crystal");
        return false;
    }
    std::string text = seqrec::Reader(name->data(), name->size()).get_text(kPhaseTextLength);
    phase_set_name(p, text);
    // Trailing blanks and NULs are padding of the fixed-length field and not part of the name.
    p.name = std::string(textutil::trim_right(p.name, textutil::kSpaceOrNul));

    // The cell is read into a local copy, which keeps the saved refinement codes at hand for
    // restoring them once the group has been stored.
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_default(cell);
    unit_cell::read_cell_parameters(in, cell, error);
    if (error.error) return false;
    phase_set_cell(p, cell);
    spginfom::SPACEG_TYPE group;
    spginfom::read_spacegroup(in, group, error);
    if (error.error) return false;
    phase_set_spacegroup(p, group);
    // Storing the group recomputed the codes from its crystal system; the
    // file holds the codes the phase had, so they come back as saved.
    p.cell.refine_code = cell.refine_code;

    std::string formula;
    elements::read_cell_content(in, p.content, formula, error);
    if (error.error) return false;
    if (!formula.empty()) phase_set_formula_text(p, formula);

    atomlist::read_structure_binary(in, p.atoms, &p.bonds, error);
    if (error.error) return false;
    const auto has_model = read_int32(in);
    if (!has_model) {
        errormod::error_set(error, "Error on reading crystal");
        return false;
    }
    p.has_model = (*has_model & 1) != 0;
    if (p.has_model) {
        atomlist::read_structure_binary(in, p.model_atoms, nullptr, error);
        if (error.error) return false;
    }
    read_reflection_records(in, p.reflections, error);
    if (error.error) return false;
    model_util::read_structure_array(in, p.saved_models, error);
    if (error.error) return false;
    auto style = seqrec::read_record(in);
    // The number of style values is fixed by p.style, so a record with more or fewer 32-bit values
    // is an error and not a partial read.
    if (!style || style->size() != sizeof(std::int32_t) * p.style.size()) {
        errormod::error_set(error, "Error on reading crystal style");
        return false;
    }
    seqrec::Reader(style->data(), style->size()).get_all(p.style);
    return true;
}

}  // namespace

void write_reflection_records(std::ostream& out, const ReflectionList& list) {
    static_assert(sizeof(REFLECTION_TYPE) == kReflectionRecordBytes, "reflection record layout");
    // Reflections are copied as raw memory, so the struct must have exactly the size of a file
    // record; a new field or changed padding stops the build here.
    write_int32(out, std::int32_t(list.size()));
    // An empty list is written as the count 0 with no record after it, and the reader likewise
    // stops after a count of 0.
    if (list.empty()) return;
    std::vector<unsigned char> bytes(list.size() * kReflectionRecordBytes);
    std::memcpy(bytes.data(), list.data(), bytes.size());  // little-endian host, fields in file order
    seqrec::write_record(out, bytes);
}

void read_reflection_records(std::istream& in, ReflectionList& list, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    const auto n = read_int32(in);
    if (!n) return errormod::error_set(error, "Error on reading reflections");
    if (*n <= 0) {
        list.clear();
        return;
    }
    auto bytes = seqrec::read_record(in);
    // The record size must agree with the count before the list is allocated and filled; this
    // keeps memcpy within both buffers and keeps a damaged count from sizing the list.
    if (!bytes || bytes->size() != std::size_t(*n) * kReflectionRecordBytes)
        return errormod::error_set(error, "Error on reading reflections");
    ReflectionList read(static_cast<std::size_t>(*n));
    std::memcpy(read.data(), bytes->data(), bytes->size());
    list = std::move(read);
}

bool write_crystal_phase(const CRYSTAL_PHASE_T& phase, std::ostream& out, errormod::ERROR_TYPE* error) {
    // The item writers get no error object, so any failure is reported with the one message below.
    // Flushing before success is reported brings out write errors that buffering would hide.
    if (write_phase_items(phase, out, nullptr) && out.flush()) return true;
    if (error) errormod::error_set(*error, "Error on writing crystal");
    return false;
}

void read_crystal_phase(CRYSTAL_PHASE_T& phase, std::istream& in, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    CRYSTAL_PHASE_T read = default_phase();
    if (read_phase_items(read, in, error)) phase = std::move(read);
}

bool write_crystal_phases(const PhaseArray& phases, std::ostream& out, errormod::ERROR_TYPE* error) {
    write_int32(out, std::int32_t(phases.size()));
    for (const auto& p : phases)
        if (!write_crystal_phase(p, out, error)) return false;
    if (out.flush()) return true;
    if (error) errormod::error_set(*error, "Error on writing crystal");
    return false;
}

void read_crystal_phases(PhaseArray& phases, std::istream& in, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    const auto n = read_int32(in);
    if (!n) return errormod::error_set(error, "Error on reading crystal phases");
    PhaseArray read;  // grown phase by phase: a damaged count allocates nothing
    for (std::int32_t i = 0; i < *n; ++i) {
        CRYSTAL_PHASE_T p = default_phase();
        // Returning here drops the phases read so far, and the caller's array stays as it was. A
        // zero or negative count skips the loop and gives an empty array.
        if (!read_phase_items(p, in, error)) return;
        read.push_back(std::move(p));
    }
    phases = std::move(read);
}

}  // namespace crystal_phase

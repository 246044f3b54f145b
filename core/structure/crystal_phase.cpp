/*
 * Implements the operations on one crystal phase record and on arrays of such records: guarded
 * setters, derived counts and flags, cell content and density, and the process-wide phase array.
 * Setters for the space group and the cell cooperate through has_cell and has_spacegroup: the
 * cell's refinement codes depend on both, so they are derived once both are present, whichever
 * arrives last. Cell access is forwarded to unit_cell, with the phase's own space group added
 * where symmetry constrains the result. Call crystal_phases_startup before indexing the shared
 * array, which is empty until then.
 */
#include "core/structure/crystal_phase.hpp"

#include <algorithm>
#include <cmath>

#include "core/crystal/cell_content.hpp"
#include "core/crystal/formula.hpp"
#include "core/numerics/epsilon.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/util/textutil.hpp"

namespace crystal_phase {

// Empty until crystal_phases_startup runs. Growing or resizing the vector can move its elements,
// so do not hold a reference or pointer to a phase across such a call.
std::vector<CRYSTAL_PHASE_T> crystal_phases;

// The function-local static is built on first use, so initialisation order between source files
// does not matter. Callers copy from it and must not expect changes to it.
const CRYSTAL_PHASE_T& default_phase() {
    static const CRYSTAL_PHASE_T image{};
    return image;
}

namespace {

// Cuts first and trims second, so blanks exposed by the cut also go: 298 letters followed by two
// blanks and more text are cut to 300 characters and stored as 298. Shorter and empty texts pass
// the cut unchanged, because substr from position 0 accepts a length beyond the end.
std::string padded_text(std::string_view text) {
    return std::string(textutil::trim_right(text.substr(0, kPhaseTextLength)));
}

int size_of(const auto& list) { return static_cast<int>(list.size()); }

// Makes the same call as phase_set_cell_refine_codes with false. Storing a new group or cell
// therefore recomputes the codes with flag 0, and a request to refine the cell has to come after
// both are stored.
void derive_cell_codes(CRYSTAL_PHASE_T& p) {
    unit_cell::cell_set_system_refine_codes(p.cell, p.spacegroup, 0);
}

}  // namespace

// ------------------------------------------------------------ CELL FORWARDERS
int phase_cell_refine_code(const CRYSTAL_PHASE_T& p, int i) { return unit_cell::cell_get_refine_code(p.cell, i); }
unit_cell::Codes6 phase_cell_refine_codes(const CRYSTAL_PHASE_T& p) { return unit_cell::cell_get_refine_codes(p.cell); }
float phase_cell_parameter(const CRYSTAL_PHASE_T& p, int i) { return unit_cell::cell_get_parameter(p.cell, i); }
Cell6 phase_cell_parameters(const CRYSTAL_PHASE_T& p) { return unit_cell::cell_get_parameters(p.cell); }
Cell6 phase_cell_esds(const CRYSTAL_PHASE_T& p) { return unit_cell::cell_get_esds(p.cell); }
void phase_set_cell_refine_code(CRYSTAL_PHASE_T& p, int i, int code) { unit_cell::cell_set_refine_code(p.cell, i, code); }
void phase_set_cell_parameters(CRYSTAL_PHASE_T& p, const Cell6& values) { unit_cell::cell_set_parameters(p.cell, values); }
void phase_set_cell_esd(CRYSTAL_PHASE_T& p, int i, float value) { unit_cell::cell_set_esd(p.cell, i, value); }
// The constraint comes from the group stored in the phase, so the group must be set before the
// esds are passed in. The same order applies to phase_apply_cell_constraints and
// phase_set_cell_refine_codes.
void phase_set_cell_esds_constrained(CRYSTAL_PHASE_T& p, const Cell6& values) {
    unit_cell::cell_set_esds_constrained(p.cell, values, p.spacegroup);
}
void phase_apply_cell_constraints(CRYSTAL_PHASE_T& p) { unit_cell::cell_apply_system_constraints(p.cell, p.spacegroup); }
void phase_set_cell_refine_codes(CRYSTAL_PHASE_T& p, bool flag) {
    unit_cell::cell_set_system_refine_codes(p.cell, p.spacegroup, flag ? 1 : 0);
}

// ------------------------------------------------------------ COPIES OUT
void phase_get_reflections(const CRYSTAL_PHASE_T& p, ReflectionList& out) { out = p.reflections; }
void phase_get_atoms(const CRYSTAL_PHASE_T& p, AtomList& out) { out = p.atoms; }
void phase_get_bonds(const CRYSTAL_PHASE_T& p, BondList& out) { out = p.bonds; }
void phase_get_content(const CRYSTAL_PHASE_T& p, ElementList& out) { out = p.content; }
std::string phase_get_formula_text(const CRYSTAL_PHASE_T& p) { return padded_text(p.formula); }

// ------------------------------------------------------------ COUNTS
int phase_atom_count(const CRYSTAL_PHASE_T& p) { return size_of(p.atoms); }
int phase_bond_count(const CRYSTAL_PHASE_T& p) { return size_of(p.bonds); }
int phase_species_count(const CRYSTAL_PHASE_T& p) { return size_of(p.content); }
// Without a kind the whole main list is counted; with one, just the entries of that kind.
// Anti-bump restraints live in a separate list and are not included in either case.
int phase_restraint_count(const CRYSTAL_PHASE_T& p, std::optional<int> kind) {
    if (!kind) return size_of(p.restraints);
    return static_cast<int>(std::count_if(p.restraints.begin(), p.restraints.end(),
                                          [&](const RESTRAINT_TYPE& r) { return r.kind == *kind; }));
}
int phase_kind5_restraint_count(const CRYSTAL_PHASE_T& p) { return phase_restraint_count(p, 5); }
int phase_antibump_count(const CRYSTAL_PHASE_T& p) { return size_of(p.bump_restraints); }
int phase_reflection_count(const CRYSTAL_PHASE_T& p) { return size_of(p.reflections); }
int phase_fragment_count(const CRYSTAL_PHASE_T& p) { return size_of(p.fragments); }
int phase_constraint_count(const CRYSTAL_PHASE_T& p) { return size_of(p.constraints); }
int phase_rigid_body_count(const CRYSTAL_PHASE_T& p) { return size_of(p.rigid_bodies); }
int phase_model_atom_count(const CRYSTAL_PHASE_T& p) { return size_of(p.model_atoms); }
int phase_rotation_dof_count(const CRYSTAL_PHASE_T& p) {
    return static_cast<int>(std::count_if(p.rotations.begin(), p.rotations.end(),
                                          [](const ROTATION_TYPE& r) { return r.refine > 0; }));
}
// Counts positive refinement flags rather than fragments: a fragment with two translation flags
// and one rotation flag above zero adds 3, and one with all flags at zero adds nothing.
int phase_fragment_dof_count(const CRYSTAL_PHASE_T& p) {
    int n = 0;
    for (const auto& f : p.fragments) {
        for (int flag : f.refine_translation)
            if (flag > 0) ++n;
        for (int flag : f.refine_rotation)
            if (flag > 0) ++n;
    }
    return n;
}
int phase_rotation_count(const CRYSTAL_PHASE_T& p) { return size_of(p.rotations); }
int phase_saved_model_count(const CRYSTAL_PHASE_T& p) { return size_of(p.saved_models); }

// ------------------------------------------------------------ FLAGS
bool phase_cell_and_group_set(const CRYSTAL_PHASE_T& p) { return p.has_cell && p.has_spacegroup; }
bool phase_has_cell(const CRYSTAL_PHASE_T& p) { return p.has_cell; }
bool phase_has_spacegroup(const CRYSTAL_PHASE_T& p) { return p.has_spacegroup; }
bool phase_model_flag(const CRYSTAL_PHASE_T& p) { return p.has_model; }
bool phase_doc_active(const CRYSTAL_PHASE_T& p) { return p.doc_state != 0; }
bool phase_doc_all(const CRYSTAL_PHASE_T& p) { return p.doc_state == 1; }
// One code of 1 or more among the six cell parameters is enough to count the cell as refined.
bool phase_cell_refined(const CRYSTAL_PHASE_T& p) {
    const auto codes = phase_cell_refine_codes(p);
    return std::any_of(codes.begin(), codes.end(), [](int c) { return c >= 1; });
}
bool phase_standard_given(const CRYSTAL_PHASE_T& p) { return p.standard_given; }
bool phase_wtrue_given(const CRYSTAL_PHASE_T& p) { return p.wtrue_given; }
// A phase without atoms still counts as empty when it has just a cell or just a space group;
// having both makes it non-empty.
bool phase_is_empty(const CRYSTAL_PHASE_T& p) {
    return phase_atom_count(p) == 0 && !phase_cell_and_group_set(p);
}
// Compares with the default of 1.0 within a small tolerance, so a factor explicitly set to 1 is
// reported as not set.
bool phase_aux_factor_set(const CRYSTAL_PHASE_T& p) { return std::fabs(p.aux_factor - 1.0f) > numutil::kEpsilonF; }

// ------------------------------------------------------------ SETTERS
void phase_set_properties(CRYSTAL_PHASE_T& p, const AtomList* atoms, const BondList* bonds,
                          std::optional<std::string_view> name, const spginfom::SPACEG_TYPE* group,
                          const unit_cell::CELL_TYPE* cell, const ElementList* content) {
    // Goes through the individual setters so that their side effects, such as clearing bonds_valid
    // and deriving cell codes, also happen here. A null pointer leaves the stored part alone,
    // whereas a pointer to an empty list replaces it with an empty list.
    if (atoms) phase_set_atoms(p, *atoms);
    if (bonds) phase_set_bonds(p, *bonds);
    if (name) phase_set_name(p, *name);
    if (group && cell) phase_set_symmetry_and_cell(p, *group, *cell);
    if (content) phase_set_content(p, *content);
}

void phase_set_name(CRYSTAL_PHASE_T& p, std::string_view name) { p.name = padded_text(name); }
// Replaces the atom list alone. Bonds refer to atoms by position, so a caller that reorders or
// shortens the atoms must supply matching bonds as well.
void phase_set_atoms(CRYSTAL_PHASE_T& p, const AtomList& atoms) { p.atoms = atoms; }
void phase_set_bonds(CRYSTAL_PHASE_T& p, const BondList& bonds) {
    p.bonds = bonds;
    p.bonds_valid = false;
}

void phase_set_spacegroup(CRYSTAL_PHASE_T& p, const spginfom::SPACEG_TYPE& group) {
    // Both conditions must hold for the group to be ignored: an undefined group with a nonzero
    // number is still stored and marks the phase as having a space group.
    if (spginfom::spaceg_is_undefined(group) && group.number == 0) return;
    p.spacegroup = group;
    p.has_spacegroup = true;
    if (p.has_cell) derive_cell_codes(p);
}

void phase_set_spacegroup_symbol(CRYSTAL_PHASE_T& p, std::string_view symbol, errormod::ERROR_TYPE& error) {
    // The symbol is parsed into a local group, which keeps a failed lookup from overwriting the
    // group already in the phase.
    spginfom::SPACEG_TYPE group;
    spginfom::set_spacegroup(group, symbol);
    if (spginfom::spaceg_is_undefined(group)) {
        errormod::error_set(error, "Error reading space group: " + std::string(textutil::trim_right(symbol)));
        return;
    }
    phase_set_spacegroup(p, group);
}

void phase_set_cell(CRYSTAL_PHASE_T& p, const unit_cell::CELL_TYPE& cell) {
    p.cell = cell;
    p.has_cell = true;
    // Without a space group the codes that came with the cell are kept; with one they are replaced
    // by derived ones.
    if (p.has_spacegroup) derive_cell_codes(p);
}

void phase_set_symmetry_and_cell(CRYSTAL_PHASE_T& p, const spginfom::SPACEG_TYPE& group,
                                 const unit_cell::CELL_TYPE& cell) {
    // On a fresh phase this first call derives no codes, since has_cell is still false; storing
    // the cell next derives them with the new group. If the group is ignored as undefined, the
    // cell is stored all the same and uses any group set earlier.
    phase_set_spacegroup(p, group);
    phase_set_cell(p, cell);
}

void phase_set_symmetry_keep_cartesian(CRYSTAL_PHASE_T& p, const spginfom::SPACEG_TYPE& group,
                                       const unit_cell::CELL_TYPE& cell) {
    // The order matters: the old cell's matrix must turn the coordinates into Cartesian ones
    // before the cell is replaced, and the new cell's inverse matrix then turns them back into
    // fractions. For an orthogonal axis going from 10 to 20 A, x = 0.5 becomes 5 A and then 0.25.
    atomlist::atoms_apply_matrix(p.atoms, unit_cell::cell_orth_matrix(p.cell));
    phase_set_symmetry_and_cell(p, group, cell);
    atomlist::atoms_apply_matrix_b(p.atoms, unit_cell::cell_deorth_matrix(p.cell));
}

void phase_set_reflections(CRYSTAL_PHASE_T& p, const ReflectionList& list) { p.reflections = list; }
void phase_set_content(CRYSTAL_PHASE_T& p, const ElementList& content) { p.content = content; }
void phase_set_formula_text(CRYSTAL_PHASE_T& p, std::string_view text) { p.formula = padded_text(text); }

void phase_append_atoms(CRYSTAL_PHASE_T& p, const AtomList& atoms, const BondList* bonds) {
    // Taken before the append, as it is the offset for the new bonds: with 10 atoms present, an
    // incoming bond 1-3 is stored as 11-13.
    const int before = phase_atom_count(p);
    atomlist::atoms_append(p.atoms, atoms);
    if (!bonds) return;
    // Each bond is copied, so the caller's list keeps its own numbering. The list must not be the
    // phase's own bonds, because push_back can invalidate the iteration.
    for (auto b : *bonds) {
        b.atom1 += before;
        b.atom2 += before;
        p.bonds.push_back(b);
    }
}

void phase_clear_restraints(CRYSTAL_PHASE_T& p) {
    p.restraints.clear();
    p.restraint_weights = {1000.0, 1000.0, 1000.0};
    p.bump_restraints.clear();
    p.restraint_weights = {1000.0, 1000.0, 1000.0};
}
void phase_clear_constraints(CRYSTAL_PHASE_T& p) { p.constraints.clear(); }
// The flag and not the value records that a standard was given, so 0 can be told apart from the
// unset default. phase_set_wtrue works the same way.
void phase_set_standard(CRYSTAL_PHASE_T& p, float value) {
    p.standard_value = value;
    p.standard_given = true;
}
void phase_set_wtrue(CRYSTAL_PHASE_T& p, float value) {
    p.wtrue_value = value;
    p.wtrue_given = true;
}
void phase_set_aux_indices(CRYSTAL_PHASE_T& p, const std::vector<int>& list) { p.aux_indices = list; }

void phase_site_symmetry(CRYSTAL_PHASE_T& p, bool move) {
    atomlist::atoms_site_symmetry(p.atoms, p.spacegroup, p.cell, move);
}

// ------------------------------------------------------------ CONTENT AND DENSITY
void phase_set_content_from_formula(CRYSTAL_PHASE_T& p, std::string_view formula, float lambda, int radiation,
                                    int& status) {
    // Parsing into a scratch list means a nonzero status leaves both the old content and the old
    // formula text in place.
    ElementList scratch;
    status = elements::parse_formula_to_content(formula, lambda, radiation, scratch);
    if (status != 0) return;
    p.content = std::move(scratch);
    phase_set_formula_text(p, formula);
    elements::cell_content_set_flag(p.content, radiation);
    elements::cell_content_by_mode(p.content, radiation);
}

void phase_content_properties(CRYSTAL_PHASE_T& p, float lambda, int radiation, errormod::ERROR_TYPE* error) {
    // A local error record is used so that the caller's record is written just on failure; an
    // error it already holds is not cleared by success. The kind and the ordering are applied even
    // after a failure.
    errormod::ERROR_TYPE scratch;
    elements::cell_content_fill_properties(p.content, lambda, radiation, scratch);
    if (error && scratch.error) *error = scratch;
    elements::cell_content_set_flag(p.content, radiation);
    elements::cell_content_by_mode(p.content, radiation);
}

float phase_density(const CRYSTAL_PHASE_T& p, errormod::ERROR_TYPE* error) {
    float mass = 0.0f;
    // Atoms take precedence over the cell content, which supplies the mass just when the atom list
    // is empty.
    if (!p.atoms.empty()) {
        mass = atomlist::atoms_mass(p.atoms);
    } else if (!p.content.empty()) {
        // The two vectors run in parallel: position k of counts belongs to the element at position
        // k of indices.
        std::vector<int> indices;
        std::vector<float> counts;
        for (const auto& e : p.content) {
            indices.push_back(e.table_index);
            counts.push_back(e.number_in_cell);
        }
        mass = elements::sum_element_property(indices, counts);
    } else {
        return 0.0f;
    }
    return atomlist::density_from_mass(mass, unit_cell::cell_get_volume(p.cell), p.spacegroup.n_operators, error);
}

// No error record is passed on, so a failed calculation is visible here just through the returned
// and stored value.
float phase_update_density(CRYSTAL_PHASE_T& p) {
    p.density = phase_density(p);
    return p.density;
}

// ------------------------------------------------------------ PHASE ARRAYS
int phase_array_size(const PhaseArray& phases) { return size_of(phases); }

void resize_phase_array(PhaseArray& phases, int n) {
    // Shrinking to nothing also asks for the memory to be released, which clear alone does not do.
    if (n <= 0) {
        phases.clear();
        phases.shrink_to_fit();
        return;
    }
    phases.resize(static_cast<std::size_t>(n), default_phase());
}

void reset_phase_array(PhaseArray& phases, int n) {
    // An array that already has n phases keeps their data, so this is no way to blank an array of
    // unchanged size; free it first for that.
    if (n < 0 || n == phase_array_size(phases)) return;
    free_phase_array(phases);
    if (n > 0) phases.assign(static_cast<std::size_t>(n), default_phase());
}

void free_phase_array(PhaseArray& phases) {
    phases.clear();
    phases.shrink_to_fit();
}

void phase_array_append(PhaseArray& phases, const CRYSTAL_PHASE_T& phase) { phases.push_back(phase); }

bool phase_array_has_atoms(const PhaseArray& phases) {
    return std::any_of(phases.begin(), phases.end(), [](const CRYSTAL_PHASE_T& p) { return !p.atoms.empty(); });
}

int phase_array_restraint_total(const PhaseArray& phases) {
    int n = 0;
    for (const auto& p : phases) n += phase_restraint_count(p);
    return n;
}

void crystal_phases_startup() {
    // Freeing first is required: if the array already held one phase, the reset to 1 would return
    // early and leave its old data in place.
    free_phase_array(crystal_phases);
    reset_phase_array(crystal_phases, 1);
}

}  // namespace crystal_phase

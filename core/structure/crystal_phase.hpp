// The crystal phase of the computing core: CRYSTAL_PHASE_T aggregates the
// atoms, bonds, space group, cell and cell content of one phase with what is
// derived from them (reflections, bonded groups, fragments, bond-valence
// data) and the lists of the structure-solution side.  The module keeps the
// process-wide phase array `crystal_phases`.
//
// Operations are free functions taking the phase first.  Atom numbers and
// cell-parameter indices passed to them are 1-based (1 .. atom count, 1 = a
// .. 6 = gamma), as bond lists, directives and listings number them.  Every
// list may be empty; copying a phase copies every list deeply (the record
// holds only values).  Flags are bool here; save files store them as -1/0.
//
// Filling a phase from a structure file: phase_set_properties (atoms, name),
// then phase_set_symmetry_and_cell once the group and cell are final; the
// card computation reads `atoms`, `spacegroup`, `cell`, `content` and the
// reflections made by phase_generate_reflections.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/connect/bond_record.hpp"
#include "core/restraints/bond_valence.hpp"
#include "core/records/fragment_record.hpp"
#include "core/records/phase_records.hpp"
#include "core/records/reflection_record.hpp"
#include "core/util/container.hpp"
#include "core/util/errormod.hpp"

namespace crystal_phase {

using atom_basic::AtomList;
using connect_mod::BondList;
using elements::ElementList;
using reflection_type_util::GREF_TYPE;
using reflection_type_util::REFLECTION_TYPE;
using ReflectionList = std::vector<REFLECTION_TYPE>;
using Cell6 = unit_cell::Cell6;

inline constexpr std::size_t kPhaseTextLength = 300;  // name and formula texts

struct CRYSTAL_PHASE_T {
    AtomList atoms;                                  // asymmetric unit
    BondList bonds;                                  // 1-based atom numbers
    spginfom::SPACEG_TYPE spacegroup;                // default: number 0, undefined
    unit_cell::CELL_TYPE cell;                       // default: 10 A cubic
    ElementList content;                             // cell content, one entry per species
    std::string formula;                             // held without its blank padding
    std::vector<RESTRAINT_TYPE> restraints;
    std::vector<RESTRAINT_TYPE> bump_restraints;
    std::vector<RESTRAINT_TYPE> spare_restraints;
    std::array<double, 3> restraint_weights{1000.0, 1000.0, 1000.0};
    std::array<int, 4> restraint_words{};            // restraint settings: four words,
    int restraint_int = 1;                           // an integer, a word, two reals
    int restraint_word = 0;
    std::array<float, 2> restraint_reals{1000.0f, 0.7f};
    std::vector<CONSTRAINT_TYPE> constraints;
    std::vector<CONSTRAINT_TYPE> shift_constraints;
    std::vector<RIGID_BODY_TYPE> rigid_bodies;
    int rigid_body_int1 = -1;                        // rigid-body settings
    float rigid_body_real = 1.2f;
    int rigid_body_int2 = 1;
    ReflectionList reflections;
    ReflectionList saved_reflections;
    std::vector<GREF_TYPE> reflection_groups;
    std::string name;                                // held without its blank padding
    float scale = 1.0f;
    std::array<int, 6> pattern_settings{0, 0, 0, 0, 1, 0};
    float aux_factor = 1.0f;
    std::vector<int> aux_indices;
    AtomList cell_atoms;                             // every image inside the cell
    std::vector<arrayutil::CONTAINER_TYPE> box_grid; // grid_size[0] x [1] x [2], a fastest
    std::vector<int> box_wrap;                       // periodic box index table
    std::array<int, 3> grid_size{};
    std::array<float, 4> aux_reals{1.0f, 0.0f, 1.0f, 0.0f};
    float density = 0.0f;                            // g/cm^3, stored by phase_update_density
    std::array<int, 3> directive_words{};
    float directive_real = 1.0f;
    bool standard_given = false;
    float standard_value = 0.0f;
    bool wtrue_given = false;
    float wtrue_value = 0.0f;
    int roughness_kind = 0;                          // 3 Suortti, 4 Pitschke, else none
    std::array<float, 6> roughness_params{};
    bool use_observed = true;
    AtomList model_atoms;
    bool has_model = false;
    std::array<int, 3> bv_analysis_words{};
    int doc_state = 0;                               // 0 none, 1 all atoms, 2 some atoms
    std::vector<int> doc_atoms;                      // 1-based, ascending
    std::vector<arrayutil::CONTAINER_TYPE> groups;   // bonded neighbours of every atom
    fragmentmod::FragmentList fragments;
    std::vector<ROTATION_TYPE> rotations;
    std::vector<bond_valence::BOND_VALENCE_T> bval_table;  // species x species, column order
    int aux_word = 0;                                // aux settings: word, integer, two reals
    int aux_int = 3;
    std::array<float, 2> aux_settings_reals{-1.0f, 0.5f};
    std::vector<MODEL_TYPE> saved_models;
    std::array<AtomList, 2> aux_atom_lists;
    std::vector<std::vector<PROFINFO_TYPE>> profile_info;  // profile windows [wavelength][reflection]
    std::vector<float> profile;                      // calculated profile, one value per pattern point
    int preferred_orientation = 0;                   // > 0: a preferred-orientation direction is set
    std::array<int, 3> po_direction{0, 0, 1};        // its direction h, k, l
    float radius = 0.0f;                             // radius of the structure-solution directives
    bool radius_given = false;
    std::array<std::vector<SFACTOR_TYPE>, 2> sfactor_tables;
    std::vector<int> aux_index_list;
    bool has_cell = false;
    bool has_spacegroup = false;
    bool bonds_valid = false;
    std::array<int, 2> aux_integers{};
    std::array<int, 9> style{1, 7, 0, 1, 1, 1, 3, 8, 1};  // style[8]: reflection marks shown
    float comparison_mean_distance = 0.0f;           // last comparison with a reference model (A)
    float comparison_rms_distance = 0.0f;
    int comparison_matches = 0;
};

// The constant default image every new phase is copied from.
const CRYSTAL_PHASE_T& default_phase();

// ------------------------------------------------------------ MODULE STATE
extern std::vector<CRYSTAL_PHASE_T> crystal_phases;  // see crystal_phases_startup

// ------------------------------------------------------------ CELL FORWARDERS
int phase_cell_refine_code(const CRYSTAL_PHASE_T& p, int i);  // i 1..6
unit_cell::Codes6 phase_cell_refine_codes(const CRYSTAL_PHASE_T& p);
float phase_cell_parameter(const CRYSTAL_PHASE_T& p, int i);  // i 1..6
Cell6 phase_cell_parameters(const CRYSTAL_PHASE_T& p);
Cell6 phase_cell_esds(const CRYSTAL_PHASE_T& p);
void phase_set_cell_refine_code(CRYSTAL_PHASE_T& p, int i, int code);
void phase_set_cell_parameters(CRYSTAL_PHASE_T& p, const Cell6& values);  // has_cell unchanged
void phase_set_cell_esd(CRYSTAL_PHASE_T& p, int i, float value);
void phase_set_cell_esds_constrained(CRYSTAL_PHASE_T& p, const Cell6& values);
void phase_apply_cell_constraints(CRYSTAL_PHASE_T& p);
void phase_set_cell_refine_codes(CRYSTAL_PHASE_T& p, bool flag);

// ------------------------------------------------------------ COPIES OUT
void phase_get_reflections(const CRYSTAL_PHASE_T& p, ReflectionList& out);
void phase_get_atoms(const CRYSTAL_PHASE_T& p, AtomList& out);
void phase_get_bonds(const CRYSTAL_PHASE_T& p, BondList& out);
void phase_get_content(const CRYSTAL_PHASE_T& p, ElementList& out);
std::string phase_get_formula_text(const CRYSTAL_PHASE_T& p);  // without trailing blanks

// ------------------------------------------------------------ COUNTS
int phase_atom_count(const CRYSTAL_PHASE_T& p);
int phase_bond_count(const CRYSTAL_PHASE_T& p);
int phase_species_count(const CRYSTAL_PHASE_T& p);
int phase_restraint_count(const CRYSTAL_PHASE_T& p, std::optional<int> kind = std::nullopt);
int phase_kind5_restraint_count(const CRYSTAL_PHASE_T& p);
int phase_antibump_count(const CRYSTAL_PHASE_T& p);
int phase_reflection_count(const CRYSTAL_PHASE_T& p);
int phase_fragment_count(const CRYSTAL_PHASE_T& p);
int phase_constraint_count(const CRYSTAL_PHASE_T& p);
int phase_rigid_body_count(const CRYSTAL_PHASE_T& p);
int phase_model_atom_count(const CRYSTAL_PHASE_T& p);
int phase_rotation_dof_count(const CRYSTAL_PHASE_T& p);
int phase_fragment_dof_count(const CRYSTAL_PHASE_T& p);
int phase_rotation_count(const CRYSTAL_PHASE_T& p);
int phase_saved_model_count(const CRYSTAL_PHASE_T& p);

// ------------------------------------------------------------ FLAGS
bool phase_cell_and_group_set(const CRYSTAL_PHASE_T& p);
bool phase_has_cell(const CRYSTAL_PHASE_T& p);
bool phase_has_spacegroup(const CRYSTAL_PHASE_T& p);
bool phase_model_flag(const CRYSTAL_PHASE_T& p);
bool phase_doc_active(const CRYSTAL_PHASE_T& p);
bool phase_doc_all(const CRYSTAL_PHASE_T& p);
bool phase_cell_refined(const CRYSTAL_PHASE_T& p);
bool phase_standard_given(const CRYSTAL_PHASE_T& p);
bool phase_wtrue_given(const CRYSTAL_PHASE_T& p);
bool phase_is_empty(const CRYSTAL_PHASE_T& p);
bool phase_aux_factor_set(const CRYSTAL_PHASE_T& p);

// ------------------------------------------------------------ SETTERS
// Each part is stored only when given; group and cell only together.
void phase_set_properties(CRYSTAL_PHASE_T& p, const AtomList* atoms = nullptr,
                          const BondList* bonds = nullptr,
                          std::optional<std::string_view> name = std::nullopt,
                          const spginfom::SPACEG_TYPE* group = nullptr,
                          const unit_cell::CELL_TYPE* cell = nullptr,
                          const ElementList* content = nullptr);
void phase_set_name(CRYSTAL_PHASE_T& p, std::string_view name);       // cut to 300
void phase_set_atoms(CRYSTAL_PHASE_T& p, const AtomList& atoms);
void phase_set_bonds(CRYSTAL_PHASE_T& p, const BondList& bonds);     // clears bonds_valid
// An undefined group of number 0 is ignored.  Whichever of group and cell
// is stored second recomputes the cell's refinement codes.
void phase_set_spacegroup(CRYSTAL_PHASE_T& p, const spginfom::SPACEG_TYPE& group);
// "Error reading space group: <symbol>" for an unknown symbol; phase unchanged.
void phase_set_spacegroup_symbol(CRYSTAL_PHASE_T& p, std::string_view symbol,
                                 errormod::ERROR_TYPE& error);
void phase_set_cell(CRYSTAL_PHASE_T& p, const unit_cell::CELL_TYPE& cell);
void phase_set_symmetry_and_cell(CRYSTAL_PHASE_T& p, const spginfom::SPACEG_TYPE& group,
                                 const unit_cell::CELL_TYPE& cell);
// Atoms keep their Cartesian positions while group and cell change.
void phase_set_symmetry_keep_cartesian(CRYSTAL_PHASE_T& p, const spginfom::SPACEG_TYPE& group,
                                       const unit_cell::CELL_TYPE& cell);
void phase_set_reflections(CRYSTAL_PHASE_T& p, const ReflectionList& list);
void phase_set_content(CRYSTAL_PHASE_T& p, const ElementList& content);
void phase_set_formula_text(CRYSTAL_PHASE_T& p, std::string_view text);  // cut to 300
// Appends the atoms; bond atom numbers are raised by the former atom count.
void phase_append_atoms(CRYSTAL_PHASE_T& p, const AtomList& atoms, const BondList* bonds = nullptr);
void phase_clear_restraints(CRYSTAL_PHASE_T& p);
void phase_clear_constraints(CRYSTAL_PHASE_T& p);
void phase_set_standard(CRYSTAL_PHASE_T& p, float value);
void phase_set_wtrue(CRYSTAL_PHASE_T& p, float value);
void phase_set_aux_indices(CRYSTAL_PHASE_T& p, const std::vector<int>& list);
// Site fractions 1/(site-symmetry order) at 0.6 A; atoms move onto their
// special positions unless move is false.
void phase_site_symmetry(CRYSTAL_PHASE_T& p, bool move = true);

// ------------------------------------------------------------ CONTENT AND DENSITY
// Cell content from a formula text; status 0 on success.
void phase_set_content_from_formula(CRYSTAL_PHASE_T& p, std::string_view formula, float lambda,
                                    int radiation, int& status);
// Refills every content entry's f', f'' and mu/rho for lambda and the
// radiation kind (zeroed for kinds other than X-rays), then sets the kind and
// orders the entries.  A lookup failure goes to `error` when one is given.
void phase_content_properties(CRYSTAL_PHASE_T& p, float lambda, int radiation,
                              errormod::ERROR_TYPE* error = nullptr);
// g/cm^3; 0 for a phase without atoms and content.  A cell without volume
// gives 0 with the reason in `error` when one is given.
float phase_density(const CRYSTAL_PHASE_T& p, errormod::ERROR_TYPE* error = nullptr);
float phase_update_density(CRYSTAL_PHASE_T& p);  // phase_density, also stored in `density`

// ------------------------------------------------------------ PHASE ARRAYS
using PhaseArray = std::vector<CRYSTAL_PHASE_T>;
int phase_array_size(const PhaseArray& phases);
// Keeps the first min(old, n) phases; new ones are default phases.
void resize_phase_array(PhaseArray& phases, int n);
// n default phases, unless the array already holds n (then untouched); n < 0 nothing.
void reset_phase_array(PhaseArray& phases, int n);
void free_phase_array(PhaseArray& phases);
void phase_array_append(PhaseArray& phases, const CRYSTAL_PHASE_T& phase);
bool phase_array_has_atoms(const PhaseArray& phases);
int phase_array_restraint_total(const PhaseArray& phases);
// Start-up: frees crystal_phases and leaves one default phase.
void crystal_phases_startup();

}  // namespace crystal_phase

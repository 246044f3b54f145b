// What the atom list of a structure says about its chemistry: element and
// hydrogen tests, default displacement parameters, shared sites, formula
// units and composition counts, labels, metal classes, density, linear
// absorption, site fractions and the compound class.
//
// Atom numbers and positions given or returned are 1-based; storage is
// 0-based.  `doc_factor` of ATOM_TYPE holds the site fraction (site
// multiplicity / general multiplicity); an atom site contributes
// operator count x occupancy x site fraction atoms to the cell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/geometry.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/util/container.hpp"
#include "core/util/errormod.hpp"
#include "core/structure/atomlist_names.hpp"

namespace atomlist {

// ------------------------------------------------------------ QUERIES
int count_atoms_with_z(const AtomList& atoms, int z);
int count_atoms_with_symbol(const AtomList& atoms, std::string_view symbol);  // blanks ignored
int count_atoms_with_element(const AtomList& atoms, const elements::ELEMENT_TYPE& entry);
int lookup_parallel(int key, const std::vector<int>& keys, const std::vector<int>& values);
bool atom_has_symbol(const ATOM_TYPE& atom, std::string_view symbol);
bool atom_element_in_list(const ATOM_TYPE& atom, const std::vector<std::string>& symbols);
bool atom_has_z(const ATOM_TYPE& atom, int z);
bool list_has_z(const AtomList& atoms, int z);
bool list_has_any_z(const AtomList& atoms, const std::vector<int>& zs);
bool atom_is_hydrogen(const ATOM_TYPE& atom);
bool list_has_hydrogen(const AtomList& atoms);
int count_hydrogens(const AtomList& atoms);
bool content_has_hydrogen(const ElementList& content);
bool atom_has_coord_esd(const ATOM_TYPE& atom);
// B = 6 for H, 3 for B C N O F P S Cl Br I, 1 otherwise (z defaults to the atom's).
float default_b_of_z(int z);
void atom_set_default_b(ATOM_TYPE& atom, std::optional<int> z = std::nullopt);
// B = 4 for H, 1 otherwise.
void atom_set_default_b_h(ATOM_TYPE& atom, std::optional<int> z = std::nullopt);

// ------------------------------------------------------------ SHARED SITES AND SMALL UTILITIES
// Groups of atoms on one site: a partly occupied atom collects the later
// unassigned atoms closer than 0.01 (plain distance of the stored values).
void shared_site_groups(const AtomList& atoms, std::vector<arrayutil::CONTAINER_TYPE>& groups);
int max_label_length(const AtomList& atoms);
int atom_species_charge(const ATOM_TYPE& atom, const ElementList& species);
void atoms_random_positions(AtomList& atoms);
int sole_branching_atom(const std::vector<arrayutil::CONTAINER_TYPE>& neighbours, const std::vector<int>& list);
// An angle into [-180, 180], both ends kept (the geometry's, named here too).
using geometry::wrap_angle_deg;

// ------------------------------------------------------------ FORMULA UNITS
// The GCD of the positive counts that lie within 0.1 of a whole number; 1
// when there is none.
int formula_units_from_counts(const std::vector<float>& counts);
// Z from the cell counts of the sites (m = operator count); `content`, when
// given, receives the species with their counts per formula unit.
int phase_formula_counts(const AtomList& atoms, int m, ElementList* content = nullptr);
void formula_counts_per_unit(const AtomList& atoms, int z, int m, ElementList& content);
void formula_counts_with_divisor(const AtomList& atoms, int d, int m, ElementList& content);
// One entry per distinct element index, element-table order, count = atoms.
void atoms_cell_content(const AtomList& atoms, ElementList& content);
// Atoms of a species number outside the list are skipped.
void content_counts_from_atoms(const AtomList& atoms, ElementList& content, const spginfom::SPACEG_TYPE& group);
float atoms_per_cell(const AtomList& atoms, int m, bool skip_hydrogen = false);
float content_total_count(const ElementList& content, bool skip_hydrogen = false);
// Sum of atomic weight x occupancy x site fraction (atoms without element add nothing).
float atoms_mass(const AtomList& atoms);

// ------------------------------------------------------------ LABELS AND CLASSES
int atom_label_number(const ATOM_TYPE& atom);  // -1 without a number
void make_labels_unique(AtomList& atoms);
bool label_repeats_earlier(const AtomList& atoms, int n);  // n 1-based
int highest_label_number(const AtomList& atoms, std::optional<std::string_view> label = std::nullopt,
                         std::optional<std::string_view> name = std::nullopt);
bool is_non_metal(int z);
bool atom_is_metal_a(const ATOM_TYPE& atom);
bool list_has_metal(const AtomList& atoms);
bool list_all_metals(const AtomList& atoms);

// ------------------------------------------------------------ DENSITY AND ABSORPTION
// ((n x 1.6605438) x M) / V in g/cm^3.  V <= 0 or a result that is not a
// finite number gives 0, with the reason in `error` when one is given.
float density_from_mass(float mass, float volume, int n, errormod::ERROR_TYPE* error = nullptr);
float value_per_non_h_entry(const std::vector<std::string>& symbols, const std::vector<int>& counts, float q);
float value_per_non_h_content(const ElementList& content, float q);
float value_per_non_h_atom(const AtomList& atoms, int m, float q);
float atomic_volume_sum(const AtomList& atoms);
float estimate_copies_per_asu(const AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                              const spginfom::SPACEG_TYPE& group);
// mu in 1/cm from the mass fractions of the atoms' elements at lambda (A)
// and the density rho (g/cm^3); 0 for no atoms.  mu is unknown - 0 with the
// reason in `error` - when an element has no attenuation data (Z outside
// 1..92), the attenuation lookup fails or the total weight is not positive.
float phase_linear_absorption(const AtomList& atoms, float rho, float lambda,
                              errormod::ERROR_TYPE* error = nullptr);

// ------------------------------------------------------------ SITE FRACTIONS
// site fraction = distinct images within tolerance (greedy, operator order)
// / operator count; returns the image count of the last atom.  A group
// without operators gives site fraction 1.
int atoms_site_multiplicity(AtomList& atoms, const spginfom::SPACEG_TYPE& group, const Mat3& g, float tolerance);
// Image table: value of atom a (0-based), coordinate c, operator k at
// (k * 3 + c) * N + a; with a list only the listed (1-based) atoms.
void atom_symmetry_images(const AtomList& atoms, const spginfom::SPACEG_TYPE& group, std::vector<float>& table,
                          const std::vector<int>* list = nullptr);
void overlap_site_fractions(AtomList& atoms, const spginfom::SPACEG_TYPE& group, const Mat3& g, float tolerance);
void overlap_site_fractions_cell(AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                                 const spginfom::SPACEG_TYPE& group, float tolerance);
void overlap_site_fractions_listed(AtomList& atoms, const spginfom::SPACEG_TYPE& group, const Mat3& g,
                                   float tolerance, const std::vector<int>& list);
void overlap_site_fractions_from_images(AtomList& atoms, const spginfom::SPACEG_TYPE& group, const Mat3& g,
                                        float tolerance, const std::vector<float>& table);
bool has_close_same_type_pair(const AtomList& atoms, float tolerance, const unit_cell::CELL_TYPE& cell,
                              const spginfom::SPACEG_TYPE* group = nullptr);

// ------------------------------------------------------------ COMPOUND CLASS
inline constexpr int kInorganic = 0;
inline constexpr int kOrganic = 1;
inline constexpr int kMetallorganic = 2;
// "inorganic", "organic", "metallorganic"
const char* compound_class_name(int code);
// Carbon compounds without hydrogen (graphite, diamond, CO2, carbides,
// carbonates) are inorganic; otherwise the share of metal atoms and the
// oxygen bound to them decides between metallorganic and inorganic.
int compound_class_from_z(const std::vector<int>& z, const std::vector<int>& counts);
int atoms_compound_class(const AtomList& atoms);

}  // namespace atomlist

// Anti-bump restraints: minimum distances between two atoms of a phase (the
// first atom with all its symmetry images), made from a directive text,
// by default between all C, N, O and S atoms, marked when the pair lies
// inside one molecule, and evaluated directly over the operator images or
// through the box grid of the cell atoms.
//
// Anti-bump records are RESTRAINT_TYPE records of kind 4 with two atoms; a
// negative first atom marks a pair inside one molecule, whose contact inside
// one symmetry copy does not count.  Atom and restraint numbers are 1-based.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/connect/cell_grid.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/restraints/restraint_record.hpp"
#include "core/records/fragment_record.hpp"

namespace rrestr {

struct BumpSettings {
    int state = 0;
    float default_weight = 1000.0f;
    float radius_factor = 0.7f;
};

/// The axis atoms of the phase's torsional rotations of kind 1 (the ones
/// that let a molecule fold); the marking counts those on a shortest path.
using RotationAxes = std::vector<std::array<int, 2>>;

/// Sum of the contact radii of elements za and zb; 0.9 times that for N-O and O-O.
float pair_contact_radius(int za, int zb);

/// Status 0 made (or three or more "frag" words: nothing done); 1 a
/// selection names no atom (or the last number word was blank); 2 one
/// "frag" word; 3 bad fragment numbers or count; 4 fewer than two words.
int parse_bump_spec(std::string_view text, const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                    const unit_cell::CELL_TYPE& cell, RestraintList& restraints,
                    const fragmentmod::FragmentList& fragments, const RotationAxes& rotations,
                    const BumpSettings& settings);
/// One restraint per pair (a of group1, b of group2); an existing one gets
/// the new target and weight.  distance and weight absent or <= 0: the
/// contact radius times the radius factor, and the default weight.
void add_bump_restraints(RestraintList& restraints, const atom_basic::AtomList& atoms,
                         const connect_mod::BondList& bonds, const unit_cell::CELL_TYPE& cell,
                         const fragmentmod::FragmentList& fragments, const RotationAxes& rotations,
                         const std::vector<int>& group1, const std::vector<int>& group2,
                         const BumpSettings& settings, std::optional<float> distance = std::nullopt,
                         std::optional<float> weight = std::nullopt);
void add_bump_restraints_for_elements(RestraintList& restraints, const atom_basic::AtomList& atoms,
                                      const connect_mod::BondList& bonds, const unit_cell::CELL_TYPE& cell,
                                      const fragmentmod::FragmentList& fragments, const RotationAxes& rotations,
                                      const std::vector<int>& atomic_numbers, const BumpSettings& settings,
                                      std::optional<float> distance = std::nullopt);
/// Restraints between the atoms of the element named symbol1 and those of
/// symbol2 (element-table symbols); nothing when either has no atom.
void add_bump_restraints_between_elements(RestraintList& restraints, const atom_basic::AtomList& atoms,
                                          const connect_mod::BondList& bonds, const unit_cell::CELL_TYPE& cell,
                                          const fragmentmod::FragmentList& fragments,
                                          const RotationAxes& rotations, std::string_view symbol1,
                                          std::string_view symbol2, const BumpSettings& settings,
                                          std::optional<float> distance = std::nullopt);
void add_default_bump_restraints(RestraintList& restraints, const atom_basic::AtomList& atoms,
                                 const connect_mod::BondList& bonds, const unit_cell::CELL_TYPE& cell,
                                 const fragmentmod::FragmentList& fragments, const RotationAxes& rotations,
                                 const BumpSettings& settings);
/// Marks restraints first..last (1-based, inclusive) whose atoms lie in one
/// fragment, unless they are more than three bonds apart with at least four
/// rotation axes on the shortest path between them.
void mark_bump_restraints_within_molecules(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                                           const fragmentmod::FragmentList& fragments,
                                           const RotationAxes& rotations, RestraintList& restraints, int first,
                                           int last);

/// Direct evaluation: for each chosen restraint (all without a selection)
/// the penalty weight * (d - target)^4 of every operator image of the first
/// atom nearer than the target to the nearest lattice copy of the second;
/// stores the shortest distance and the penalty; returns the sum of the
/// penalties of the whole list.  trace (when given) receives one line per
/// violation and the total.
float eval_antibump(RestraintList& restraints, const atom_basic::AtomList& atoms,
                    const spginfom::SPACEG_TYPE& group, const unit_cell::CELL_TYPE& cell, std::ostream* trace,
                    const std::vector<int>* selection = nullptr);
/// Numbers of the restraints whose first atom (sign ignored) is listed.
std::vector<int> select_bump_restraints(const RestraintList& restraints, const std::vector<int>& atom_numbers);
void print_bump_restraints(std::ostream& out, const RestraintList& restraints, const atom_basic::AtomList& atoms,
                           const unit_cell::CELL_TYPE& cell);

/// Grid evaluation: every image of the second atom in the 27 boxes around
/// the first atom's cell image nearer than the target adds
/// ((d - target) / sigma)^4 times the second atom's occupancy.  The grid
/// must hold the cell atoms; restraints naming atoms outside the list are
/// passed over.  Nothing is stored.
float grid_antibump_penalty(const atom_basic::AtomList& cell_atoms, const connect_mod::BoxGrid& grid,
                            const connect_mod::GridDims& dims, const RestraintList& restraints,
                            const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell, float cutoff,
                            std::ostream* trace);

}  // namespace rrestr

// Atom lists of the structure model: storage, assembly from other data,
// removal and reordering with the bond lists kept consistent, relabelling
// and the torsion list of a bonded structure.
//
// Storage is a 0-based std::vector; atom *numbers* (bond ends, index maps,
// lists of atoms, first/last ranges) are 1-based, as bond lists and
// listings number atoms.  An index map has one entry per atom before the
// operation: the new 1-based number of that atom, 0 when it was removed.
//
// Field roles of ATOM_TYPE here: `doc_factor` is the site fraction,
// `source_atom` the parent atom, `height` the peak height / type value,
// `beta` the six anisotropic terms.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/connect/bond_record.hpp"
#include "core/util/container.hpp"
#include "core/structure/atomlist_names.hpp"

namespace atomlist {

// ------------------------------------------------------------ STORAGE
// Exactly max(n, 0) records; kept records stay unless keep is false and the
// size changes (then every record is a default atom).
void atoms_resize(AtomList& atoms, int n, bool keep = true);
// n default atoms unless the list already holds n (then untouched); n < 0 nothing.
void atoms_alloc(AtomList& atoms, int n);
void atoms_assign(AtomList& destination, const AtomList& source);
void atom_array_push(AtomList& atoms, const ATOM_TYPE& atom);
void free_atoms(AtomList& atoms);
void free_stored_atoms();
// Atoms first..last (1-based, defaults 1 and n) take codes[k] in turn; a
// range outside the list changes nothing.
void atoms_set_type_codes(AtomList& atoms, std::span<const int> codes, const ElementList& species,
                          std::optional<int> first = std::nullopt, std::optional<int> last = std::nullopt);
void atoms_set_type_range(AtomList& atoms, int species_number, const ElementList& species,
                          std::optional<int> first = std::nullopt, std::optional<int> last = std::nullopt);
void atoms_set_type_all(AtomList& atoms, const ElementList& species);

// ------------------------------------------------------------ ASSEMBLY
// Optional per-atom columns of atoms_from_columns (each of n entries).
struct AtomColumns {
    const std::vector<float>* b_iso = nullptr;
    const std::vector<std::array<float, 6>>* beta = nullptr;
    const std::vector<float>* site_fraction = nullptr;
    const std::vector<float>* occupancy = nullptr;
    const std::vector<int>* type_code = nullptr;
    const std::vector<std::string>* label = nullptr;
    const std::vector<float>* height = nullptr;
    const ElementList* species = nullptr;  // with type_code: sets the types
};
void atoms_from_columns(AtomList& atoms, const std::vector<Vec3>& xyz, const AtomColumns& columns = {});
void atoms_copy(const AtomList& source, AtomList& destination, const Mat3& m);
// Appends the atoms; with both bond lists the added bonds follow with their
// atom numbers raised by the former atom count.  Returns the new count.
int atoms_append(AtomList& atoms, const AtomList& added, BondList* bonds = nullptr,
                 const BondList* added_bonds = nullptr);
// Appends one atom; added bonds are appended as they are.
void atoms_append_one(AtomList& atoms, const ATOM_TYPE& atom, BondList* bonds = nullptr,
                      const BondList* added_bonds = nullptr);
// [c1 + c2, triples of the first, triples of the second with h added to
// their first two members].
std::vector<int> join_triple_lists(const std::vector<int>& first, const std::vector<int>& second, int h);
// Torsions (i, j, k, l) of every bond (j, k) whose ends both have further
// neighbours; with no bond the list is left as it was.
void torsions_from_bonds(const BondList& bonds, const AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                         TorsionList& torsions);

// Neighbour lists: container i holds the atoms bonded to atom i + 1, in
// bond-list order (1-based atom numbers).
void bonds_to_groups(int n, const BondList& bonds, std::vector<arrayutil::CONTAINER_TYPE>& groups);
// Keeps the bonds whose two ends are both outside `removed` (1-based);
// with renumber each kept end is lowered by the removed numbers below it.
void bonds_select(BondList& bonds, const std::vector<int>& removed, bool renumber = true);

// ------------------------------------------------------------ DELETION AND THE ATOM STORE
// Removes the atoms whose mark equals value; nothing changes when none does.
void delete_marked_atoms(AtomList& atoms, const std::vector<int>& marks, int value, BondList* bonds = nullptr,
                         std::vector<int>* map = nullptr);
void save_atoms(const AtomList& atoms);
// Nothing happens before a save (or after saving an empty list).
void restore_atoms(AtomList& atoms, int& count);

// ------------------------------------------------------------ REMOVAL AND REORDERING
// Removes the undefined atoms (type code -9999).  The map, when given, is
// sized to the atom count; with keep_size the removed atoms stay behind the
// kept ones.
void atoms_drop_undefined(AtomList& atoms, BondList* bonds = nullptr, std::vector<int>* map = nullptr,
                          bool keep_size = false);
// Removes the listed atoms, or with keep_only all others.  Numbers outside
// 1..n are skipped.
void atoms_remove_listed(AtomList& atoms, BondList* bonds, const std::vector<int>& list,
                         std::vector<int>* map = nullptr, bool keep_only = false);
// Removes the atoms without an element (element_index 0).
void atoms_drop_elementless(AtomList& atoms, BondList* bonds = nullptr);
// Removes the listed atoms of the expanded list b, every other image of
// their parents and the parents in a; parent links are renumbered.
void atoms_remove_linked(AtomList& a, AtomList& b, BondList& bonds_a, BondList& bonds_b,
                         const std::vector<int>& list, std::vector<int>& map);
// Heaviest element first, within one element by label number; bond ends
// renumbered and lengths recomputed.  permutation[old - 1] = new number.
void atoms_sort_by_element(AtomList& atoms, BondList* bonds, const unit_cell::CELL_TYPE& cell,
                           std::vector<int>* permutation = nullptr);

// ------------------------------------------------------------ LABELS
// Labels symbol + running number per species ("Q" for species 0); with a
// list only the listed atoms, numbered on from the unlisted ones.  Atoms of
// a species beyond the list are named Q.
void atoms_relabel_by_species(AtomList& atoms, const ElementList& species,
                              const std::vector<int>* list = nullptr);
// Labels prefix (or element symbol) + consecutive numbers from first; the
// atoms whose new label collides with an unlisted one are returned.
std::vector<int> atoms_relabel_numbered(AtomList& atoms, const std::vector<int>& list, std::string_view prefix,
                                        int first);

}  // namespace atomlist

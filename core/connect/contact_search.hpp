// Contacts of a crystal structure with the symmetry images of its atoms:
// the molecular environment (the symmetry copies of molecules bonded to,
// hydrogen-bonded to or touching the structure), the search for hydrogen
// bonds and short contacts over all images, the mapping of the contacts
// found onto a larger atom model, and the listings.
//
// Structures are in fractional coordinates; atom numbers in bond and
// contact records are 1-based.  An image carries the number of the atom it
// was made from (source_atom) and its symmetry reference (operator number,
// lattice shift).  The searches share the module-level shortest-path
// matrices and donor/acceptor tables: calls must not overlap.
#pragma once

#include <array>
#include <iosfwd>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/connect/contacts.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"

namespace connect_mod {

// ---- molecular environment ------------------------------------------------------
struct EnvironmentOptions {
    bool search_hbonds = false;
    BondList* hbonds = nullptr;      // copy atom (cluster numbering) - starting-cluster atom
    bool search_contacts = false;
    BondList* contacts = nullptr;
    bool use_current = false;        // the cluster outputs already hold the starting cluster
    std::array<int, 2> centre{1, 0}; // (2, k): atom k is the centre; otherwise the whole structure
    bool reset = true;               // searched contact lists are emptied first
    bool radius_fallback = false;    // bonds also from 0.82 .. 1.18 of the radius sum
};

/// The structure followed by the symmetry copies of its molecules that bond
/// to it, hydrogen-bond to it or touch it, with the bonds of the cluster.
/// A carbon-free fragment copy bonded to the structure brings only its
/// bonded atoms; other copies come whole.
void build_molecular_environment(const atom_basic::AtomList& atoms, atom_basic::AtomList& cluster,
                                 const BondList& bonds, BondList& cluster_bonds, const unit_cell::CELL_TYPE& cell,
                                 const spginfom::SPACEG_TYPE& group, const EnvironmentOptions& options = {});

/// The bonds between the atoms of list a and those of list b (Cartesian),
/// as (position in a, position in b), i outer and j inner.
void group_atoms_by_bonds(const atom_basic::AtomList& a, const atom_basic::AtomList& b, BondList& bonds,
                          bool radius_fallback = false);
/// The bond test of the bond-distance table: d inside the window of bond
/// order 1, else of order 2, else of order 3 (an order counts only when the
/// one before it is tabulated); with the radius fallback also
/// 0.82 .. 1.18 of the sum of the two element radii.
bool table_bonded_pair(int zi, int zj, float d, bool radius_fallback = false);

// ---- contact search --------------------------------------------------------------
/// Hydrogen bonds and short contacts between the structure's atoms and the
/// symmetry images of its atoms.  Copy mode (keep_model false): model
/// becomes the structure followed by every image that takes part in a
/// contact, model_bonds a copy of the bonds; the records' second atoms
/// refer to the model.  Mapping mode: the contacts are carried over onto
/// the caller's model (see below).  With half_pairs atom k is paired only
/// with the images of atoms l <= k.  A search that finds nothing leaves the
/// searched output lists empty (with first_model_atom above 1 they keep the
/// records they had).  Every contact found is returned: the lists grow as
/// needed.
void contacts_search(const atom_basic::AtomList& atoms, atom_basic::AtomList& model, const BondList& bonds,
                     BondList& model_bonds, BondList& short_contacts, BondList& hbonds, bool search_hbonds,
                     bool search_contacts, bool keep_model, const unit_cell::CELL_TYPE& cell,
                     const spginfom::SPACEG_TYPE& group, bool half_pairs = false, int first_model_atom = 1);

/// contacts_search with another argument order; first_model_atom is passed
/// on only with mode 2.
void contacts_search_default(const atom_basic::AtomList& atoms, const BondList& bonds, BondList& hbonds,
                             BondList& short_contacts, atom_basic::AtomList& model, BondList& model_bonds,
                             bool keep_model, int mode, bool search_hbonds, bool search_contacts,
                             const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                             int first_model_atom = 1);

// ---- mapping onto a model ---------------------------------------------------------
/// The reference of the image that the model atom's operation makes of the
/// image: R_m (R_i x + t_i + T_i) + t_m + T_m; operator 1 when the product
/// matches no operator of the group.
atom_basic::symop_ref compose_symop_ref(const atom_basic::symop_ref& image, const atom_basic::symop_ref& model,
                                        const spginfom::SPACEG_TYPE& group);
/// 1-based position of the first record whose second atom is n and whose
/// code is 1; 0 when none.
int find_contact_to_atom(int n, const BondList& contacts);
/// Code 1 becomes 0 in every record whose second atom is bonded in `bonds`.
void clear_codes_of_bonded_contacts(BondList& contacts, const BondList& bonds);

// ---- listings ------------------------------------------------------------------------
/// Where print_contacts writes; no listing when null.
extern std::ostream* contacts_listing;

/// Runs the search and writes the hydrogen bonds and the short contacts as
/// bond reports with the model's labels.  An empty structure empties every
/// output.  mode 2 passes first_model_atom on, other modes start at 1.
void print_contacts(const atom_basic::AtomList& atoms, const BondList& bonds, const unit_cell::CELL_TYPE& cell,
                    const spginfom::SPACEG_TYPE& group, BondList& hbonds, BondList& short_contacts,
                    atom_basic::AtomList& model, BondList& model_bonds, bool keep_model, int mode,
                    bool search_hbonds, bool search_contacts, int first_model_atom);

/// Short contacts with an overlap above min_overlap, one line per class:
/// clashes (overlap >= 0.4 A), short contacts (>= 0.2 A), contacts; returns
/// the three counts.
std::array<int, 3> print_contact_classes(const atom_basic::AtomList& atoms, const BondList& bonds,
                                         const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                                         float min_overlap, std::ostream& out);

}  // namespace connect_mod

// Hydrogen bonds and short contacts: the settings that say which elements
// donate and accept hydrogen bonds and how wide the distance windows are,
// the donor and acceptor tables built from them, the per-atom lists of
// bonded hydrogen atoms, and the tests that decide whether two atoms form a
// hydrogen bond or a short contact.
//
// Contacts travel as BOND_TYPE records in ordinary bond lists: first and
// second atom (1-based positions in the first and second atom list tested),
// the distance, 0.3 for a hydrogen bond or the overlap of the contact radii
// for a short contact, and a code.  A test that finds nothing leaves its
// record fresh (atom1 0).
//
// The settings and the two tables are module-level; the contact operations
// rebuild the tables before they test hydrogen bonds, so calls must not
// overlap.  Positions handed to the pair tests are Cartesian (Angstrom).
#pragma once

#include <array>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/mat3.hpp"
#include "core/util/container.hpp"

namespace connect_mod {

struct ContactSettings {
    float hbond_dmin_offset = -5.0f;  // added to the contact-radius sum: lower end (exclusive)
    float hbond_dmax_offset = 0.0f;   // upper end (exclusive)
    int hbond_needs_hydrogen = 0;     // 1: a donor must carry a bonded hydrogen atom
    float contact_min_overlap = 0.0f; // a short contact needs a larger overlap
    // (atomic number, enabled): N, O, S, F, Cl, Br, I; fluorine disabled
    std::array<std::array<int, 2>, 7> acceptor_elements{{{7, 1}, {8, 1}, {16, 1}, {9, 0}, {17, 1}, {35, 1}, {53, 1}}};
    // N, O, S, C; carbon disabled
    std::array<std::array<int, 2>, 4> donor_elements{{{7, 1}, {8, 1}, {16, 1}, {6, 0}}};
    int hbond_path_rule = 1;  // 1: a hydrogen bond inside one molecule needs a path longer than hbond_min_path
    int hbond_min_path = 3;
};

extern ContactSettings contact_settings;

inline constexpr int kContactTableSize = 112;  // atomic numbers 0 .. 111
extern std::array<int, kContactTableSize> is_donor;
extern std::array<int, kContactTableSize> is_acceptor;

/// Rebuilds both tables from the element lists of the settings.
void set_donor_acceptor_tables();
bool donor_element(int z);
bool acceptor_element(int z);

using HydrogenLists = std::vector<arrayutil::CONTAINER_TYPE>;

/// Per-atom hydrogen lists of atoms 1 .. n: list i - 1 holds the numbers of
/// the hydrogen atoms bonded to atom i, in bond-list order.
void atom_records_init(HydrogenLists& records, const atom_basic::AtomList& atoms, int n, const BondList& bonds);
/// Lists in which every atom counts as carrying a hydrogen (count 1, no members).
void uniform_hydrogen_lists(HydrogenLists& records, int n);
/// The real lists when the settings need a hydrogen on the donor, else the uniform ones.
void contact_hydrogen_lists(HydrogenLists& records, const atom_basic::AtomList& atoms, int n, const BondList& bonds);

// ---- pair tests ---------------------------------------------------------------
/// 1 when zi accepts and zj donates, else 2 when zi donates and zj accepts, else 0.
int hbond_pair_kind(int zi, int zj);
/// d and whether it lies inside the hydrogen-bond window of the pair.
bool hbond_distance_window(const unit_cell::Vec3& pi, const unit_cell::Vec3& pj, int zi, int zj, bool& inside,
                           float& d);
/// True when d lies within 0.3 A of a tabulated bond length of the pair.
bool pair_is_bonded(int zi, int zj, float d);
void hbond_candidate(int i, int j, const unit_cell::Vec3& pi, const unit_cell::Vec3& pj, int zi, int zj,
                     const arrayutil::CONTAINER_TYPE& hi, const arrayutil::CONTAINER_TYPE& hj, BOND_TYPE& out);
void short_contact_candidate(int i, int j, const unit_cell::Vec3& pi, const unit_cell::Vec3& pj, int zi, int zj,
                             BOND_TYPE& out);
/// Every pair between two atom lists (Cartesian): hydrogen bonds into
/// hbonds, short contacts into contacts, in the order of the visit (i of a
/// outer, j of b inner).  An empty list or neither flag leaves both outputs
/// as they were; a list that is searched is replaced by its hits.
void contact_candidates(const atom_basic::AtomList& a, const atom_basic::AtomList& b, const HydrogenLists& ha,
                        const HydrogenLists& hb, BondList* hbonds, bool do_hbonds, BondList* contacts,
                        bool do_contacts);

}  // namespace connect_mod

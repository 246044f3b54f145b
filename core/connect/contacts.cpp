/*
 * Decides from element numbers, distances and the module settings whether two atoms form a
 * hydrogen bond or a short contact. contact_candidates drives the work: it looks up the element
 * numbers, rebuilds the donor and acceptor tables when hydrogen bonds are wanted, then takes the
 * two atom lists pair by pair, testing for a hydrogen bond first. Both tests drop a pair whose
 * distance fits a tabulated bond. The hydrogen lists must be prepared beforehand, normally by
 * contact_hydrogen_lists under the same settings, because the pair test looks only at their
 * counts.
 */
#include "core/connect/contacts.hpp"

#include <cmath>

#include "core/connect/bond_table.hpp"
#include "core/connect/graph.hpp"
#include "core/crystal/elements.hpp"

namespace connect_mod {

ContactSettings contact_settings;
std::array<int, kContactTableSize> is_donor{};
std::array<int, kContactTableSize> is_acceptor{};

namespace {
bool in_table(int z) { return z >= 0 && z < kContactTableSize; }

float distance(const unit_cell::Vec3& p, const unit_cell::Vec3& q) {
    const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

using atom_basic::atom_position;
}  // namespace

// Both tables are cleared before they are filled, so an element switched off since the last build
// drops out. Only an enabled value of 1 counts: the pair {9, 0} leaves is_acceptor[9] at 0. A
// change to either element list reaches the pair tests only after this has run again.
void set_donor_acceptor_tables() {
    is_donor.fill(0);
    for (const auto& [z, enabled] : contact_settings.donor_elements)
        if (enabled == 1 && in_table(z)) is_donor[z] = 1;
    is_acceptor.fill(0);
    for (const auto& [z, enabled] : contact_settings.acceptor_elements)
        if (enabled == 1 && in_table(z)) is_acceptor[z] = 1;
}

// The tables start as zeros, so a caller that uses hbond_candidate directly must run
// set_donor_acceptor_tables first.
bool donor_element(int z) { return in_table(z) && is_donor[z] == 1; }
bool acceptor_element(int z) { return in_table(z) && is_acceptor[z] == 1; }

void atom_records_init(HydrogenLists& records, const atom_basic::AtomList& atoms, int n, const BondList& bonds) {
    n = std::max(n, 0);
    records.assign(static_cast<std::size_t>(n), arrayutil::CONTAINER_TYPE{});
    if (bonds.empty()) return;
    std::vector<int> z(atoms.size());
    for (std::size_t k = 0; k < atoms.size(); ++k) z[k] = atom_basic::atom_element_number(atoms[k]);
    std::vector<int> neighbours;
    for (int i = 1; i <= n; ++i) {
        int m = 0;
        atom_neighbours(bonds, i, neighbours, m);
        arrayutil::CONTAINER_TYPE& c = records[static_cast<std::size_t>(i - 1)];
        for (int k = 0; k < m; ++k) {
            const int h = neighbours[static_cast<std::size_t>(k)];
            if (h >= 1 && h <= static_cast<int>(z.size()) && z[static_cast<std::size_t>(h - 1)] == 1) c.items.push_back(h);
        }
        c.count = static_cast<int>(c.items.size());
    }
}

void uniform_hydrogen_lists(HydrogenLists& records, int n) {
    records.assign(static_cast<std::size_t>(std::max(n, 0)), arrayutil::CONTAINER_TYPE{});
    for (arrayutil::CONTAINER_TYPE& c : records) c.count = 1;
}

void contact_hydrogen_lists(HydrogenLists& records, const atom_basic::AtomList& atoms, int n, const BondList& bonds) {
    if (contact_settings.hbond_needs_hydrogen == 1) atom_records_init(records, atoms, n, bonds);
    else uniform_hydrogen_lists(records, n);
}

int hbond_pair_kind(int zi, int zj) {
    if (acceptor_element(zi) && donor_element(zj)) return 1;
    if (donor_element(zi) && acceptor_element(zj)) return 2;
    return 0;
}

bool hbond_distance_window(const unit_cell::Vec3& pi, const unit_cell::Vec3& pj, int zi, int zj, bool& inside,
                           float& d) {
    // With the default offsets -5 and 0 and a radius sum of 3.0 the window is -2 < d < 3.0; the
    // lower end then excludes nothing, and the 0.001 floor is what rejects an atom paired with
    // itself.
    const float s = elements::element_contact_radius_of_z(zi) + elements::element_contact_radius_of_z(zj);
    d = distance(pi, pj);
    inside = s + contact_settings.hbond_dmin_offset < d && d < s + contact_settings.hbond_dmax_offset && d >= 0.001f;
    return inside;
}

bool pair_is_bonded(int zi, int zj, float d) {
    for (int k = 1; k <= 3; ++k) {
        const float v = bond_table_value(k, zi, zj);
        if (v <= 0.0f) return false;
        if (std::fabs(v - d) <= 0.3f) return true;
    }
    return false;
}

void hbond_candidate(int i, int j, const unit_cell::Vec3& pi, const unit_cell::Vec3& pj, int zi, int zj,
                     const arrayutil::CONTAINER_TYPE& hi, const arrayutil::CONTAINER_TYPE& hj, BOND_TYPE& out) {
    out = BOND_TYPE{};
    if (hbond_pair_kind(zi, zj) == 0) return;
    // When both atoms can donate, a hydrogen on either one is enough. The test on the element is
    // still needed, since a hydrogen on an atom that only accepts does not count.
    if (contact_settings.hbond_needs_hydrogen == 1 &&
        !((donor_element(zi) && hi.count > 0) || (donor_element(zj) && hj.count > 0)))
        return;
    bool inside = false;
    float d = 0.0f;
    if (!hbond_distance_window(pi, pj, zi, zj, inside, d)) return;
    if (pair_is_bonded(zi, zj, d)) return;
    out = BOND_TYPE{i, j, d, 0.3f, 0};
}

void short_contact_candidate(int i, int j, const unit_cell::Vec3& pi, const unit_cell::Vec3& pj, int zi, int zj,
                             BOND_TYPE& out) {
    out = BOND_TYPE{};
    const float ri = elements::element_contact_radius_of_z(zi), rj = elements::element_contact_radius_of_z(zj);
    const float d = distance(pi, pj);
    // Radii of 1.5 and 1.7 at a distance of 3.0 give an overlap of 0.2. The value is negative when
    // the atoms stand further apart than the radius sum.
    const float overlap = (ri - d) + rj;
    if (!(overlap > contact_settings.contact_min_overlap && d > 0.001f)) return;
    if (pair_is_bonded(zi, zj, d)) return;
    out = BOND_TYPE{i, j, d, overlap, 0};
}

void contact_candidates(const atom_basic::AtomList& a, const atom_basic::AtomList& b, const HydrogenLists& ha,
                        const HydrogenLists& hb, BondList* hbonds, bool do_hbonds, BondList* contacts,
                        bool do_contacts) {
    // A flag without an output list counts as off, so the lists can be dereferenced below wherever
    // their flag is set.
    do_hbonds = do_hbonds && hbonds;
    do_contacts = do_contacts && contacts;
    if (a.empty() || b.empty() || (!do_hbonds && !do_contacts)) return;
    std::vector<int> za(a.size()), zb(b.size());
    for (std::size_t k = 0; k < a.size(); ++k) za[k] = atom_basic::atom_element_number(a[k]);
    for (std::size_t k = 0; k < b.size(); ++k) zb[k] = atom_basic::atom_element_number(b[k]);
    if (do_hbonds) set_donor_acceptor_tables();
    if (do_hbonds) hbonds->clear();
    if (do_contacts) contacts->clear();
    // Lists shorter than their atom lists count as atoms without hydrogen.
    const arrayutil::CONTAINER_TYPE none;
    auto list_of = [&](const HydrogenLists& h, std::size_t k) -> const arrayutil::CONTAINER_TYPE& {
        return k < h.size() ? h[k] : none;
    };
    BOND_TYPE r;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Such an atom fails hbond_pair_kind with any partner, so the inner loop is skipped. This
        // holds only when short contacts are not wanted, as those do not depend on the donor and
        // acceptor tables.
        if (do_hbonds && !do_contacts && !donor_element(za[i]) && !acceptor_element(za[i])) continue;
        const unit_cell::Vec3 pi = atom_position(a[i]);
        for (std::size_t j = 0; j < b.size(); ++j) {
            const unit_cell::Vec3 pj = atom_position(b[j]);
            const int ii = static_cast<int>(i) + 1, jj = static_cast<int>(j) + 1;
            if (do_hbonds) {
                hbond_candidate(ii, jj, pi, pj, za[i], zb[j], list_of(ha, i), list_of(hb, j), r);
                if (r.atom1 > 0) {
                    hbonds->push_back(r);
                    // A pair accepted as a hydrogen bond is not tested as a short contact, so it
                    // never lands in both lists.
                    continue;
                }
            }
            if (do_contacts) {
                short_contact_candidate(ii, jj, pi, pj, za[i], zb[j], r);
                if (r.atom1 > 0) contacts->push_back(r);
            }
        }
    }
}

}  // namespace connect_mod

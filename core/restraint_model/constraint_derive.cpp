/*
 * Derives constraint records from the atoms' positions, bonds and site symmetry: ties on special
 * positions, relations between atoms at one spot, and hydrogens that follow their carrier. Each
 * generator appends its records through constraint_add, which also works on the atoms, so list and
 * atoms have to stay together. The atoms' coordinate codes are shared state, a negative one
 * meaning held fixed. constraint_riding_hydrogens writes such codes and constraints_shared_sites
 * reads and spreads them, so the order of these calls can change which coordinate ties are made.
 */
#include "core/restraint_model/constraint_derive.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/connect/contacts.hpp"
#include "core/crystal/mat3.hpp"
#include "core/structure/symmetry_images.hpp"

namespace constraints {

namespace {

// The coordinates whose site code ties them to coordinate `base` (1 x,
// 2 y, 3 z): code +-base gives +-1, code +-(20 + base) gives +-2.
void tied_to(const std::array<int, 9>& codes, int base, std::vector<int>& par, std::vector<float>& coef) {
    // The caller reuses both vectors for the next base, so old contents must go first.
    par.clear();
    coef.clear();
    for (int k = 1; k <= 3; ++k) {
        const int c = codes[static_cast<std::size_t>(k - 1)];
        const int m = std::abs(c);
        // Codes 1, 21, 3 with base 1 give coordinates 1 and 2 with coefficients 1 and 2, the site
        // x, 2x, z. A code of 0, a coordinate fixed by symmetry, matches no base.
        if (m != base && m != 20 + base) continue;
        par.push_back(k);
        coef.push_back((c < 0 ? -1.0f : 1.0f) * (m > 20 ? 2.0f : 1.0f));
    }
}

}  // namespace

void constraints_special_positions(ConstraintList& list, atom_basic::AtomList& atoms,
                                   const spginfom::SPACEG_TYPE& group, const unit_cell::CELL_TYPE& cell) {
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const speclib::site_constraints site = atomlist::atom_site_constraints(atoms[i], group, cell, 0);
        // Codes 1, 2, 3 mean that each coordinate is free and independent, as on a general
        // position.
        if (site.codes[0] == 1 && site.codes[1] == 2 && site.codes[2] == 3) continue;
        std::vector<int> par;
        std::vector<float> coef;
        // The coordinates tied to x first, then those tied to a free y
        // (0, y, y) and to a free z; a coordinate that is not free itself
        // belongs to the group of the one it follows.
        for (int base = 1; base <= 3; ++base) {
            // For codes 1, 1, 3 base 2 is skipped, because y follows x and was already taken with
            // base 1. For 0, 2, 2 base 1 finds nothing and base 2 ties y and z.
            if (base > 1 && site.codes[static_cast<std::size_t>(base - 1)] != base) continue;
            tied_to(site.codes, base, par, coef);
            if (par.size() < 2) continue;
            // The atom number is repeated once per tied coordinate, since all members of this
            // record belong to the same atom.
            constraint_add(list, kTiedXyz, par, std::vector<int>(par.size(), static_cast<int>(i) + 1), atoms, &coef, 1);
            // Acts on the record just appended, so it must directly follow constraint_add.
            constraint_put_unit_last(list.back());
        }
    }
}

void constraints_shared_sites(atom_basic::AtomList& atoms, ConstraintList& list, const unit_cell::CELL_TYPE& cell) {
    const int n = static_cast<int>(atoms.size());
    const unit_cell::Mat3 orth = unit_cell::cell_orth_matrix(cell);
    std::vector<unit_cell::Vec3> cart;
    for (const auto& a : atoms) cart.push_back(unit_cell::mat_vec(orth, atom_basic::atom_position(a)));
    std::vector<int> leader(static_cast<std::size_t>(n), 0);  // 1-based first atom of the site, 0 none
    for (int j = 1; j < n; ++j) {
        // An atom that already belongs to a site cannot lead another, which keeps the sites
        // disjoint.
        if (leader[j - 1] != 0) continue;
        for (int c = j + 1; c <= n; ++c) {
            if (leader[c - 1] != 0) continue;
            const unit_cell::Vec3& p = cart[j - 1];
            const unit_cell::Vec3& q = cart[c - 1];
            const float d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                      (p[2] - q[2]) * (p[2] - q[2]));
            // Distance is measured to the leader, not along a chain: for atoms at 0, 0.0008 and
            // 0.0016 A on a line, the second joins the first but the third stays apart.
            if (d < 0.001f) leader[c - 1] = j;
        }
    }
    for (int f = 1; f <= n; ++f) {
        std::vector<int> site{f};
        for (int c = f + 1; c <= n; ++c)
            if (leader[c - 1] == f) site.push_back(c);
        // Drops lone atoms and also the followers, which lead no one and so have only themselves
        // in the list.
        if (site.size() < 2) continue;
        const int m = static_cast<int>(site.size());
        float total = 0.0f;
        for (int a : site) total += atoms[static_cast<std::size_t>(a - 1)].occupancy;
        // The known term is the present sum, for example 0.6 + 0.4 = 1.0, so the constraint holds
        // from the start. A fixed sum over m occupancies leaves m - 1 of them independent.
        constraint_add(list, kOccupancySum, std::vector<int>(site.size(), kParOcc), site, atoms, nullptr, m - 1,
                       kOriginDerived, total);
        for (int k = kParX; k <= kParZ; ++k) {
            int fixed = 0;
            for (int a : site) {
                const int code = atoms[static_cast<std::size_t>(a - 1)].codes[static_cast<std::size_t>(k - 1)];
                if (code < 0) {
                    fixed = code;
                    break;
                }
            }
            if (fixed < 0) {
                // The first negative code found is copied to the whole site. Otherwise one atom
                // would stay while the others could move away, and no tie is needed once all are
                // held.
                for (int a : site) atoms[static_cast<std::size_t>(a - 1)].codes[static_cast<std::size_t>(k - 1)] = fixed;
                continue;
            }
            constraint_add(list, kTiedXyz, std::vector<int>(site.size(), k), site, atoms, nullptr, 1);
        }
        constraint_add(list, kTiedB, std::vector<int>(site.size(), kParB), site, atoms, nullptr, 1);
    }
}

void constraint_riding_hydrogens(ConstraintList& list, atom_basic::AtomList& atoms,
                                 const connect_mod::BondList& bonds, const spginfom::SPACEG_TYPE& group,
                                 const unit_cell::CELL_TYPE& cell, float factor) {
    bool any = false;
    for (const auto& a : atoms) any = any || atom_basic::atom_element_number(a) == 1;
    if (!any) return;
    const int n = static_cast<int>(atoms.size());
    connect_mod::HydrogenLists hydrogens;
    connect_mod::atom_records_init(hydrogens, atoms, n, bonds);
    for (int c = 1; c <= n && c <= static_cast<int>(hydrogens.size()); ++c) {
        const arrayutil::CONTAINER_TYPE& carried = hydrogens[static_cast<std::size_t>(c - 1)];
        if (carried.count < 1) continue;
        // Takes just the first count items, the part of the container in use.
        const std::vector<int> h(carried.items.begin(), carried.items.begin() + carried.count);
        // The site codes of the carrier; the first atom of a polar group
        // also pins the origin along the polar axes, so a hydrogen on it is
        // held there as well.
        speclib::site_constraints site =
            atomlist::atom_site_constraints(atoms[static_cast<std::size_t>(c - 1)], group, cell, 0);
        if (c == 1 && spginfom::spaceg_is_polar(group))
            for (int axis = 1; axis <= 3; ++axis)
                if (spginfom::spaceg_is_polar_axis(group, axis)) site.codes[static_cast<std::size_t>(axis - 1)] = 0;
        for (int hydrogen : h)
            for (int k = kParX; k <= kParZ; ++k) {
                // Each hydrogen coordinate is tied to the same coordinate of the carrier, whatever
                // nonzero code the site has, so the hydrogen is shifted in parallel with it. Where
                // the carrier cannot move, the hydrogen is held instead.
                if (site.codes[static_cast<std::size_t>(k - 1)] != 0)
                    constraint_add(list, kTiedXyz, {k, k}, {c, hydrogen}, atoms, nullptr, 1);
                else
                    atoms[static_cast<std::size_t>(hydrogen - 1)].codes[static_cast<std::size_t>(k - 1)] = -1;
            }
        std::vector<int> numbers = h;
        // The carrier goes last so that its coefficient of 1 ends the record, in the same order as
        // the coefficients below.
        numbers.push_back(c);
        std::vector<float> coef(h.size(), factor);
        coef.push_back(1.0f);
        constraint_add(list, kTiedB, std::vector<int>(numbers.size(), kParB), numbers, atoms, &coef, 1);
        // Makes the present values satisfy the tie at once: a factor of 1.2 and a carrier B of 3.0
        // give each hydrogen 3.6.
        for (int hydrogen : h)
            atoms[static_cast<std::size_t>(hydrogen - 1)].b_iso = factor * atoms[static_cast<std::size_t>(c - 1)].b_iso;
    }
}

}  // namespace constraints

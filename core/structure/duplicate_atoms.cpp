/*
 * Finds atoms of one type that coincide, directly or through a symmetry image, and returns the
 * 1-based numbers of those to drop without deleting anything. Coinciding pairs are flagged first;
 * neighbour lists from the bonds then decide which atom of each group stays. Warnings go to the
 * listing stream when one is given.
 */
#include "core/structure/duplicate_atoms.hpp"

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>

#include "core/crystal/geometry.hpp"
#include "core/structure/bond_graph.hpp"
#include "core/util/textutil.hpp"

namespace atomlist {

using atom_basic::AtomList;
using unit_cell::Vec3;

namespace {

std::string labels_text(const AtomList& atoms, const std::vector<int>& numbers) {
    std::string text;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        if (k) text += ",";
        text += std::string(textutil::trim_both(atoms[std::size_t(numbers[k] - 1)].label));
    }
    return text;
}

}  // namespace

std::vector<int> find_duplicate_atoms(const AtomList& atoms, const connect_mod::BondList& bonds,
                                      const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                                      float tolerance, std::ostream* listing) {
    std::vector<int> duplicates;
    const int n = int(atoms.size()), ops = group.n_operators;
    if (n < 2 || ops < 1) return duplicates;
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);

    // flag[i][j] (i < j): atom j duplicates atom i.
    std::vector<std::vector<int>> flagged(std::size_t(n) + 1);
    bool any = false;
    for (int i = 1; i < n; ++i) {
        const auto& ai = atoms[std::size_t(i - 1)];
        for (int j = i + 1; j <= n; ++j) {
            const auto& aj = atoms[std::size_t(j - 1)];
            // Atoms of different types may share a site without being duplicates.
            if (atom_basic::atom_type_code(ai) != atom_basic::atom_type_code(aj)) continue;
            for (int k = 0; k < ops; ++k) {
                // Moving just the first atom is enough, as nearest_image_distance covers the
                // lattice translations. One matching operator settles the pair, and the break
                // keeps j from being recorded twice.
                const Vec3 p =
                    spginfom::apply_symop_to_point(atom_basic::atom_position(ai), group.operators[std::size_t(k)]);
                if (geometry::nearest_image_distance(atom_basic::atom_position(aj), p, g).distance <= tolerance) {
                    flagged[std::size_t(i)].push_back(j);
                    any = true;
                    break;
                }
            }
        }
    }
    if (!any) return duplicates;

    Neighbours lists;
    neighbour_lists(n, bonds, lists);
    auto c = [&](int a) { return lists[std::size_t(a - 1)].count; };
    auto listed = [&](int a) { return std::find(duplicates.begin(), duplicates.end(), a) != duplicates.end(); };
    for (int j = 1; j <= n; ++j) {
        if (listed(j)) continue;
        // A group holds j and its direct partners. If 1-2 and 2-3 coincide but 1-3 do not, keeping
        // 1 drops 2 and leaves 3 alone.
        std::vector<int> members{j};
        for (int k : flagged[std::size_t(j)])
            if (!listed(k)) members.push_back(k);
        if (members.size() < 2) continue;
        if (listing) *listing << " WARNING: The atoms " << labels_text(atoms, members) << " are in the same position\n";
        int kept = members.front();
        // With equal bond counts, the atom having the least-bonded neighbour stays: if one's
        // neighbour has 4 bonds and the other's has 1, the second is kept. Ties, and groups
        // without bonds, keep the earliest candidate.
        const bool same = std::all_of(members.begin(), members.end(), [&](int m) { return c(m) == c(members.front()); });
        if (same) {
            int best = INT_MAX;
            for (int m : members) {
                if (c(m) <= 0) continue;
                int e = INT_MAX;
                const auto& nb = lists[std::size_t(m - 1)];
                for (int q = 0; q < nb.count; ++q) {
                    const int o = nb.items[std::size_t(q)];
                    if (o >= 1 && o <= n) e = std::min(e, c(o));
                }
                if (e < best) {
                    kept = m;
                    best = e;
                }
            }
        } else {
            // Otherwise the atom with most bonds stays, the first one on a tie: counts 1, 3, 3
            // keep the second.
            for (int m : members)
                if (c(m) > c(kept)) kept = m;
        }
        for (int m : members)
            if (m != kept) duplicates.push_back(m);
    }
    if (listing && !duplicates.empty())
        *listing << "\n List of duplicate atoms: " << labels_text(atoms, duplicates)
                 << "\n Choose 'Delete Duplicate Atoms' in the menu Modify to delete these atoms\n";
    // Numbers are in group order, not sorted: groups 1,5 and 2,3 can give 5, 3.
    return duplicates;
}

}  // namespace atomlist

/*
 * Measures how large a model and its asymmetric unit are, as lengths. Both functions combine
 * fractional quantities with the cell, one through a single edge, the other by converting a copy
 * of the atoms.
 */
#include "core/minimise/size_measures.hpp"

#include <limits>

#include "core/fragments/fragments.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_lists.hpp"

namespace minimise {

float asu_half_extent(const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group) {
    const auto& u = group.asu_upper;
    int k = 0;
    // Strict comparisons keep the earlier axis on a tie: limits 0.5, 1, 1 select k = 1.
    if (u[1] > u[k]) k = 1;
    if (u[2] > u[k]) k = 2;
    return 0.5f * unit_cell::cell_get_parameter(cell, k + 1) * u[static_cast<std::size_t>(k)];
}

float largest_fragment_radius(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                              const fragmentmod::FragmentList& fragments) {
    if (atom_basic::atom_count(atoms) == 0 || fragmentmod::fragment_count(fragments) == 0) return -1.0f;
    atom_basic::AtomList cartesian;
    // Distances are meaningful only in Cartesian axes, hence the orthogonalised copy.
    atomlist::atoms_copy(atoms, cartesian, unit_cell::cell_orth_matrix(cell));

    // The smallest positive normal float, not the most negative one; a radius of 0 never replaces
    // it.
    float r = std::numeric_limits<float>::min();  // 1.17549435e-38
    const int n = atom_basic::atom_count(cartesian);
    atom_basic::AtomList members;
    for (const auto& fragment : fragments) {
        members.clear();
        for (int number : fragment.atom_numbers)
            if (number >= 1 && number <= n) members.push_back(cartesian[static_cast<std::size_t>(number - 1)]);
        if (members.empty()) continue;
        const float d = atomlist::atoms_centroid_radius(members);
        if (d > r) r = d;
    }
    return r;
}

}  // namespace minimise

// Copies of the atoms a fragment names by number, and writing them back.
// Internal to the fragment operations.
#pragma once

#include <vector>

#include "core/crystal/atoms.hpp"

namespace fragmentmod {

// Atom number n (1-based) names an atom of the list.
inline bool valid_atom(const atom_basic::AtomList& atoms, int n) {
    return n >= 1 && n <= static_cast<int>(atoms.size());
}

// The atoms of `numbers` (1-based) in that order; numbers outside the list
// are passed over.
inline atom_basic::AtomList copies_of(const atom_basic::AtomList& atoms, const std::vector<int>& numbers) {
    atom_basic::AtomList out;
    out.reserve(numbers.size());
    for (int n : numbers)
        if (valid_atom(atoms, n)) out.push_back(atoms[static_cast<std::size_t>(n - 1)]);
    return out;
}

// Writes the copies (as copies_of made them) back at their numbers.
inline void write_back(atom_basic::AtomList& atoms, const std::vector<int>& numbers,
                       const atom_basic::AtomList& copies) {
    std::size_t k = 0;
    for (int n : numbers)
        if (valid_atom(atoms, n) && k < copies.size()) atoms[static_cast<std::size_t>(n - 1)] = copies[k++];
}

}  // namespace fragmentmod

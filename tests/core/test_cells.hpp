// Cells and bare atoms the core tests build: a cell from its parameters, an
// atom at a fractional position with nothing else set.
#pragma once

#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"

namespace testcells {

// A cell of edges a, b, c (A) and angles alpha, beta, gamma (degrees).
inline unit_cell::CELL_TYPE cell_of(float a, float b, float c, float alpha = 90, float beta = 90, float gamma = 90) {
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {a, b, c, alpha, beta, gamma});
    return cell;
}

// A cubic cell of edge a (A).
inline unit_cell::CELL_TYPE cubic(float a) { return cell_of(a, a, a); }

// An atom at the fractional position (x, y, z).
inline atom_basic::ATOM_TYPE atom_at(float x, float y, float z) {
    atom_basic::ATOM_TYPE a;
    a.x = x;
    a.y = y;
    a.z = z;
    return a;
}

}  // namespace testcells

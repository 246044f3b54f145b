// Checks of a symmetry-operator list before it is trusted as a space group:
// the operators must form a group (products taken modulo lattice
// translations), each exactly once, and every rotation must keep the metric
// of the cell.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/crystal/symop.hpp"

namespace spginfom {

// a after b: x -> Ra (Rb x + tb) + ta, translations reduced into [0, 1).
symmetry_operator symop_product(const symmetry_operator& a, const symmetry_operator& b);
// The same product with its translation Ra tb + ta as it stands (the image
// of tb under a, apply_symop_to_point), not reduced into the cell.
symmetry_operator symop_product_unreduced(const symmetry_operator& a, const symmetry_operator& b);

// Same rotation, translations equal modulo whole lattice vectors.
bool symop_same_modulo_lattice(const symmetry_operator& a, const symmetry_operator& b);

// Empty when the operators form a group: the identity among them, no
// operator twice (lattice translations apart) and every product again among
// them.  Otherwise the fault in words, naming one operator concerned.
std::string operator_group_fault(const std::vector<symmetry_operator>& ops);

// Empty when the cell (a, b, c in A, angles in degrees) lies within the
// rounding of real files of the nearest cell that every rotation keeps;
// otherwise the fault naming the parameter furthest off and the value the
// rotations keep ("gamma = 91 degrees departs from the 90 degrees that the
// group's rotations keep").
std::string operator_metric_fault(const symmetry_operator* ops, int count,
                                  const std::array<float, 6>& cell);

// True when both lists hold the same operators, each of one list equal to
// one of the other (lattice translations apart), counts equal.
bool same_operator_set(const symmetry_operator* a, int count_a, const symmetry_operator* b, int count_b);

// True when list `a` is list `b` with its origin moved by some shift s:
// counts equal, and every operator (R, t) of `a` equal to one (R, u + (I-R)s)
// of `b`, lattice translations apart.  The shift is looked for in steps of
// 1/24 of the axes that the rotations fix (every origin of the tables lies
// on that grid; along a polar axis any shift will do).  The shift found is
// written to `shift` when given.
bool same_operator_set_up_to_origin(const symmetry_operator* a, int count_a, const symmetry_operator* b,
                                    int count_b, std::array<float, 3>* shift = nullptr);

}  // namespace spginfom

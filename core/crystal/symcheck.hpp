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

// How far a cell parameter, or two that its group ties, may lie off the
// group's condition at most whatever its file states of its precision:
// unconstrained refinements of real files (COD 4300081: beta 90.15(9),
// a 14.231(10) against b 14.227(9)) depart by a few esd and far less than
// this.
inline constexpr double kStatedLengthBound = 2e-3;  // relative
inline constexpr double kStatedAngleBound = 0.2;    // degrees

// A cell parameter as a file states it: its value (A or degrees), how far
// it may lie off its group's condition by what the file states of its
// precision (stated_allowance), and its text as written for messages
// ("120.04(3)"; empty: the value is shown).
struct StatedCellParameter {
    double value = 0;
    double allowance = 0;
    std::string written;
    // The standard uncertainty the file states (its esd, else that of its
    // rounding, half a unit of the last digit over sqrt 3); 0 for a value
    // the file does not write (a parameter completed from its system).
    double sigma = 0;
};
using StatedCell = std::array<StatedCellParameter, 6>;

// How far a value may lie off another by what its file states: three
// standard uncertainties and half a unit of its last written digit (each 0
// when not written), beyond `fixed`, a share of the value that a check
// allows whatever the file states.
double stated_allowance(double esd, double half_digit, double fixed = 0.0);

// One condition that the rotations put on the cell, in the parameters'
// own terms: a length or angle equal to others (a = b, alpha = beta =
// gamma), or an angle of a fixed value (90 or 120 degrees).  Parameters are
// numbered 0 .. 5 for a, b, c, alpha, beta, gamma.
struct CellCondition {
    std::vector<int> equal;  // the parameters that must be equal (two or more), empty for a fixed angle
    int fixed = -1;          // the angle of a fixed value, -1 for equal parameters
    double degrees = 0;      // that value
};

// The conditions of the rotations, each parameter in at most one.  `whole`
// tells whether they are all that the rotations ask (false for settings
// whose rotations tie an angle to the lengths, which are judged by
// operator_metric_fault alone).
std::vector<CellCondition> cell_conditions(const symmetry_operator* ops, int count, bool& whole);

// Empty when the cell fits the group as its file states it: either it lies
// within the fixed tolerance of the cell the rotations keep
// (operator_metric_fault, which real files of unconstrained cells need:
// angles 11 and 16 esd off 90 degrees in a monoclinic group), or every
// parameter lies on its condition within its allowance (an equality within
// the sum of the allowances of the parameters compared), the allowance
// bounded by what real refinements keep (kStatedLengthBound of a length,
// kStatedAngleBound degrees): an esd large against its value, or a value
// written with few digits, widens it no further.  So a file's precision
// widens the fixed tolerance, never narrows it.  Otherwise the
// parameter furthest off of those that depart (measured by the fixed
// tolerance), its written value and what the group asks: "gamma = 90 degrees departs from the 120
// degrees that the group asks", "a = 5.22 A departs from b = c = 5.12 A;
// the group asks a = b = c", "a = 5.992 A and b = 4.992 A differ; the group
// asks a = b".
std::string stated_cell_fault(const symmetry_operator* ops, int count, const StatedCell& cell);

// The cell of a group, from a cell as its file states it: `fault` as
// stated_cell_fault gives it, and, when the cell fits (fault empty), the
// cell the group keeps, each condition met by the written values combined:
// tied parameters take the mean of those the file writes, weighted by
// their stated uncertainties (1 / sigma^2), fixed angles their value; a
// setting whose rotations tie an angle to the lengths takes the nearest
// cell they keep.  When the cell does not fit, `cell` is the given one.
struct GroupCell {
    std::string fault;
    std::array<float, 6> cell{};
};
GroupCell group_cell(const symmetry_operator* ops, int count, const StatedCell& cell);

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

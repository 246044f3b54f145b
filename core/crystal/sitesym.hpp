// Site symmetry of a position: its stabiliser in the space group, the site
// order and occupancy factor, the constraints on coordinates and
// anisotropic displacement parameters, the oriented site-symmetry symbol and
// a listing line.
//
// Constraint codes (1-based parameter numbers 1..9 = x, y, z, U11, U22, U33,
// U23, U13, U12): 0 fixed, k equal to free parameter k, -k its negative,
// 10 + k half of it, 20 + k twice it.  Operator numbers in the stabiliser
// lists are 1-based and negative for the operator combined with the
// inversion.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/crystal/mat3.hpp"

namespace spginfom {
struct SPACEG_TYPE;
}

namespace speclib {

using unit_cell::Mat3;
using Position = std::array<float, 11>;  // x, y, z, ..., occupancy factor in [10]

struct site_constraints {
    std::array<int, 9> codes{1, 2, 3, 4, 5, 6, 7, 8, 9};
    int order = 1;
};

// The stabiliser found by the last analysis.
struct Stabiliser {
    std::vector<int> operators;  // signed 1-based operator numbers
    std::vector<int> entries;    // rotation table entries 1..64
    std::vector<int> orders;     // signed rotation orders
};
const Stabiliser& last_stabiliser();

// Returns 1 for a general position, -1 for a special one and 0 when a
// stabiliser rotation is not a crystallographic one (reported on `listing`
// or the standard error).  level <= 1: order only; 2: constraints; above 2
// with a label: also the symbol and the listing line.
int site_symmetry(const Position& in, Position& out, site_constraints& result, const spginfom::SPACEG_TYPE& group,
                  int lattice_system, const Mat3& metric, int level, const int* serial = nullptr,
                  const std::string* label = nullptr, int* header_flag = nullptr, float tolerance = 0.6f,
                  std::ostream* listing = nullptr);

// Fills the stabiliser; returns the occupancy factor 1/order, or 0 when a
// rotation is outside the table.
float site_stabiliser(const Position& in, Position& out, site_constraints& result, int& found,
                      const spginfom::SPACEG_TYPE& group, const Mat3& metric, float tolerance, std::ostream& report);

// Rotation code of a matrix (nine values in column order).
int xdepac2(const std::array<int, 9>& matrix);
// Table entry 1..64 and signed order; false (and the report) when absent.
bool xdepac(const std::array<int, 9>& matrix, int& entry, int& order, std::ostream& report);

void site_coordinate_constraints(int found, site_constraints& result, const spginfom::SPACEG_TYPE& group);
void site_adp_constraints(int found, site_constraints& result, const spginfom::SPACEG_TYPE& group, int lattice_system);
// The keys by which the symbol of a site is looked up, from its constraint
// codes and the stabiliser of the last analysis.
struct SiteSymbolKey {
    int order = 1;
    int e = 0;         // coordinate pattern 1..28, 0 when none matches
    int u = 0;         // displacement pattern 1..30, 0 when none matches
    int w = 0;         // lattice value: 7 for an R lattice, else the lattice system
    int lookup_w = 0;  // w, or 1 for a general position and a bare inversion centre
    int second = 0;    // a (order + 10000 w + 1000 b + 100 m): largest |rotation order| b,
                       // mirrors m, a = -1 with the inversion among the operations
    int first() const { return 8 * u + 256 * e + 8192 * order + lookup_w; }
};
SiteSymbolKey site_symbol_key(const site_constraints& result, int lattice_system, const spginfom::SPACEG_TYPE& group);

// The 6-character oriented symbol; pattern = u + 100 e + 10000 order, or -1.
void site_symmetry_symbol(const site_constraints& result, int flag, int lattice_system,
                          const spginfom::SPACEG_TYPE& group, std::string& symbol, int& pattern);
void print_site_constraints(const site_constraints& result, const std::string& label, int serial, std::ostream& out,
                            int& header_flag, const std::string& symbol);
// sign*(R_k x) + t_k + centring vector c (k and c 1-based): R_k x summed
// as spginfom::apply_symop_to_point sums it, then signed, then t_k and c
// added: the order of the stabiliser search, whose comparisons of images
// depend on the rounding of each step.
std::array<float, 3> symop_image(const spginfom::SPACEG_TYPE& group, const std::array<float, 3>& x, int k, int sign,
                                 int centring);

}  // namespace speclib

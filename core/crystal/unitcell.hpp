// The unit cell of the computing core: the record CELL_TYPE with its
// derived matrices, the free cell formulas, the cell listing and the
// transformations of a cell between settings of its space group.
//
// Conventions: lengths in Angstrom, angles in degrees; matrices are Mat3
// (column order).  Cartesian = orth . fractional with a along x, b in the xy
// plane and c* along z.  Parameter indices of the indexed getters and
// setters are 1-based (1 = a .. 6 = gamma), as their callers number them.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>

#include "core/crystal/mat3.hpp"
#include "core/util/errormod.hpp"
#include "core/numerics/angles.hpp"

namespace spginfom {
struct SPACEG_TYPE;
}

namespace unit_cell {

using Cell6 = std::array<float, 6>;
using Codes6 = std::array<int, 6>;

inline constexpr float kDegToRadShortF = numutil::kDegToRadShort<float>;
inline constexpr float kRadToDegShortF = numutil::kRadToDegShort<float>;
inline constexpr int kCellRecordBytes = 220;

struct CELL_TYPE {
    float a = 10, b = 10, c = 10;
    float alpha = 90, beta = 90, gamma = 90;
    Cell6 esd{};
    Mat3 orth = diagonal3(10, 10, 10);
    Mat3 deorth = diagonal3(0.1f, 0.1f, 0.1f);
    Mat3 metric = diagonal3(100, 100, 100);
    Mat3 recip_metric = diagonal3(0.01f, 0.01f, 0.01f);
    float volume = 1000;
    Codes6 refine_code{};  // 0 free, >0 refined, -1 tied, -90 / -120 fixed angles
};

// ------------------------------------------------------------ FORMULAS
Mat3 metric_from_parameters(const Cell6& p);
Cell6 reciprocal_cell_parameters(const Cell6& p);  // a*, b*, c*, cos alpha*, cos beta*, cos gamma*
Mat3 reciprocal_metric_from_parameters(const Cell6& p);
/// G* = G⁻¹ in double precision, G built from the parameters in double and
/// inverted by cofactors.
Mat3d reciprocal_metric_double(const Cell6& p);
Mat3 orth_matrix_from_parameters(const Cell6& p);
Mat3 orth_matrix_from_parameters2(const Cell6& p);
Mat3 deorth_matrix_from_parameters(const Cell6& p);
Mat3 deorth_matrix_from_parameters2(const Cell6& p);
Mat3 orth_matrix_c_along_z(const Cell6& p);
Mat3 deorth_matrix_c_along_z(const Cell6& p);
std::array<Mat3, 6> orth_matrix_derivatives(const Cell6& p);  // per Angstrom and per radian
float cell_volume(const Cell6& p);
float cell_volume_esd(float volume, const Cell6& p, const Cell6& esd);
struct DistanceEsd {
    float d = 0, esd = 0;
};
DistanceEsd distance_with_esd(const Cell6& esd, const Mat3& m, const std::array<Mat3, 6>& derivatives,
                              const Vec3& x1, const Vec3& x2, const Vec3& esd1, const Vec3& esd2);
Cell6 parameters_from_metric(const Mat3& g);
Codes6 system_refine_codes(const spginfom::SPACEG_TYPE& group);
Codes6 system_refine_codes_flagged(const spginfom::SPACEG_TYPE& group, int flag);

// ------------------------------------------------------------ RECORD
void cell_init_default(CELL_TYPE& cell);
void cell_init_from_parameters(CELL_TYPE& cell, const Cell6& p);
Cell6 cell_get_parameters(const CELL_TYPE& cell);
float cell_get_parameter(const CELL_TYPE& cell, int i);
inline float cell_get_a(const CELL_TYPE& c) { return c.a; }
inline float cell_get_b(const CELL_TYPE& c) { return c.b; }
inline float cell_get_c(const CELL_TYPE& c) { return c.c; }
inline Vec3 cell_get_lengths(const CELL_TYPE& c) { return {c.a, c.b, c.c}; }
inline float cell_get_alpha(const CELL_TYPE& c) { return c.alpha; }
inline float cell_get_beta(const CELL_TYPE& c) { return c.beta; }
inline float cell_get_gamma(const CELL_TYPE& c) { return c.gamma; }
inline Cell6 cell_get_esds(const CELL_TYPE& c) { return c.esd; }
inline float cell_get_esd(const CELL_TYPE& c, int i) { return c.esd[std::size_t(i - 1)]; }
inline int cell_get_refine_code(const CELL_TYPE& c, int i) { return c.refine_code[std::size_t(i - 1)]; }
inline Codes6 cell_get_refine_codes(const CELL_TYPE& c) { return c.refine_code; }
inline Mat3 cell_orth_matrix(const CELL_TYPE& c) { return c.orth; }
inline Mat3 cell_deorth_matrix(const CELL_TYPE& c) { return c.deorth; }
inline Mat3 cell_metric_tensor(const CELL_TYPE& c) { return c.metric; }
inline Mat3 cell_reciprocal_metric_tensor(const CELL_TYPE& c) { return c.recip_metric; }
inline float cell_get_volume(const CELL_TYPE& c) { return c.volume; }
void cell_set_parameters(CELL_TYPE& cell, const Cell6& p);
inline void cell_set_refine_code(CELL_TYPE& c, int i, int code) { c.refine_code[std::size_t(i - 1)] = code; }
void cell_set_system_refine_codes(CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group, int flag);
inline void cell_set_esd(CELL_TYPE& c, int i, float value) { c.esd[std::size_t(i - 1)] = value; }
void cell_set_esds_constrained(CELL_TYPE& cell, const Cell6& values, const spginfom::SPACEG_TYPE& group);
void cell_update_orth_matrices(CELL_TYPE& cell);
void cell_apply_system_constraints(CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group);
std::array<int, 3> cell_kpoint_grid(const CELL_TYPE& cell, float spacing);
void cell_print(const CELL_TYPE& cell, std::ostream& out);

// Unformatted record: 220 bytes framed by their count.
void write_cell(std::ostream& out, const CELL_TYPE& cell);
void read_cell_parameters(std::istream& in, CELL_TYPE& cell, errormod::ERROR_TYPE& error);

// ------------------------------------------------------------ LISTING
// system: "CU", "TE", "HE", "OR", "MO"; anything else the all-parameters layout.
void print_cell_parameters(const Cell6& p, const Cell6* esd, std::string_view system, std::ostream& out);

// ------------------------------------------------------------ TRANSFORMATIONS
// new_cell from the basis whose columns are the new basis vectors in terms of
// the old ones: G' = P^T G P.
void cell_transform(const CELL_TYPE& cell, const Mat3& p, CELL_TYPE& new_cell);
// status 0 when transformed, 1 when nothing was to do.  A null `out`
// writes nothing.  The atom matrix and shift are filled when both are given.
void transform_to_standard(spginfom::SPACEG_TYPE& group, CELL_TYPE& cell, std::ostream* out, int& status,
                           Mat3* atom_matrix = nullptr, Vec3* atom_shift = nullptr);
void transform_setting(const spginfom::SPACEG_TYPE& source, const spginfom::SPACEG_TYPE& target, CELL_TYPE& cell,
                       std::ostream* out, int& status, Mat3* atom_matrix = nullptr, Vec3* atom_shift = nullptr);
void print_transformation(std::ostream& out, const Mat3& p, const Vec3& shift, std::string_view text = {});
// Right-handed frame with z along the normal of the plane (h k l), columns in
// fractional components.  Leaves `frame` as it is for h = 0.
void frame_along_direction(const Vec3& h, const CELL_TYPE& cell, Mat3& frame);

}  // namespace unit_cell

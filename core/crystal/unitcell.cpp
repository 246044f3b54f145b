// Cell formulas (Giacovazzo et al., Fundamentals of Crystallography, ch. 2)
// and the CELL_TYPE record.
#include "core/crystal/unitcell.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

#include "core/crystal/sequential_records.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/numerics/angles.hpp"

namespace unit_cell {

namespace {
struct Trig {
    float ca, cb, cg, sa, sb, sg;
};
// Angles come in as degrees and go through the short conversion constant, so a right angle gives a
// cosine near zero, not exactly zero.
Trig trig_of(const Cell6& p) {
    float al = p[3] * kDegToRadShortF, be = p[4] * kDegToRadShortF, ga = p[5] * kDegToRadShortF;
    return {std::cos(al), std::cos(be), std::cos(ga), std::sin(al), std::sin(be), std::sin(ga)};
}
}  // namespace

// ---------------------------------------------------------------- FORMULAS

Mat3 metric_from_parameters(const Cell6& p) {
    Trig t = trig_of(p);
    const float a = p[0], b = p[1], c = p[2];
    Mat3 g{};
    at(g, 0, 0) = a * a;
    at(g, 1, 1) = b * b;
    at(g, 2, 2) = c * c;
    // Off-diagonal elements are dot products of two axes: a = b = 10 with gamma = 120 gives -50.
    // Both triangles are filled.
    at(g, 0, 1) = at(g, 1, 0) = a * b * t.cg;
    at(g, 0, 2) = at(g, 2, 0) = a * c * t.cb;
    at(g, 1, 2) = at(g, 2, 1) = b * c * t.ca;
    return g;
}

// The determinant of the metric is the squared volume. Angles that cannot close a cell, such as
// 30, 30, 120, make it negative and the result NaN.
float cell_volume(const Cell6& p) { return std::sqrt(det3(metric_from_parameters(p))); }

// Elements 3 to 5 are cosines, not degrees, so the result cannot be passed on as a Cell6 of direct
// parameters. For alpha = beta = 90 and gamma = 120 the last element is 0.5.
Cell6 reciprocal_cell_parameters(const Cell6& p) {
    Trig t = trig_of(p);
    const float v = cell_volume(p);
    return {p[1] * p[2] * t.sa / v,
            p[0] * p[2] * t.sb / v,
            p[0] * p[1] * t.sg / v,
            (t.cb * t.cg - t.ca) / (t.sb * t.sg),
            (t.ca * t.cg - t.cb) / (t.sa * t.sg),
            (t.ca * t.cb - t.cg) / (t.sa * t.sb)};
}

Mat3 reciprocal_metric_from_parameters(const Cell6& p) {
    Cell6 r = reciprocal_cell_parameters(p);
    Mat3 g{};
    at(g, 0, 0) = r[0] * r[0];
    at(g, 1, 1) = r[1] * r[1];
    at(g, 2, 2) = r[2] * r[2];
    at(g, 0, 1) = at(g, 1, 0) = r[0] * r[1] * r[5];
    at(g, 0, 2) = at(g, 2, 0) = r[0] * r[2] * r[4];
    at(g, 1, 2) = at(g, 2, 1) = r[1] * r[2] * r[3];
    return g;
}

Mat3d reciprocal_metric_double(const Cell6& p) {
    const double a = p[0], b = p[1], c = p[2];
    const double ca = std::cos(p[3] * numutil::kDegToRad<double>), cb = std::cos(p[4] * numutil::kDegToRad<double>),
                 cg = std::cos(p[5] * numutil::kDegToRad<double>);
    const double g[3][3] = {
        {a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
    double inv[3][3]{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The row indices follow j and the column indices follow i, which builds the
            // transposed cofactors directly. Stepping cyclically supplies the signs: i = 0, j = 1
            // gives g20's neighbours as g21 g02 - g22 g01, already negated.
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            inv[i][j] = g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1];
        }
    // First row of g times first column of the undivided inverse; the division by this value
    // completes the inversion.
    const double det = g[0][0] * inv[0][0] + g[0][1] * inv[1][0] + g[0][2] * inv[2][0];
    Mat3d out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) at(out, i, j) = inv[i][j] / det;
    return out;
}

// The columns are the axes a, b and c in Cartesian components. deorth_matrix_from_parameters
// writes out the inverse separately, so a change of axis convention must be made in both, and in
// orth_matrix_derivatives.
Mat3 orth_matrix_from_parameters(const Cell6& p) {
    Trig t = trig_of(p);
    Cell6 r = reciprocal_cell_parameters(p);
    Mat3 m{};
    at(m, 0, 0) = p[0];
    at(m, 0, 1) = p[1] * t.cg;
    at(m, 0, 2) = p[2] * t.cb;
    at(m, 1, 1) = p[1] * t.sg;
    // Equals c (cos alpha - cos beta cos gamma) / sin gamma, written with cos alpha* from the
    // reciprocal cell.
    at(m, 1, 2) = -p[2] * t.sb * r[3];
    // With c* along z and c . c* = 1, the z component of c is 1/c*.
    at(m, 2, 2) = 1.0f / r[2];
    return m;
}

Mat3 orth_matrix_from_parameters2(const Cell6& p) { return orth_matrix_from_parameters(p); }

// Closed-form inverse of orth_matrix_from_parameters, with no numerical inversion; its rows are
// a*, b* and c* in the same Cartesian frame.
Mat3 deorth_matrix_from_parameters(const Cell6& p) {
    Trig t = trig_of(p);
    Cell6 r = reciprocal_cell_parameters(p);
    Mat3 n{};
    at(n, 0, 0) = 1.0f / p[0];
    at(n, 0, 1) = -t.cg / (p[0] * t.sg);
    at(n, 0, 2) = r[0] * r[4];
    at(n, 1, 1) = 1.0f / (p[1] * t.sg);
    at(n, 1, 2) = r[1] * r[3];
    at(n, 2, 2) = r[2];
    return n;
}

Mat3 deorth_matrix_from_parameters2(const Cell6& p) { return deorth_matrix_from_parameters(p); }

// Alternative frame: c along z, a in the xz plane and b* along y. Its matrices must not be mixed
// with those stored in CELL_TYPE, which put a along x.
Mat3 orth_matrix_c_along_z(const Cell6& p) {
    Trig t = trig_of(p);
    Cell6 r = reciprocal_cell_parameters(p);
    Mat3 m{};
    at(m, 0, 0) = p[0] * t.sb;
    at(m, 0, 1) = -p[1] * t.sa * r[5];
    at(m, 1, 1) = 1.0f / r[1];
    at(m, 2, 0) = p[0] * t.cb;
    at(m, 2, 1) = p[1] * t.ca;
    at(m, 2, 2) = p[2];
    return m;
}

Mat3 deorth_matrix_c_along_z(const Cell6& p) {
    Trig t = trig_of(p);
    Cell6 r = reciprocal_cell_parameters(p);
    // The reciprocal cell supplies only cos gamma*, so the sine is recovered through the angle.
    const float sgs = std::sin(std::acos(r[5]));
    Mat3 m{};
    at(m, 0, 0) = r[0] * sgs;
    at(m, 0, 1) = p[1] * r[1] * t.sa * r[5] / (p[0] * t.sb);
    at(m, 1, 1) = r[1];
    // At beta = 90 the tangent is very large, so this element falls close to zero without a
    // separate case.
    at(m, 2, 0) = -1.0f / (p[2] * std::tan(p[4] * kDegToRadShortF));
    at(m, 2, 1) = -(p[1] * r[1] / p[2]) * (t.sa * r[5] * t.cb / t.sb + t.ca);
    at(m, 2, 2) = 1.0f / p[2];
    return m;
}

// Element k is the derivative of orth_matrix_from_parameters by parameter k (0-based). The third
// column is differentiated in the form c (cos beta, m, sqrt(sin² beta - m²)), which equals the one
// used there.
std::array<Mat3, 6> orth_matrix_derivatives(const Cell6& p) {
    Trig t = trig_of(p);
    const float b = p[1], c = p[2];
    const float m = (t.ca - t.cb * t.cg) / t.sg;
    const float r = t.sb * t.sb - m * m;
    const float sr = std::sqrt(r);
    std::array<Mat3, 6> d{};
    at(d[0], 0, 0) = 1.0f;
    at(d[1], 0, 1) = t.cg;
    at(d[1], 1, 1) = t.sg;
    at(d[2], 0, 2) = t.cb;
    at(d[2], 1, 2) = m;
    at(d[2], 2, 2) = r == 0.0f ? 0.0f : sr;
    at(d[3], 1, 2) = -c * t.sa / t.sg;
    at(d[3], 2, 2) = c * m * t.sa / (t.sg * sr);
    at(d[4], 0, 2) = -c * t.sb;
    at(d[4], 1, 2) = c * t.sb * t.cg / t.sg;
    at(d[4], 2, 2) = c * (t.sb * t.cb - m * t.sb * t.cg / t.sg) / sr;
    // The derivative of m by gamma is q / sin² gamma; both third-column elements below follow from
    // it.
    const float q = t.cb - t.ca * t.cg;
    at(d[5], 0, 1) = -b * t.sg;
    at(d[5], 1, 1) = b * t.cg;
    at(d[5], 1, 2) = c * q / (t.sg * t.sg);
    at(d[5], 2, 2) = -c * m * q / (t.sg * t.sg * sr);
    return d;
}

// Propagates the six uncertainties as independent. Lengths enter as relative errors, angles as
// radians: a 10 Angstrom cube with 0.01 on each length and exact angles gives sqrt(10^6 * 3 *
// 10^-6), about 1.73.
float cell_volume_esd(float v, const Cell6& p, const Cell6& s) {
    Trig t = trig_of(p);
    const float sa = kDegToRadShortF * s[3], sb = kDegToRadShortF * s[4], sg = kDegToRadShortF * s[5];
    const float ra = s[0] / p[0], rb = s[1] / p[1], rc = s[2] / p[2];
    const float abc = p[0] * p[1] * p[2];
    const float abc4 = abc * abc * abc * abc;
    const float x = t.sa * (t.ca - t.cb * t.cg) * sa;
    const float y = t.sb * (t.cb - t.ca * t.cg) * sb;
    const float z = t.sg * (t.cg - t.ca * t.cb) * sg;
    const float var = v * v * (ra * ra + rb * rb + rc * rc) + abc4 / (v * v) * (x * x + y * y + z * z);
    return std::sqrt(var);
}

DistanceEsd distance_with_esd(const Cell6& esd, const Mat3& m, const std::array<Mat3, 6>& dm, const Vec3& x1,
                              const Vec3& x2, const Vec3& e1, const Vec3& e2) {
    Vec3 delta{x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]};
    Vec3 x = mat_vec(m, delta);
    float d2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
    DistanceEsd out;
    if (d2 == 0.0f) return out;  // coincident positions: distance and uncertainty 0
    out.d = std::sqrt(d2);
    float sum = 0.0f;
    for (int j = 0; j < 3; ++j) {
        // Half the derivative of d² by fractional difference j. Both end points share it apart
        // from the sign, which squaring removes, so e1 and e2 enter alike, in fractional units.
        float gj = x[0] * at(m, 0, j) + x[1] * at(m, 1, j) + x[2] * at(m, 2, j);
        sum += (gj * e1[std::size_t(j)]) * (gj * e1[std::size_t(j)]) + (gj * e2[std::size_t(j)]) * (gj * e2[std::size_t(j)]);
    }
    for (int k = 0; k < 6; ++k) {
        Vec3 dd = mat_vec(dm[std::size_t(k)], delta);
        float h = x[0] * dd[0] + x[1] * dd[1] + x[2] * dd[2];
        // The derivative matrices for the angles are per radian, while the stored uncertainties
        // are in degrees.
        float sk = k < 3 ? esd[std::size_t(k)] : kDegToRadShortF * esd[std::size_t(k)];
        sum += (h * sk) * (h * sk);
    }
    // The sum holds d² times the variance, so one division by d remains; this is why zero distance
    // returns early.
    out.esd = std::sqrt(sum) / out.d;
    return out;
}

// Reverses metric_from_parameters, reading only the diagonal and upper triangle, so g must be
// symmetric. Elements 100, 100 and -50 give acos(-0.5), 120 degrees.
Cell6 parameters_from_metric(const Mat3& g) {
    return {std::sqrt(at(g, 0, 0)), std::sqrt(at(g, 1, 1)), std::sqrt(at(g, 2, 2)),
            std::acos(at(g, 1, 2) / std::sqrt(at(g, 1, 1) * at(g, 2, 2))) * kRadToDegShortF,
            std::acos(at(g, 0, 2) / std::sqrt(at(g, 0, 0) * at(g, 2, 2))) * kRadToDegShortF,
            std::acos(at(g, 0, 1) / std::sqrt(at(g, 0, 0) * at(g, 1, 1))) * kRadToDegShortF};
}

// The -1 entries must name the same parameters that tie_for_system copies, or a tied value would
// keep its old uncertainty.
Codes6 system_refine_codes(const spginfom::SPACEG_TYPE& g) {
    const bool rhombohedral = g.hm_symbol.find(":R") != std::string::npos;
    switch (g.crystal_system) {
        case 2:
            // Only the angle belonging to the unique axis stays free; an unrecognised letter
            // leaves all six free.
            switch (spginfom::unique_axis_letter(g)) {
                case 'a': return {0, 0, 0, 0, -90, -90};
                case 'b': return {0, 0, 0, -90, 0, -90};
                case 'c': return {0, 0, 0, -90, -90, 0};
                default: return {0, 0, 0, 0, 0, 0};
            }
        case 3: return {0, 0, 0, -90, -90, -90};
        case 4: return {0, -1, 0, -90, -90, -90};
        case 5: return rhombohedral ? Codes6{0, -1, -1, 0, -1, -1} : Codes6{0, -1, 0, -90, -90, -120};
        case 6: return {0, -1, 0, -90, -90, -120};
        case 7: return {0, -1, -1, -90, -90, -90};
        default: return {0, 0, 0, 0, 0, 0};
    }
}

// A nonzero flag turns free codes into refined ones and leaves ties and fixed angles alone: {0,
// -1, 0, -90, -90, -90} becomes {1, -1, 1, -90, -90, -90}.
Codes6 system_refine_codes_flagged(const spginfom::SPACEG_TYPE& g, int flag) {
    Codes6 c = system_refine_codes(g);
    if (flag != 0)
        for (int& v : c)
            if (v == 0) v = 1;
    return c;
}

// ---------------------------------------------------------------- RECORD

void cell_init_default(CELL_TYPE& cell) { cell = CELL_TYPE{}; }

// The reset also clears uncertainties and refinement codes, which cell_set_parameters alone would
// keep.
void cell_init_from_parameters(CELL_TYPE& cell, const Cell6& p) {
    cell_init_default(cell);
    cell_set_parameters(cell, p);
}

Cell6 cell_get_parameters(const CELL_TYPE& c) { return {c.a, c.b, c.c, c.alpha, c.beta, c.gamma}; }

// i must lie in 1 to 6, as it indexes the array unchecked.
float cell_get_parameter(const CELL_TYPE& c, int i) { return cell_get_parameters(c)[std::size_t(i - 1)]; }

// Recomputes every derived matrix and the volume; assigning a length or angle directly would leave
// them out of step.
void cell_set_parameters(CELL_TYPE& cell, const Cell6& p) {
    cell.a = p[0];
    cell.b = p[1];
    cell.c = p[2];
    cell.alpha = p[3];
    cell.beta = p[4];
    cell.gamma = p[5];
    cell.metric = metric_from_parameters(p);
    cell.recip_metric = reciprocal_metric_from_parameters(p);
    cell.orth = orth_matrix_from_parameters(p);
    cell.deorth = deorth_matrix_from_parameters(p);
    cell.volume = std::sqrt(det3(cell.metric));
}

void cell_set_system_refine_codes(CELL_TYPE& cell, const spginfom::SPACEG_TYPE& g, int flag) {
    cell.refine_code = system_refine_codes_flagged(g, flag);
}

namespace {
// Crystal-system equalities on six values (parameters or their e.s.d.s).
void tie_for_system(Cell6& v, const spginfom::SPACEG_TYPE& g) {
    const int s = g.crystal_system;
    // Only equalities are imposed. Angles fixed at 90 or 120 are not set here, so they stay as the
    // caller passed them.
    if (s == 4 || s == 5 || s == 6 || s == 7) v[1] = v[0];
    if (s == 7) v[2] = v[0];
    if (s == 5 && g.hm_symbol.find(":R") != std::string::npos) {
        v[2] = v[0];
        v[4] = v[3];
        v[5] = v[3];
    }
}
}  // namespace

void cell_set_esds_constrained(CELL_TYPE& cell, const Cell6& values, const spginfom::SPACEG_TYPE& g) {
    // Only codes above 0 accept a new value; the others keep the old one until the tie below. With
    // codes {1, -1, 1, ...} in system 4, b takes the new uncertainty of a, not its own entry in
    // values.
    for (std::size_t i = 0; i < 6; ++i)
        if (cell.refine_code[i] > 0) cell.esd[i] = values[i];
    tie_for_system(cell.esd, g);
}

// Refreshes only the two orthogonalisation matrices; the metrics and volume keep their previous
// values.
void cell_update_orth_matrices(CELL_TYPE& cell) {
    Cell6 p = cell_get_parameters(cell);
    cell.orth = orth_matrix_from_parameters(p);
    cell.deorth = deorth_matrix_from_parameters(p);
}

// Works on a copy and stores it through cell_set_parameters, so the derived matrices follow the
// tied values.
void cell_apply_system_constraints(CELL_TYPE& cell, const spginfom::SPACEG_TYPE& g) {
    Cell6 p = cell_get_parameters(cell);
    tie_for_system(p, g);
    cell_set_parameters(cell, p);
}

std::array<int, 3> cell_kpoint_grid(const CELL_TYPE& cell, float spacing) {
    Cell6 r = reciprocal_cell_parameters(cell_get_parameters(cell));
    std::array<int, 3> n{};
    // The reciprocal lengths lack the factor 2 pi, so it is applied here. Rounding up keeps the
    // step within spacing, which must be positive: a* = 0.1 and spacing 0.2 give 3.14, hence 4
    // points.
    for (int i = 0; i < 3; ++i) n[std::size_t(i)] = int(std::ceil(numutil::kTwoPiF * r[std::size_t(i)] / spacing));
    return n;
}

void cell_print(const CELL_TYPE& cell, std::ostream& out) {
    // The blank system code selects the all-parameters layout.
    print_cell_parameters(cell_get_parameters(cell), &cell.esd, "  ", out);
}

// ---------------------------------------------------------------- RECORD FILE

void write_cell(std::ostream& out, const CELL_TYPE& c) {
    std::vector<unsigned char> buf;
    seqrec::Writer w(buf);
    // The field order must match read_cell_parameters exactly: 6 + 6 + 36 + 1 + 6 values of 4
    // bytes make the 220 of kCellRecordBytes.
    for (float v : {c.a, c.b, c.c, c.alpha, c.beta, c.gamma}) w.put(v);
    w.put_all(c.esd);
    for (const Mat3* m : {&c.orth, &c.deorth, &c.metric, &c.recip_metric}) w.put_all(*m);
    w.put(c.volume);
    for (int v : c.refine_code) w.put(std::int32_t(v));
    seqrec::write_record(out, buf);
}

void read_cell_parameters(std::istream& in, CELL_TYPE& cell, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    // Resetting before the read means a failed read leaves the default cell, not the caller's
    // previous one.
    cell_init_default(cell);
    std::optional<std::vector<unsigned char>> rec = seqrec::read_record(in);
    // The exact length is required before unpacking; an absent record and one of another size
    // report the same error.
    if (!rec || rec->size() != std::size_t(kCellRecordBytes)) {
        errormod::error_set(error, "Error on reading cell parameters");
        return;
    }
    seqrec::Reader r(rec->data(), rec->size());
    for (float* v : {&cell.a, &cell.b, &cell.c, &cell.alpha, &cell.beta, &cell.gamma}) *v = r.get<float>();
    r.get_all(cell.esd);
    // Matrices and volume are taken as stored, not recomputed from the parameters.
    for (Mat3* m : {&cell.orth, &cell.deorth, &cell.metric, &cell.recip_metric}) r.get_all(*m);
    cell.volume = r.get<float>();
    for (int& v : cell.refine_code) v = r.get<std::int32_t>();
}

}  // namespace unit_cell

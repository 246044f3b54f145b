/*
 * Fills the restraint part of the shared least-squares arrays: residuals, weights and, when
 * derivatives is 1, the Jacobian. Each restraint owns the row at start plus its list index, behind
 * the observed data in rows 0 to start - 1. Evaluation writes all rows first and then scales them
 * by kind, because balancing needs the finished sums of squares. The scaling and the sums treat
 * the kinds as consecutive blocks, so the list must hold distances, then angles, then planes. In
 * the balancing modes the data residuals must already be in place.
 */
#include "core/restraint_model/restraint_lsq.hpp"

#include <cmath>
#include <string>

#include "core/crystal/mat3.hpp"
#include "core/nlsq/lsq_driver.hpp"
#include "core/util/numfmt.hpp"
#include "core/numerics/angles.hpp"

namespace rrestr {

namespace {

using unit_cell::Mat3;
using unit_cell::Vec3d;

// A kind whose sum of squares is no larger than this counts as perfectly fulfilled; its balance
// becomes 1 instead of a huge or infinite quotient.
constexpr double kBalanceFloor = 2.220446049250313e-16;

using atom_basic::atom_position;
using unit_cell::dot;
using unit_cell::sub;

// With the metric tensor g, dot(u, times_g(g, v)) is the true scalar product of two fractional
// vectors, so no conversion to Cartesian axes is needed.
Vec3d times_g(const Mat3& g, const Vec3d& v) {
    Vec3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i] += static_cast<double>(unit_cell::at(g, i, j)) * v[j];
    return r;
}

// A thin writer over the global arrays. It keeps a reference to the parameter table, which must
// outlive it, and touches the Jacobian only when derivatives is 1.
struct Rows {
    const CoordinateParameters& parameters;
    int derivatives;

    // The other methods index without checking the row, so this has to be asked first.
    bool fits(int row) const {
        return row >= 0 && row < static_cast<int>(nlsq::lsq_residuals.size()) &&
               row < static_cast<int>(nlsq::lsq_weights.size()) &&
               (derivatives != 1 || row < nlsq::lsq_jacobian.rows);
    }
    // The whole row is wiped because set writes only the columns of the restraint's own atoms;
    // entries of an earlier evaluation would otherwise remain.
    void clear(int row) const {
        if (derivatives != 1) return;
        for (int j = 0; j < nlsq::lsq_jacobian.cols; ++j) nlsq::lsq_jacobian(row, j) = 0.0;
    }
    // A row that cannot be evaluated is neutralised, so it adds nothing to the sums or the fit.
    void zero(int row) const {
        nlsq::lsq_residuals[row] = 0.0;
        nlsq::lsq_weights[row] = 0.0;
        clear(row);
    }
    // Entries are set, not added: a parameter shared by two atoms of one
    // restraint keeps the later atom's entry.
    void set(int row, int atom, const Vec3d& d) const {
        if (derivatives != 1 || atom < 1 || atom > static_cast<int>(parameters.size())) return;
        for (int k = 0; k < 3; ++k) {
            // Parameter numbers are 1-based and columns 0-based; a number of 0 or below, or one
            // beyond the columns, gets no derivative.
            const int p = parameters[atom - 1][k];
            if (p > 0 && p <= nlsq::lsq_jacobian.cols) nlsq::lsq_jacobian(row, p - 1) = d[k];
        }
    }
};

// Builds a text such as "Restraint 3 (C1 C2)". It must cope with the very atom numbers being
// reported as wrong, so one outside the list is printed as a number.
std::string restraint_name(int position, const RESTRAINT_TYPE& r, const atom_basic::AtomList& atoms) {
    std::string s = "Restraint " + numfmt::int_text(position) + " (";
    for (std::size_t k = 0; k < r.atoms.size(); ++k) {
        const int a = std::abs(r.atoms[k]);
        if (k > 0) s += " ";
        s += a >= 1 && a <= static_cast<int>(atoms.size()) ? atoms[a - 1].label : numfmt::int_text(a);
    }
    return s + ")";
}

// Returns an empty text on success, else why the row could not be made.
std::string eval_distance(const Rows& rows, int row, RESTRAINT_TYPE& r, const atom_basic::AtomList& atoms,
                          const Mat3& g, double w) {
    const Vec3d a = atom_position<double>(atoms[r.atoms[0] - 1]), b = atom_position<double>(atoms[r.atoms[1] - 1]);
    const Vec3d delta = sub(a, b);
    const Vec3d gd = times_g(g, delta);
    const double d = std::sqrt(std::max(0.0, dot(delta, gd)));
    // The derivatives divide by d, so a zero length has to stop here, before any array is written.
    if (!(d > 0.0)) return "coincident atoms, the distance has no direction";
    r.value = static_cast<float>(d);
    nlsq::lsq_weights[row] = w;
    // With target 1.54, distance 1.50 and sigma 0.01, w is 100 and the residual 4. The derivatives
    // below are those of this residual, hence the minus sign for the first atom.
    nlsq::lsq_residuals[row] = w * (r.target - d);
    rows.clear(row);
    rows.set(row, r.atoms[0], {-w * gd[0] / d, -w * gd[1] / d, -w * gd[2] / d});
    rows.set(row, r.atoms[1], {w * gd[0] / d, w * gd[1] / d, w * gd[2] / d});
    return {};
}

// The second atom is the vertex. The residual compares cosines, not degrees, so sigma acts on the
// cosine scale; only the stored value is in degrees.
std::string eval_angle(const Rows& rows, int row, RESTRAINT_TYPE& r, const atom_basic::AtomList& atoms,
                       const Mat3& g, double w) {
    const Vec3d xa = atom_position<double>(atoms[r.atoms[0] - 1]), xb = atom_position<double>(atoms[r.atoms[1] - 1]),
                xc = atom_position<double>(atoms[r.atoms[2] - 1]);
    const Vec3d u = sub(xa, xb), v = sub(xc, xb);
    const Vec3d gu = times_g(g, u), gv = times_g(g, v);
    const double f = std::sqrt(std::max(0.0, dot(u, gu))), h = std::sqrt(std::max(0.0, dot(v, gv)));
    if (!(f > 0.0) || !(h > 0.0)) return "an end atom coincides with the vertex, the angle is undefined";
    const double p = dot(u, gv);
    const double c = p / (f * h);
    // Rounding can push the cosine slightly past 1, where acos has no result. The residual uses
    // the unclamped c, in step with its derivatives.
    r.value = static_cast<float>(std::acos(std::clamp(c, -1.0, 1.0)) * numutil::kRadToDegShort<double>);
    nlsq::lsq_weights[row] = w;
    nlsq::lsq_residuals[row] = w * (std::cos(r.target * numutil::kDegToRadShort<double>) - c);
    rows.clear(row);
    Vec3d da{}, db{}, dc{};
    for (int k = 0; k < 3; ++k) {
        // Quotient rule on p / (f h): gv is the change of p with the first atom, and the term in
        // gu accounts for the change of the length f.
        da[k] = (gv[k] - p / (f * f) * gu[k]) / (f * h);
        dc[k] = (gu[k] - p / (h * h) * gv[k]) / (f * h);
        // Shifting all three atoms together leaves the angle unchanged, so the three gradients add
        // up to zero.
        db[k] = -(da[k] + dc[k]);
    }
    rows.set(row, r.atoms[0], {-w * da[0], -w * da[1], -w * da[2]});
    rows.set(row, r.atoms[1], {-w * db[0], -w * db[1], -w * db[2]});
    rows.set(row, r.atoms[2], {-w * dc[0], -w * dc[1], -w * dc[2]});
    return {};
}

// The residual is the determinant of the atoms' scatter matrix about their centroid, which
// vanishes when they lie in one plane. Fractional coordinates suffice, since changing axes only
// multiplies the determinant by a constant. Three or fewer atoms give zero apart from rounding.
// The restraint's target and value are neither used nor updated.
void eval_plane(const Rows& rows, int row, const RESTRAINT_TYPE& r, const atom_basic::AtomList& atoms, double w) {
    const std::size_t n = r.atoms.size();
    std::array<float, 3> c{};
    for (int a : r.atoms) {
        const auto& at = atoms[a - 1];
        c[0] += at.x;
        c[1] += at.y;
        c[2] += at.z;
    }
    for (float& x : c) x /= static_cast<float>(n);
    std::vector<Vec3d> e(n);
    double sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& at = atoms[r.atoms[i] - 1];
        e[i] = {at.x - c[0], at.y - c[1], at.z - c[2]};
        sxx += e[i][0] * e[i][0];
        syy += e[i][1] * e[i][1];
        szz += e[i][2] * e[i][2];
        sxy += e[i][0] * e[i][1];
        sxz += e[i][0] * e[i][2];
        syz += e[i][1] * e[i][2];
    }
    const double det = sxx * syy * szz + 2.0 * sxy * sxz * syz - szz * sxy * sxy - sxx * syz * syz - syy * sxz * sxz;
    nlsq::lsq_weights[row] = w;
    nlsq::lsq_residuals[row] = w * det;
    rows.clear(row);
    // These are the cofactors of the symmetric scatter matrix. The determinant's derivative for an
    // atom is twice the cofactor matrix times its offset; the centroid's own movement drops out
    // because the offsets sum to zero.
    const double cxx = syy * szz - syz * syz, cxy = sxz * syz - szz * sxy, cxz = sxy * syz - syy * sxz;
    const double cyy = sxx * szz - sxz * sxz, cyz = sxy * sxz - sxx * syz, czz = sxx * syy - sxy * sxy;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3d& d = e[i];
        rows.set(row, r.atoms[i],
                 {w * 2.0 * (cxx * d[0] + cxy * d[1] + cxz * d[2]), w * 2.0 * (cxy * d[0] + cyy * d[1] + cyz * d[2]),
                  w * 2.0 * (cxz * d[0] + cyz * d[1] + czz * d[2])});
    }
}

// This order, distance, angle, plane, is also the index order of the weights and the sums.
std::array<int, 3> kind_counts(const RestraintList& list) {
    return {count_restraints_of_kind(list, kDistance), count_restraints_of_kind(list, kAngle),
            count_restraints_of_kind(list, kPlane)};
}

double squares(int first, int last) {  // 0-based, last exclusive, clipped to the array
    double s = 0.0;
    const int end = std::min(last, static_cast<int>(nlsq::lsq_residuals.size()));
    for (int i = std::max(first, 0); i < end; ++i) s += nlsq::lsq_residuals[i] * nlsq::lsq_residuals[i];
    return s;
}

}  // namespace

void eval_restraints(const atom_basic::AtomList& atoms, const CoordinateParameters& parameters,
                     const unit_cell::CELL_TYPE& cell, RestraintList& list, RestraintWeights& weights, int start,
                     int derivatives, int mode, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    if (list.empty()) return;
    const Mat3 g = unit_cell::cell_metric_tensor(cell);
    const Rows rows{parameters, derivatives};
    std::string problems;
    for (std::size_t i = 0; i < list.size(); ++i) {
        RESTRAINT_TYPE& r = list[i];
        if (r.kind < kDistance || r.kind > kPlane) continue;
        const int position = static_cast<int>(i) + 1;
        // Rows are 0-based: with start 200 the third restraint goes to row 202. An entry of
        // another kind is passed over but still takes up its row number.
        const int row = start + position - 1;
        std::string why;
        // A plane needs at least one atom because its centroid divides by the number of atoms.
        const std::size_t needed = r.kind == kDistance ? 2 : r.kind == kAngle ? 3 : 1;
        bool atoms_ok = r.atoms.size() >= needed;
        for (int a : r.atoms) atoms_ok = atoms_ok && a >= 1 && a <= static_cast<int>(atoms.size());
        // Range checks come before evaluation, as the eval functions index the atoms and arrays
        // directly.
        if (!rows.fits(row)) {
            why = "its row lies beyond the least-squares arrays";
        } else if (!atoms_ok) {
            why = "it names an atom outside the atom list";
        } else if (r.sigma == 0.0f) {
            why = "its sigma is 0";
        } else {
            // This equals 1 / |sigma|, so a sigma of 0.02 gives 50.
            const double w = std::sqrt(1.0 / (static_cast<double>(r.sigma) * r.sigma));
            if (r.kind == kDistance) why = eval_distance(rows, row, r, atoms, g, w);
            else if (r.kind == kAngle) why = eval_angle(rows, row, r, atoms, g, w);
            else eval_plane(rows, row, r, atoms, w);
        }
        if (why.empty()) continue;
        if (rows.fits(row)) rows.zero(row);
        if (!problems.empty()) problems += "; ";
        problems += restraint_name(position, r, atoms) + ": " + why;
    }
    // Scaling works in place, so it may run only once per evaluation; a second call on the same
    // rows would multiply the factors again.
    apply_restraint_weights(list, weights, mode, start, derivatives);
    if (!problems.empty()) errormod::error_set(error, "Restraint rows not evaluated: " + problems);
}

RestraintSums restraint_sums_of_squares(const RestraintList& list, int start) {
    const std::array<int, 3> n = kind_counts(list);
    RestraintSums s;
    s.data = squares(0, start);
    int first = start;
    // With start 200 and counts 10, 5 and 2, distances take rows 200 to 209, angles 210 to 214 and
    // planes 215 to 216.
    for (int k = 0; k < 3; ++k) {
        s.kinds[k] = n[k] > 0 ? squares(first, first + n[k]) : 0.0;
        first += n[k];
    }
    return s;
}

void apply_restraint_weights(const RestraintList& list, RestraintWeights& weights, int mode, int start,
                             int derivatives) {
    const std::array<int, 3> n = kind_counts(list);
    std::array<double, 3> balance{};
    if (mode > 0) {
        const RestraintSums s = restraint_sums_of_squares(list, start);
        // The balance lifts a kind to the weight of the data: sums of 500 for the data and 50 for
        // the distances give 10. A kind without restraints gets 0.
        for (int k = 0; k < 3; ++k)
            balance[k] = n[k] == 0 ? 0.0 : s.kinds[k] <= kBalanceFloor ? 1.0 : s.data / s.kinds[k];
    }
    std::array<double, 3> applied{};
    for (int k = 0; k < 3; ++k) {
        // A negative mode has no meaning of its own; it keeps the given weights as mode 0 does.
        if (mode <= 0) applied[k] = weights[k];
        else if (mode == 2) applied[k] = balance[k] * weights[k];
        else applied[k] = balance[k];
    }
    // Only mode 1 hands its balance back to the caller, replacing all three given weights; the
    // other modes leave them alone.
    if (mode == 1) weights = balance;
    int first = start;
    for (int k = 0; k < 3; ++k) {
        const int last = first + n[k];
        if (n[k] > 0) {
            // The factors apply to sums of squares, so each row takes the square root. Residual
            // and Jacobian row are scaled alike to stay consistent, while lsq_weights keeps the
            // plain 1 / |sigma|.
            const double s = std::sqrt(applied[k]);
            const int end = std::min(last, static_cast<int>(nlsq::lsq_residuals.size()));
            for (int row = std::max(first, 0); row < end; ++row) {
                nlsq::lsq_residuals[row] *= s;
                if (derivatives == 1 && row < nlsq::lsq_jacobian.rows)
                    for (int j = 0; j < nlsq::lsq_jacobian.cols; ++j) nlsq::lsq_jacobian(row, j) *= s;
            }
        }
        first = last;
    }
}

}  // namespace rrestr

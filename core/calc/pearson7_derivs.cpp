// Derivatives of a phase's Pearson VII pattern (scale × profile) with
// respect to the zero shift, the width and shape terms, the asymmetry
// coefficients, the cell, a preferred-orientation and the two roughness
// parameters.  The shape parameter m is differentiated as if unlimited.

#include "core/calc/pearson7.hpp"
#include "core/calc/peak_derivatives.hpp"
#include "core/calc/roughness.hpp"
#include "core/util/digamma.hpp"
#include "core/numerics/angles.hpp"

namespace profile_function {

namespace {

constexpr float kLn2 = 0.6931472f;

// The Pearson VII terms: |F| from the moduli, the preferred orientation
// and the two roughness parameters into columns of the 64-bit matrix.
class Pearson7Terms {
public:
    // The width passed in must be the H that the stored N and C were made for, because the
    // formulas in at() mix H with both. They rest on C = 4(a-1)/H², which puts S = a and P at half
    // its top when d = H/2.
    struct Peak {
        float m, g, N, C, H, a, gp, sq;

        Peak(const PD_PHASE_INFO& c, int k, int j, float width)
            : m(c.c(k, j, 3)), g(c.c(k, j, 0)), N(c.c(k, j, 1)), C(c.c(k, j, 2)), H(width) {
            a = std::pow(2.0f, 1.0f / m);
            int code = 0;
            // This is dg/dm for a g that follows Γ(m)/Γ(m-1/2), from the difference of two digamma
            // values. The lower limit of 0.51 on m keeps m - 0.5 positive, away from the pole at
            // 0.
            gp = g * float(smallmath::MMPSI(double(m), code) - smallmath::MMPSI(double(m) - 0.5, code));
            sq = std::sqrt((a - 1.0f) / numutil::kPiF);
        }
        std::optional<float> asymmetry_shape() const { return m; }
        // dm/dθ of m = beta0 + beta1/2θ + beta2/(2θ)².
        float shape_slope(const PROFILE_FUNCTION_T& set, float tt, float, float) const {
            // The factor 360/π turns a slope per degree of 2θ into one per radian of θ. With beta1
            // = 10, beta2 = 0 and tt = 20 the slope is -0.025 per degree, about -2.86 per radian.
            // tt must not be 0.
            return numutil::k360OverPi<float> * (-pv(set, 4) / (tt * tt) - 2.0f * pv(set, 5) / (tt * tt * tt));
        }
        // dm/dbeta0..2 are 1, 1/2θ and 1/(2θ)², so one factor serves all three columns: at tt = 20
        // they are E, 0.05E and 0.0025E.
        std::array<float, 3> shape_columns(float E, float tt, float) const { return {E, E / tt, E / (tt * tt)}; }

        // Holds a reference to its Peak, so it must not outlive it.
        struct Point {
            const Peak& q;
            float d = 0, S = 0, Sm = 0, P = 0, dP_dH = 0, dP_dshape = 0;
            // This is -A·dP/dd, positive for d > 0: with d measured from the peak, moving the peak
            // up raises the points above it.
            float slope(float A) const { return A * P * 2.0f * q.m * q.C * d / S; }
            float dP_dth() const {
                // The constant is 16·360/π: 16 gathers the factors of 2mC and N, and 360/π
                // converts degrees of 2θ to radians of θ.
                return 1833.4648f * q.g * q.m * (q.a - 1.0f) * q.sq * d * (Sm / S) / (q.H * q.H * q.H);
            }
        };
        Point at(float d) const {
            Point p{*this, d};
            p.S = 1.0f + C * d * d;
            p.Sm = std::pow(p.S, -m);
            p.P = g * N * p.Sm;
            // H acts through the height (-1) and through S. At d = 0 this is -P/H; for m = 1 at d
            // = H/2, a = S = 2 and the two parts cancel to 0.
            p.dP_dH = (p.P / H) * (8.0f * m * (a - 1.0f) * d * d / (p.S * H * H) - 1.0f);
            // The first term is the change of g with m; the bracket gathers the changes of N and C
            // through a = 2^(1/m) and of the exponent, which gives log(S). At d = 0 the log and d²
            // parts vanish.
            p.dP_dshape = gp * N * p.Sm - g * (p.Sm / p.S) / (numutil::kPiF * H * H * H * m * m * sq) *
                                              ((p.S * H * H - 8.0f * m * (a - 1.0f) * d * d) * a * kLn2 +
                                               2.0f * (a - 1.0f) * H * H * m * m * p.S * std::log(p.S));
            return p;
        }
    };

    Pearson7Terms(const Pearson7DerivativeInputs& in, numutil::MatrixD* params, int npts)
        : in_(in),
          params_(params),
          npts_(npts),
          rough_(in.roughness_type >= 1 && (in.roughness_columns[0] > 0 || in.roughness_columns[1] > 0)) {}

    // Keeps k within the moduli for modulus(); with no moduli it returns -1, an empty range.
    int last_reflection(int last) const { return std::min(last, int(in_.moduli.size()) - 1); }
    float modulus(int k, const REFLECTION_TYPE&) const { return in_.moduli[std::size_t(k)]; }

    bool has_po_column() const { return fits(in_.po_column); }
    void add_po(int pt, float v) { (*params_)(pt, in_.po_column - 1) += double(v); }

    // The roughness derivatives of the wavelength's reflections (types 3 and 4).
    void wavelength(int j, int first, int last, std::span<const REFLECTION_TYPE> refl) {
        // Cleared before the early return, so that add_point cannot use values left from another
        // wavelength.
        have_rough_ = false;
        first_ = first;
        if (!rough_ || (in_.roughness_type != 3 && in_.roughness_type != 4)) return;
        const int nr = last - first + 1;
        rtt_.resize(std::size_t(nr));
        rpd_.assign(std::size_t(2 * nr), 0.0f);
        rxd_.assign(std::size_t(nr), 0.0f);
        for (int k = first; k <= last; ++k)
            rtt_[std::size_t(k - first)] = refl[std::size_t(k)].two_theta[std::size_t(j)];
        surface_roughness_with_derivatives(rtt_, in_.roughness_type, in_.roughness, rpd_, rxd_);
        have_rough_ = true;
    }
    void add_point(int pt, int k, const REFLECTION_TYPE& r, std::size_t jc, float sAP, float F2, float ratio) {
        if (!have_rough_) return;
        for (int q = 0; q < 2; ++q) {
            const int col = in_.roughness_columns[std::size_t(q)];
            if (col <= 0 || !fits(col)) continue;
            // Two values are kept per reflection, counted from first_: with first_ = 10, k = 12
            // and q = 1 read element 5. wavelength() must therefore have run for this range.
            const float dr = rpd_[std::size_t(2 * (k - first_) + q)];
            (*params_)(pt, col - 1) += double(sAP * r.po * F2 * ratio * r.lp[jc] * float(r.mult) * dr);
        }
    }

private:
    bool fits(int cols) const { return params_ && params_->rows >= npts_ && params_->cols >= cols; }

    const Pearson7DerivativeInputs& in_;
    numutil::MatrixD* params_;
    int npts_;
    bool rough_;
    bool have_rough_ = false;
    int first_ = 0;
    std::vector<float> rtt_, rpd_, rxd_;
};

}  // namespace

void pearson7_derivatives(const PROFILE_FUNCTION_T& set, int first, int last, std::span<const float> x,
                          std::span<const REFLECTION_TYPE> refl, const Pearson7DerivativeInputs& in,
                          const Pearson7DerivativeOutputs& out) {
    // The point count given here is the row count params must reach; with fewer rows the roughness
    // columns are skipped.
    Pearson7Terms terms(in, out.params, int(x.size()));
    peak_derivatives_over(set, first, last, x, refl, in, {out.zero_shift, out.width, out.shape, out.cell}, terms);
}

}  // namespace profile_function

// Derivatives of a phase's pseudo-Voigt pattern, the twin of the Pearson
// VII derivatives: F is the reflection's fc, there are no roughness terms
// and the preferred-orientation derivative goes to a column of its own.
#include "core/calc/peak_derivatives.hpp"
#include "core/calc/pvoigt.hpp"

namespace profile_function {

namespace {

// Peak-specific part that the shared derivative loop works with: Peak yields the profile and its
// partial derivatives at an offset, and the outer class supplies the modulus and the orientation
// column. The empty members are hooks for which this profile has nothing to add.
class PvoigtTerms {
public:
    struct Peak {
        float eta, H, H2;

        Peak(const PD_PHASE_INFO& c, int k, int j, float width) : eta(c.c(k, j, 0)), H(width), H2(width * width) {}
        std::optional<float> asymmetry_shape() const { return std::nullopt; }
        // dη/dθ of η = eta0 + eta1·t + eta2·t².
        float shape_slope(const PROFILE_FUNCTION_T& set, float, float t, float cs) const {
            // The factor 1/cos²θ is the derivative of tanθ.
            return (pv(set, 4) + 2.0f * pv(set, 5) * t) / (cs * cs);
        }
        // η is linear in its three coefficients, so the chain rule multiplies E by 1, t and t²; t
        // = 0.5 gives E, 0.5E and 0.25E.
        std::array<float, 3> shape_columns(float E, float, float t) const { return {E, E * t, E * t * t}; }

        struct Point {
            // Refers to the Peak that made it, which must outlive the Point.
            const Peak& q;
            float d = 0, Q = 0, L = 0, G = 0, P = 0, dP_dshape = 0, dP_dH = 0, dP_d2t = 0;
            float slope(float A) const { return A * dP_d2t; }
            float dP_dth() const {
                // Equals dP_d2t times 360/π, the step from degrees of 2θ to radians of θ.
                return k720OverPi * d * (4.0f * q.eta * L / Q + 4.0f * 0.6931472f * (1.0f - q.eta) * G) / q.H2;
            }
        };
        Point at(float d) const {
            Point p{*this, d};
            p.Q = 1.0f + 4.0f * d * d / H2;
            p.L = numutil::kTwoOverPiF / (H * p.Q);
            p.G = (kGaussNorm / H) * std::exp(-kFourLn2 * d * d / H2);
            p.P = eta * p.L + (1.0f - eta) * p.G;
            p.dP_dshape = p.L - p.G;
            // At d = 0 this reduces to −P/H: a wider peak of the same area is lower.
            p.dP_dH = (eta * p.L * (8.0f * d * d - H2 * p.Q) / p.Q + (1.0f - eta) * p.G * (kEightLn2 * d * d - H2)) /
                      (H2 * H);
            // The sign is opposite to dP/dd, because moving the peak changes the offset the other
            // way; at the centre it is 0.
            p.dP_d2t = 2.0f * d * (4.0f * eta * p.L / (H2 * p.Q) + 4.0f * 0.6931472f * (1.0f - eta) * p.G / H2);
            return p;
        }
    };

    PvoigtTerms(std::vector<float>* po, int npts) : po_(po), npts_(npts) {
        // Clearing happens on construction, so one object must serve the whole accumulation.
        if (po_) std::fill(po_->begin(), po_->end(), 0.0f);
    }

    int last_reflection(int last) const { return last; }
    float modulus(int, const REFLECTION_TYPE& r) const { return r.fc; }

    bool has_po_column() const { return po_ && int(po_->size()) >= npts_; }
    // Writes without a check, so has_po_column must have returned true first.
    void add_po(int pt, float v) { (*po_)[std::size_t(pt)] += v; }

    void wavelength(int, int, int, std::span<const REFLECTION_TYPE>) {}
    void add_point(int, int, const REFLECTION_TYPE&, std::size_t, float, float, float) {}

private:
    std::vector<float>* po_;
    int npts_;
};

}  // namespace

void pvoigt_derivatives(const PROFILE_FUNCTION_T& set, int first, int last, std::span<const float> x,
                        std::span<const REFLECTION_TYPE> refl, const Pearson7DerivativeInputs& in,
                        const PvoigtDerivativeOutputs& out) {
    PvoigtTerms terms(out.po, int(x.size()));
    peak_derivatives_over(set, first, last, x, refl, in, {out.zero_shift, out.width, out.shape, out.cell}, terms);
}

}  // namespace profile_function

#include "core/calc/pearson7.hpp"

#include "core/calc/profile_common.hpp"
#include "core/calc/profile_loops.hpp"

namespace profile_function {

namespace {

// Module work arrays of the Pearson VII kind (they only grow).
std::vector<float> asym_factors;
std::vector<float> offsets;

struct Peak {
    float m, g, N, C, H;
    bool m_limited = false;
    bool h_floored = false;
};

float limit_m(float m, bool& limited) {
    limited = m < 0.51f || m > 20.0f;
    return std::clamp(m, 0.51f, 20.0f);
}

float shape_m(const PROFILE_FUNCTION_T& s, float tt) { return pv(s, 3) + pv(s, 4) / tt + pv(s, 5) / (tt * tt); }

Peak peak_of(const PROFILE_FUNCTION_T& s, float tt) {
    Peak p{};
    p.m = limit_m(shape_m(s, tt), p.m_limited);
    p.g = std::exp(std::lgamma(p.m) - std::lgamma(p.m - 0.5f));
    const float t = std::tan(tt * numutil::kHalfDegToRadShortF);
    float h2 = (pv(s, 0) * t + pv(s, 1)) * t + pv(s, 2);
    if (h2 < kEpsilon) {
        h2 = 1.0e-4f;
        p.h_floored = true;
    }
    p.H = std::sqrt(h2);
    const float a = std::pow(2.0f, 1.0f / p.m);
    p.N = (2.0f / p.H) * std::sqrt((a - 1.0f) * numutil::kOneOverPiF);
    p.C = 4.0f * (a - 1.0f) / h2;
    return p;
}

Peak peak_from(const PD_PHASE_INFO& c, int k, int j, float H) {
    Peak p{};
    p.g = c.c(k, j, 0);
    p.N = c.c(k, j, 1);
    p.C = c.c(k, j, 2);
    p.m = c.c(k, j, 3);
    p.H = H;
    return p;
}

float shape_at(const Peak& p, float d) { return std::pow(1.0f + p.C * d * d, -p.m); }

// Window of the peak and its asymmetry factors into the work array.
Window prepare(const PROFILE_FUNCTION_T& s, const REFLECTION_TYPE& r, int j, const Peak& p,
               std::span<const float> x) {
    const float tt = r.two_theta[std::size_t(j)];
    const Window w = peak_window(x, tt, window_half_width(r, p.H));
    window_offsets(x, w, tt, offsets);
    grow(asym_factors, std::max<std::size_t>(x.size(), offsets.size()));
    profile_asymmetry(2, asym_factors, offsets, tt, p.H, asym_of(s), p.m);
    return w;
}

}  // namespace

void pearson7_init_params(PROFILE_FUNCTION_T& s) {
    const char* names[] = {"U", "V", "W", "beta0", "beta1", "beta2", "asym1", "asym2", "asym3", "asym4"};
    const float values[] = {0, 0, 0.01f, 2.0f, 0, 0, 0, 0, 0, 0};
    set_params(s, names, values);
}

void pearson7_profile(const PROFILE_FUNCTION_T& set, std::span<REFLECTION_TYPE> refl, std::span<const float> x,
                      std::span<const float> moduli, std::span<float> profile, int nwl,
                      std::span<const float> ratios, int phase, int& status) {
    grow(asym_factors, x.size());
    status = 0;
    bool doubtful = false;
    Peak p{};
    profile_sum_over(
        refl, x, moduli, profile, nwl, ratios, phase,
        [&](PD_PHASE_INFO& c, REFLECTION_TYPE& r, int k, int j, std::span<const float> xs) {
            p = peak_of(set, r.two_theta[std::size_t(j)]);
            doubtful = doubtful || p.m_limited || p.h_floored;
            c.c(k, j, 0) = p.g;
            c.c(k, j, 1) = p.N;
            c.c(k, j, 2) = p.C;
            c.c(k, j, 3) = p.m;
            r.fwhm[std::size_t(j)] = p.H;
            return prepare(set, r, j, p, xs);
        },
        [&](float I, int i) {
            const float gN = p.g * p.N;
            return I * (gN * shape_at(p, offsets[std::size_t(i)])) * asym_factors[std::size_t(i)];
        });
    if (doubtful) status = 1;
}

void pearson7_intensity_columns(const PROFILE_FUNCTION_T& set, std::span<const REFLECTION_TYPE> refl,
                                std::span<const int> columns, std::span<const float> x, float scale,
                                numutil::MatrixD& matrix, int nwl, float ratio2, int phase, int& status) {
    grow(asym_factors, x.size());
    status = 0;
    const int nw = wavelength_count(nwl);
    const int nref = int(std::min(refl.size(), columns.size()));
    if (nref == 0 || !constants_read(phase, nref - 1, nw)) return;
    PD_PHASE_INFO& c = pd_phase_table[std::size_t(phase)];
    int counted = 0;
    for (int j = 0; j < nw; ++j) {
        const float ratio = j == 0 ? 1.0f : ratio2;
        for (int k = 0; k < nref; ++k) {
            const int col = columns[std::size_t(k)] - 1;
            if (col < 0) continue;
            const REFLECTION_TYPE& r = refl[std::size_t(k)];
            bool limited = false;
            c.c(k, j, 3) = limit_m(shape_m(set, r.two_theta[std::size_t(j)]), limited);
            if (limited) ++counted;
            const Peak p = peak_from(c, k, j, r.fwhm[std::size_t(j)]);
            const Window w = prepare(set, r, j, p, x);
            if (col >= matrix.cols) continue;
            const float amp = scale * r.po * float(r.mult) * p.N * p.g * ratio * r.lp[std::size_t(j)] *
                              r.corr[std::size_t(j)];
            for (int i = 0; i < w.size() && w.first + i < matrix.rows; ++i)
                matrix(w.first + i, col) =
                    double(amp * shape_at(p, offsets[std::size_t(i)]) * asym_factors[std::size_t(i)]);
        }
    }
    if (float(counted) / float(nref) > 0.4f) status = 1;
}

void pearson7_spread_terms(std::span<const REFLECTION_TYPE> refl, const PROFILE_FUNCTION_T& set, int first,
                           int last, std::span<const float> x, const numutil::Matrix<Term5>& terms,
                           numutil::Matrix<Term5>& sums, int nwl, std::span<const float> ratios, float scale,
                           int phase) {
    grow(asym_factors, x.size());
    Peak p{};
    float amp = 0.0f;
    spread_terms_over(
        refl, first, last, terms, sums, nwl, ratios, phase,
        [&](const PD_PHASE_INFO& c, int k, int j, float ratio) {
            const REFLECTION_TYPE& r = refl[std::size_t(k)];
            p = peak_from(c, k, j, r.fwhm[std::size_t(j)]);
            const Window w = prepare(set, r, j, p, x);
            amp = scale * r.po * float(r.mult) * p.g * p.N * ratio * r.lp[std::size_t(j)] * r.corr[std::size_t(j)];
            return w;
        },
        [&](int i) { return amp * shape_at(p, offsets[std::size_t(i)]) * asym_factors[std::size_t(i)]; });
}

int pearson7_extract_intensities(std::span<const REFLECTION_TYPE> refl, int first, int last,
                                 std::span<const float> calc_int, std::span<float> obs_int,
                                 const PROFILE_FUNCTION_T& set, float scale, std::span<const float> observed,
                                 std::span<const float> calculated, std::span<const float> x,
                                 std::span<const float> background, int phase) {
    grow(asym_factors, x.size());
    Peak p{};
    return extract_by_shares(
        refl, first, last, calc_int, obs_int, observed, calculated, x, background, phase,
        [&](const PD_PHASE_INFO& c, int k) {
            const REFLECTION_TYPE& r = refl[std::size_t(k)];
            p = peak_from(c, k, 0, r.fwhm[0]);
            return prepare(set, r, 0, p, x);
        },
        [&](int i, float net, float calc) {
            return scale * p.g * p.N * shape_at(p, offsets[std::size_t(i)]) * asym_factors[std::size_t(i)] * net /
                   calc;
        });
}

void pearson7_single_peak(const PROFILE_FUNCTION_T& set, const REFLECTION_TYPE& r, int k, std::span<const float> x,
                          std::span<const float> pattern, float scale, int nwl, std::span<const float> ratios,
                          int phase, std::vector<float>& positions, std::vector<float>& peak, int& status) {
    grow(asym_factors, x.size());
    Peak p{};
    float amp = 0.0f;
    reflection_curve_over(
        k, x, pattern, nwl, phase, positions, peak, status,
        [&](const PD_PHASE_INFO& c, int j, std::span<const float> xs) {
            p = peak_from(c, k, j, r.fwhm[std::size_t(j)]);
            amp = scale * r.fc * r.fc * weight_no_f(r, j, ratio_of(ratios, j)) * p.g * p.N;
            return prepare(set, r, j, p, xs);
        },
        [&](int i) { return amp * shape_at(p, offsets[std::size_t(i)]) * asym_factors[std::size_t(i)]; });
}

}  // namespace profile_function

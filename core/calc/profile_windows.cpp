/*
 * Computes each reflection's peak over its own stretch of pattern points, stores it with the
 * phase, and later adds the stored peaks into a pattern. The Pearson VII and pseudo-Voigt routines
 * each hand a lambda to one common loop, which fits the table, fetches the phase's constants and
 * sets the weights. Stored values hold the peak shape alone; |F|² and the orientation factor enter
 * at summation, while a change of cell, width or wavelength ratio needs the windows built again.
 * The two file-level buffers are scratch shared by both routines, so only one may run at a time.
 */
#include "core/calc/profile_windows.hpp"

#include "core/calc/profile_common.hpp"

namespace profile_function {

using crystal_phase::CRYSTAL_PHASE_T;
using crystal_phase::PROFINFO_TYPE;

namespace {

std::vector<float> asym_factors;
// Refilled for the current peak by fill_window; its length then sets the loops over the window's
// values.
std::vector<float> offsets;

// A table built for fewer reflections or wavelengths than asked for is
// rebuilt; one that fits keeps its records.
void fit_table(CRYSTAL_PHASE_T& p, int nref, int nwl) {
    auto& t = p.profile_info;
    bool fits = int(t.size()) >= nwl;
    // Each wavelength's column must be long enough. One short column rebuilds the whole table and
    // drops the records of the others too.
    for (int j = 0; fits && j < nwl; ++j) fits = int(t[std::size_t(j)].size()) >= nref;
    if (!fits) t.assign(std::size_t(nwl), std::vector<PROFINFO_TYPE>(std::size_t(nref)));
}

// Leaves the peak's offsets in the shared buffer, so the caller has to evaluate the shape before
// the next peak is prepared.
void fill_window(PROFINFO_TYPE& rec, std::span<const float> x, const REFLECTION_TYPE& r, int j, float H) {
    const float tt = r.two_theta[std::size_t(j)];
    const Window w = peak_window(x, tt, window_half_width(r, H));
    rec.first_point = w.first;
    rec.last_point = w.last;
    rec.profile_values.assign(std::size_t(w.size()), 0.0f);
    window_offsets(x, w, tt, offsets);
}

// Every reflection of every wavelength, with the table fitted and the
// phase's constants at hand: `line` sets the profile record of (k, j) and
// its constants; the weight of the record is set here.
template <class Line>
void each_line(CRYSTAL_PHASE_T& p, std::span<const float> x, int nwl, std::span<const float> ratios, int phase_number,
               Line line) {
    // No window can hold more points than the pattern, so this one sizing serves every peak.
    grow(asym_factors, x.size());
    const int nw = wavelength_count(nwl);
    const int nref = crystal_phase::phase_reflection_count(p);
    if (nw < 1 || x.empty()) return;
    fit_table(p, nref, nw);
    PD_PHASE_INFO& c = constants_for(phase_number, nref, nw);
    for (int j = 0; j < nw; ++j) {
        for (int k = 0; k < nref; ++k) {
            REFLECTION_TYPE& r = p.reflections[std::size_t(k)];
            PROFINFO_TYPE& rec = p.profile_info[std::size_t(j)][std::size_t(k)];
            line(c, r, rec, j, k, r.two_theta[std::size_t(j)]);
            // Multiplicity 8, lp 2.5 and ratio 0.5 give a weight of 10. It is fixed here, so a
            // later change of these three is not seen by the summation.
            rec.weight = float(r.mult) * r.lp[std::size_t(j)] * ratio_of(ratios, j);
        }
    }
}

}  // namespace

void pearson7_profile_windows(CRYSTAL_PHASE_T& p, std::span<const float> x, const PROFILE_FUNCTION_T& set, int nwl,
                              std::span<const float> ratios, int phase_number, int& status) {
    status = 0;
    each_line(p, x, nwl, ratios, phase_number,
              [&](PD_PHASE_INFO& c, REFLECTION_TYPE& r, PROFINFO_TYPE& rec, int j, int k, float tt) {
                  // The exponent varies with 2θ in degrees: parameters 1.5, 10 and 0 at 20° give
                  // 1.5 + 0.5 = 2.
                  float m = pv(set, 3) + pv(set, 4) / tt + pv(set, 5) / (tt * tt);
                  if (m < 0.51f || m > 20.0f) {
                      // One limited line is enough to set the status for the whole phase, since
                      // nothing resets it after the start.
                      status = 1;
                      m = std::clamp(m, 0.51f, 20.0f);
                  }
                  // Γ(m)/Γ(m − 1/2) is taken through logarithms so that neither gamma value has to
                  // be formed. The lower limit 0.51 on m keeps the second argument positive.
                  const float g = std::exp(std::lgamma(m) - std::lgamma(m - 0.5f));
                  const float t = std::tan(tt * numutil::kHalfDegToRadShortF);
                  float h2 = pv(set, 0) * t * t + pv(set, 1) * t + pv(set, 2);
                  if (h2 < 1.0e-4f) {
                      status = 1;
                      h2 = 1.0e-4f;
                  }
                  const float H = std::sqrt(h2);
                  // With this a the peak falls to half at Δ = H/2: there 1 + C·Δ² equals a, and a
                  // to the power −m is 1/2. For m = 1, a is 2 and g·N becomes 2/(πH), the height
                  // of a Lorentzian of unit area.
                  const float a = std::pow(2.0f, 1.0f / m);
                  const float N = 2.0f * std::sqrt((a - 1.0f) * numutil::kOneOverPiF) / H;
                  const float C = 4.0f * (a - 1.0f) / h2;
                  r.fwhm[std::size_t(j)] = H;
                  c.c(k, j, 0) = g;
                  c.c(k, j, 1) = N;
                  c.c(k, j, 2) = C;
                  c.c(k, j, 3) = m;
                  fill_window(rec, x, r, j, H);
                  // A peak without points in the pattern keeps an empty record, but its width and
                  // constants are already stored.
                  if (!offsets.empty()) {
                      profile_asymmetry(2, asym_factors, offsets, tt, H, asym_of(set), m);
                      for (std::size_t i = 0; i < offsets.size(); ++i)
                          rec.profile_values[i] =
                              g * N * asym_factors[i] * std::pow(1.0f + C * offsets[i] * offsets[i], -m);
                  }
              });
}

void pvoigt_profile_windows(CRYSTAL_PHASE_T& p, std::span<const float> x, const PROFILE_FUNCTION_T& set, int nwl,
                            std::span<const float> ratios, int phase_number) {
    each_line(p, x, nwl, ratios, phase_number,
              [&](PD_PHASE_INFO& c, REFLECTION_TYPE& r, PROFINFO_TYPE& rec, int j, int k, float tt) {
                  const float t = std::tan(tt * numutil::kHalfDegToRadShortF);
                  const float eta = pv(set, 3) + pv(set, 4) * t + pv(set, 5) * t * t;
                  // The floor keeps H at 0.01° or more, so the divisions by H and H² below stay
                  // finite.
                  const float h2 = std::max(1.0e-4f, pv(set, 0) * t * t + pv(set, 1) * t + pv(set, 2));
                  const float H = std::sqrt(h2);
                  c.c(k, j, 0) = eta;
                  c.c(k, j, 1) = 1.0f / h2;
                  r.fwhm[std::size_t(j)] = H;
                  fill_window(rec, x, r, j, H);
                  if (!offsets.empty()) {
                      profile_asymmetry(2, asym_factors, offsets, tt, H, asym_of(set));
                      for (std::size_t i = 0; i < offsets.size(); ++i) {
                          // At Δ = H/2, q is 0.25 and both the Lorentzian and the Gaussian part
                          // are at half their height.
                          const float q = offsets[i] * offsets[i] / h2;
                          rec.profile_values[i] =
                              asym_factors[i] * (eta * numutil::kTwoOverPiF / (H * (1.0f + 4.0f * q)) +
                                                 (1.0f - eta) * (kGaussNorm / H) * std::exp(-kFourLn2 * q));
                      }
                  }
              });
}

void sum_profile_windows(const CRYSTAL_PHASE_T& p, std::span<float> y, float& total, int nwl) {
    std::fill(y.begin(), y.end(), 0.0f);
    total = 0.0f;
    // After the table is freed this is 0, and the pattern stays cleared.
    const int nw = std::min(wavelength_count(nwl), int(p.profile_info.size()));
    const int nref = crystal_phase::phase_reflection_count(p);
    for (int j = 0; j < nw; ++j) {
        const auto& col = p.profile_info[std::size_t(j)];
        for (int k = 0; k < nref && k < int(col.size()); ++k) {
            const PROFINFO_TYPE& rec = col[std::size_t(k)];
            // An empty window is marked by a last point below the first.
            if (rec.last_point < rec.first_point) continue;
            const REFLECTION_TYPE& r = p.reflections[std::size_t(k)];
            // fc holds |F|; the line intensity goes with |F|².
            float f = rec.weight * r.fc * r.fc;
            if (p.preferred_orientation > 0) f *= r.po;
            const int n = std::min(int(rec.profile_values.size()), rec.last_point - rec.first_point + 1);
            for (int i = 0; i < n; ++i) {
                const std::size_t q = std::size_t(rec.first_point + i);
                // Window points ascend, so once one lies past the end of y the rest do too.
                if (q >= y.size()) break;
                const float v = f * rec.profile_values[std::size_t(i)];
                y[q] += v;
                total += v;
            }
        }
    }
}

void free_profile_windows(CRYSTAL_PHASE_T& p) { p.profile_info.clear(); }

}  // namespace profile_function

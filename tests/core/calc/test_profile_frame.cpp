// The profile frame and the whole-phase windows: default sets, the
// dispatch by profile type, the sum of the phases into the calculated
// profile over the active range, and the windows summed with |F|².
#include <gtest/gtest.h>

#include <cmath>

#include "core/calc/profile_frame.hpp"
#include "core/calc/profile_phase.hpp"
#include "core/calc/profile_windows.hpp"
#include "profile_test_support.hpp"

using namespace proftest;
using namespace profile_function;

namespace {

// Builds a pattern with one wavelength whose active range is the whole grid. first and last are
// zero-based and both inclusive, so a test that narrows the range must set both.
datasetmod::DATASET_TYPE pattern_on(const std::vector<float>& x, float lambda = 1.54056f) {
    datasetmod::DATASET_TYPE p;
    p.twotheta = x;
    p.twotheta_work = x;
    p.intensity.assign(x.size(), 0.0f);
    p.first = 0;
    p.last = int(x.size()) - 1;
    p.nwave = 1;
    p.wavelength = {lambda};
    p.wave_ratio = {1.0f};
    return p;
}

// The reflections share a modulus, a multiplicity of 2 and an angle factor of 1.5. The last test
// counts on the product of those two, 3, as the window weight.
crystal_phase::CRYSTAL_PHASE_T phase_with(std::initializer_list<float> positions, float fc = 2.0f) {
    crystal_phase::CRYSTAL_PHASE_T ph;
    for (float tt : positions) {
        REFLECTION_TYPE r = reflection_at(tt, 2, 1.5f);
        r.fc = fc;
        ph.reflections.push_back(r);
    }
    return ph;
}

}  // namespace

TEST(ProfileFrame, DefaultSetsOfAPattern) {
    datasetmod::DATASET_TYPE p = pattern_on(grid(10, 20, 1));
    profile_init_params(p, 2);
    ASSERT_EQ(p.profile_types.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p.profile_types[std::size_t(i)], 0);
        // Parameter 2 is a squared width: 0.01 stands for a width of 0.1°.
        EXPECT_NEAR(p.pearson7_sets[std::size_t(i)].params[2].value, 0.01f, 1e-7);
        EXPECT_EQ(p.pearson7_sets[std::size_t(i)].params[3].name, "beta0");
        EXPECT_FLOAT_EQ(p.pearson7_sets[std::size_t(i)].params[3].value, 2.0f);
        EXPECT_FLOAT_EQ(p.pvoigt_sets[std::size_t(i)].params[3].value, 0.5f);
        EXPECT_FLOAT_EQ(p.tchpv_sets[std::size_t(i)].params[4].value, 0.01f);
        EXPECT_NEAR(p.tchpv_sets[std::size_t(i)].params[2].value, 0.01f, 1e-7);
    }
    datasetmod::DATASET_TYPE mo = pattern_on(grid(10, 20, 1), 0.70930f);
    profile_init_params(mo, 1);
    // The default width depends on the wavelength: the shorter one gives 0.0020574, a width of
    // about 0.045° instead of 0.1°.
    EXPECT_NEAR(mo.pvoigt_sets[0].params[2].value, 0.0020574f, 2e-7);
    // Zero phases must empty the sets left by the call before, not keep them.
    profile_init_params(mo, 0);
    EXPECT_TRUE(mo.profile_types.empty());
    EXPECT_TRUE(mo.pearson7_sets.empty());
    EXPECT_TRUE(mo.tchpv_sets.empty());
}

TEST(ProfileFrame, InitAllParamsWidthAndValues) {
    PROFILE_FUNCTION_T a, b, c;
    profile_init_all_params(&a, &b, &c, 0.2f);
    // The width argument is stored squared, 0.2² = 0.04, for each kind that is passed.
    EXPECT_FLOAT_EQ(a.params[2].value, 0.2f * 0.2f);
    EXPECT_FLOAT_EQ(c.params[2].value, 0.2f * 0.2f);
    const float four[] = {1, 2, 3, 4};
    // Null pointers skip a kind. Explicit values take precedence over the width: parameter 2
    // becomes 3, not 0.04, and parameter 4, beyond the four values given, is 0.
    profile_init_all_params(&a, nullptr, nullptr, 0.2f, std::span<const float>(four));
    EXPECT_EQ(a.params[0].value, 1.0f);
    EXPECT_EQ(a.params[2].value, 3.0f);
    EXPECT_EQ(a.params[3].value, 4.0f);
    EXPECT_EQ(a.params[4].value, 0.0f);
    std::vector<float> twelve(12);
    for (int i = 0; i < 12; ++i) twelve[std::size_t(i)] = float(i + 10);
    // Value i goes to parameter i, so parameter 9 receives 9 + 10 = 19 even though the span is
    // longer than that.
    profile_set_values(a, twelve);
    EXPECT_EQ(a.params[9].value, 19.0f);
    // An empty span means no new values, not zeros, so parameter 9 keeps its 19.
    profile_set_values(a, {});
    EXPECT_EQ(a.params[9].value, 19.0f);
}

TEST(ProfileFrame, CountRefinedUsesEachPhasesOwnType) {
    datasetmod::DATASET_TYPE p = pattern_on(grid(10, 20, 1));
    profile_init_params(p, 2);
    p.pearson7_sets[0].params[0].refine_code = 1;
    p.pearson7_sets[0].params[2].refine_code = 1;
    p.pvoigt_sets[0].params[0].refine_code = 1;  // not phase 0's kind
    p.pearson7_sets[1].params[0].refine_code = 1;
    p.profile_types[1] = 5;
    // Phase 0 is of type 0 and counts its two Pearson VII codes but not the pseudo-Voigt one.
    // Phase 1 has type 5, which selects no set, so its code is left out and the sum is 2.
    EXPECT_EQ(profile_count_refined(p, 2), 2);
    EXPECT_EQ(profile_count_refined(p, 0), 0);
}

TEST(ProfileFrame, UnknownTypeLeavesTheProfileAndFlagsIt) {
    const std::vector<float> x = grid(30, 50, 0.05f);
    auto ph = phase_with({40.0f});
    // The types lie on either side of the valid range. The profile is filled with 4 beforehand, so
    // clearing it or adding to it would both be noticed.
    for (int type : {3, -1}) {
        std::vector<float> prof(x.size(), 4.0f);
        int status = 0;
        PROFILE_FUNCTION_T s = defaults(Kind::Pearson7);
        profile_compute({&ph.reflections[0].fc, 1}, int(x.size()), x, prof, ph.reflections, 1, 1, {}, s, s, s, type, 0,
                        status);
        EXPECT_EQ(status, 1);
        for (float v : prof) EXPECT_EQ(v, 4.0f);
    }
}

// The calculated profile is the scaled sum of the phases over the active
// range, aligned point by point, with the status of every phase kept.
TEST(ProfileFrame, PatternSumCoversTheActiveRangeAndKeepsEveryStatus) {
    const std::vector<float> x = grid(20, 60, 0.02f);
    datasetmod::DATASET_TYPE p = pattern_on(x);
    p.first = 250;  // 25°
    p.last = 1500;  // 50°
    std::vector<crystal_phase::CRYSTAL_PHASE_T> phases{phase_with({30.0f, 44.0f}), phase_with({35.0f})};
    phases[0].scale = 2.0f;
    phases[1].scale = 0.5f;
    profile_init_params(p, 2);
    // The second phase gets another kind, so the sum also shows that each phase is computed with
    // its own set.
    p.profile_types[1] = 1;
    // Starting at −1 shows that the call itself writes the status, also when all is well.
    int status = -1;
    profile_calc_pattern({}, p, phases, status);
    EXPECT_EQ(status, 0);
    // Both ends belong to the range: 1500 − 250 + 1 = 1251 points.
    ASSERT_EQ(p.calc.size(), 1251u);
    // Phase by phase on the full grid, for comparison.
    std::vector<REFLECTION_TYPE> r0 = phases[0].reflections, r1 = phases[1].reflections;
    int st = 0;
    const std::vector<float> y0 = profile_of(Kind::Pearson7, p.pearson7_sets[0], r0, x, st, 5);
    const std::vector<float> y1 = profile_of(Kind::PseudoVoigt, p.pvoigt_sets[1], r1, x, st, 6);
    for (int k : {0, 250, 500, 700, 1250}) {
        // Entry k of calc belongs to grid point 250 + k. For k = 500 that is point 750, at 20 +
        // 750 · 0.02 = 35°, the peak of the second phase. An offset error in the alignment would
        // show up there at once.
        const float expect = 2.0f * y0[std::size_t(250 + k)] + 0.5f * y1[std::size_t(250 + k)];
        EXPECT_NEAR(p.calc[std::size_t(k)], expect, 1e-4f * (1 + expect)) << k;
    }
    EXPECT_GT(p.calc[250], 1.0f);  // 30° peak lands at 30°
    // A doubtful first phase and a phase without a profile kind: status 1,
    // and the kindless phase adds nothing.
    p.pearson7_sets[0].params[3].value = 30.0f;
    p.profile_types[1] = 7;
    // The stale profile is set to 100, so adding it by mistake would raise the sum by 0.5 · 100 =
    // 50.
    std::fill(phases[1].profile.begin(), phases[1].profile.end(), 100.0f);
    profile_calc_pattern({}, p, phases, status);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(p.calc[0], 2.0f * phases[0].profile[0], 1e-6);
    // Observed moduli on request, when the phase's are valid.
    p.pearson7_sets[0].params[3].value = 2.0f;
    p.profile_types[1] = 0;
    // Doubling the modulus multiplies the intensity by 4, which makes the two sources easy to tell
    // apart.
    for (auto& r : phases[0].reflections) r.fo = 2.0f * r.fc;
    profile_calc_pattern({true}, p, phases, status);
    const float with_fo = p.calc[250];
    phases[0].use_observed = false;
    profile_calc_pattern({true}, p, phases, status);
    // With A and B as the scaled parts of the two phases, the run with observed moduli gives 4A +
    // B and the other A + B. Since 4(A + B) − 3B = 4A + B, only the part of the second phase has
    // to be known.
    EXPECT_NEAR(with_fo, 4.0f * p.calc[250] - 3.0f * 0.5f * phases[1].profile[250], 1e-3f * with_fo);
}

// Windows are built once and then summed with the squared moduli. The result must equal the
// profile computed directly, point by point and in total.
TEST(ProfileWindows, WindowSumEqualsTheProfileWithSquaredModuli) {
    const std::vector<float> x = grid(20, 60, 0.01f);
    for (Kind k : {Kind::Pearson7, Kind::PseudoVoigt}) {
        // The peaks at 33.3° and 33.5° overlap, so the sum has to add windows where they meet
        // instead of overwriting.
        auto ph = phase_with({25.0f, 33.3f, 33.5f, 51.0f}, 3.0f);
        ph.reflections[1].fc = 1.5f;
        PROFILE_FUNCTION_T s = defaults(k);
        s.params[0].value = 0.02f;
        s.params[6].value = 0.05f;
        int status = -1;
        if (k == Kind::Pearson7)
            pearson7_profile_windows(ph, x, s, 1, std::vector<float>{1.0f}, 0, status);
        else
            pvoigt_profile_windows(ph, x, s, 1, std::vector<float>{1.0f}, 0);
        std::vector<float> y(x.size());
        float total = 0;
        sum_profile_windows(ph, y, total, 1);
        std::vector<REFLECTION_TYPE> refl = ph.reflections;
        const std::vector<float> ref = profile_of(k, s, refl, x, status);
        // The reference sum runs in double precision, so rounding over the thousands of points
        // does not blur the comparison.
        double sum = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_NEAR(y[i], ref[i], 1e-4f * (1 + ref[i])) << i;
            sum += y[i];
        }
        EXPECT_NEAR(total, sum, 1e-3 * sum);
        // Preferred orientation only with the phase's flag set.
        ph.reflections[0].po = 2.0f;
        float t2 = 0;
        // The windows are not rebuilt after po changes: the factor is applied during the summing,
        // and with the flag still unset it has no effect.
        sum_profile_windows(ph, y, t2, 1);
        EXPECT_NEAR(t2, total, 1e-3 * total);
        ph.preferred_orientation = 1;
        sum_profile_windows(ph, y, t2, 1);
        // The first reflection carries 9 of 29.25 parts of the squared moduli, so doubling it
        // raises the total by about 31 %, well over the 10 % asked for.
        EXPECT_GT(t2, total * 1.1f);
        free_profile_windows(ph);
        EXPECT_TRUE(ph.profile_info.empty());
        // With the windows freed the sum runs over nothing, and the total has to be reset to 0
        // instead of keeping the value of the last call.
        sum_profile_windows(ph, y, t2, 1);
        EXPECT_EQ(t2, 0.0f);
    }
}

TEST(ProfileWindows, ShapeLimitsAndDegenerateWindows) {
    const std::vector<float> x = grid(20, 60, 0.01f);
    struct Case {
        int index;
        float value;
        int status;
    };
    // Status 1 marks a doubtful parameter. For parameter 3, 0.5 is already flagged while 0.51
    // passes, and the upper limit lies between 20 and 25. For parameter 2 the limit lies between
    // 0.00005 and 0.0001.
    for (const Case& c : {Case{3, 0.51f, 0}, Case{3, 20.0f, 0}, Case{3, 0.5f, 1}, Case{3, 25.0f, 1},
                          Case{2, 0.0001f, 0}, Case{2, 0.00005f, 1}}) {
        auto ph = phase_with({40.0f});
        PROFILE_FUNCTION_T s = defaults(Kind::Pearson7);
        s.params[std::size_t(c.index)].value = c.value;
        int status = -1;
        pearson7_profile_windows(ph, x, s, 1, std::vector<float>{1.0f}, 0, status);
        EXPECT_EQ(status, c.status) << c.index << " = " << c.value;
    }
    auto ph = phase_with({40.0f, 70.0f});
    ph.reflections[0].window = 0.0f;
    int status = -1;
    // No wavelengths and an empty list of ratios must be accepted with status 0.
    pearson7_profile_windows(ph, x, defaults(Kind::Pearson7), 0, {}, 0, status);
    EXPECT_EQ(status, 0);
    pearson7_profile_windows(ph, x, defaults(Kind::Pearson7), 1, std::vector<float>{1.0f}, 0, status);
    const auto& w0 = ph.profile_info[0][0];
    // A window of zero width shrinks to the one grid point at the peak: (40 − 20)/0.01 = 2000.
    EXPECT_EQ(w0.first_point, 2000);
    EXPECT_EQ(w0.last_point, 2000);
    const auto& w1 = ph.profile_info[0][1];  // beyond the pattern: its last point
    EXPECT_EQ(w1.first_point, int(x.size()) - 1);
    EXPECT_EQ(w1.last_point, int(x.size()) - 1);
    // The weight is multiplicity times angle factor, 2 · 1.5 = 3. The modulus is not part of it,
    // so moduli can change without rebuilding the windows.
    EXPECT_FLOAT_EQ(w0.weight, 2.0f * 1.5f);
}

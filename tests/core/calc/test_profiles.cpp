// The three profile kinds: unit area, the worked peak values, the status
// rules, the stored widths and shape constants, the Le Bail partition and
// the single-peak curve.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/calc/profile_phase.hpp"
#include "core/util/units.hpp"
#include "profile_test_support.hpp"
#include "tests/core/temp_folder.hpp"

using namespace proftest;
using profile_function::pd_phase_table;

// Each case changes at most one parameter from the defaults, and the peak is summed over a grid
// much finer than its width.
TEST(Profiles, EveryKindHasUnitAreaOnAFineGrid) {
    struct Case {
        Kind kind;
        int shape_index;  // parameter changed from its default, -1 none
        float value;
    };
    // Parameter 3 is taken to the ends of the shape range as well: m = 1 makes Pearson VII a
    // Lorentzian, and a share of 0 or 1 makes pseudo-Voigt purely Gaussian or purely Lorentzian.
    const Case cases[] = {{Kind::Pearson7, -1, 0}, {Kind::Pearson7, 3, 1.0f}, {Kind::Pearson7, 3, 5.0f},
                          {Kind::Pearson7, 3, 15.0f}, {Kind::PseudoVoigt, -1, 0}, {Kind::PseudoVoigt, 3, 0.0f},
                          {Kind::PseudoVoigt, 3, 1.0f}, {Kind::Tch, -1, 0}, {Kind::Tch, 4, 0.1f}};
    const float step = 0.0005f;
    // The grid goes 20 degrees to either side of the peak, so the window of 19 degrees is never
    // cut by the ends of the points.
    const std::vector<float> x = grid(20.0f, 60.0f, step);
    for (const Case& c : cases) {
        PROFILE_FUNCTION_T s = defaults(c.kind);
        if (c.shape_index >= 0) s.params[std::size_t(c.shape_index)].value = c.value;
        std::vector<REFLECTION_TYPE> refl{reflection_at(40.0f)};
        refl[0].window = 190.0f;  // ±19° so the Lorentzian tails are inside
        int status = -1;
        const std::vector<float> y = profile_of(c.kind, s, refl, x, status);
        // The tolerance allows for the tails beyond the window. A Lorentzian 0.1 wide leaves 2/π ·
        // 0.05/19, about 0.0017 of its area, outside ±19 degrees, just under 0.002.
        EXPECT_NEAR(area(y, step), 1.0, 2e-3) << int(c.kind) << " " << c.value;
        EXPECT_EQ(status, 0);
    }
}

TEST(Profiles, WorkedPeakValuesAndStoredConstants) {
    // Index 200 is the peak position: 38 + 200 · 0.01 = 40.
    const std::vector<float> x = grid(38.0f, 42.0f, 0.01f);
    {
        std::vector<REFLECTION_TYPE> refl{reflection_at(40.0f)};
        int status = -1;
        const std::vector<float> y = profile_of(Kind::Pearson7, defaults(Kind::Pearson7), refl, x, status, 3);
        // At the centre the curve is the product of the first two constants, g · N = 1.12838 ·
        // 7.26218 = 8.1945.
        EXPECT_NEAR(y[200], 8.19450f, 2e-4);
        EXPECT_FLOAT_EQ(refl[0].fwhm[0], 0.1f);
        // The profile was made for phase 3, so its constants are in that entry; the arguments of c
        // are reflection, wavelength and constant.
        const auto& c = pd_phase_table[3];
        // With m = 2 this is Γ(2)/Γ(1.5) = 1/0.886227.
        EXPECT_NEAR(c.c(0, 0, 0), 1.12838f, 1e-5);  // g
        EXPECT_NEAR(c.c(0, 0, 1), 7.26218f, 1e-4);  // N
        // With m = 2 and a width of 0.1, C is 4 · (√2 - 1)/0.01 = 165.685.
        EXPECT_NEAR(c.c(0, 0, 2), 165.685f, 1e-2);  // C
        EXPECT_FLOAT_EQ(c.c(0, 0, 3), 2.0f);        // m
        // Window ±20 widths: 38.0 .. 42.0, every point reached, none beyond.
        EXPECT_GT(y.front(), 0.0f);
        EXPECT_GT(y.back(), 0.0f);
    }
    {
        std::vector<REFLECTION_TYPE> refl{reflection_at(40.0f)};
        int status = -1;
        const std::vector<float> y = profile_of(Kind::PseudoVoigt, defaults(Kind::PseudoVoigt), refl, x, status);
        // The height is half that of a Lorentzian and half that of a Gaussian of width 0.1: 0.5 ·
        // 6.3662 + 0.5 · 9.3944 = 7.8803.
        EXPECT_NEAR(y[200], 7.88029f, 2e-4);
        EXPECT_FLOAT_EQ(pd_phase_table[0].c(0, 0, 0), 0.5f);
        // The second constant agrees with one over the squared width, 1/0.1² = 100; the first is
        // the Lorentzian share.
        EXPECT_NEAR(pd_phase_table[0].c(0, 0, 1), 100.0f, 1e-3);
    }
    struct Tch {
        float tt, H, eta;
    };
    const PROFILE_FUNCTION_T tch = defaults(Kind::Tch);
    // The same parameters give a larger Lorentzian share at 90 degrees than at 30, so the pair
    // checks how the widths depend on the angle as well as how they are combined.
    for (const Tch& t : {Tch{90.0f, 0.10536f, 0.12545f}, Tch{30.0f, 0.10144f, 0.03575f}}) {
        const auto w = profile_function::tchpv_widths(tch, t.tt);
        EXPECT_NEAR(w.H, t.H, 2e-5) << t.tt;
        EXPECT_NEAR(w.eta, t.eta, 2e-5) << t.tt;
    }
    PROFILE_FUNCTION_T zero = tch;
    // With these two at zero no width is left from the parameters, and the result is the floor.
    // The expected 0.03981 is the fifth root of 1e-7, and the share must be exactly 0.
    zero.params[2].value = 0.0f;
    zero.params[4].value = 0.0f;
    const auto floored = profile_function::tchpv_widths(zero, 90.0f);
    EXPECT_NEAR(floored.H, 0.03981f, 1e-5);
    EXPECT_EQ(floored.eta, 0.0f);
    PROFILE_FUNCTION_T lorentz = zero;
    // Only the Lorentzian part is put back. The expected width is a little over 0.1 and the share
    // a little under 1, so the Gaussian part does not vanish entirely.
    lorentz.params[4].value = 0.1f;
    const auto l = profile_function::tchpv_widths(lorentz, 90.0f);
    EXPECT_NEAR(l.H, 0.100006f, 2e-6);
    EXPECT_NEAR(l.eta, 0.99996f, 2e-5);
}

// A status of 0 means that the parameters were usable as given, and 1 that a limit or floor had to
// step in. Both the bounds and values beyond them are tried.
TEST(Profiles, StatusRulesOfTheKinds) {
    struct Case {
        Kind kind;
        int index;
        float value;
        int status;
    };
    const Case cases[] = {
        {Kind::Pearson7, 3, 25.0f, 1},       // m used as 20
        {Kind::Pearson7, 3, 0.3f, 1},        // m used as 0.51
        {Kind::Pearson7, 3, 20.0f, 0},       // the bound itself passes
        {Kind::Pearson7, 2, 0.0f, 1},        // U = V = W = 0
        {Kind::PseudoVoigt, 3, 1.2f, 1},     // η > 1 for every peak
        {Kind::PseudoVoigt, 2, 0.00005f, 1}, // H² floored for every peak
        {Kind::PseudoVoigt, 3, 1.0f, 0},
    };
    // The ten peaks lie from 20 to 92 degrees, well inside the points, so each of them takes part
    // in the status.
    const std::vector<float> x = grid(10.0f, 110.0f, 0.02f);
    for (const Case& c : cases) {
        PROFILE_FUNCTION_T s = defaults(c.kind);
        s.params[std::size_t(c.index)].value = c.value;
        std::vector<REFLECTION_TYPE> refl;
        for (int i = 0; i < 10; ++i) refl.push_back(reflection_at(20.0f + 8.0f * float(i)));
        // Starting from -1 makes sure that an expected 0 was really written by the call.
        int status = -1;
        profile_of(c.kind, s, refl, x, status);
        EXPECT_EQ(status, c.status) << int(c.kind) << " param " << c.index << " = " << c.value;
    }
    // A shape parameter outside the range is used limited.
    PROFILE_FUNCTION_T s = defaults(Kind::Pearson7);
    s.params[3].value = 25.0f;
    std::vector<REFLECTION_TYPE> refl{reflection_at(40.0f)};
    int status = 0;
    profile_of(Kind::Pearson7, s, refl, x, status);
    // The stored constant is the limited value, so operations that read the table later work with
    // 20 and not with the 25 of the parameter set.
    EXPECT_FLOAT_EQ(pd_phase_table[0].c(0, 0, 3), 20.0f);
    // Only 1 of 10 peaks doubtful: pseudo-Voigt stays 0 (40 % rule), Pearson VII not.
    std::vector<REFLECTION_TYPE> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(reflection_at(20.0f + 8.0f * float(i)));
    PROFILE_FUNCTION_T pv = defaults(Kind::PseudoVoigt);
    pv.params[5].value = 0.02f;  // η = 0.5 + 0.02·tan²θ passes 1 only at the highest angles
    profile_of(Kind::PseudoVoigt, pv, ten, x, status);
    EXPECT_EQ(status, 0);
}

TEST(Profiles, IntensityAndWavelengthsScaleThePeaks) {
    const std::vector<float> x = grid(30.0f, 50.0f, 0.01f);
    // The arguments after the position are the multiplicity, 2, and the angle factor, 3.
    std::vector<REFLECTION_TYPE> one{reflection_at(40.0f, 2, 3.0f)};
    one[0].fc = 2.0f;
    // There is one correction for each wavelength; only the first counts in the comparison with a
    // single wavelength.
    one[0].corr = {0.5f, 0.5f};
    one[0].po = 1.5f;
    std::vector<REFLECTION_TYPE> unit{reflection_at(40.0f)};
    for (Kind k : {Kind::Pearson7, Kind::PseudoVoigt, Kind::Tch}) {
        int status = 0;
        const std::vector<float> a = profile_of(k, defaults(k), one, x, status);
        const std::vector<float> b = profile_of(k, defaults(k), unit, x, status);
        // F² · mult · lp · corr · po = 4 · 2 · 3 · 0.5 · 1.5
        EXPECT_NEAR(a[1000], 18.0f * b[1000], 1e-3f * b[1000]);
        // Two wavelengths: the second peak at its own 2θ with its ratio.
        std::vector<REFLECTION_TYPE> two{reflection_at(40.0f)};
        two[0].two_theta[1] = 40.1f;
        const std::vector<float> c = profile_of(k, defaults(k), two, x, status, 0, 2, {1.0f, 0.5f});
        // The ratios are not normalised by their sum, so the areas add up to 1 + 0.5. The
        // tolerance is wider than in the unit-area test because the default window is much
        // narrower and cuts off more of the Lorentzian tails.
        EXPECT_NEAR(area(c, 0.01f), 1.5, 2e-2) << int(k);
        // A third wavelength is not held by the records: it is not used.
        const std::vector<float> d = profile_of(k, defaults(k), two, x, status, 0, 3, {1.0f, 0.5f, 0.3f});
        EXPECT_NEAR(area(d, 0.01f), 1.5, 2e-2) << int(k);
    }
}

namespace {

// Returns the whole file as one string, or an empty one if it cannot be opened.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// observed = calculated, no background: every window returns the input
// intensity times scale · Σ P·A over its points (no point spacing).
TEST(Profiles, LeBailExtractionReturnsIntensityTimesWindowSum) {
    // The peaks stand 15 degrees apart, so their windows do not overlap and neither adds to the
    // sum of the other.
    const std::vector<float> x = grid(20.0f, 60.0f, 0.01f);
    std::vector<REFLECTION_TYPE> refl{reflection_at(30.0f), reflection_at(45.0f)};
    const std::vector<float> bg(x.size(), 0.0f);
    for (Kind k : {Kind::Pearson7, Kind::PseudoVoigt, Kind::Tch}) {
        int status = 0;
        const std::vector<float> unit = profile_of(k, defaults(k), refl, x, status);
        // The sum of P over the first window, from an isolated peak.
        std::vector<REFLECTION_TYPE> first{refl[0]};
        // The isolated peak goes to phase 1, which keeps its constants apart from those of the
        // two-peak pattern in phase 0.
        const std::vector<float> p0 = profile_of(k, defaults(k), first, x, status, 1);
        // The sum is taken in double precision, so that adding many small floats loses nothing
        // that matters at the tolerance below.
        double sum0 = 0;
        for (float v : p0) sum0 += v;
        const std::vector<float> calc_int{5.0f, 7.0f};
        std::vector<float> obs_int(2, -1.0f);
        const float scale = 0.5f;
        // The curve is thrown away; the call is made for the constants it leaves, which must
        // belong to this kind and both reflections when the extraction reads them.
        profile_of(k, defaults(k), refl, x, status, 0);  // constants of phase 0
        if (k == Kind::Pearson7)
            profile_function::pearson7_extract_intensities(refl, 0, 1, calc_int, obs_int, defaults(k), scale, unit,
                                                           unit, x, bg, 0);
        if (k == Kind::PseudoVoigt)
            profile_function::pvoigt_extract_intensities(refl, 0, 1, calc_int, obs_int, defaults(k), scale, unit,
                                                         unit, x, bg, 0);
        if (k == Kind::Tch)
            profile_function::tchpv_extract_intensities(refl, 0, 1, calc_int, obs_int, defaults(k), scale, unit,
                                                        unit, x, bg, 0);
        // Observed over calculated is 1 at every point, so the input intensity of 5 comes back
        // times scale and sum: 5 · 0.5 · 100, about 250.
        EXPECT_NEAR(obs_int[0], 5.0 * scale * sum0, 1e-3 * 5.0 * scale * sum0) << int(k);
        // This also shows that the sum is not multiplied by the step: an area of 1 at a step of
        // 0.01 gives about 100.
        EXPECT_NEAR(sum0, 100.0, 1.0);  // Σ P ≈ area / step
    }
}

TEST(Profiles, NegativeNetPatternGivesZeroIntensitiesAndAListingLine) {
    const testfiles::TempFolder folder("profile_listing");
    const auto dir = folder.path();
    std::filesystem::create_directories(dir);
    const auto listing = dir / "run.out";
    // The listing must be in place before the extraction, which writes its message there; without
    // it the rest of the test has nothing to check.
    ASSERT_TRUE(fileutil::set_listing_file(listing.string()));
    const std::vector<float> x = grid(20.0f, 60.0f, 0.02f);
    std::vector<REFLECTION_TYPE> refl{reflection_at(30.0f), reflection_at(40.0f), reflection_at(50.0f)};
    int status = 0;
    // This gives the calculated pattern and also fills the constants of phase 0 for the
    // extraction.
    const std::vector<float> calc = profile_of(Kind::PseudoVoigt, defaults(Kind::PseudoVoigt), refl, x, status);
    // The net count is 1 - 2 = -1 at every point, so no reflection can get a positive intensity.
    const std::vector<float> observed(x.size(), 1.0f), bg(x.size(), 2.0f);
    const std::vector<float> calc_int{1.0f, 1.0f, 1.0f};
    std::vector<float> obs_int(3, -1.0f);
    const int zeroed = profile_function::pvoigt_extract_intensities(refl, 0, 2, calc_int, obs_int,
                                                                    defaults(Kind::PseudoVoigt), 1.0f, observed, calc,
                                                                    x, bg, 0);
    // The return value counts the reflections set to zero, and the listing line must name the same
    // number.
    EXPECT_EQ(zeroed, 3);
    // Since the vector started at -1, a 0 shows that the value was written and not just skipped.
    for (float v : obs_int) EXPECT_EQ(v, 0.0f);
    fileutil::set_listing_file("");
    EXPECT_NE(read_file(listing).find("IOBS NEGATIVI n= 3"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// The single-peak call gives only the points of the window, with the scaled peak added to the
// given pattern; it is checked against the full profile of the same reflection.
TEST(Profiles, SinglePeakAddsThePeakOverItsWindow) {
    const std::vector<float> x = grid(30.0f, 50.0f, 0.01f);
    const std::vector<float> base(x.size(), 10.0f);
    for (Kind k : {Kind::Pearson7, Kind::PseudoVoigt, Kind::Tch}) {
        std::vector<REFLECTION_TYPE> refl{reflection_at(40.0f, 2)};
        refl[0].fc = 3.0f;
        int status = 0;
        // This call also leaves the constants of phase 0, without which the single-peak functions
        // have nothing to work from.
        const std::vector<float> y = profile_of(k, defaults(k), refl, x, status);
        std::vector<float> pos, peak;
        const float scale = 0.5f;
        if (k == Kind::Pearson7)
            profile_function::pearson7_single_peak(defaults(k), refl[0], 0, x, base, scale, 1, {}, 0, pos, peak, status);
        if (k == Kind::PseudoVoigt)
            profile_function::pvoigt_single_peak(defaults(k), refl[0], 0, x, base, scale, 1, {}, 0, pos, peak, status);
        if (k == Kind::Tch)
            profile_function::tchpv_reflection_curve(defaults(k), refl[0], 0, x, base, scale, 1, {}, 0, pos, peak,
                                                     status);
        ASSERT_FALSE(pos.empty());
        EXPECT_EQ(status, 0);
        // Turns the first position of the window into an index of the full grid, so a window
        // starting at 38.0 gives 800. Rounding is needed because the float quotient can fall just
        // below the whole number.
        const std::size_t off = std::size_t(std::lround((pos[0] - 30.0f) / 0.01f));
        for (std::size_t i = 0; i < pos.size(); i += 37)
            EXPECT_NEAR(peak[i], 10.0f + scale * y[off + i], 1e-3f * (1 + y[off + i])) << int(k);
        // Multiplicity 0: the pattern unchanged over the window.
        refl[0].mult = 0;
        if (k == Kind::Pearson7) {
            profile_function::pearson7_single_peak(defaults(k), refl[0], 0, x, base, scale, 1, {}, 0, pos, peak,
                                                   status);
            for (float v : peak) EXPECT_EQ(v, 10.0f);
        }
    }
}

TEST(Profiles, ReadersOfConstantsDoNothingWithoutAProfile) {
    // Allocates one phase without computing a profile, so phase 0 exists but has no constants yet.
    profile_function::pd_phase_info_alloc(1);
    const std::vector<float> x = grid(30.0f, 50.0f, 0.01f);
    std::vector<REFLECTION_TYPE> refl{reflection_at(40.0f)};
    const std::vector<float> ones(x.size(), 1.0f);
    std::vector<float> obs_int{-3.0f};
    // The span is cut to one element to match the single reflection.
    EXPECT_EQ(profile_function::pearson7_extract_intensities(refl, 0, 0, {ones.data(), 1}, obs_int,
                                                             defaults(Kind::Pearson7), 1.0f, ones, ones, x, ones, 0),
              0);
    // The extraction leaves its output as it was: the -3 is still there, not a 0 that could be
    // taken for a result.
    EXPECT_EQ(obs_int[0], -3.0f);
    std::vector<float> pos{1.0f}, peak{1.0f};
    int status = 5;
    // Phase 7 lies beyond the single allocated one. Unlike the extraction, this call does change
    // its outputs: it empties the vectors and sets the status to 0.
    profile_function::pvoigt_single_peak(defaults(Kind::PseudoVoigt), refl[0], 0, x, ones, 1.0f, 1, {}, 7, pos, peak,
                                         status);
    EXPECT_TRUE(pos.empty());
    EXPECT_EQ(status, 0);
}

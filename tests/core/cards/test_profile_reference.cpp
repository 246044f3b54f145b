// The calculated profile of silicon against an independent calculation:
// pymatgen's line positions and intensities, broadened with the same
// pseudo-Voigt (tests/data/calc/si_pvoigt_reference.txt, made by
// scripts/make_si_profile_reference.py).
//
// Our side: the card lines of the CIF (positions, multiplicities, |F|²
// with B = 1.0 from the card computation), given the reference's
// unpolarised angle factor, through pvoigt_profile with the default set
// (FWHM 0.1°, η = 0.5).  Tolerance: every point within 1.5 % of the
// highest point (the two programs' form-factor tables differ by a few
// tenths of a percent), line positions within 0.002°.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/calc/pvoigt.hpp"
#include "core/cards/cifcard.hpp"
#include "tests/core/calc/calc_test_support.hpp"

TEST(ProfileReference, SiliconPseudoVoigtMatchesAnIndependentCalculation) {
    load_calc_tables();
    auto card = std::make_unique<cifcard::CifCrystalInfo>();
    ASSERT_EQ(cifcard::cif_to_card((kCalcFixtureDir + "/Si_silicon_9008566.cif").c_str(), 0, card.get()), 0);

    std::ifstream in(kCalcFixtureDir + "/si_pvoigt_reference.txt");
    ASSERT_TRUE(in) << "reference profile missing";
    std::vector<float> ref_lines, x, y;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        if (line.rfind("# line ", 0) == 0) {
            std::string hash, word;
            float tt = 0;
            s >> hash >> word >> tt;
            ref_lines.push_back(tt);
        } else if (!line.empty() && line[0] != '#') {
            float a = 0, b = 0;
            s >> a >> b;
            x.push_back(a);
            y.push_back(b);
        }
    }
    ASSERT_EQ(ref_lines.size(), 11u);

    using reflection_type_util::REFLECTION_TYPE;
    std::vector<REFLECTION_TYPE> refl;
    for (int i = 0; i < card->lineCount; ++i) {
        const float tt = card->twoTheta[i];
        if (tt < 19.0f || tt > 141.0f) continue;
        REFLECTION_TYPE r;
        r.two_theta = {tt, tt};
        r.mult = 1;
        // mult·|F|² of the line; the angle factor is the reference's.
        r.fc = std::sqrt(card->intensity[i] / card->angleFactor[i]);
        const float th = tt * 0.008726647f, c2 = std::cos(2 * th), s = std::sin(th);
        r.lp = {(1 + c2 * c2) / (s * s * std::cos(th)), 1.0f};
        refl.push_back(r);
    }
    ASSERT_EQ(refl.size(), ref_lines.size());
    std::sort(refl.begin(), refl.end(), [](auto& a, auto& b) { return a.two_theta[0] < b.two_theta[0]; });
    for (std::size_t i = 0; i < refl.size(); ++i) EXPECT_NEAR(refl[i].two_theta[0], ref_lines[i], 2e-3) << i;

    profile_function::PROFILE_FUNCTION_T set;
    profile_function::pvoigt_init_params(set);
    for (auto& r : refl) r.window = 2000.0f;  // the reference has no window
    std::vector<float> moduli;
    for (const auto& r : refl) moduli.push_back(r.fc);
    std::vector<float> ours(x.size());
    int status = -1;
    profile_function::pvoigt_profile(set, refl, x, moduli, ours, 1, std::vector<float>{1.0f}, 0, status);
    EXPECT_EQ(status, 0);
    const float top = *std::max_element(ours.begin(), ours.end());
    float worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(1000.0f * ours[i] / top - y[i]));
    EXPECT_LT(worst, 15.0f) << "largest difference, per mille of the highest point";
}

// Reflection records, positions, sorting, grouping and angle factors.
#include <gtest/gtest.h>

#include <cmath>

#include "calc_test_support.hpp"
#include "core/calc/anglefactors.hpp"
#include "core/calc/reflection.hpp"
#include "core/calc/reflpos.hpp"

using namespace reflection_type_util;

// Fresh records carry defaults, and the last argument of reflections_resize, true when left out,
// decides whether old records survive a change of size.
TEST(ReflectionList, NewRecordsResizeAndAssign) {
    ReflectionList list;
    EXPECT_EQ(reflection_list_size(list), 0);
    reflections_resize(list, 5);
    ASSERT_EQ(list.size(), 5u);
    const REFLECTION_TYPE& r = list[4];
    EXPECT_EQ(r.mult, 1);
    EXPECT_EQ(r.lp[1], 1.0f);
    EXPECT_EQ(r.fwhm[0], 0.01f);
    EXPECT_EQ(r.window, 20.0f);
    EXPECT_EQ(r.phase_restriction, 13);
    EXPECT_EQ(r.fc, 0.0f);
    list[0].h = 7;
    // Shrinking to 2 and growing back to 4 keeps record 0 with h = 7, while record 3 is a new
    // default record with h = 0.
    reflections_resize(list, 2);
    reflections_resize(list, 4);
    EXPECT_EQ(list[0].h, 7);
    EXPECT_EQ(list[3].h, 0);
    // With false, a call that asks for the present size leaves the records alone. The next call
    // changes 4 to 3 and so discards them, which puts h back to 0.
    reflections_resize(list, 4, false);
    EXPECT_EQ(list[0].h, 7);
    reflections_resize(list, 3, false);
    EXPECT_EQ(list[0].h, 0);
    // A negative count changes nothing: the list stays at the three records of the call before.
    reflection_records_alloc(list, -1);
    EXPECT_EQ(list.size(), 3u);
    ReflectionList empty;
    reflections_assign(list, empty);
    EXPECT_TRUE(list.empty());
    REFLECTION_TYPE q;
    // stl2 holds (sin θ/λ)² = 1/(4d²), so d = 1/(2·√0.0625) = 1/(2·0.25) = 2.
    q.stl2 = 0.0625f;
    EXPECT_FLOAT_EQ(reflection_d(q), 2.0f);
}

// Positions come from Bragg's law for each wavelength in turn, and a reflection that cannot be
// reached is given 180° instead of a NaN from the arcsine.
TEST(ReflectionPositions, TwoThetaAndLimitingSphere) {
    ReflectionList list(2);
    list[0].h = 1;  // cubic a = 3 Å: d(100) = 3 Å
    list[1].h = 6;  // d = 0.5 Å: beyond the sphere of 1.54056 Å
    // For d = 3 the sine of θ is 1.54056/6 = 0.25676, so θ = 14.878° and 2θ = 29.756°. For d = 0.5
    // it would be 1.54, which no angle satisfies.
    reflections_twotheta(list, {3, 3, 3, 90, 90, 90}, std::vector<float>{1.54056f, 1.54439f});
    EXPECT_NEAR(list[0].two_theta[0], 29.756f, 1e-3f);
    // The second wavelength is longer, so the same spacing diffracts at a larger angle.
    EXPECT_GT(list[0].two_theta[1], list[0].two_theta[0]);
    EXPECT_NEAR(list[0].stl2, 1.0f / 36.0f, 1e-7f);
    EXPECT_FLOAT_EQ(list[1].two_theta[0], 180.0f);
}

TEST(ReflectionPositions, ReflectionsOfEqualSpacingShareTheirAngle) {
    // Pairs of reflections that no symmetry relates but the metric makes
    // equal: they must meet at one 2θ to form one card line.
    const struct {
        std::array<float, 6> cell;
        std::array<int, 3> a, b;
    } cases[] = {
        {{4.987f, 4.987f, 5.652f, 90, 90, 120}, {2, 0, 6}, {2, 0, -6}},   // GeO2, P 32 2 1
        {{6.5286f, 6.5286f, 3.8588f, 90, 90, 120}, {7, -1, 1}, {1, 6, 1}},  // La(OH)3, P 63/m
        {{10.5961f, 10.5961f, 10.5961f, 90, 90, 90}, {11, 4, 3}, {11, 3, 4}},  // Y2O3, I a -3
        {{8.339f, 8.339f, 8.339f, 90, 90, 90}, {6, 6, 6}, {10, 2, 2}},
    };
    // The pairs agree in integers: in the hexagonal cell of the second case h² + hk + k² is 49 − 7
    // + 1 = 43 and 1 + 6 + 36 = 43, and in the last cubic one h² + k² + l² is 108 both times.
    for (const auto& c : cases) {
        ReflectionList list(2);
        list[0].h = c.a[0], list[0].k = c.a[1], list[0].l = c.a[2];
        list[1].h = c.b[0], list[1].k = c.b[1], list[1].l = c.b[2];
        reflections_twotheta(list, c.cell, std::vector<float>{1.54056f});
        // High angles are the hard case, because the arcsine grows steep towards θ = 90° and turns
        // a last-digit difference in sin θ into a larger one in 2θ.
        EXPECT_GT(list[0].two_theta[0], 120.0f);
        // Exact equality is intended here: a tolerance would hide the rounding difference that
        // could split the line.
        EXPECT_EQ(list[0].two_theta[0], list[1].two_theta[0]) << c.a[0] << c.a[1] << c.a[2];
        EXPECT_EQ(list[0].stl2, list[1].stl2);
    }
}

TEST(ReflectionPositions, CellWithASmallAngleKeepsItsPositions) {
    // A rhombohedral cell of α = 13.93° (COD 9000079): its single-precision
    // metric loses four digits; positions from cctbx.
    ReflectionList list(3);
    const int hkl[3][3] = {{7, 7, 6}, {1, 0, -1}, {1, 1, 1}};
    // The first two positions are only 0.0013° apart, so the tolerance of 3e-5° also proves that
    // they stay separate and in order.
    const float expected[3] = {46.291017f, 46.292336f, 5.518582f};
    for (int i = 0; i < 3; ++i) list[i].h = hkl[i][0], list[i].k = hkl[i][1], list[i].l = hkl[i][2];
    reflections_twotheta(list, {16.16f, 16.16f, 16.16f, 13.93f, 13.93f, 13.93f}, std::vector<float>{1.54056f});
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(list[i].two_theta[0], expected[i], 3e-5f) << i;
}

TEST(ReflectionPositions, SortByCompanionAndByS2) {
    ReflectionList list(3);
    // h serves as a tag of the starting place (1, 2, 3), so the order after a sort can be read
    // from it.
    for (int i = 0; i < 3; ++i) list[std::size_t(i)].h = i + 1;
    std::vector<float> c{5, 9, 7};
    std::vector<int> index;
    // Mode 2 sorts by the companion values, largest first, and moves them with the records: 5, 9,
    // 7 becomes 9, 7, 5. The index lists the zero-based old places, here 1, 2, 0.
    sort_reflections(list, 2, &c, &index);
    EXPECT_EQ(list[0].h, 2);
    EXPECT_EQ(list[1].h, 3);
    EXPECT_EQ(list[2].h, 1);
    EXPECT_EQ(c, (std::vector<float>{9, 7, 5}));
    EXPECT_EQ(index, (std::vector<int>{1, 2, 0}));
    list[0].stl2 = 3;
    list[1].stl2 = 1;
    list[2].stl2 = 2;
    // Mode 3 sorts by rising stl2. The record with stl2 = 1 has h = 3 and comes first, while the
    // companion values keep their order although they are passed in.
    sort_reflections(list, 3, &c);
    EXPECT_EQ(list[0].h, 3);
    EXPECT_EQ(c, (std::vector<float>{9, 7, 5}));
    index.clear();
    // Mode 4 does not fill the index, so it is cleared beforehand to keep the result of the first
    // sort from being mistaken for a new one.
    sort_reflections(list, 4, &c, &index);
    EXPECT_TRUE(index.empty());
}

TEST(ReflectionGroups, ChainsWithinTheTolerance) {
    struct Case {
        std::vector<float> two_theta;
        float fwhm, c;
        int min_size;
        std::vector<int> sizes;
    };
    // The limit on a gap is c times the width. In the third case it is 0.006, so neighbours 0.005
    // apart link up although the ends are 0.010 apart. In the last case the limit is 5e-5: a gap
    // of 0.00003 joins and one of 0.00007 splits. The fourth case forms single groups, which a
    // minimum size of 2 removes.
    const Case cases[] = {
        {{20.0f, 20.0f}, 1.0f, 5e-5f, 1, {2}},
        {{20.0f, 20.0001f}, 1.0f, 5e-5f, 1, {1, 1}},
        {{10.0f, 10.005f, 10.010f}, 0.01f, 0.6f, 1, {3}},
        {{10.0f, 11.0f, 12.0f}, 0.01f, 0.6f, 2, {}},
        {{30.0f, 30.00003f, 30.00010f}, 1.0f, 5e-5f, 1, {2, 1}},
    };
    // A list kept from case to case (as a card build keeps it) is refilled
    // to what a new one gets.
    GroupList kept(3);
    // Stale members and a stale i_obs are planted here, so a group that is appended to or only
    // partly reset would differ from a new one.
    kept[0].refs = {7, 8, 9};
    kept[0].i_obs = 5.0f;
    for (const Case& k : cases) {
        ReflectionList list(k.two_theta.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i].two_theta[0] = k.two_theta[i];
            list[i].fwhm[0] = k.fwhm;
            list[i].fc = 2.0f;
            list[i].mult = 3;
        }
        GroupList groups;
        group_reflections(list, groups, k.c, k.min_size);
        std::vector<int> sizes;
        for (const auto& g : groups) sizes.push_back(g.nrefs);
        EXPECT_EQ(sizes, k.sizes) << k.two_theta[1];
        // Each reflection adds mult · fc² = 3 · 2² = 12, so a chain of three gives 36. The guard
        // is for the case in which no group is left.
        if (!groups.empty()) { EXPECT_FLOAT_EQ(groups[0].i_calc, float(groups[0].nrefs) * 12.0f); }
        group_reflections(list, kept, k.c, k.min_size);
        ASSERT_EQ(kept.size(), groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(kept[g].refs, groups[g].refs);
            EXPECT_EQ(kept[g].nrefs, groups[g].nrefs);
            EXPECT_EQ(kept[g].i_obs, groups[g].i_obs);
            EXPECT_EQ(kept[g].i_calc, groups[g].i_calc);
        }
    }
    GroupList groups(2);
    groups[0].refs = {0, 1};
    groups[1].refs = {2};
    // The two lookups take their arguments in opposite order and differ for an index held by no
    // group: reflection_group_of still answers 1 here, while find_group_containing reports −1.
    EXPECT_EQ(reflection_group_of(groups, 1), 0);
    EXPECT_EQ(reflection_group_of(groups, 5), 1);
    EXPECT_EQ(find_group_containing(2, groups), 1);
    EXPECT_EQ(find_group_containing(7, groups), -1);
}

TEST(AngleFactors, EdgeValuesAndDerivatives) {
    // Mode 0 matches (1 + 0.8·cos² 2θ)/(2·sin² θ·cos θ), and mode 1 the same without the cosine
    // term. At 90° cos 2θ is zero and both give 1.41421. At 60° they give 0.6/0.21651 = 2.77128
    // and 0.5/0.21651 = 2.30940. Setting the flag in mode 0 gives the mode 1 value.
    EXPECT_NEAR(angle_factor(90.0f, 0, false), 1.41421f, 1e-4f);
    EXPECT_NEAR(angle_factor(90.0f, 1, false), 1.41421f, 1e-4f);
    EXPECT_NEAR(angle_factor(60.0f, 0, false), 2.77128f, 1e-4f);
    EXPECT_NEAR(angle_factor(60.0f, 1, false), 2.30940f, 1e-4f);
    EXPECT_NEAR(angle_factor(60.0f, 0, true), 2.30940f, 1e-4f);
    std::vector<float> tt{30.0f, 60.0f}, lp(2);
    reflections_angle_factors(lp, tt, 0, false);
    EXPECT_FLOAT_EQ(lp[1], angle_factor(60.0f, 0, false));

    // Derivative of twice the mode-0 factor against a central difference (per radian of 2θ).
    const float x = 50.0f, h = 0.01f;
    // The constant is π/180 and turns the step from degrees to radians.
    const float num = (2.0f * angle_factor(x + h, 0, false) - 2.0f * angle_factor(x - h, 0, false)) /
                      (2.0f * h * 0.017453294f);
    EXPECT_NEAR(theta_factor_derivative(x, 0.8f), num, std::fabs(num) * 2e-3f);

    load_calc_tables();
    spginfom::SPACEG_TYPE cubic;
    bool found = false;
    spginfom::get_spacegroup(cubic, found, std::nullopt, std::string_view("P m -3 m"));
    ASSERT_TRUE(found);
    // For a cubic cell dθ/da = −tan θ/a: with θ = 19.484° this is −0.3538/4 = −0.08845 radians per
    // Å. The symmetry ties b and c to a, so the first entry carries the whole change.
    auto d = twotheta_cell_derivatives(cubic, {4, 4, 4, 90, 90, 90}, 1, 1, 1, 38.9677f, 1.54056f);
    EXPECT_NEAR(d[0], -0.08845f, 1e-4f);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(d[std::size_t(i)], 0.0f);

    // Triclinic: each derivative against a finite difference of θ.
    spginfom::SPACEG_TYPE p1;
    spginfom::get_spacegroup(p1, found, std::nullopt, std::string_view("P 1"));
    const std::array<float, 6> cell{5.1f, 6.2f, 7.3f, 80.0f, 95.0f, 103.0f};
    ReflectionList one(1);
    one[0].h = 1;
    one[0].k = 2;
    one[0].l = -1;
    reflections_twotheta(one, cell, std::vector<float>{1.54056f});
    auto dt = twotheta_cell_derivatives(p1, cell, 1, 2, -1, one[0].two_theta[0], 1.54056f);
    for (int i = 0; i < 6; ++i) {
        std::array<float, 6> up = cell, dn = cell;
        // Lengths move by 0.01 Å and angles by 0.1°, so the angle derivatives are per degree.
        const float step = i < 3 ? 0.01f : 0.1f;
        up[std::size_t(i)] += step;
        dn[std::size_t(i)] -= step;
        ReflectionList a = one, b = one;
        reflections_twotheta(a, up, std::vector<float>{1.54056f});
        reflections_twotheta(b, dn, std::vector<float>{1.54056f});
        // The factor π/360 does two things: it halves 2θ to θ and turns degrees into radians, the
        // unit of the derivatives.
        const float fd = (a[0].two_theta[0] - b[0].two_theta[0]) * 0.008726647f / (2.0f * step);
        // The absolute term keeps the tolerance from shrinking to nothing where a derivative is
        // close to zero.
        EXPECT_NEAR(dt[std::size_t(i)], fd, std::fabs(fd) * 0.02f + 2e-5f) << i;
    }
}

// Reflection generation: the classes, absences and multiplicities of every
// setting of the space-group library against an independent calculator, the
// edge values of the generator and the truncation to the lowest angles.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "calc_test_support.hpp"
#include "core/calc/reflgen.hpp"
#include "core/calc/reflpos.hpp"

using namespace reflection_type_util;

namespace {

// The flag excuses a class only from being absent in the generated list. If the class is there,
// its multiplicity must still agree.
struct RefClass {
    int mult = 0;
    bool near_limit = false;
};

// The classes are keyed by one representative hkl, so the generator has to choose the same member
// of each class as the fixture, not just an equivalent one.
struct SettingFixture {
    int position = 0, number = 0;
    std::string symbol;
    Cell6 cell{};
    std::map<Hkl, RefClass> classes;
};

// Reads blocks made of a "setting" line and the class rows that belong to it. Blank lines and
// lines starting with # are skipped. A class row goes to the latest setting, so a setting line
// must come first. A file that cannot be opened gives an empty list, which the size check of the
// calling test reports.
std::vector<SettingFixture> read_settings_fixture() {
    std::ifstream in(kCalcFixtureDir + "/generation_all_settings.txt");
    std::vector<SettingFixture> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("setting", 0) == 0) {
            SettingFixture s;
            // Eight characters cover the word "setting" and the blank after it. The part up to the
            // bar holds position, number and symbol, and the six cell values follow the bar.
            std::istringstream head(line.substr(8, line.find('|') - 8));
            head >> s.position >> s.number;
            // The symbol may contain blanks, so the rest of the head is taken as a whole after the
            // two numbers, not read as one word.
            std::getline(head >> std::ws, s.symbol);
            std::istringstream cell(line.substr(line.find('|') + 1));
            for (float& x : s.cell) cell >> x;
            out.push_back(s);
            continue;
        }
        std::istringstream row(line);
        Hkl h;
        RefClass c;
        int flag = 0;
        row >> h[0] >> h[1] >> h[2] >> c.mult >> flag;
        c.near_limit = flag != 0;
        // A repeated hkl within a setting replaces the earlier row.
        out.back().classes[h] = c;
    }
    return out;
}

// The settings test that uses this compares indices and multiplicities only and reads no angle
// from its lists.
const float kNoTwoTheta[] = {-1.54056f};

}  // namespace

TEST(ReflectionGeneration, EverySettingMatchesIndependentClasses) {
    load_calc_tables();
    const std::vector<SettingFixture> settings = read_settings_fixture();
    // Equal sizes stop a short fixture from passing with some settings untested. The position is
    // later used as an index into this table.
    ASSERT_EQ(settings.size(), spginfom::spacegroup_table.size());
    int failures = 0;
    for (const SettingFixture& s : settings) {
        const spginfom::SPACEG_TYPE& g = spginfom::spacegroup_table[std::size_t(s.position)];
        // Guards against a table whose order has changed: without it the classes would be compared
        // with those of another group.
        ASSERT_EQ(g.number, s.number) << s.symbol;
        ReflectionList list;
        // The limits are in (sin θ/λ)², so 0.06 reaches down to d = 1/(2·√0.06), about 2.04 Å.
        generate_reflections(0.0f, 0.06f, s.cell, generation_symmetry_setup(g, s.cell), kNoTwoTheta, list);
        EXPECT_FALSE(list.empty()) << s.symbol;
        std::map<Hkl, int> got;
        for (const REFLECTION_TYPE& r : list) {
            // emplace refuses a key that is already there, so a class generated twice is caught
            // here instead of being merged in the map.
            EXPECT_TRUE(got.emplace(Hkl{r.h, r.k, r.l}, r.mult).second) << s.symbol << " duplicate";
        }
        std::ostringstream why;
        // The comparison runs both ways: this loop finds missing classes and wrong multiplicities,
        // the next one finds classes the fixture does not know. Only a missing class can be
        // excused by its nearness to the limit.
        for (const auto& [h, c] : s.classes) {
            auto it = got.find(h);
            if (it == got.end()) {
                if (!c.near_limit) why << " missing " << h[0] << ' ' << h[1] << ' ' << h[2];
            } else if (it->second != c.mult) {
                why << " mult " << h[0] << ' ' << h[1] << ' ' << h[2] << ' ' << it->second << "!=" << c.mult;
            }
        }
        for (const auto& [h, m] : got) {
            auto it = s.classes.find(h);
            if (it == s.classes.end()) why << " extra " << h[0] << ' ' << h[1] << ' ' << h[2];
        }
        // The counter rises for each failing setting, but only the first ten print their text. The
        // final check gives the full number.
        if (!why.str().empty() && ++failures <= 10) ADD_FAILURE() << s.position << " " << s.symbol << ":" << why.str();
    }
    EXPECT_EQ(failures, 0);
}

TEST(ReflectionGeneration, EdgeValuesOfCentringAndGlides) {
    const spginfom::SPACEG_TYPE fm3m = calc_group("F m -3 m");
    const Cell6 cubic{5.64f, 5.64f, 5.64f, 90, 90, 90};
    const float cu[] = {1.54056f};
    ReflectionList list;
    GenerationOutcome out = generate_reflections_for_phase(1.0f, 150.0f, cubic, fm3m, cu, list);
    ASSERT_GT(out.n, 3);
    EXPECT_FALSE(out.truncated);
    std::map<Hkl, int> mult;
    for (const auto& r : list) mult[{r.h, r.k, r.l}] = r.mult;
    // F centring allows only indices that are all even or all odd, so 100 and 110 must be absent.
    // The counts below follow from signs and permutations: 2³ = 8 for 111, 3·2 = 6 for 200 and 3·4
    // = 12 for 220.
    EXPECT_FALSE(mult.count({1, 0, 0}));
    EXPECT_FALSE(mult.count({1, 1, 0}));
    EXPECT_EQ(mult.at({1, 1, 1}), 8);
    EXPECT_EQ(mult.at({2, 0, 0}), 6);
    EXPECT_EQ(mult.at({2, 2, 0}), 12);
    // Equal neighbours are allowed, because different classes of a cubic cell can share one angle,
    // as 333 and 511 do.
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].two_theta[0], list[i].two_theta[0]);
    for (const auto& r : list) EXPECT_EQ(r.phase_restriction, 13);

    const spginfom::SPACEG_TYPE p21c = calc_group("P 1 21/c 1");
    const Cell6 mono{5.0f, 6.0f, 7.0f, 90, 100, 90};
    const GenerationSymmetry sym = generation_symmetry_setup(p21c, mono);
    // The 2₁ axis along b leaves only even k in 0k0, and the c glide leaves only even l in h0l.
    // Each rule is tried with one index on either side.
    EXPECT_TRUE(is_systematically_absent({0, 1, 0}, sym));
    EXPECT_FALSE(is_systematically_absent({0, 2, 0}, sym));
    EXPECT_TRUE(is_systematically_absent({1, 0, 1}, sym));
    EXPECT_FALSE(is_systematically_absent({1, 0, 2}, sym));

    // P 1: Friedel pairs merged onto the larger, multiplicity 2, acentric.
    const spginfom::SPACEG_TYPE p1 = calc_group("P 1");
    // The list still holds the cubic reflections, so the checks on each entry also show that the
    // call replaces the old contents.
    generate_reflections_for_phase(1.0f, 60.0f, mono, p1, cu, list);
    std::set<Hkl> seen;
    for (const auto& r : list) {
        EXPECT_EQ(r.mult, 2);
        EXPECT_EQ(r.phase_restriction, 1);
        seen.insert({r.h, r.k, r.l});
    }
    EXPECT_TRUE(seen.count({1, 0, 0}));
    EXPECT_FALSE(seen.count({-1, 0, 0}));
}

TEST(ReflectionGeneration, EmptyRangeAndNegativeWavelength) {
    const spginfom::SPACEG_TYPE p1 = calc_group("P 1");
    const Cell6 cell{3.0f, 3.0f, 3.0f, 90, 90, 90};
    ReflectionList list;
    // The longest spacing is 3 Å, whose line lies near 2θ = 29.8°, so the range from 1° to 2° is
    // empty.
    EXPECT_EQ(generate_reflections_for_phase(1.0f, 2.0f, cell, p1, std::vector<float>{1.54056f}, list).n, 0);
    EXPECT_TRUE(list.empty());
    // A cell without volume gives no reflection (no endless loop, no NaN accepted).
    for (const Cell6& bad : {Cell6{3, 3, 3, 0, 90, 90}, Cell6{3, 0, 3, 90, 90, 90}, Cell6{3, 3, 3, 120, 120, 120}}) {
        EXPECT_EQ(generate_reflections_for_phase(1.0f, 150.0f, bad, p1, std::vector<float>{1.54056f}, list).n, 0);
    }
    // d-limit driver: d >= 1 Å, unsorted, 2θ untouched.
    GenerationOutcome out = generate_reflections_alt(1.0f, cell, p1, std::vector<float>{1.54056f}, list);
    ASSERT_GT(out.n, 0);
    for (const auto& r : list) {
        EXPECT_EQ(r.two_theta[0], 0.0f);
        // d is 1/(2·sin θ/λ). The small slack lets a reflection exactly on the limit pass after
        // rounding.
        EXPECT_GE(1.0f / (2.0f * stl_from_hkl(cell, {r.h, r.k, r.l})), 1.0f - 1e-5f);
    }
}

TEST(ReflectionGeneration, LargeCellKeepsTheLowestAnglesAndReportsTruncation) {
    // 60 Å triclinic cell: far more than 50000 classes up to 150°, and
    // indices above 100 are needed for the high-angle part.
    const spginfom::SPACEG_TYPE p1 = calc_group("P 1");
    const Cell6 small{7.0f, 8.0f, 9.0f, 80, 95, 100};
    ReflectionList before;
    // Made before the large cells and compared at the end of the test with a second run on the
    // same input.
    generate_reflections_for_phase(1.0f, 150.0f, small, p1, std::vector<float>{1.54056f}, before);
    const Cell6 cell{60.0f, 61.0f, 62.0f, 90, 90, 90};
    ReflectionList list;
    GenerationOutcome out = generate_reflections_for_phase(1.0f, 150.0f, cell, p1, std::vector<float>{1.54056f}, list);
    EXPECT_TRUE(out.truncated);
    ASSERT_EQ(out.n, kMaxReflections);
    // Every class below the last kept angle is present: count them directly.
    const float s2_last = list.back().stl2;
    ReflectionList full;
    // The limit stays a little below the last kept value, because a class at the cut itself may
    // have been dropped while another of equal angle was kept.
    generate_reflections(0.0f, s2_last * 0.999f, cell, generation_symmetry_setup(p1, cell),
                         std::vector<float>{1.54056f}, full);
    std::set<Hkl> kept;
    for (const auto& r : list) kept.insert({r.h, r.k, r.l});
    for (const auto& r : full) EXPECT_TRUE(kept.count({r.h, r.k, r.l}));
    // The longest axis, 62 Å, puts its first line near 1.42°, inside the range, so a list that
    // kept the wrong end would fail here.
    EXPECT_LT(list.front().two_theta[0], 2.0f);

    // A cell of 2000 Å: the loops stay bounded and the lowest classes are there.
    const Cell6 huge{2000.0f, 2000.0f, 2000.0f, 90, 90, 90};
    out = generate_reflections_for_phase(1.0f, 150.0f, huge, p1, std::vector<float>{1.54056f}, list);
    EXPECT_TRUE(out.truncated);
    EXPECT_GT(out.n, 1000);
    EXPECT_NEAR(list.front().two_theta[0], 1.0f, 0.1f);

    // The cut lists leave nothing behind: the small cell has the same list again, to the bit.
    ReflectionList after;
    generate_reflections_for_phase(1.0f, 150.0f, small, p1, std::vector<float>{1.54056f}, after);
    ASSERT_EQ(after.size(), before.size());
    // The floats are compared exactly on purpose: the same input must give the same bits, whatever
    // was generated in between. The size check above keeps the indexing within both lists.
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ((Hkl{after[i].h, after[i].k, after[i].l}), (Hkl{before[i].h, before[i].k, before[i].l})) << i;
        EXPECT_EQ(after[i].mult, before[i].mult) << i;
        EXPECT_EQ(after[i].stl2, before[i].stl2) << i;
        EXPECT_EQ(after[i].two_theta[0], before[i].two_theta[0]) << i;
        EXPECT_EQ(after[i].phase_restriction, before[i].phase_restriction) << i;
    }
}

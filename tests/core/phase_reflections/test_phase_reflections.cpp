// The phase's reflections: generation guard and limits, angle factors per
// column, the saved copy, model structure factors and phase numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "core/phase_reflections/phase_reflections.hpp"
#include "tests/core/structure/structure_test_support.hpp"

using namespace crystal_phase;

namespace {
// The card range test repeats this value as a literal when it works out its own limit, so the two
// must be changed together.
const float kCuKa1[] = {1.54056f};

// Builds one copper atom at the origin of a primitive cubic 4 A cell. The content entry is taken
// from the element table at the atom's own index, so atoms and content stay in step if the element
// is changed here.
CRYSTAL_PHASE_T cubic_phase() {
    CRYSTAL_PHASE_T p = default_phase();
    atom_basic::AtomList atoms{structure_test::atom_of("Cu1", "Cu", 0, 0, 0)};
    atoms[0].b_iso = 0.5f;
    atoms[0].type_code = 100;
    phase_set_atoms(p, atoms);
    phase_set_content(p, {elements::element_table[std::size_t(atoms[0].element_index)]});
    phase_set_symmetry_and_cell(p, structure_test::group_of("P m -3 m"), structure_test::cell_of({4, 4, 4, 90, 90, 90}));
    return p;
}
}  // namespace

TEST(PhaseReflections, NothingWithoutASpaceGroup) {
    structure_test::load_tables();
    CRYSTAL_PHASE_T p = default_phase();
    // The cell is set so that the zero count cannot be put down to a missing cell.
    phase_set_cell(p, structure_test::cell_of({4, 4, 4, 90, 90, 90}));
    phase_generate_reflections(p, 1.0f, 150.0f, kCuKa1);
    EXPECT_EQ(phase_reflection_count(p), 0);
}

TEST(PhaseReflections, CardRangeWithLorentzPolarisationInColumnOne) {
    CRYSTAL_PHASE_T p = cubic_phase();
    phase_generate_reflections(p, 1.0f, 150.0f, kCuKa1);
    ASSERT_GT(phase_reflection_count(p), 0);
    // 4 A cubic, 2 theta <= 150: every hkl with h >= k >= l >= 0, h^2+k^2+l^2 <= 24.
    const float smax = 2.0f * std::sin(75.0f * 0.017453294f) / 1.54056f;  // 1/d max
    // The limit smax is about 1.254, so N = h^2+k^2+l^2 passes up to 25 (sqrt(25)/4 = 1.25) and
    // fails from 26 on (1.275). Indices up to 6 therefore cover the whole range.
    int expected = 0;
    for (int h = 0; h <= 6; ++h)
        for (int k = 0; k <= h; ++k)
            for (int l = 0; l <= k; ++l)
                if (h + k + l > 0 && std::sqrt(float(h * h + k * k + l * l)) / 4.0f <= smax) ++expected;
    EXPECT_EQ(phase_reflection_count(p), expected);
    phase_lp_factors(p, 0, false, 1);
    for (const auto& r : p.reflections) {
        EXPECT_GE(r.two_theta[0], 1.0f);
        EXPECT_LE(r.two_theta[0], 150.0f);
        // Dividing by 360 rather than 180 halves the angle and converts degrees to radians in one
        // step.
        const double th = r.two_theta[0] * M_PI / 360.0;
        // At 2 theta = 90 the cosine of 2 theta vanishes and theta is 45 degrees, which gives 0.5
        // / (0.5 * 0.7071) = 1.414. The factor grows steeply at low angle, hence the relative
        // tolerance in the check.
        const double lp = (0.5 + 0.4 * std::pow(std::cos(2 * th), 2)) / (std::pow(std::sin(th), 2) * std::cos(th));
        EXPECT_NEAR(r.lp[0], lp, 2e-4 * lp);
        EXPECT_EQ(r.lp[1], 1.0f);
    }
    phase_structure_factors(p, 0, false);
    EXPECT_GT(p.reflections[0].fc, 0.0f);
    phase_stamp_reflections(p, 3);
    // The last entry is looked at because a stamp that stopped early would show there.
    EXPECT_EQ(p.reflections.back().phase_id, 3);
}

TEST(PhaseReflections, ResizeRefillsFromTheSavedCopy) {
    CRYSTAL_PHASE_T p = cubic_phase();
    phase_generate_reflections(p, 1.0f, 150.0f, kCuKa1);
    const int n = phase_reflection_count(p);
    phase_save_reflections(p);
    phase_resize_reflections(p, n);
    EXPECT_EQ(phase_reflection_count(p), n);
    // Shrinking must leave the head of the saved list, not some other selection of two.
    phase_resize_reflections(p, 2);
    ASSERT_EQ(phase_reflection_count(p), 2);
    EXPECT_EQ(p.reflections[1].h, p.saved_reflections[1].h);
    // Growing past the saved length takes n entries from the copy and leaves two at their
    // defaults, so index n - 1 is the last saved one and n + 1 the last default one.
    phase_resize_reflections(p, n + 2);
    ASSERT_EQ(phase_reflection_count(p), n + 2);
    EXPECT_EQ(p.reflections[std::size_t(n - 1)].h, p.saved_reflections[std::size_t(n - 1)].h);
    EXPECT_EQ(p.reflections[std::size_t(n + 1)].mult, 1);  // beyond the saved list: default
    EXPECT_EQ(p.reflections[std::size_t(n + 1)].h, 0);
    // The restore goes back to the saved length whatever the list was resized to, here from n + 2
    // down to n.
    phase_restore_reflections(p);
    EXPECT_EQ(phase_reflection_count(p), n);
}

TEST(PhaseReflections, ModelKeepsNonHydrogenAtomsAndPhasesInOneToThreeSixty) {
    CRYSTAL_PHASE_T p = cubic_phase();
    atom_basic::AtomList model = p.atoms;
    model.push_back(structure_test::atom_of("H1", "H", 0.5f, 0.5f, 0.5f));
    // The count of one expected below shows the hydrogen filter at work only if the second atom
    // really is hydrogen.
    ASSERT_EQ(model[1].element_index, 1);

    // This copy has to be taken before the reflections of p are generated, as it stands for the
    // phase without any.
    CRYSTAL_PHASE_T none = p;  // no reflections: atoms stored, no flag
    phase_set_model(none, model, 0, false);
    EXPECT_EQ(phase_model_atom_count(none), 1);
    EXPECT_FALSE(phase_model_flag(none));

    phase_generate_reflections(p, 1.0f, 150.0f, kCuKa1);
    phase_set_model(p, p.atoms, 1, false);  // one atom at the origin: every phase 0 -> 360
    EXPECT_TRUE(phase_model_flag(p));
    for (const auto& r : p.reflections) {
        EXPECT_EQ(r.phv, 360);
        EXPECT_GT(r.fv, 0.0f);
    }
}

namespace {
struct Line {
    double two_theta;
    int mult;
};
// By 2theta; lines that coincide within 2e-3 degrees (such as 511 and 333
// of a cubic cell) by multiplicity.
std::vector<Line> sorted_lines(std::vector<Line> v) {
    std::sort(v.begin(), v.end(), [](const Line& a, const Line& b) { return a.two_theta < b.two_theta; });
    // Each line is compared with its predecessor, not with the first of the group, so angles
    // 10.000, 10.0015 and 10.003 form one group although its ends are 3e-3 apart.
    for (std::size_t i = 0; i < v.size();) {
        std::size_t j = i + 1;
        while (j < v.size() && v[j].two_theta - v[j - 1].two_theta < 2e-3) ++j;
        // 511 and 333 both have h^2+k^2+l^2 = 27, so rounding alone would decide their order and
        // the multiplicities would be compared crosswise.
        std::sort(v.begin() + std::ptrdiff_t(i), v.begin() + std::ptrdiff_t(j),
                  [](const Line& a, const Line& b) { return a.mult < b.mult; });
        i = j;
    }
    return v;
}
}  // namespace

// Reflection lists of the five published structures against cctbx
// (tests/data/structure/reflections_cuka1.csv, scripts/structure_reflection_oracle.py).
TEST(PhaseReflections, CardListsMatchTheOracle) {
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/structure/reflections_cuka1.csv");
    std::map<std::string, std::vector<Line>> oracle;
    std::string line;
    // Drops the header row, which std::stod could not convert.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string name, mult, tt;
        std::getline(ss, name, ',');
        std::getline(ss, mult, ',');
        std::getline(ss, tt, ',');
        oracle[name].push_back({std::stod(tt), std::stoi(mult)});
    }
    ASSERT_EQ(oracle.size(), 5u);
    for (const auto& f : structure_test::fixtures()) {
        auto p = structure_test::phase_of(f);
        phase_generate_reflections(p, 1.0f, 150.0f, kCuKa1);
        std::vector<Line> ours;
        for (const auto& r : p.reflections) ours.push_back({r.two_theta[0], r.mult});
        const auto a = sorted_lines(ours), b = sorted_lines(oracle.at(f.name));
        // Equal lengths must be assured before the loop indexes both lists with one counter.
        ASSERT_EQ(a.size(), b.size()) << f.name;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i].two_theta, b[i].two_theta, 1e-3) << f.name << " line " << i;
            EXPECT_EQ(a[i].mult, b[i].mult) << f.name << " line " << i;
        }
    }
}

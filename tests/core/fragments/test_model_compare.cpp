// Comparison and alignment of two models of one structure.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/crystal/cell_content.hpp"
#include "core/fragments/model_compare.hpp"
#include "fixture.hpp"

using namespace compare_struct;

namespace {

// The chemical tables with the connectivity tables, read once.
void load_tables() {
    // The initialiser of a static local runs on the first call only, so each test may call this
    // without reading the tables again.
    static const bool loaded = [] {
        fragmentmod::install_connectivity_tables();
        testtables::load_data_folder_tables();
        return true;
    }();
    (void)loaded;
}

// Belongs together as a unit: the atoms' types are positions in species, so atoms cannot be paired
// with another model's element list.
struct Model {
    unit_cell::CELL_TYPE cell;
    spginfom::SPACEG_TYPE group;
    elements::ElementList species;
    atom_basic::AtomList atoms;
};

// z is the atomic number and zc the third fractional coordinate. The element must already be in s,
// because the atom's type is its position there, counted from 1.
atom_basic::ATOM_TYPE atom(const char* label, int z, float x, float y, float zc, const elements::ElementList& s) {
    atom_basic::ATOM_TYPE a;
    a.label = label;
    a.x = x;
    a.y = y;
    a.z = zc;
    atom_basic::atom_set_type_from_z(a, elements::cell_content_find(s, z) + 1, s);
    return a;
}

// A monoclinic model in P 21/c with four atoms of three elements.
Model reference() {
    load_tables();
    Model m;
    unit_cell::cell_init_from_parameters(m.cell, {7.1f, 5.3f, 9.4f, 90.0f, 104.0f, 90.0f});
    bool found = false;
    spginfom::get_spacegroup(m.group, found, std::nullopt, std::string_view("P 1 21/c 1"));
    EXPECT_TRUE(found);
    // The elements have to be added before the atoms are built, since atom() looks each one up in
    // this list.
    for (int z : {29, 8, 6}) elements::cell_content_add(m.species, z, 1.54056f, 0);
    m.atoms = {atom("Cu1", 29, 0.11f, 0.23f, 0.07f, m.species), atom("O1", 8, 0.31f, 0.12f, 0.18f, m.species),
               atom("O2", 8, 0.05f, 0.41f, 0.29f, m.species), atom("C1", 6, 0.42f, 0.33f, 0.36f, m.species)};
    return m;
}

// Image of an atom under operator k (0-based) and a lattice translation.
atom_basic::ATOM_TYPE image(const atom_basic::ATOM_TYPE& a, const spginfom::symmetry_operator& op, std::array<float, 3> t) {
    // Starting from a copy keeps label and type, so only the position tells the image from its
    // source.
    atom_basic::ATOM_TYPE b = a;
    const std::array<float, 3> x{a.x, a.y, a.z};
    std::array<float, 3> r{};
    for (int i = 0; i < 3; ++i)
        r[static_cast<std::size_t>(i)] = static_cast<float>(op.r(i, 0)) * x[0] + static_cast<float>(op.r(i, 1)) * x[1] +
                                         static_cast<float>(op.r(i, 2)) * x[2] + op.translation[static_cast<std::size_t>(i)] +
                                         t[static_cast<std::size_t>(i)];
    b.x = r[0];
    b.y = r[1];
    b.z = r[2];
    return b;
}

}  // namespace

TEST(ModelCompare, IdenticalModelsPairEveryAtom) {
    const Model m = reference();
    // The origin transform is kept outside the arguments of compare_models, so it is cleared here
    // to keep an earlier test from influencing this one.
    reset_origin_transform();
    COMPARE_INFO_TYPE info;
    std::ostringstream listing;
    compare_models(m.atoms, m.atoms, {}, m.group, m.cell, m.species, 1.54056f, 0, false, 0.6f, &listing, &info);
    EXPECT_EQ(info.nmatch, 4);
    EXPECT_EQ(info.nlist, 4);
    EXPECT_FLOAT_EQ(info.mean_dist, 0.0f);
    EXPECT_FLOAT_EQ(info.rms_dist, 0.0f);
    // Negative and positive zero compare equal here, so the sign is not being tested.
    EXPECT_FLOAT_EQ(info.rms_dist_heavy, -0.0f);
    EXPECT_GT(info.nrefl, 0);
    EXPECT_EQ(info.match_atom2, (std::vector<int>{1, 2, 3, 4}));
    const std::string text = listing.str();
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // test that the listing begins with the line.
    EXPECT_EQ(text.rfind("Atoms in model1:      4\n", 0), 0u) << text;
    EXPECT_NE(text.find("Shift applied:             0.000     0.000     0.000 Sign is +\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Distance limit:       0.600\n"), std::string::npos) << text;
}

TEST(ModelCompare, PermutedImagesPairThroughTheSymmetry) {
    const Model m = reference();
    reset_origin_transform();
    // Model 2: the atoms in another order, each replaced by a symmetry image
    // moved by a lattice translation.
    atom_basic::AtomList second{image(m.atoms[3], m.group.operators[2], {1, 0, 0}),
                                image(m.atoms[0], m.group.operators[1], {0, -1, 2}),
                                image(m.atoms[2], m.group.operators[3], {0, 0, 0}),
                                image(m.atoms[1], m.group.operators[0], {-1, 1, 0})};
    COMPARE_INFO_TYPE info;
    compare_models(m.atoms, second, {}, m.group, m.cell, m.species, 1.54056f, 0, false, 0.6f, nullptr, &info);
    EXPECT_EQ(info.nmatch, 4);
    // Entry k names the atom of model 2 paired with atom k of model 1: Cu1 was placed second, O1
    // fourth, O2 third and C1 first.
    EXPECT_EQ(info.match_atom2, (std::vector<int>{2, 4, 3, 1}));
    EXPECT_LT(info.rms_dist, 1e-4f);
    // Model 1 as compared stands on its partners.
    for (int k = 0; k < 4; ++k) {
        // model1 holds the first model's atoms after they were moved onto their partners, so
        // coordinates can be compared directly without applying symmetry. The match numbers count
        // from 1, hence the subtraction.
        const auto& a = info.model1[static_cast<std::size_t>(info.match_atom1[static_cast<std::size_t>(k)] - 1)];
        const auto& b = second[static_cast<std::size_t>(info.match_atom2[static_cast<std::size_t>(k)] - 1)];
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.z, b.z, 1e-4f);
    }
    // A limit at or below the distance of a pair refuses it.
    atom_basic::AtomList off = m.atoms;
    // Dividing by the a edge of 7.1 A turns 0.5 A into a fractional shift. That exceeds the 0.3 A
    // limit, so Cu1 loses its partner and three pairs remain.
    off[0].x += 0.5f / 7.1f;
    compare_models(m.atoms, off, {}, m.group, m.cell, m.species, 1.54056f, 0, false, 0.3f, nullptr, &info);
    EXPECT_EQ(info.nmatch, 3);
}

TEST(ModelCompare, ShiftedAndPermutedModelComparesEqualAfterAlignment) {
    const Model m = reference();
    // Model 2: permuted, the origin shifted by s, the hand kept, and the
    // whole model a cell away.
    const std::array<float, 3> s{0.25f, 0.0f, 0.5f};
    atom_basic::AtomList second;
    for (int k : {2, 0, 3, 1}) {
        // k runs over 0 to 3, so every atom is carried by a different operator before the common
        // shift is added.
        atom_basic::ATOM_TYPE a = image(m.atoms[static_cast<std::size_t>(k)], m.group.operators[k % 4], {2, 0, -1});
        a.x += s[0];
        a.y += s[1];
        a.z += s[2];
        second.push_back(a);
    }
    COMPARE_INFO_TYPE before;
    reset_origin_transform();
    compare_models(m.atoms, second, {}, m.group, m.cell, m.species, 1.54056f, 0, false, 0.6f, nullptr, &before);
    // A quarter of the cell along x is not a shift that P 21/c symmetry can absorb, so pairs must
    // be missing here. Otherwise the full match after alignment would prove nothing.
    EXPECT_LT(before.nmatch, 4);

    // The first three values are the shift and the fourth is the sign. With sign +1 the shift is
    // given exactly as it was added to model 2, not negated.
    const std::array<float, 7> transform{s[0], s[1], s[2], 1.0f, 0.0f, 0.0f, 0.0f};
    connect_mod::BondList b1, b2;
    // Works on the second model in place, so the comparison below sees the aligned coordinates.
    // The bond lists are empty because only atoms matter here.
    align_models(m.atoms, b1, second, b2, m.cell, m.group, &transform);
    COMPARE_INFO_TYPE after;
    compare_models(m.atoms, second, {}, m.group, m.cell, m.species, 1.54056f, 0, false, 0.6f, nullptr, &after);
    EXPECT_EQ(after.nmatch, 4);
    EXPECT_LT(after.rms_dist, 1e-4f);
    EXPECT_LT(after.mean_dist, 1e-4f);
}

TEST(ModelCompare, AlignmentInvertsAndCentres) {
    const Model m = reference();
    atom_basic::AtomList second = m.atoms;
    for (auto& a : second) {
        a.x += 1.0f;
        a.y -= 1.0f;
    }
    connect_mod::BondList b1, b2;
    // With no transform given, whole-cell offsets are still removed: x moved by +1 and y by -1
    // return to the cell of the first model.
    align_models(m.atoms, b1, second, b2, m.cell, m.group, nullptr);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(second[k].x, m.atoms[k].x, 1e-5f);
        EXPECT_NEAR(second[k].y, m.atoms[k].y, 1e-5f);
    }
    // Sign -1: every coordinate becomes -(x + s), so a model inverted and
    // shifted by -s comes back onto the first.
    atom_basic::AtomList inverted = m.atoms;
    // For Cu1, x = 0.11 becomes -0.61, and -(-0.61 + 0.5) gives 0.11 again; z = 0.07 becomes -0.32
    // and returns through the shift of 0.25.
    for (auto& a : inverted) {
        a.x = -a.x - 0.5f;
        a.y = -a.y;
        a.z = -a.z - 0.25f;
    }
    const std::array<float, 7> t{0.5f, 0.0f, 0.25f, -1.0f, 0.0f, 0.0f, 0.0f};
    align_models(m.atoms, b1, inverted, b2, m.cell, m.group, &t, true, false);
    COMPARE_INFO_TYPE info;
    compare_models(m.atoms, inverted, {}, m.group, m.cell, m.species, 1.54056f, 0, false, 0.6f, nullptr, &info);
    EXPECT_EQ(info.nmatch, 4);
    EXPECT_LT(info.rms_dist, 1e-4f);
}

TEST(ModelCompare, PeaksAgainstAReference) {
    const Model m = reference();
    // The limit lives in state shared by all callers, so it is set before the call and put to zero
    // at the end of the test.
    comparison_state().peak_limit = 0.5f;
    atom_basic::AtomList peaks{image(m.atoms[1], m.group.operators[1], {0, 1, 0}), image(m.atoms[0], m.group.operators[0], {0, 0, 0})};
    std::ostringstream out;
    compare_peaks(1, peaks, m.cell, m.group, &out, m.atoms);
    const ComparisonState& st = comparison_state();
    // The last element is compared with itself, leaving the three counts as the real check: four
    // reference atoms, two peaks, two matches. Its value is tested on its own below.
    EXPECT_EQ(st.peak_summary, (std::array<float, 4>{4.0f, 2.0f, 2.0f, st.peak_summary[3]}));
    EXPECT_LT(st.peak_summary[3], 1e-4f);
    // One entry per peak, naming its reference atom: the first peak was made from O1, atom 2, and
    // the second from Cu1, atom 1.
    EXPECT_EQ(st.peak_match, (std::vector<int>{2, 1}));
    EXPECT_NE(out.str().find("Matches found:         2"), std::string::npos) << out.str();
    comparison_state().peak_limit = 0.0f;
}

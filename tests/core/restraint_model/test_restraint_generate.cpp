/*
 * Generates distance, angle and plane restraints from a bond list and checks their atoms, targets,
 * sigmas and values. Bonds come first in each test, found by search or written by hand, and each
 * selector then appends its restraints to the caller's list. The first test compares a real
 * molecule with a reference read from text, matching by atom label so that the order of the
 * restraints does not matter. The second uses a small hand-made fragment for standard targets,
 * hydrogen and degenerate input. The last runs generate_restraints and make_restraints side by
 * side on the same input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/crystal/chemtables.hpp"
#include "core/crystal/elements.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/install.hpp"
#include "core/restraint_model/restraint_generate.hpp"
#include "core/restraints/restraint_geometry.hpp"
#include "tests/core/card_phase.hpp"
#include "tests/core/fragments/fixture.hpp"

using namespace rrestr;

namespace {

using RestraintGeneration = fragment_tests::ChemicalTables;
using fragment_tests::labelled_atom;

// The reference written by tests/data/restraints/make_geometry_oracle.py.
struct Oracle {
    // Keyed by an unordered pair, so C1-C2 in the reference matches a restraint stored as C2-C1.
    std::map<std::set<std::string>, float> bonds;
    std::map<std::string, float> angles;  // "end vertex end" with the ends sorted
    std::set<std::set<std::string>> planes;
};

// Sorts the two ends but leaves the vertex in the middle, since swapping the ends keeps the angle
// while another vertex makes a different one: (C3, C2, C1) and (C1, C2, C3) both give "C1 C2 C3".
std::string angle_key(std::string a, const std::string& v, std::string b) {
    if (b < a) std::swap(a, b);
    return a + " " + v + " " + b;
}

// Reads one record per line, chosen by its first word; lines with another first word are skipped.
// A file that cannot be opened yields an empty Oracle, which the size assertions in the test then
// catch.
Oracle read_oracle(const std::string& path) {
    Oracle o;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "bond") {
            std::string a, b;
            float d;
            words >> a >> b >> d;
            o.bonds[{a, b}] = d;
        } else if (kind == "angle") {
            std::string a, v, b;
            float t;
            words >> a >> v >> b >> t;
            o.angles[angle_key(a, v, b)] = t;
        } else if (kind == "plane") {
            std::set<std::string> ring;
            // Words that do not begin with a letter, such as numbers on the line, are left out, so
            // the set holds atom labels alone.
            for (std::string w; words >> w;)
                if (!w.empty() && std::isalpha(static_cast<unsigned char>(w[0]))) ring.insert(w);
            o.planes.insert(ring);
        }
    }
    return o;
}

}  // namespace

TEST_F(RestraintGeneration, RestraintsOfARealMoleculeMatchAnIndependentGeometry) {
    // COD 2007300 (P 1, triclinic), checked against gemmi's structure read,
    // covalent-radius bonds and numpy plane fits.
    crystal_phase::CRYSTAL_PHASE_T phase;
    // A fatal assertion inside the reader returns only from the reader; this wrapper stops the
    // test too, so that nothing below runs on a half-read phase.
    ASSERT_NO_FATAL_FAILURE(
        testphase::read_card_phase(VELMO_SOURCE_DIR "/tests/data/connect/cod_2007300_C11H12N2O5.cif", phase));
    connect_mod::BondList bonds;
    bondsearch::find_bonds(phase.atoms, &bonds, phase.cell, phase.spacegroup);
    const Oracle oracle = read_oracle(VELMO_SOURCE_DIR "/tests/data/restraints/cod_2007300_geometry.txt");
    ASSERT_EQ(oracle.bonds.size(), 18u);
    ASSERT_EQ(oracle.planes.size(), 1u);
    // Restraints and bonds number atoms from 1, the atom list from 0.
    auto label = [&](int n) { return phase.atoms[n - 1].label; };

    RestraintList list;
    errormod::ERROR_TYPE error;
    // The distances are generated first, so they fill the front of the list; the refresh check
    // further down cuts them off by count.
    generate_restraints(bonds, phase.atoms, phase.cell, kGenerateDistances, list, 2, error);
    generate_restraints(bonds, phase.atoms, phase.cell, kGenerateAngles, list, 2, error);
    generate_restraints(bonds, phase.atoms, phase.cell, kGeneratePlanes, list, 0, error);
    ASSERT_FALSE(error.error) << error.message;

    std::map<std::set<std::string>, float> distances;
    std::map<std::string, float> angles;
    std::set<std::set<std::string>> planes;
    // Each restraint is taken by copy, because restraint_update_value overwrites its value and the
    // list must keep the generated ones for the comparison after the refresh.
    for (RESTRAINT_TYPE r : list) {
        if (r.kind == kDistance) {
            EXPECT_FLOAT_EQ(r.target, r.value);  // mode 2: the current length
            EXPECT_FLOAT_EQ(r.sigma, 0.01f);
            distances[{label(r.atoms[0]), label(r.atoms[1])}] = r.value;
            // the molecule is whole: the untranslated distance is the bond's length
            const float stored = r.value;
            restraint_update_value(r, phase.atoms, phase.cell);
            EXPECT_NEAR(r.value, stored, 2e-3);
        } else if (r.kind == kAngle) {
            EXPECT_FLOAT_EQ(r.sigma, 3.0f);
            angles[angle_key(label(r.atoms[0]), label(r.atoms[1]), label(r.atoms[2]))] = r.value;
        } else if (r.kind == kPlane) {
            std::set<std::string> ring;
            for (int a : r.atoms) ring.insert(label(a));
            planes.insert(ring);
            EXPECT_FLOAT_EQ(r.target, 0.1f);
            // The ring is flat to within 0.02, well below the target of 0.1 set for the deviation.
            EXPECT_LT(r.value, 0.02f);
        }
    }
    // Equal sizes together with every reference key being found mean that no extra pair was
    // generated either.
    ASSERT_EQ(distances.size(), oracle.bonds.size());
    for (const auto& [pair, length] : oracle.bonds) {
        // The key is checked before indexing, since operator[] on a missing key would insert a
        // zero length and hide which bond was absent.
        ASSERT_TRUE(distances.count(pair)) << *pair.begin() << "-" << *pair.rbegin();
        EXPECT_NEAR(distances[pair], length, 2e-3) << *pair.begin() << "-" << *pair.rbegin();
    }
    ASSERT_EQ(angles.size(), oracle.angles.size());
    for (const auto& [key, value] : oracle.angles) {
        ASSERT_TRUE(angles.count(key)) << key;
        EXPECT_NEAR(angles[key], value, 0.05) << key;
    }
    EXPECT_EQ(planes, oracle.planes);

    // Refreshing with standard targets changes the targets only, and only of existing restraints.
    RestraintList distances_only(list.begin(), list.begin() + static_cast<long>(oracle.bonds.size()));
    // Adds a 19th restraint that copies the first one and then names atom 1 twice, a pair that no
    // bond joins. It shows what a refresh does with a restraint it cannot match.
    distances_only.push_back(distances_only[0]);
    distances_only.back().atoms = {1, 1};
    refresh_restraint_targets(phase.atoms, bonds, phase.cell, kGenerateDistances, 0, distances_only, error);
    // A refresh neither adds nor drops entries: 18 bonds plus the unmatched one stay 19.
    ASSERT_EQ(distances_only.size(), oracle.bonds.size() + 1);
    for (std::size_t k = 0; k < oracle.bonds.size(); ++k) {
        EXPECT_FLOAT_EQ(distances_only[k].value, list[k].value);
        EXPECT_GT(distances_only[k].target, 1.0f);
    }
    // With no bond to supply a standard target, the copied target stays as it was.
    EXPECT_FLOAT_EQ(distances_only.back().target, list[0].target);
}

TEST_F(RestraintGeneration, StandardTargetsHydrogenAndEmptyBonds) {
    unit_cell::CELL_TYPE cell;
    // With cell edges of 10, the fractional step of 0.15 is a length of 1.5, the same as the
    // length given in the bond list.
    unit_cell::cell_init_from_parameters(cell, {10, 10, 10, 90, 90, 90});
    // C2 at the vertex: C1-C2-C3 = 117 degrees, C1-C2-C4 = 114 degrees; H1 on C2.
    const float d = 0.15f;
    auto at = [&](float deg) {
        const float r = deg * 3.14159265f / 180.0f;
        return std::array<float, 2>{d * std::cos(r), d * std::sin(r)};
    };
    // C1 lies at 0 degrees, so these directions are also the angles to C1. C3 and C4 are 231
    // degrees apart one way round, hence 129 degrees the short way.
    const auto p3 = at(117.0f), p4 = at(-114.0f), ph = at(-120.0f);
    atom_basic::AtomList atoms{labelled_atom("C1", "C", 0.5f + d, 0.5f, 0.5f),
                               labelled_atom("C2", "C", 0.5f, 0.5f, 0.5f),
                               labelled_atom("C3", "C", 0.5f + p3[0], 0.5f + p3[1], 0.5f),
                               labelled_atom("C4", "C", 0.5f + p4[0], 0.5f + p4[1], 0.5f),
                               labelled_atom("H1", "H", 0.5f + ph[0] * 0.7f, 0.5f, 0.5f + 0.07f)};
    const connect_mod::BondList bonds{{1, 2, 1.5f, 0.3f, 1}, {2, 3, 1.5f, 0.3f, 1}, {2, 4, 1.5f, 0.3f, 1},
                                      {2, 5, 1.05f, 0.3f, 1}};
    errormod::ERROR_TYPE error;
    RestraintList list;
    generate_restraints(bonds, atoms, cell, kGenerateDistances, list, 0, error);
    ASSERT_EQ(list.size(), 3u);  // no C-H distance
    for (const auto& r : list) {
        EXPECT_GT(r.target, 1.3f);
        EXPECT_LT(r.target, 1.7f);
        EXPECT_FLOAT_EQ(r.value, 1.5f);
    }
    generate_restraints(bonds, atoms, cell, kGenerateDistances, list, 0, error);
    EXPECT_EQ(list.size(), 6u);  // generating twice appends twice

    // Mode 0 takes standard angles and mode 2 the current ones, so the same geometry must give
    // different targets.
    for (int mode : {0, 2}) {
        RestraintList angles;
        generate_restraints(bonds, atoms, cell, kGenerateAngles, angles, mode, error);
        std::map<std::string, float> targets;
        for (const auto& r : angles) {
            EXPECT_EQ(r.kind, kAngle);
            for (int a : r.atoms) EXPECT_NE(a, 5) << "no angle on the hydrogen atom";
            targets[angle_key(atoms[r.atoms[0] - 1].label, atoms[r.atoms[1] - 1].label, atoms[r.atoms[2] - 1].label)] =
                r.target;
        }
        // The three carbon neighbours of C2 form three pairs: C1-C3, C1-C4 and C3-C4.
        ASSERT_EQ(targets.size(), 3u) << mode;
        // The angles of 117 and 114 degrees lie on either side of the switch between the standard
        // targets: 117 goes to 120 and 114 goes to 110.
        EXPECT_NEAR(targets["C1 C2 C3"], mode == 0 ? 120.0f : 117.0f, 1e-3) << mode;
        EXPECT_NEAR(targets["C1 C2 C4"], mode == 0 ? 110.0f : 114.0f, 1e-3) << mode;
    }

    RestraintList none;
    for (int selector : {1, 2, 3}) generate_restraints({}, atoms, cell, selector, none, 0, error);
    EXPECT_TRUE(none.empty());

    // a bond between two coincident atoms makes no angle, and says so
    atoms.push_back(labelled_atom("C5", "C", 0.5f, 0.5f, 0.5f));
    // Atom 6 sits exactly on atom 2, so any angle at C2 with C5 as an end has an arm of zero
    // length and no direction.
    connect_mod::BondList degenerate = bonds;
    degenerate.push_back({2, 6, 0.0f, 0.3f, 1});
    RestraintList angles;
    generate_restraints(degenerate, atoms, cell, kGenerateAngles, angles, 0, error);
    EXPECT_TRUE(error.error);
    EXPECT_NE(errormod::error_message(error).find("coincident"), std::string::npos) << error.message;
    // The error does not excuse bad numbers: whatever was still generated must be finite.
    for (const auto& r : angles) {
        EXPECT_TRUE(std::isfinite(r.value));
        EXPECT_TRUE(std::isfinite(r.target));
    }
}

TEST_F(RestraintGeneration, MakeRestraintsAppendsWhatGenerationGivesForEverySelectorAndMode) {
    crystal_phase::CRYSTAL_PHASE_T phase;
    ASSERT_NO_FATAL_FAILURE(
        testphase::read_card_phase(VELMO_SOURCE_DIR "/tests/data/connect/cod_2007300_C11H12N2O5.cif", phase));
    connect_mod::BondList bonds;
    bondsearch::find_bonds(phase.atoms, &bonds, phase.cell, phase.spacegroup);
    ASSERT_FALSE(bonds.empty());
    // A restraint already in the list before the call; it must stay first and keep its atoms.
    const RESTRAINT_TYPE kept{kAngle, {7, 8, 9}, 100.0f, 109.5f, 2.0f};
    struct Case { int selector, mode; };
    // Selector 4 matches no kind of restraint and must add nothing, in contrast to the other
    // cases.
    for (const Case c : {Case{kGenerateDistances, 0}, Case{kGenerateDistances, 3}, Case{kGenerateAngles, 1},
                         Case{kGenerateAngles, 2}, Case{kGeneratePlanes, 0}, Case{4, 0}}) {
        RestraintList generated{kept}, made{kept};
        errormod::ERROR_TYPE e1, e2;
        generate_restraints(bonds, phase.atoms, phase.cell, c.selector, generated, c.mode, e1);
        // The two functions take the same inputs in a different order: here the atoms come before
        // the bonds, and the mode before the list.
        make_restraints(phase.atoms, bonds, phase.cell, c.selector, c.mode, made, e2);
        ASSERT_EQ(made.size(), generated.size()) << c.selector << " " << c.mode;
        // Guards against both functions agreeing merely because neither generated anything.
        EXPECT_EQ(made.size() > 1, c.selector != 4) << c.selector << " " << c.mode;
        EXPECT_EQ(made[0].atoms, kept.atoms);  // appended after what the list held
        for (std::size_t k = 0; k < made.size(); ++k) {
            EXPECT_EQ(made[k].kind, generated[k].kind);
            EXPECT_EQ(made[k].atoms, generated[k].atoms);
            // Compared exactly, not within a tolerance: both calls must arrive at identical
            // numbers.
            EXPECT_EQ(made[k].target, generated[k].target);
            EXPECT_EQ(made[k].sigma, generated[k].sigma);
            EXPECT_EQ(made[k].value, generated[k].value);
        }
        EXPECT_EQ(e1.error, e2.error);
    }
}

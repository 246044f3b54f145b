/*
 * Checks how restraints pass between text, memory and files, using a seven-atom list in a cubic
 * cell. Single lines go through parse_restraint_spec, and whole files through write_restraint_file
 * and read_restraint_file, which add weights per kind. The other tests cover scope codes, deletion
 * by atom names, binary records, the printed report and bond valence restraints. Restraints hold
 * atom numbers counted from 1, so the expected results depend on the order in which SetUp adds the
 * atoms. Several checks fill the outputs with odd values first, to show what a call overwrites.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/crystal/chemtables.hpp"
#include "core/crystal/elements.hpp"
#include "core/fragments/fragments.hpp"
#include "core/fragments/install.hpp"
#include "core/restraint_model/restraint_text.hpp"
#include "core/restraints/restraint_report.hpp"
#include "core/restraints/restraint_save.hpp"
#include "core/structure/atom_bonds.hpp"
#include "tests/core/fragments/fixture.hpp"
#include "tests/core/temp_folder.hpp"

using namespace rrestr;

namespace {

// GoogleTest builds a new fixture for each test, so changes to the atoms or the folder do not
// carry over to the next one.
class RestraintText : public fragment_tests::ChemicalTables {
protected:
    void SetUp() override {
        unit_cell::cell_init_from_parameters(cell, {10, 10, 10, 90, 90, 90});
        // Coordinates are fractions of the cell edge of 10, so C1 to C2 is 0.15 * 10 = 1.5.
        // Position in the table gives the atom number: C1 to C4 are 1 to 4, O1 is 5, H1 is 6 and
        // CARBONYL10 is 7. Put new atoms at the end, or the numbers in the tests below will point
        // at other atoms.
        struct A { const char* label; const char* element; float x, y, z; } table[] = {
            {"C1", "C", 0.00f, 0.00f, 0.00f}, {"C2", "C", 0.15f, 0.00f, 0.00f}, {"C3", "C", 0.20f, 0.14f, 0.00f},
            {"C4", "C", 0.35f, 0.14f, 0.01f}, {"O1", "O", 0.50f, 0.50f, 0.50f}, {"H1", "H", 0.00f, 0.10f, 0.00f},
            {"CARBONYL10", "C", 0.6f, 0.6f, 0.6f}};
        for (const A& a : table) atoms.push_back(fragment_tests::labelled_atom(a.label, a.element, a.x, a.y, a.z));
    }

    std::string write_file(const std::string& name, const std::string& text) { return folder.file(name, text); }
    static std::string read_file(const std::string& path) {
        // Binary mode keeps line ends exactly as written, so layout checks compare the real bytes.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    unit_cell::CELL_TYPE cell;
    atom_basic::AtomList atoms;
    testfiles::TempFolder folder{"restraints"};
    // Members are initialised in the order of declaration, so folder has to stand above dir.
    std::filesystem::path dir = folder.path();
};

}  // namespace

TEST_F(RestraintText, RestraintLines) {
    // The expected length comes from the same tables that fill in a missing target, so the cases
    // need no fixed number. The lower bound stops the test early if the lookup gives no plausible
    // C-C length.
    const float cc = atomlist::typical_bond_length(atoms[0], atoms[1]);
    ASSERT_GT(cc, 1.3f);
    // sigma0 and weight0 are the caller's defaults, and numbers on the line win over them: "C1 C2
    // 1.50 0.02" with weight0 = 3 keeps sigma 0.02 and takes weight 3. The number of atoms picks
    // the kind: two give a distance, three an angle, four a plane. A plane has target 0, so its
    // first number is the sigma. With four numbers after the atoms only the target is used, and
    // sigma and weight fall back to 0.01 and 1.
    struct Case {
        const char* line;
        std::optional<float> sigma0, weight0;
        int kind;
        float target, sigma, weight;
        int inter;
    } cases[] = {
        {"C1 C2", {}, {}, kDistance, cc, 0.01f, 1.0f, 0},
        {"C1 C2", 0.1f, 100.0f, kDistance, cc, 0.1f, 100.0f, 0},
        {"c1 c2 1.50", {}, 3.0f, kDistance, 1.50f, 0.01f, 3.0f, 0},
        {"C1 C2 1.50 0.02", {}, 3.0f, kDistance, 1.50f, 0.02f, 3.0f, 0},
        {"C1 C2 1.50 0.02 5", {}, 3.0f, kDistance, 1.50f, 0.02f, 5.0f, 0},
        {"C1 C2 1.50 0.02 5 7", {}, {}, kDistance, 1.50f, 0.01f, 1.0f, 0},
        {"C1 C2 C3", {}, {}, kAngle, 110.0f, 2.0f, 1.0f, 0},
        {"C1 C2 C3 120", {}, 9.0f, kAngle, 120.0f, 2.0f, 1.0f, 0},
        {"C1 C2 C3 C4 0.05", {}, {}, kPlane, 0.0f, 0.05f, 1.0f, 0},
        {"C1 C2 C3 C4", {}, {}, kPlane, 0.0f, 0.1f, 1.0f, 0},
        {"  C1\tC2 INTER", {}, {}, kDistance, cc, 0.01f, 1.0f, -1},
        {"C1 C2 1.5 0", {}, {}, kDistance, 1.5f, 0.0f, 1.0f, 0},  // a zero sigma is stored as written
    };
    for (const Case& c : cases) {
        RESTRAINT_TYPE r;
        errormod::ERROR_TYPE error;
        // The start value 5 is neither 0 nor -1, so the check below proves that the call sets
        // inter whether or not the line has the keyword.
        int inter = 5;
        parse_restraint_spec(c.line, atoms, r, error, c.sigma0, c.weight0, &inter);
        ASSERT_FALSE(error.error) << c.line << ": " << error.message;
        EXPECT_EQ(r.kind, c.kind) << c.line;
        EXPECT_FLOAT_EQ(r.target, c.target) << c.line;
        EXPECT_FLOAT_EQ(r.sigma, c.sigma) << c.line;
        EXPECT_FLOAT_EQ(r.weight, c.weight) << c.line;
        EXPECT_EQ(inter, c.inter) << c.line;
    }
    RESTRAINT_TYPE r;
    errormod::ERROR_TYPE error;
    // Atoms stay in the order typed and are not sorted. This call also relies on the default
    // arguments for sigma, weight and inter.
    parse_restraint_spec("C3 C2 C1", atoms, r, error);
    EXPECT_EQ(r.atoms, (std::vector<int>{3, 2, 1}));

    // Lines without a usable run of atoms give the bare "Error": an empty line, the keyword alone,
    // a single atom, or a number between two atoms. Where one word cannot be read, the message
    // names that word.
    struct Bad { const char* line; const char* message; } bad[] = {
        {"", "Error"},          {"inter", "Error"},           {"C1 1.5 C2", "Error"},
        {"C1", "Error"},        {"C1 XX", "Error reading XX"}, {"C1 C2 1.5 abc", "Error reading abc"},
        {"C1 C2 1.5 0.1 w", "Error reading w"},
    };
    for (const Bad& b : bad) {
        // r still holds the angle 3, 2, 1 from above on the first pass, so kind 0 and an empty
        // atom list show that a failed parse clears the result.
        parse_restraint_spec(b.line, atoms, r, error);
        EXPECT_TRUE(error.error) << b.line;
        EXPECT_EQ(errormod::error_message(error), b.message) << b.line;
        EXPECT_EQ(r.kind, 0) << b.line;
        EXPECT_TRUE(r.atoms.empty()) << b.line;
    }
}

TEST_F(RestraintText, ScopeCodesFromBondsAndFragments) {
    // The bonds are 1-2 and 2-3 only. Atom 4 shares a fragment with them without a listed bond,
    // and atom 5 is a fragment of its own, which gives the three situations tested for a pair.
    const connect_mod::BondList bonds{{1, 2, 1.5f, 0.3f, 1}, {2, 3, 1.5f, 0.3f, 1}};
    fragmentmod::FragmentList fragments;
    fragmentmod::fragment_add(fragments, atoms, {1, 2, 3, 4});
    fragmentmod::fragment_add(fragments, atoms, {5});
    // With inter set, the code is kScopeInter whatever the connection, as the pairs 1-5 and 1-4
    // show.
    auto distance = [&](int a, int b, bool inter) {
        RESTRAINT_TYPE r;
        r.kind = kDistance;
        r.atoms = {a, b};
        restraint_set_bond_flags(r, bonds, fragments, inter);
        return r.scope1;
    };
    EXPECT_EQ(distance(1, 2, false), kScopeInter);  // bonded
    EXPECT_EQ(distance(1, 4, false), kScopeIntra);  // one fragment, not bonded
    EXPECT_EQ(distance(1, 5, false), kScopeAll);    // two fragments
    EXPECT_EQ(distance(1, 5, true), kScopeInter);
    EXPECT_EQ(distance(1, 4, true), kScopeInter);

    // An angle carries three codes. For the fully bonded angle 1, 2, 3, inter raises the first and
    // third from 1 to 2 and leaves the second at 1.
    auto angle = [&](int a, int b, int c, bool inter) {
        RESTRAINT_TYPE r;
        r.kind = kAngle;
        r.atoms = {a, b, c};
        restraint_set_bond_flags(r, bonds, fragments, inter);
        return std::array<int, 3>{r.scope1, r.scope2, r.scope3};
    };
    EXPECT_EQ(angle(1, 2, 3, false), (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(angle(1, 2, 3, true), (std::array<int, 3>{2, 1, 2}));
    EXPECT_EQ(angle(1, 2, 5, false), (std::array<int, 3>{1, 1, 0}));  // only 1-2 bonded
    EXPECT_EQ(angle(4, 1, 5, false), (std::array<int, 3>{1, 0, 1}));  // no bond at all
}

TEST_F(RestraintText, DeleteRestraintsBetweenTwoSelections) {
    RestraintList list;
    // The first two entries join the same pair, C1 and O1, written in opposite directions, so that
    // matching can be tested without regard to order.
    restraint_append(list, kDistance, {1, 5}, 3, 0.1f);
    restraint_append(list, kDistance, {5, 1}, 3, 0.1f);
    restraint_append(list, kDistance, {2, 5}, 3, 0.1f);
    restraint_append(list, kDistance, {1, 2}, 3, 0.1f);
    // The return value reports the form of the request, not a match. One or three names give 1,
    // while two names give 0 even when XX is no atom. None of these three calls removes anything.
    EXPECT_EQ(delete_restraints_between("C1", list, atoms, kDistance), 1);
    EXPECT_EQ(delete_restraints_between("C1 C2 O1", list, atoms, kDistance), 1);
    EXPECT_EQ(delete_restraints_between("C1 XX", list, atoms, kDistance), 0);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(delete_restraints_between("C1 O1", list, atoms, kDistance), 0);
    ASSERT_EQ(list.size(), 3u);  // one of the two on C1-O1
    EXPECT_EQ(list[0].atoms, (std::vector<int>{5, 1}));
    // The list is now {5,1}, {2,5}, {1,2}. The star stands for any partner and O1 may be on either
    // side, so the first two go and {1,2} remains.
    EXPECT_EQ(delete_restraints_between("O1 *", list, atoms, kDistance), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].atoms, (std::vector<int>{1, 2}));
}

TEST_F(RestraintText, FileRoundTripAndLayout) {
    RestraintList list;
    restraint_append(list, kDistance, {1, 2}, 1.54f, 0.01f);
    const std::string one = (dir / "one.res").string();
    ASSERT_TRUE(write_restraint_file(one, list, atoms, std::array<float, 3>{1000.0f, 1000.0f, 1000.0f}));
    // A weight line appears only for a kind that the list holds. There is just one distance here,
    // so weid is written and the angle and plane weights are left out.
    EXPECT_EQ(read_file(one), " C1  C2" + std::string(9, ' ') + "1.540" + std::string(7, ' ') + "0.010\nweid" +
                                  std::string(11, ' ') + "1000.00000\n");

    restraint_append(list, kAngle, {1, 2, 3}, 117.5f, 2.0f);
    restraint_append(list, kPlane, {1, 2, 3, 4}, 0.0f, 0.05f);
    restraint_append(list, kBondValence, {5}, 2.0f, 0.1f);  // not written
    // A weight other than 1 is needed here, otherwise the check after reading could not show that
    // it was dropped.
    list[0].weight = 6.0f;
    const std::string all = (dir / "all.res").string();
    // Three different weights make a mix-up between the kinds visible when they are read back.
    ASSERT_TRUE(write_restraint_file(all, list, atoms, std::array<float, 3>{12.5f, 3.0f, 0.5f}));
    RestraintList back;
    RestraintWeights weights{};
    errormod::ERROR_TYPE error;
    read_restraint_file(atoms, cell, all, back, weights, error);
    ASSERT_FALSE(error.error) << error.message;
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(back[k].kind, list[k].kind);
        EXPECT_EQ(back[k].atoms, list[k].atoms);
        // The file holds three decimals, so target and sigma can only be compared to about 1e-3.
        EXPECT_NEAR(back[k].target, list[k].target, 1e-3);
        EXPECT_NEAR(back[k].sigma, list[k].sigma, 1e-3);
        EXPECT_FLOAT_EQ(back[k].weight, 1.0f);  // per-restraint weights are not kept
    }
    // C1 and C2 are 1.5 apart while the target is 1.54, so a value copied from the target would
    // fail here.
    EXPECT_NEAR(back[0].value, 1.5f, 1e-5);  // the current value is measured on reading
    EXPECT_EQ(weights, (RestraintWeights{12.5, 3.0, 0.5}));

    // An empty list writes one empty line, which reads back as nothing.
    const std::string empty = (dir / "empty.res").string();
    ASSERT_TRUE(write_restraint_file(empty, {}, atoms, std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(read_file(empty), "\n");
    // back and weights still hold the results of the previous file. Reading must empty the list
    // and put each weight back to 1000, the value used when a file gives none.
    read_restraint_file(atoms, cell, empty, back, weights, error);
    EXPECT_FALSE(error.error) << error.message;
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(weights, (RestraintWeights{1000.0, 1000.0, 1000.0}));

    // Missing folders are not created; the writer returns false instead.
    EXPECT_FALSE(write_restraint_file((dir / "no" / "such" / "dir.res").string(), list, atoms));
}

TEST_F(RestraintText, FileKeywordsAndOrder) {
    // Keywords ignore case and count by their first four letters, so Weidth sets the distance
    // weight. WEID without a number leaves 1000, and the second number after weip is ignored. In
    // the last case the lines come as plane, distance, angle, yet the list is ordered by kind as
    // 1, 2, 3; the CRLF and blank lines do no harm.
    struct Case { const char* text; RestraintWeights weights; std::vector<int> kinds; } cases[] = {
        {"WEIA 5\n", {1000, 5, 1000}, {}},
        {"Weidth 3.5\n", {3.5, 1000, 1000}, {}},
        {"WEID\nweip 2 7\n", {1000, 1000, 2}, {}},
        {"C1 C2 C3 C4 0.05\r\nC1 C2 1.5\n\n   \nC2 C1 C3\n", {1000, 1000, 1000}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const std::string path = write_file("k.res", c.text);
        // One stray entry and weights of 1 are put in first, to show that a successful read
        // replaces both.
        RestraintList list{RESTRAINT_TYPE{}};
        RestraintWeights weights{1, 1, 1};
        errormod::ERROR_TYPE error;
        read_restraint_file(atoms, cell, path, list, weights, error);
        EXPECT_FALSE(error.error) << c.text << error.message;
        EXPECT_EQ(weights, c.weights) << c.text;
        std::vector<int> kinds;
        for (const auto& r : list) kinds.push_back(r.kind);
        EXPECT_EQ(kinds, c.kinds) << c.text;
    }
}

TEST_F(RestraintText, FileWithAnErrorNamesFileLineAndItemAndChangesNothing) {
    RestraintList list;
    restraint_append(list, kDistance, {3, 4}, 1.4f, 0.02f);
    const RestraintList before = list;
    // Weights that no file below contains, so a partial update would show.
    RestraintWeights weights{7, 8, 9};
    struct Case { const char* text; const char* expected; } cases[] = {
        {"WEID 50\nC1 C2 1.5\nC1 XX 1.5\nC2 C3\n", ", line 3: Error reading XX (C1 XX 1.5)"},
        {"C1 C2 1.5\nWEI 3\n", ", line 2: Error reading WEI (WEI 3)"},
        {"C1 C2 1.5 0.01\nC1 C2 1.5 x y\n", ", line 2: Error reading x (C1 C2 1.5 x y)"},
        {"weip heavy\n", ", line 1: the weight heavy is not a number"},
    };
    for (const Case& c : cases) {
        const std::string path = write_file("bad.res", c.text);
        errormod::ERROR_TYPE error;
        read_restraint_file(atoms, cell, path, list, weights, error);
        ASSERT_TRUE(error.error) << c.text;
        EXPECT_EQ(errormod::error_message(error), "Error reading restraint file " + path + c.expected);
        ASSERT_EQ(list.size(), before.size());
        EXPECT_EQ(list[0].atoms, before[0].atoms);
        EXPECT_EQ(weights, (RestraintWeights{7, 8, 9}));
    }
    errormod::ERROR_TYPE error;
    const std::string missing = (dir / "missing.res").string();
    // A file that cannot be opened has its own message without a line number, and the list is
    // again left alone.
    read_restraint_file(atoms, cell, missing, list, weights, error);
    EXPECT_EQ(errormod::error_message(error), "Open error for file " + missing);
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(RestraintText, UnformattedRecordsRoundTrip) {
    RestraintList list;
    restraint_append(list, kDistance, {3, 7}, 1.54f, 0.01f, 1.52f);
    std::ostringstream out;
    save_restraints(out, list);
    // (1), (2), (1, 3, 7, 1.52, 1.54, 0.01), each framed by its byte count
    EXPECT_EQ(out.str().size(), (4 + 8) + (4 + 8) + (24 + 8));

    restraint_append(list, kPlane, {1, 2, 3, 4, 5}, 0.0f, 0.05f, 0.02f);
    // The negative atom number must come back with its sign, since the report uses it to mark a
    // pair.
    restraint_append(list, kAntiBump, {-2, 6}, 2.5f, 0.1f, 2.1f);
    std::ostringstream all;
    save_restraints(all, list);
    {
        RestraintList back;
        std::istringstream in(all.str());
        errormod::ERROR_TYPE error;
        read_restraints(in, back, error);
        ASSERT_FALSE(error.error);
        ASSERT_EQ(back.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(back[k].kind, list[k].kind);
            EXPECT_EQ(back[k].atoms, list[k].atoms);
            EXPECT_FLOAT_EQ(back[k].value, list[k].value);
            EXPECT_FLOAT_EQ(back[k].target, list[k].target);
            EXPECT_FLOAT_EQ(back[k].sigma, list[k].sigma);
            // Weight and scope codes are not part of the records, so new entries show the defaults
            // 1 and 0.
            EXPECT_FLOAT_EQ(back[k].weight, 1.0f);
            EXPECT_EQ(back[k].scope1, 0);
        }
    }
    {   // into a list of three: weights and scope codes of those records stay
        RestraintList held(3);
        for (auto& r : held) {
            r.weight = 4.0f;
            r.scope1 = 2;
        }
        std::istringstream in(all.str());
        errormod::ERROR_TYPE error;
        read_restraints(in, held, error);
        EXPECT_EQ(held[1].atoms, list[1].atoms);
        EXPECT_FLOAT_EQ(held[1].weight, 4.0f);
        EXPECT_EQ(held[2].scope1, 2);
    }
    {   // an empty list saves as n = 0 and leaves the target list alone
        std::ostringstream e;
        save_restraints(e, {});
        RestraintList kept = list;
        std::istringstream in(e.str());
        errormod::ERROR_TYPE error;
        read_restraints(in, kept, error);
        EXPECT_FALSE(error.error);
        EXPECT_EQ(kept.size(), 3u);
    }
    {   // cut after the second restraint: the error, the first two restored
        const std::string bytes = all.str();
        // The count record, the two atom-count records, then the data of the distance and of the
        // five-atom plane: 12 + 24 + 32 + 44 = 112 bytes. The 6 extra bytes end inside the 12-byte
        // atom-count record of the third restraint.
        const std::size_t cut = (4 + 8) + 2 * 12 + (24 + 8) + (4 * 6 + 12 + 8);
        std::istringstream in(bytes.substr(0, cut + 6));
        RestraintList back;
        errormod::ERROR_TYPE error;
        read_restraints(in, back, error);
        EXPECT_EQ(errormod::error_message(error), "Error on reading restraints information");
        // The list gets its full size from the first record, before the entries are read. After an
        // error the size therefore does not tell how many were restored; the third entry is still
        // blank with kind 0.
        ASSERT_EQ(back.size(), 3u);
        EXPECT_EQ(back[1].atoms, list[1].atoms);
        EXPECT_EQ(back[2].kind, 0);
        std::istringstream nothing("");
        read_restraints(nothing, back, error);
        EXPECT_TRUE(error.error);
    }
}

TEST_F(RestraintText, Report) {
    RestraintList list;
    for (int k = 0; k < 11; ++k) restraint_append(list, kBondValence, {5}, 2.0f, 0.1f, 1.9f);
    // The distance goes in by kind, ahead of the eleven valence entries, so its row below has
    // number 1.
    restraint_insert(list, [] {
        RESTRAINT_TYPE r;
        r.kind = kDistance;
        r.atoms = {1, 2};
        r.value = 1.532f;
        r.target = 1.540f;
        return r;
    }());
    std::ostringstream out;
    // A kind that the list does not hold prints nothing, not even a title.
    print_restraints(out, list, kAngle, atoms, cell, false);
    EXPECT_TRUE(out.str().empty());
    // The last argument adds the Type column; the row printed with false further down ends after
    // the weight.
    print_restraints(out, list, kDistance, atoms, cell, true);
    std::istringstream lines(out.str());
    std::string blank, title, header, row, closing;
    std::getline(lines, blank);
    std::getline(lines, title);
    std::getline(lines, header);
    std::getline(lines, row);
    std::getline(lines, closing);
    EXPECT_EQ(blank, "");
    EXPECT_EQ(title.size(), 80u);
    EXPECT_EQ(title.find("Restraint(s) on distance"), 28u);  // columns 29 to 52
    EXPECT_EQ(header, "   Num.    Atoms              Observed  Expected       Weight   Type");
    EXPECT_EQ(row, "    1)  C1        C2           1.532     1.540        1.000E+00   All   ");
    // The difference 1.532 - 1.540 is negative, but its size is averaged, giving 0.0080.
    EXPECT_EQ(closing, "  Average of differences on distances = 0.0080");

    // distance number 12 of the list: the position in the whole list is shown
    std::rotate(list.begin(), list.begin() + 1, list.end());
    // The rotation moved the distance from the front to the end, behind eleven other entries.
    std::ostringstream twelve;
    print_restraints(twelve, list, kDistance, atoms, cell, false);
    EXPECT_NE(twelve.str().find("\n   12)  C1        C2           1.532     1.540        1.000E+00\n"),
              std::string::npos);

    RestraintList bumps;
    restraint_append(bumps, kAntiBump, {-4, 7}, 2.5f, 0.1f, 2.1f);
    restraint_append(bumps, kAntiBump, {1, 2}, 2.5f, 0.1f, 2.6f);
    std::ostringstream b;
    // Anti-bump restraints are left out when everything is printed and appear only when asked for
    // by kind.
    print_all_restraints(b, bumps, atoms, cell, false);
    EXPECT_TRUE(b.str().empty());
    print_restraints(b, bumps, kAntiBump, atoms, cell, false);
    const std::string text = b.str();
    // The sign of -4 is dropped for the label and shown as (*). The mark < follows 2.100 because
    // it is below the target 2.500; the next pair, at 2.600, has none. Labels are cut to eight
    // characters to fit the column, so CARBONYL10 loses its digits.
    EXPECT_NE(text.find("\n      1)  C4        CARBONYL     2.100<       2.500            1.0000     (*)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n      2)  C1        C2           2.600        2.500            1.0000    \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  (*) Pair of atoms separated by chain shorter than 4 bonds\n"), std::string::npos);

    RestraintList planes;
    restraint_append(planes, kPlane, {1, 2, 7, 4}, 0.0f, 0.1f);
    std::ostringstream p;
    print_restraints(p, planes, kPlane, atoms, cell, false);
    EXPECT_NE(p.str().find("C1,C2,CARBONYL10,C4\n"), std::string::npos) << p.str();  // whole labels here

    RestraintList dists;
    // The plain mean of 0.01, 0.02 and 0.03 is 0.02; a root mean square would print 0.0216.
    for (float d : {0.01f, 0.02f, 0.03f}) restraint_append(dists, kDistance, {1, 2}, 1.5f, 0.01f, 1.5f + d);
    std::ostringstream m;
    print_restraints(m, dists, kDistance, atoms, cell, false);
    EXPECT_NE(m.str().find("= 0.0200\n"), std::string::npos);
}

TEST_F(RestraintText, BondValenceRestraints) {
    RestraintList list;
    restraint_append(list, kDistance, {1, 2}, 1.5f, 0.01f);
    restraint_append(list, kPlane, {1, 2, 3, 4}, 0.0f, 0.1f);
    errormod::ERROR_TYPE error;
    // One restraint is made for each named atom, so the list grows from 2 to 5. The number after
    // the names is the valence, and sigma and weight default to 0.3 and 1.
    set_atom_valences("C1 C2 O1 4", atoms, list, error);
    ASSERT_FALSE(error.error) << error.message;
    ASSERT_EQ(list.size(), 5u);
    for (int k = 2; k <= 4; ++k) {
        EXPECT_EQ(list[k].kind, kBondValence);
        EXPECT_FLOAT_EQ(list[k].target, 4.0f);
        EXPECT_FLOAT_EQ(list[k].sigma, 0.3f);
        EXPECT_FLOAT_EQ(list[k].weight, 1.0f);
    }
    EXPECT_EQ(list[4].atoms, (std::vector<int>{5}));  // in the order named, after the lower kinds
    EXPECT_EQ(list[1].kind, kPlane);
    set_atom_valences("C3 2 0.1 5", atoms, list, error);
    ASSERT_FALSE(error.error);
    EXPECT_FLOAT_EQ(list[5].sigma, 0.1f);
    EXPECT_FLOAT_EQ(list[5].weight, 5.0f);

    // A valence of -999 is refused just like a missing one.
    for (const char* line : {"C1 C2", "C1 -999"}) {
        set_atom_valences(line, atoms, list, error);
        EXPECT_EQ(errormod::error_message(error), "Undefined valence") << line;
    }
    set_atom_valences("C1 XX 3", atoms, list, error);
    EXPECT_TRUE(error.error);
    set_atom_valences("C1 C1 3", atoms, list, error);
    EXPECT_EQ(errormod::error_message(error), "Duplicate atom: C1");
    // The count is 2 + 3 + 1, so the failed calls added nothing, not even for the valid C1 ahead
    // of XX.
    EXPECT_EQ(list.size(), 6u);
}

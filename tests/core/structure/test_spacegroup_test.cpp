// The space-group test of an atom set against spglib: every setting it
// accepts maps the positions onto themselves by spglib's symmetry search
// (tests/data/structure/spacegroup_test.txt, scripts/make_spacegroup_test_fixture.py).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "core/crystal/spginfo.hpp"
#include "core/structure/spacegroup_test.hpp"
#include "structure_test_support.hpp"

using namespace atomlist;

namespace {

struct AtomSet {
    unit_cell::CELL_TYPE cell;
    atom_basic::AtomList atoms;
    std::map<std::string, bool> symmetric;  // by Hall symbol without blanks
    std::map<int, bool> by_number;          // by spglib's Hall number (the table's row)
};

std::string squeeze(std::string s) {
    std::erase(s, ' ');
    return s;
}

std::map<std::string, AtomSet> atom_sets() {
    std::map<std::string, AtomSet> out;
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/structure/spacegroup_test.txt");
    std::string line, name;
    AtomSet set;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "set") {
            s >> name;
            set = AtomSet{};
        } else if (word == "cell") {
            unit_cell::Cell6 p{};
            for (float& v : p) s >> v;
            set.cell = structure_test::cell_of(p);
        } else if (word == "atom") {
            atom_basic::ATOM_TYPE a;
            s >> a.x >> a.y >> a.z;
            set.atoms.push_back(a);
        } else if (word == "setting") {
            int number = 0, ok = 0;
            s >> number >> ok;
            std::string symbol;
            std::getline(s, symbol);
            set.symmetric[squeeze(symbol)] = ok == 1;
            set.by_number[number] = ok == 1;
        } else if (word == "end") {
            out[name] = set;
        }
    }
    return out;
}

std::string hall_of_row(int row) { return squeeze(spginfom::builtin_settings[std::size_t(row - 1)].hall); }

}  // namespace

TEST(SpaceGroupTest, AcceptedSettingsAreSymmetriesFoundBySpglib) {
    structure_test::load_tables();
    const auto sets = atom_sets();
    ASSERT_EQ(sets.size(), 2u);
    for (const auto& [name, set] : sets) {
        SCOPED_TRACE(name);
        ASSERT_GT(set.symmetric.size(), 500u);  // some Hall symbols name two settings
        std::ostringstream report, summary;
        const auto accepted = test_space_group(set.atoms, set.cell, &report, &summary);
        ASSERT_FALSE(accepted.empty());
        for (const auto& a : accepted) {
            // The two tables write a few Hall symbols differently; those
            // are matched by their row.
            const auto it = set.symmetric.find(hall_of_row(a.row));
            const bool symmetric = it != set.symmetric.end() ? it->second : set.by_number.at(a.row);
            EXPECT_TRUE(symmetric) << a.symbol << " is not a symmetry of the positions";
        }
        EXPECT_NE(summary.str().find(" seems correct!\n AT IN asym. unit. "), std::string::npos);
    }
    // Two atoms in general positions of P 1 21/c 1: the group itself is
    // found with two atoms in the asymmetric unit, P -1 with four.
    const auto accepted = test_space_group(sets.at("p21c").atoms, sets.at("p21c").cell);
    auto find = [&](const std::string& hall) {
        for (const auto& a : accepted)
            if (hall_of_row(a.row) == hall) return a.asymmetric_atoms;
        return -1;
    };
    EXPECT_EQ(find("-P2ybc"), 2);
    EXPECT_EQ(find("-P1"), 4);
    // The wrong unique axis is not accepted.
    EXPECT_EQ(find("-P2xbc"), -1);
}

TEST(SpaceGroupTest, SingleAtomsAndTheReportLayout) {
    structure_test::load_tables();
    const auto cell = structure_test::cell_of({5, 6, 7, 80, 85, 95});
    std::ostringstream report, summary;
    EXPECT_TRUE(test_space_group({}, cell, &report, &summary).empty());
    EXPECT_TRUE(report.str().empty());
    // An atom in a general position is no symmetric set: no operator maps
    // it onto the set, so no setting is accepted.
    atom_basic::ATOM_TYPE a;
    a.x = 0.13f, a.y = 0.27f, a.z = 0.41f;
    EXPECT_TRUE(test_space_group({a}, cell).empty());
    // An atom on the inversion centre: P -1 (two operators) takes it with
    // none left in the asymmetric unit; P 2/m (four) rejects it.
    a.x = a.y = a.z = 0.0f;
    const auto special = test_space_group({a}, cell, &report);
    bool pm1 = false, p2m = false;
    for (const auto& s : special) {
        if (hall_of_row(s.row) == "-P1") pm1 = s.asymmetric_atoms == 0;
        if (hall_of_row(s.row) == "-P2y") p2m = true;
    }
    EXPECT_TRUE(pm1);
    EXPECT_FALSE(p2m);
    EXPECT_NE(report.str().find("====================TEST spg:P -1\n1 MATCH WITH 1 1/1 op=2 dd=0.000\n Spg P -1 seems correct!\n"
                                " AT IN asym. unit. 0 1 1 1\n"),
              std::string::npos)
        << report.str().substr(0, 400);
}

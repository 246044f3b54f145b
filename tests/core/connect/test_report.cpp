#include <gtest/gtest.h>

#include <sstream>

#include "core/connect/report.hpp"

using namespace connect_mod;

TEST(ConnectivityReport, Tables) {
    const std::vector<std::string> names{"C1", "O1", "H1", "N1", "ABCDEFGHIJKL"};
    const BondList bonds{{1, 2, 1.2341f, 0.3f, 1}, {1, 7, 1.0f, 0.3f, 1}};
    NeighbourLists lists(5);
    lists[0] = {{2, 5}, 2};
    ReportParts parts;
    parts.bonds = &bonds;
    parts.neighbours = &lists;
    std::ostringstream out;
    write_connectivity_report(names, parts, out);
    const std::string t = out.str();
    EXPECT_NE(t.find("\n1         C1        O1        1.234     \n"), std::string::npos) << t;
    EXPECT_NE(t.find("Wrong bond between atom 1 and 7  N. of atoms: 5\n"), std::string::npos);
    EXPECT_NE(t.find("    C1(1)            2          O1(2),ABCDEFGHIJKL(5)\n"), std::string::npos);
    EXPECT_NE(t.find("    H1(3)            0          \n"), std::string::npos);

    const std::vector<int> columns{1, 0, 1, 1};
    ReportParts only;
    only.bonds = &bonds;
    only.columns = &columns;
    std::ostringstream cut;
    write_connectivity_report(names, only, cut);
    EXPECT_EQ(cut.str().substr(0, 31), "Number    Atom 2    Distance  \n");

    const BondList none;
    ReportParts empty;
    empty.bonds = &none;
    std::ostringstream nothing;
    write_connectivity_report(names, empty, nothing);
    EXPECT_TRUE(nothing.str().empty());

    const AngleList no_angles;
    ReportParts angles;
    angles.angles = &no_angles;
    std::ostringstream head;
    write_connectivity_report(names, angles, head);
    EXPECT_EQ(head.str(), "Number    Atom 1    Atom 2    Atom 3    Angle     \n");

    const BondList long_name{{5, 1, 1.5f, 0.3f, 1}};
    ReportParts semi;
    semi.bonds = &long_name;
    semi.semicolons = true;
    semi.tag = "T";
    std::ostringstream s;
    write_connectivity_report(names, semi, s);
    EXPECT_EQ(s.str().substr(0, 21), ";T;ABCDEFGHIJKL;C1;1.");
}

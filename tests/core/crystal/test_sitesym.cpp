/*
 * Tests the site-symmetry analysis, which takes a position, a space group and a metric tensor and
 * finds the order of the site, the restrictions on its parameters and a position moved onto the
 * symmetry element. The helper analyse builds these inputs from a group symbol and a cell, so that
 * a test only names the site and checks the result. Further tests cover the printed restriction
 * line and the classification of a single rotation matrix.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/crystal/sitesym.hpp"
#include "core/crystal/unitcell.hpp"
#include "tests/core/crystal/crystal_test_support.hpp"

using namespace speclib;

namespace {

struct Site {
    int ret = 0;
    site_constraints c;
    Position out{};
};

Site analyse(const char* group, const unit_cell::Cell6& cell, std::array<float, 3> x, int level = 2) {
    spginfom::SPACEG_TYPE g = group_of(group);
    Position in{};
    in[0] = x[0];
    in[1] = x[1];
    in[2] = x[2];
    Site s;
    // The crystal system is derived from both group and cell, and must be known before the
    // analysis runs.
    const int lattice = spginfom::crystal_system_of_group(g, cell);
    s.ret = site_symmetry(in, s.out, s.c, g, lattice, unit_cell::metric_from_parameters(cell), level);
    return s;
}

using C9 = std::array<int, 9>;

}  // namespace

// Site orders of the atoms of Si, NaCl, corundum and quartz against cctbx.
TEST(SiteSymmetry, OrdersOfRealStructuresAgreeWithOracle) {
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/crystal2/cells_oracle.txt");
    ASSERT_TRUE(in);
    std::string line, group;
    unit_cell::Cell6 cell{};
    int atoms = 0;
    while (std::getline(in, line)) {
        if (line.rfind("cell ", 0) == 0) {
            std::istringstream s(line.substr(5));
            std::string name;
            s >> name;
            for (float& v : cell) s >> v;
            // The group symbol may contain spaces, so it is taken whole from behind the bar; the 2
            // skips the bar and the blank after it. Atom lines use the cell and group read last.
            group = line.substr(line.find('|') + 2);
        } else if (line.rfind("atom ", 0) == 0) {
            std::istringstream s(line.substr(5));
            std::string label;
            std::array<float, 3> x{};
            int order = 0;
            s >> label >> x[0] >> x[1] >> x[2] >> order;
            Site site = analyse(group.c_str(), cell, x);
            EXPECT_EQ(site.c.order, order) << group << " " << label;
            // The return value is 1 for a general position and -1 for a special one.
            EXPECT_EQ(site.ret, order == 1 ? 1 : -1) << group << " " << label;
            // Entry 10 receives the reciprocal of the site order, so a site of order 4 gets 0.25.
            EXPECT_FLOAT_EQ(site.out[10], 1.0f / float(order));
            ++atoms;
        }
    }
    EXPECT_EQ(atoms, 7);
}

TEST(SiteSymmetry, ConstraintCodes) {
    // The nine codes stand for x, y, z and the tensor terms 11, 22, 33, 23, 13, 12. A free
    // parameter keeps its own number, 0 fixes it at zero, equal codes tie parameters together and
    // a minus sign ties them with opposite sign. Adding 10 means half and adding 20 means double:
    // at (0.2, 0.4, 0.3) in P 6/m m m, y carries 21 because it is twice x.
    struct Case {
        const char* group;
        unit_cell::Cell6 cell;
        std::array<float, 3> x;
        int order;
        C9 codes;
    } cases[] = {
        {"P 1", {5, 6, 7, 80, 85, 95}, {0.1f, 0.2f, 0.3f}, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"P -1", {5, 6, 7, 80, 85, 95}, {0, 0, 0}, 2, {0, 0, 0, 4, 5, 6, 7, 8, 9}},
        {"P 4/m m m", {4, 4, 6, 90, 90, 90}, {0, 0, 0.2f}, 8, {0, 0, 3, 4, 4, 6, 0, 0, 0}},
        {"P 4", {4, 4, 6, 90, 90, 90}, {0, 0, 0.2f}, 4, {0, 0, 3, 4, 4, 6, 0, 0, 0}},
        {"P 2 3", {5, 5, 5, 90, 90, 90}, {0.2f, 0.2f, 0.2f}, 3, {1, 1, 1, 4, 4, 4, 7, 7, 7}},
        {"P 3", {5, 5, 7, 90, 90, 120}, {0, 0, 0.3f}, 3, {0, 0, 3, 4, 4, 6, 0, 0, 14}},
        {"P 6/m m m", {5, 5, 7, 90, 90, 120}, {0.2f, 0.4f, 0.3f}, 2, {1, 21, 3, 4, 5, 6, 27, 7, 15}},
        {"P 4 2 2", {4, 4, 6, 90, 90, 90}, {0.3f, 0.3f, 0}, 2, {1, 1, 0, 4, 4, 6, 7, -7, 9}},
    };
    for (const Case& c : cases) {
        Site s = analyse(c.group, c.cell, c.x);
        EXPECT_EQ(s.c.order, c.order) << c.group;
        EXPECT_EQ(s.c.codes, c.codes) << c.group;
    }
    // an off-site position within the tolerance is pulled onto the centre
    Site s = analyse("P -1", {5, 6, 7, 90, 90, 90}, {0.01f, 0, 0});
    EXPECT_EQ(s.c.order, 2);
    // A step of 0.01 along the edge of 5 is only 0.05 from the centre.
    EXPECT_NEAR(s.out[0], 0.0f, 1e-6f);
    // At level 1 no restrictions are worked out, so the codes stay at 1 to 9 even though the atom
    // sits on the centre.
    EXPECT_EQ(analyse("P -1", {5, 6, 7, 90, 90, 90}, {0, 0, 0}, 1).c.codes, (C9{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(SiteSymmetry, SymbolAndListingLine) {
    spginfom::SPACEG_TYPE g = group_of("F m -3 m");
    unit_cell::Cell6 cell{5.64f, 5.64f, 5.64f, 90, 90, 90};
    Position in{}, out{};
    site_constraints c;
    std::ostringstream listing;
    int serial = 1, header = 0;
    std::string label = "Na1";
    EXPECT_EQ(site_symmetry(in, out, c, g, 6, unit_cell::metric_from_parameters(cell), 3, &serial, &label, &header,
                            0.6f, &listing),
              -1);
    // The flag changes from 0 to 1 once the title line is written. Below, print_site_constraints
    // starts with it at 1 and prints the row alone.
    EXPECT_EQ(header, 1);
    EXPECT_EQ(listing.str(),
              " Atom Serial    Symmetry Restrictions on Atomic Parameters  Site\n"
              "  Na1    1      0   0   0  11   11   11    0    0    0      m-3m\n");

    site_constraints hex;
    // Code 21 is printed as x*2 and code 15 as 22/2, the two derived forms in this row.
    hex.codes = {1, 21, 3, 4, 5, 6, 7, 8, 15};
    std::ostringstream line;
    int flag = 1;
    print_site_constraints(hex, "O1", 2, line, flag, "");
    EXPECT_EQ(line.str(), "  O1     2      x  x*2  z  11   22   33   23   13  22/2     \n");

    int entry = 0, order = 0;
    EXPECT_TRUE(xdepac({-1, 0, 0, 0, -1, 0, 0, 0, -1}, entry, order, line));
    EXPECT_EQ(entry, 33);
    EXPECT_EQ(order, -1);
    std::ostringstream report;
    // Stretching one axis by 2 gives determinant 2, which no symmetry rotation has, so the call
    // returns false and writes a message.
    EXPECT_FALSE(xdepac({2, 0, 0, 0, 1, 0, 0, 0, 1}, entry, order, report));
    EXPECT_EQ(report.str().rfind("stop speclib - xdepac", 0), 0u);
}

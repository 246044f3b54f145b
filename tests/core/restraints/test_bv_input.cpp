// Bond-valence parameters from an input line (the sum over the symmetry
// images of a real structure is tested with the structure readers).
#include <gtest/gtest.h>

#include "core/restraints/bv_input.hpp"

using namespace bond_valence;

namespace {

elements::ELEMENT_TYPE species(const char* symbol, int z, int charge) {
    elements::ELEMENT_TYPE e;
    e.symbol = symbol;
    e.atomic_number = z;
    e.charge = charge;
    e.contact_radius = 2.0f;
    return e;
}

}  // namespace

TEST(BvInput, ParametersOfAPairFromAnInputLine) {
    // The table is filled before bond_valence_setup, which takes the starting parameters and
    // windows from it. The two contact radii add up to 4.0, so they don't cut the Si4+ O2- window,
    // which ends near 2.32.
    init_bval_table();
    const elements::ElementList s{species("Si4+", 14, 4), species("O2-", 8, -2)};
    PairMatrix p;
    bond_valence_setup(s, p);
    const PairMatrix before = p;
    errormod::ERROR_TYPE error;
    // Species match whatever their case, spacing or order: the line names O first although Si is
    // s[0]. Both mirrored cells must change, or the pair would depend on the direction it is read
    // in.
    read_valence_input("o2-  si4+ 1.60 0.36", p, s, error);
    ASSERT_FALSE(error.error) << error.message;
    for (auto [i, j] : {std::pair{0, 1}, std::pair{1, 0}}) {
        EXPECT_FLOAT_EQ(pair_cell(p, 2, i, j).r0, 1.60f);
        EXPECT_FLOAT_EQ(pair_cell(p, 2, i, j).b, 0.36f);
        EXPECT_FLOAT_EQ(pair_cell(p, 2, i, j).rmax, pair_cell(before, 2, i, j).rmax);  // window kept
        EXPECT_EQ(pair_cell(p, 2, i, j).z1, pair_cell(before, 2, i, j).z1);
    }
    // The six-field form also sets the window, here opening the O-O cell, which set-up leaves
    // closed with rmax 0.
    read_valence_input("O2- O2- 1.4 0.37 1.2 1.2", p, s, error);  // rmin = rmax is accepted
    ASSERT_FALSE(error.error);
    EXPECT_FLOAT_EQ(pair_cell(p, 2, 1, 1).rmax, 1.2f);

    struct Bad { const char* line; const char* message; } bad[] = {
        {"Ge4+ O2- 1.7 0.37", "Error reading Ge4+"}, {"Si4+ N3- 1.7 0.37", "Error reading N3-"},
        {"Si4+ O2- 1.7 0.37 2.0", "Error"},         {"Si4+ O2- 1.7 0.37 1.0 2.0 3.0", "Error"},
        {"Si4+ O2- 1.7 0.37 2.5 2.0", "Error"},     {"", "Error reading"},
    };
    // A rejected line must leave r0 as it was in each cell.
    const PairMatrix kept = p;
    for (const Bad& b : bad) {
        read_valence_input(b.line, p, s, error);
        EXPECT_TRUE(error.error) << b.line;
        EXPECT_EQ(error.message, b.message) << b.line;
        for (std::size_t k = 0; k < p.size(); ++k) EXPECT_FLOAT_EQ(p[k].r0, kept[k].r0) << b.line;
    }
}

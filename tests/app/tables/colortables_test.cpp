// Spot checks of the display-colour tables.
#include "app/tables/colortables.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Spot-checks the colour tables by reading the arrays of colortables.hpp directly and comparing
// texts, colours and table lengths with literals. The entries are addressed by slot, so their
// order is tested too: moving one breaks a test even when its data is unchanged. The function
// declared here is defined in other_unit.cpp and returns the element table as that unit sees it,
// for the last test to compare.
const ElementColor* elementTableSeenByOtherUnit();

namespace {

TEST(ColorTables, ElementSlotsByAtomicNumber) {
    struct Case { int slot; const char* symbol; const char* name; const char* color; };
    // The slot is the atomic number less one: oxygen, number 8, is in slot 7. Names are compared
    // to the last character, trailing blanks included.
    const Case cases[] = {
        {0, "H", "Hydrogen", "#d9d9ff"},       {7, "O", "Oxygen", "#ff0d0d"},
        {12, "Al", "Aluminium", "#bfa6a6"},    {15, "S", "Sulphur", "#ffff30"},
        {38, "Y", "Ytrium ", "#94ffff"},       {54, "Cs", "Caesium", "#57178f"},
        {80, "Tl", "Thalium", "#a6544d"},      {103, "Rf", "Rutherfordium", "#cc0059"},
        {110, "Rg", "Roentgenium", "#fa0028"},
    };
    for (const Case& c : cases) {
        const ElementColor& e = elementColors[c.slot];
        EXPECT_EQ(e.atomicNumber, c.slot + 1) << c.symbol;
        EXPECT_STREQ(e.symbol, c.symbol);
        EXPECT_STREQ(e.name, c.name);
        EXPECT_EQ(e.color, QColor(c.color)) << c.symbol;
        EXPECT_TRUE(e.color.isValid());
    }
    for (int slot = 0; slot < 111; ++slot) EXPECT_EQ(elementColors[slot].atomicNumber, slot + 1);
}

TEST(ColorTables, SlotsAfterRoentgeniumAreEmpty) {
    // 111 is the first slot after the elements and 499 the last of the 500.
    for (int slot : {111, 112, 300, 499}) {
        const ElementColor& e = elementColors[slot];
        EXPECT_EQ(e.atomicNumber, 0) << slot;
        EXPECT_EQ(e.symbol[0], '\0');
        EXPECT_EQ(e.name[0], '\0');
        EXPECT_FALSE(e.color.isValid()) << slot;
    }
    EXPECT_EQ(sizeof(elementColors) / sizeof(elementColors[0]), 500u);
}

TEST(ColorTables, ResiduesChainsAndSecondaryStructure) {
    EXPECT_STREQ(aminoAcidColors[1].code, " Arg");
    EXPECT_STREQ(aminoAcidColors[1].oneLetterCode, "R");
    // Methionine and selenomethionine share their letter and colour.
    EXPECT_STREQ(aminoAcidColors[12].code, " Met");
    EXPECT_STREQ(aminoAcidColors[20].code, " Mse");
    EXPECT_STREQ(aminoAcidColors[20].name, "Selenomethionine");
    EXPECT_STREQ(aminoAcidColors[20].oneLetterCode, aminoAcidColors[12].oneLetterCode);
    EXPECT_EQ(aminoAcidColors[20].color, QColor("#0000b4"));
    EXPECT_EQ(aminoAcidColors[20].color, aminoAcidColors[12].color);
    // Thymine and uracil share a colour; codes are right-aligned in four.
    EXPECT_STREQ(nucleotideColors[0].code, "  DA");
    EXPECT_STREQ(nucleotideColors[4].code, "   U");
    EXPECT_EQ(nucleotideColors[3].color, nucleotideColors[4].color);
    EXPECT_EQ(nucleotideColors[4].color, QColor("#00bf00"));

    // An ASSERT, because chainColors[25] is read below and a shorter table must stop the test
    // first.
    ASSERT_EQ(sizeof(chainColors) / sizeof(chainColors[0]), 26u);
    EXPECT_STREQ(chainColors[1].label, " B, b");
    EXPECT_STREQ(chainColors[25].label, " Z, z");
    EXPECT_EQ(chainColors[25].color, QColor("#b22222"));

    const char* kinds[] = {"helix", "strand", "turn", "coil", "other"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(secondaryStructureColors[i].name, kinds[i]);
    EXPECT_EQ(secondaryStructureColors[4].color, QColor("#ff69b4"));
}

// Both sides are pointers, so addresses are compared. A table copied into each unit would have
// equal contents and still fail.
TEST(ColorTables, OneTableForEveryUnit) { EXPECT_EQ(elementTableSeenByOtherUnit(), elementColors); }

}  // namespace

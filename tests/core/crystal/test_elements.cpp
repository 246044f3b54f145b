/*
 * These tests check the reading of element symbols with charges, the lookups that turn them into
 * table entries, and the built-in tables of chemical and radiation data. Symbol text is split into
 * letters and charge, then matched exactly, loosely or to the ion of nearest charge, with 0
 * standing for no match. Tests that use the element table load it first; those on symbol
 * splitting, list sizing and built-in data do without it.
 */
#include <gtest/gtest.h>

#include "core/crystal/element_data.hpp"
#include "core/crystal/elements.hpp"
#include "test_helpers.hpp"

using namespace elements;

namespace {

TEST(ElementSymbols, SplitReadsLettersAndCharge) {
    struct Case { const char* text; int letters; int charge; };
    // A digit may stand before or after the sign, blanks are skipped, and a later digit or sign
    // replaces an earlier one: Fe12+ gives 2 and Fe3+- gives -3. A sign without a digit leaves the
    // charge at 0. Text that is refused gives 0 for both results.
    const Case cases[] = {
        {"Fe3+", 2, 3}, {"Fe+3", 2, 3}, {"O2-", 1, -2}, {"Cl-", 2, 0}, {"Fe12+", 2, 2},
        {"Fe3+2", 2, 2}, {"Fe3+-", 2, -3}, {" F e 2 + ", 2, 2}, {"Fee", 0, 0}, {"3Fe", 0, 0},
        {"Fe*", 0, 0}, {"", 0, 0},
    };
    for (const auto& c : cases) {
        // The odd start value shows that the charge is written even when the text is refused.
        int charge = 99;
        EXPECT_EQ(split_element_symbol(c.text, charge), c.letters) << c.text;
        EXPECT_EQ(charge, c.charge) << c.text;
    }
}

TEST(ElementSymbols, TextForms) {
    crystal_test::load_element_table();
    EXPECT_EQ(strip_charge("Fe3+"), "Fe");
    EXPECT_EQ(strip_charge("Cl1-"), "Cl");
    // Without letters the result is a single blank rather than an empty string, as for a zero
    // charge or an index outside the table.
    EXPECT_EQ(strip_charge("3+"), " ");
    EXPECT_EQ(charge_text(0), " ");
    EXPECT_EQ(charge_text(2), "2+");
    EXPECT_EQ(charge_text(-1), "1-");
    EXPECT_EQ(element_symbol(0), " ");
    EXPECT_EQ(element_symbol(element_count + 1), " ");
    EXPECT_EQ(element_symbol_with_number(26, 2), "Fe2+");
    EXPECT_EQ(element_symbol_with_number(17, -1), "Cl1-");
    EXPECT_EQ(element_symbol_with_number(11, 1), "Na");
    // A zero charge leaves a trailing blank, the same blank that charge_text(0) returns.
    EXPECT_EQ(element_symbol_with_number(26, 0), "Fe ");
}

TEST(ElementLookups, CaseBlanksAndPartialMatches) {
    crystal_test::load_element_table();
    for (const char* s : {"fe", "FE", "Fe", "Fe   "}) EXPECT_EQ(element_entry_of_symbol(s), 26) << s;
    // The exact lookup ignores case and trailing blanks but not a leading one. The partial lookup
    // below accepts that too, and takes the element from the start of site labels such as Ca12.
    EXPECT_EQ(element_entry_of_symbol(" Fe"), 0);
    EXPECT_EQ(element_lookup_partial(" Fe"), 26);
    EXPECT_EQ(element_lookup_partial("Ca12"), 20);
    EXPECT_EQ(element_lookup_partial("C1A"), 6);
    EXPECT_EQ(element_lookup_partial("Xx"), 0);
    EXPECT_EQ(element_lookup_partial(""), 0);
    EXPECT_EQ(element_index_of_symbol_text("Fe3+x"), 0);
    EXPECT_EQ(element_index_of_symbol_text("O"), 8);
    // An ion has its own table index but shares the atomic number of its element.
    EXPECT_EQ(atomic_number_of_symbol("Fe3+"), 26);
    EXPECT_EQ(atomic_number_of_symbol("Xx"), 0);
    EXPECT_EQ(element_get_by_z(26).symbol, "Fe");
    // A failed lookup returns a record with atomic number 0, so callers test that field.
    EXPECT_EQ(element_get_by_z(112).atomic_number, 0);
    EXPECT_EQ(element_get_by_index(element_count + 1).atomic_number, 0);
    EXPECT_FLOAT_EQ(element_contact_radius_of_z(0), 0.0f);
    EXPECT_GT(element_contact_radius_of_z(8), 1.0f);
}

TEST(ElementLookups, ChargeFindsTheNearestIon) {
    crystal_test::load_element_table();
    const int fe2 = element_entry_of_symbol("Fe2+");
    const int fe3 = element_entry_of_symbol("Fe3+");
    // Zero also means not found, so without these checks the comparisons below could pass with 0
    // on both sides.
    ASSERT_NE(fe2, 0);
    ASSERT_NE(fe3, 0);
    EXPECT_EQ(element_lookup_symbol("Fe", 5, 2), fe3);   // |5-3| beats |5-2| and |5-0|
    EXPECT_EQ(element_lookup_symbol("Fe", 2, 2), fe2);
    EXPECT_EQ(element_lookup_symbol("Fe", -1, 2), 26);   // the neutral entry counts as 0
    // The last argument limits how many characters are read, so the charge comes from the second
    // argument and not from the text.
    EXPECT_EQ(element_lookup_symbol("Fe3+", 3, 2), fe3); // only the first two characters
    EXPECT_EQ(element_lookup_symbol("Xx", 3, 2), 0);
}

// The type symbol of a mixed-valence site gives its mean charge with a
// fraction: the element it names, as the ion nearest that charge.  Other
// words name none (the reader then takes the label's element, with a word).
TEST(ElementLookups, TypeSymbolsWithAFractionalChargeNameTheirElement) {
    crystal_test::load_element_table();
    const int fe2 = element_entry_of_symbol("Fe2+"), fe3 = element_entry_of_symbol("Fe3+");
    const int mn3 = element_entry_of_symbol("Mn3+");
    // The product is zero as soon as one of the three ions is missing from the table.
    ASSERT_NE(fe2 * fe3 * mn3, 0);
    // The nearest charge wins: 2.7 is 0.3 from Fe3+ and 0.7 from Fe2+, while 0.4 is closer to the
    // neutral entry than to Fe2+. Doubled points, a point without digits, two signs and text after
    // the charge are refused as a whole.
    const struct {
        const char* text;
        int entry;
    } cases[] = {
        {"Fe2.5+", fe2},  // a tie: the first of Fe2+ and Fe3+, as for whole charges
        {"Fe+2.5", fe2}, {"Fe2.7+", fe3}, {"Mn3.33+", mn3}, {"fe 2.9 +", fe3}, {"Fe0.4+", 26}, {"Mn.5+", 25},
        // Whole charges, plain symbols and the texts the symbol grammar refuses.
        {"Fe3+", fe3}, {"Fe", 26}, {"O2-", element_index_of_symbol_text("O2-")},
        {"X", 0}, {"Va", 0}, {"dum", 0}, {"Fe2.5+x", 0}, {"2.5Fe", 0}, {"Fe2..5+", 0}, {"Fe.+", 0},
        {"Xx2.5+", 0}, {"Fe+2.5-", 0}, {"0.648(4)Mn + 0.352(4)Fe", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(element_index_of_type_symbol(c.text), c.entry) << c.text;
}

TEST(ElementClasses, PairOrder) {
    // True means that z1 goes first. Carbon precedes hydrogen and iron precedes oxygen, so this is
    // not the order of atomic numbers. An equal pair also gives true, which std::sort does not
    // allow in a comparison.
    struct Case { int z1, z2; bool first; };
    const Case cases[] = {{6, 8, true}, {8, 6, false}, {26, 8, true}, {8, 26, false},
                          {1, 1, true}, {6, 1, true}, {1, 6, false}};
    for (const auto& c : cases) EXPECT_EQ(element_class_compare(c.z1, c.z2), c.first) << c.z1 << "," << c.z2;
    EXPECT_TRUE(is_organic_element(35));
    EXPECT_FALSE(is_organic_element(14));
}

TEST(ElementList, SizingKeepsOrRecreates) {
    ElementList list;
    element_list_set(list, 3);
    ASSERT_EQ(array_count(list), 3);
    // Marks the first record, so that keeping the list can be told from recreating it.
    list[0].atomic_number = 26;
    element_list_set(list, 5);
    EXPECT_EQ(array_count(list), 5);
    EXPECT_EQ(list[0].atomic_number, 26);
    EXPECT_EQ(list[4].atomic_number, 0);
    element_list_set(list, 5, false);           // same size: left alone
    EXPECT_EQ(list[0].atomic_number, 26);
    element_list_set(list, 2, false);           // other size: recreated
    EXPECT_EQ(array_count(list), 2);
    EXPECT_EQ(list[0].atomic_number, 0);
    element_list_set(list, 0);
    EXPECT_EQ(array_count(list), 0);
    // The last argument is the lower bound: 0 to 4 makes five records, so that index 0 can stay
    // free for no element.
    element_list_set(list, 4, std::nullopt, 0); // element-table form: 0..4
    EXPECT_EQ(array_count(list), 5);
}

TEST(ElementData, BuiltInTables) {
    EXPECT_EQ(main_oxidation_state(26), 3);
    EXPECT_EQ(main_oxidation_state(8), -2);
    EXPECT_EQ(main_oxidation_state(7), -3);
    EXPECT_EQ(main_oxidation_state(109), 0);
    std::vector<int> common, all;
    oxidation_states(26, &common, &all);
    EXPECT_EQ(common, (std::vector<int>{3, 2, 6}));
    EXPECT_EQ(all.size(), 10u);
    // The vectors still hold the results for iron, so this also shows that they are replaced and
    // not extended.
    oxidation_states(110, &common, &all);
    EXPECT_EQ(all, std::vector<int>{0});
    EXPECT_EQ(max_valence(0), 0);
    EXPECT_EQ(max_valence(26), 6);
    EXPECT_EQ(max_valence(109), 3);
    EXPECT_FLOAT_EQ(electronegativity(9), 3.98f);
    EXPECT_FLOAT_EQ(electronegativity(104), 1.3f);
    EXPECT_FLOAT_EQ(atomic_volume(95), 17.0f);
    EXPECT_FLOAT_EQ(atomic_volume(101), 70.0f);
    // The pairs sit at the edges of blocks: 57 and 89 give group 3, and 72 resumes at group 4
    // after the lanthanides. Numbers outside 1 to 118 give 18.
    const std::pair<int, int> groups[] = {{1, 1}, {2, 18}, {5, 13}, {11, 1}, {18, 18}, {26, 8},
                                          {57, 3}, {72, 4}, {86, 18}, {89, 3}, {104, 4},
                                          {118, 18}, {0, 18}, {119, 18}};
    for (auto [z, g] : groups) EXPECT_EQ(periodic_group(z), g) << z;
}

TEST(ElementData, RadiationAndAnode) {
    // Case and trailing blanks do not matter and the hyphen may be missing, but a leading blank or
    // a blank in place of the hyphen gives -1.
    const std::pair<const char*, int> codes[] = {{"X-Ray", 0}, {"XRAY", 0}, {"x ray", -1},
                                                 {" neutron", -1}, {"Electron", 2}, {"neutron  ", 1}, {"", -1}};
    for (auto [t, k] : codes) EXPECT_EQ(radiation_code(t), k) << t;
    EXPECT_FALSE(radiation_uses_form_factors(1));
    EXPECT_TRUE(radiation_uses_form_factors(2));
    // The match is narrow: 1.5418 is only 0.0012 from 1.5406 and already gives 0, just as 1.0
    // does.
    const std::pair<float, int> anodes[] = {{1.5406f, 1}, {1.5418f, 0}, {0.7107f, 2}, {1.0f, 0},
                                            {2.2897f, 3}, {1.789f, 4}, {1.936f, 5}};
    for (auto [l, a] : anodes) EXPECT_EQ(anode_from_wavelength(l), a) << l;
}

TEST(ElementData, AttenuationAtAnodeLines) {
    // Fe at Cu K-alpha lies next to the tabulated 302 cm^2/g at 8.041 keV.
    EXPECT_NEAR(interpolate_element_table(26, 1.54056f), 302.0f, 6.0f);
    // Dividing 12.398419 by an energy in keV gives the wavelength in angstroms, here about 0.711
    // for 17.44 keV.
    EXPECT_NEAR(interpolate_element_table(1, 12.398419f / 17.44f), 0.373f, 1e-3f);
    // Elements without data give 0, so a caller cannot divide by the result unchecked.
    EXPECT_FLOAT_EQ(interpolate_element_table(99, 1.54f), 0.0f);
    EXPECT_FLOAT_EQ(interpolate_element_table(0, 1.54f), 0.0f);
}

}  // namespace

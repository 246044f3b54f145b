/*
 * These tests check the reading of chemical formulas into counts per table entry and the writing
 * of counts back as text. Parsing returns 0 on success and otherwise the 1-based position where
 * reading stopped; the counts go to a list, to a vector indexed by table entry, or to formula
 * text. A stricter reader handles formula sums with comma-separated moieties and also reports the
 * rounding of each count. The element table must be loaded before any of this, since symbols are
 * matched against it.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/crystal/formula.hpp"
#include "test_helpers.hpp"

using namespace elements;

namespace {

// Counts by symbol of a successful parse.
std::map<std::string, float> parsed(const std::string& text) {
    // A failed parse is reported but does not stop the caller, because ASSERT macros cannot be
    // used in a function that returns a value. The map comparison then fails as well.
    ElementList list;
    const int status = parse_formula(text, &list);
    EXPECT_EQ(status, 0) << text;
    std::map<std::string, float> out;
    for (const auto& r : list) out[r.symbol] = r.number_in_cell;
    return out;
}

using Counts = std::map<std::string, float>;

TEST(FormulaParser, ReadsElementsGroupsAndCounts) {
    crystal_test::load_element_table();
    // Capitals decide between CO2 and Co2, and of the all-capital pairs here NB is read as two
    // elements but CL and MG as one. A digit followed by a sign is a charge, and the number after
    // it is the count: Fe3+2 is two Fe3+. A group multiplier applies to everything inside, so
    // (SO4)1.5 holds 4 x 1.5 = 6 O, and a negative one subtracts: -2 + 3 leaves 1 O.
    const std::pair<const char*, Counts> cases[] = {
        {"H2O", {{"H", 2}, {"O", 1}}},
        {"h2o", {{"H", 2}, {"O", 1}}},
        {"HO2", {{"H", 1}, {"O", 2}}},
        {"CO2", {{"C", 1}, {"O", 2}}},
        {"Co2", {{"Co", 2}}},
        {"CL2", {{"Cl", 2}}},
        {"MG2", {{"Mg", 2}}},
        {"NB", {{"N", 1}, {"B", 1}}},
        {"NaCl", {{"Na", 1}, {"Cl", 1}}},
        {"nacl", {{"Na", 1}, {"Cl", 1}}},
        {"Fe3+2O3", {{"Fe3+", 2}, {"O", 3}}},
        {"Ca(OH)2", {{"Ca", 1}, {"O", 2}, {"H", 2}}},
        {"K2[Fe(CN)6]", {{"K", 2}, {"Fe", 1}, {"C", 6}, {"N", 6}}},
        {"(SO4)1.5", {{"S", 1.5f}, {"O", 6}}},
        {"C6H5.5", {{"C", 6}, {"H", 5.5f}}},
        {"C 6 H 12 O 6", {{"C", 6}, {"H", 12}, {"O", 6}}},
        {"{Al2}(O)3", {{"Al", 2}, {"O", 3}}},
        {"C2(O)-2O3", {{"C", 2}, {"O", 1}}},
        {"O2-3", {{"O1-", 3}}},   // no O2- in the table: the ion of nearest charge
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text), expected) << text;
}

TEST(FormulaParser, ErrorsGiveTheirPosition) {
    crystal_test::load_element_table();
    // Positions start at 1 and count blanks: in "C 1 2" the second number is at 5. An unclosed
    // bracket is reported where it opens, and an unknown symbol inside a group where its run of
    // letters starts. Empty or blank text gives 1, since 0 is reserved for success.
    const std::pair<const char*, int> cases[] = {
        {"MGO", 1}, {"C1..5", 4}, {"C 1 2", 5}, {"2H2O", 1}, {"H2O$", 4}, {"Xx2", 1},
        {"Fe3+x", 5}, {"   ", 1}, {"", 1}, {"Ca(OH", 3}, {"Ca(OX)2", 4}, {"(O)3 .", 6}, {"Fe3++", 5},
        {"C1.2.3", 1}, {"H)", 2},
    };
    const std::string deep = std::string(60, '(') + "H" + std::string(60, ')');
    for (auto [text, status] : cases) {
        ElementList list;
        // The text starts out filled so that the check below shows it is cleared on failure.
        std::string formula = "x";
        EXPECT_EQ(parse_formula(text, &list, &formula), status) << text;
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(formula.empty());
    }
    // Status 51 is the position of the 51st opening bracket, where the parser stops.
    EXPECT_EQ(parse_formula(deep), 51);  // nesting this deep is refused, not recursed into
    EXPECT_EQ(parsed(std::string(10, '(') + "H" + std::string(10, ')')), (Counts{{"H", 1}}));
}

TEST(FormulaParser, NonPositiveTotalsAreLeftOut) {
    crystal_test::load_element_table();
    // Carbon adds up to 1 - 1 = 0 and disappears from the list, yet the parse still succeeds.
    EXPECT_EQ(parsed("C(C)-1O"), (Counts{{"O", 1}}));
    std::vector<float> counts;
    EXPECT_EQ(parse_formula_counts("(O)-2", counts), 0);
    // The raw counts keep the negative total that the list would leave out. The vector is indexed
    // by table entry, and 8 is oxygen.
    EXPECT_FLOAT_EQ(counts[8], -2.0f);
}

// A CIF formula sum: moieties after a comma with their multipliers, the
// rounding of each count as written, and symbols spelled as the table
// spells them.
TEST(FormulaSum, ReadsMoietiesTheirMultipliersAndRounding) {
    crystal_test::load_element_table();
    const auto by_symbol = [](const std::vector<float>& v) {
        Counts out;
        // Index 0 stands for no element and is skipped. The loop is bounded by both sizes, so it
        // cannot read past the shorter one.
        for (std::size_t k = 1; k < v.size() && k < element_table.size(); ++k)
            if (v[k] != 0.0f) out[element_table[k].symbol] = v[k];
        return out;
    };
    // A moiety's multiplier applies to each of its elements: 1 + 1.5 x 2 = 4 O. The rounding is
    // half a unit of the last written decimal and scales the same way: 1.5 may be off by 0.05,
    // which gives 0.1 for O2 and 0.35 for C7. Whole numbers add no rounding.
    const struct {
        const char* text;
        Counts counts, rounding;
    } cases[] = {
        {"Na Cl O , 1.5 O2", {{"Na", 1}, {"Cl", 1}, {"O", 4}}, {{"O", 0.1f}}},
        {"C8 H22 B2 N2 S4 , 0.33C H2 Cl2",
         {{"C", 8.33f}, {"H", 22.66f}, {"B", 2}, {"N", 2}, {"S", 4}, {"Cl", 0.66f}},
         {{"C", 0.005f}, {"H", 0.01f}, {"Cl", 0.01f}}},
        {"C30 B2 F20, 1.5 C7 H8", {{"C", 40.5f}, {"B", 2}, {"F", 20}, {"H", 12}}, {{"C", 0.35f}, {"H", 0.4f}}},
        {"Al1.95 Na.1 O3", {{"Al", 1.95f}, {"Na", 0.1f}, {"O", 3}}, {{"Al", 0.005f}, {"Na", 0.05f}}},
        {"Ca (O H)2", {{"Ca", 1}, {"O", 2}, {"H", 2}}, {}},
    };
    for (const auto& c : cases) {
        std::vector<float> counts, rounding;
        ASSERT_EQ(parse_formula_sum(c.text, counts, &rounding), 0) << c.text;
        const Counts got = by_symbol(counts), got_rounding = by_symbol(rounding);
        // The loop below visits only the expected symbols, so the size check is what catches extra
        // ones.
        ASSERT_EQ(got.size(), c.counts.size()) << c.text;
        for (const auto& [symbol, n] : c.counts) EXPECT_NEAR(got.at(symbol), n, 1e-4) << c.text << " " << symbol;
        ASSERT_EQ(got_rounding.size(), c.rounding.size()) << c.text;
        for (const auto& [symbol, r] : c.rounding)
            EXPECT_NEAR(got_rounding.at(symbol), r, 1e-5) << c.text << " " << symbol;
    }
    // Case is strict here, although parse_formula accepts "nacl". A moiety that is empty or only a
    // multiplier is reported at its comma, position 7 in both cases.
    const std::pair<const char*, int> errors[] = {
        {"na cl", 1},    {"NA Cl", 2},   {"Na cL", 4},       {"Xx Q Na Cl", 1}, {"Na Q", 4},
        {"Na1/3 Cl", 4}, {"Na Cl ,", 7}, {"Na Cl , 1.5", 7}, {"1.2.3 O", 1},    {"", 1},
    };
    for (const auto& [text, at] : errors) {
        std::vector<float> counts;
        EXPECT_EQ(parse_formula_sum(text, counts), at) << text;
    }
}

TEST(FormulaWriter, HillOrderAndCountForms) {
    crystal_test::load_element_table();
    // Compared with the options used in most other cases, this set leaves out a count of one and
    // the charges.
    const FormulaOptions card{2, true, true, true};
    struct Case { std::vector<std::string> symbols; std::vector<float> counts; FormulaOptions opt; const char* text; };
    // With carbon the order is C, H, then alphabetical; without it purely alphabetical, with a
    // neutral element before its ions. Counts close to a whole number snap to it: 1.96 becomes 2,
    // but 1.94 stays. Small ones are kept, so 0.04 is not written as 0. A zero count drops the
    // element, and an empty list gives a single blank.
    const Case cases[] = {
        {{"O", "H", "C"}, {6, 12, 6}, {2, true, false, false}, "C6 H12 O6"},
        {{"O", "H", "C"}, {6, 12, 6}, {1, true, false, false}, "C 6 H 12 O 6"},
        {{"C", "H"}, {1, 4}, card, "C H4"},
        {{"C", "H"}, {1, 4}, {2, true, false, false}, "C1 H4"},
        {{"C"}, {0.5f}, {2, true, false, false}, "C0.5"},
        {{"C"}, {1.96f}, {2, true, false, false}, "C2"},
        {{"C"}, {1.94f}, {2, true, false, false}, "C1.94"},
        {{"Fe3+", "Fe", "Fe2+", "O"}, {1, 1, 1, 4}, {2, true, false, false}, "Fe1 Fe2+1 Fe3+1 O4"},
        {{"Fe3+", "O"}, {2, 3}, card, "Fe2 O3"},
        {{"Ti", "O", "Ca"}, {1, 3, 1}, card, "Ca O3 Ti"},
        {{"O", "Si"}, {2, 1}, {2, false, false, false}, "O2 Si1"},
        {{"Fe", "O"}, {0.4f, 0}, card, "Fe0.4"},
        // Small counts keep their first significant digits.
        {{"Er", "O", "Y"}, {0.001f, 3, 1.999f}, card, "Er0.001 O3 Y2"},
        {{"Er"}, {0.0125f}, card, "Er0.013"},
        {{"Er"}, {0.04f}, card, "Er0.04"},
        {{"Er"}, {1.5f}, card, "Er1.5"},
        {{}, {}, card, " "},
    };
    for (const auto& c : cases) EXPECT_EQ(formula_text(c.symbols, c.counts, c.opt), c.text) << c.text;
}

// What the writer makes of a parsed formula reads back as the same counts,
// and writing those again gives the same text.
TEST(FormulaWriter, RoundTripsThroughTheParser) {
    crystal_test::load_element_table();
    const struct {
        const char* formula;
        std::optional<FormulaOptions> options;
        const char* written;  // nullptr: only the round trip is checked
    } cases[] = {
        {"C6H12O6", std::nullopt, "H 12 C 6 O 6"},  // table order, separator mode 1 by default
        {"K2[Fe(CN)6]", FormulaOptions{2, true, true, false}, "C6 Fe K2 N6"},
        {"Ca(OH)2", FormulaOptions{2, true, false, false}, nullptr},
        {"(SO4)1.5", FormulaOptions{1, true, true, false}, nullptr},
        {"Fe3+2O3", FormulaOptions{2, false, false, false}, nullptr},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_EQ(parse_formula(c.formula, nullptr, &text, c.options), 0) << c.formula;
        if (c.written) {
            EXPECT_EQ(text, c.written) << c.formula;
        }
        // Compared as counts, because the written order and grouping differ from the input:
        // Ca(OH)2 loses its brackets.
        EXPECT_EQ(parsed(text), parsed(c.formula)) << c.formula << " written as " << text;
        std::string again;
        ASSERT_EQ(parse_formula(text, nullptr, &again, c.options), 0) << text;
        // Writing must settle after one pass, otherwise text that is saved and reloaded would keep
        // changing.
        EXPECT_EQ(again, text) << c.formula;
    }
    // Repeated symbols are counted and the unknown one is skipped without an error.
    const std::string fromSymbols = formula_from_symbols({"O", "Si", "O", "Xx"}, 2);
    EXPECT_EQ(fromSymbols, "O2 Si1");
    EXPECT_EQ(parsed(fromSymbols), (Counts{{"O", 2}, {"Si", 1}}));
    EXPECT_EQ(formula_from_symbols({}), " ");
    // Each symbol must belong to one of the given atomic numbers; case and repeats do not matter,
    // and one outsider is enough to fail.
    EXPECT_TRUE(symbols_within_elements({8, 14}, {"Si", "O", "o"}));
    EXPECT_FALSE(symbols_within_elements({8, 14}, {"Si", "Fe"}));
}

TEST(FormulaContent, FillsDispersionForXrays) {
    crystal_test::load_element_table();
    ElementList list;
    ASSERT_EQ(parse_formula_to_content("Fe2O3", 1.5406f, kXray, list), 0);
    ASSERT_EQ(list.size(), 2u);
    // Oxygen comes first in table order, so iron is at index 1.
    EXPECT_NEAR(list[1].f_double_prime, 3.175f, 1e-3f);
    // The list still holds the X-ray result, so the zero below shows that the old dispersion
    // values are not carried over.
    ASSERT_EQ(parse_formula_to_content("Fe2O3", 1.5406f, kNeutron, list), 0);
    EXPECT_FLOAT_EQ(list[1].f_double_prime, 0.0f);
    // A wavelength of 0.02 corresponds to about 12.398 / 0.02 = 620 keV. The formula itself is
    // valid, so a nonzero result does not always mean a syntax error.
    EXPECT_EQ(parse_formula_to_content("Fe2O3", 0.02f, kXray, list), 1);  // beyond 433 keV
}

}  // namespace

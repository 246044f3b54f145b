// Atoms named by text: selections, parameters, atom lists with trailing
// numbers, label and symbol texts, and species by peak height.
#include <gtest/gtest.h>

#include <cmath>

#include "core/structure/atom_selection.hpp"
#include "structure_test_support.hpp"

using namespace atomlist;
using structure_test::atom_of;

namespace {

// The atoms are numbered 1, 2 and 3 in the expected lists. Their positions are all the same
// because only labels and elements matter here.
AtomList c1_c2_o1() { return {atom_of("C1", "C", 0, 0, 0), atom_of("C2", "C", 0, 0, 0), atom_of("O1", "O", 0, 0, 0)}; }

}  // namespace

TEST(AtomSelection, SelectionTable) {
    const AtomList atoms = c1_c2_o1();
    struct Case {
        const char* text;
        std::vector<int> selected;
    };
    // Results are 1-based atom numbers. Case and trailing blanks don't matter. "C" is no label
    // here, so it selects by element and means the same as "C*". Text that matches nothing gives
    // an empty list, as does blank text.
    const std::vector<Case> cases = {
        {"C1", {1}}, {"c1  ", {1}}, {"C", {1, 2}}, {"C*", {1, 2}}, {"C**", {1, 2}},
        {"*", {1, 2, 3}}, {"O", {3}}, {"N", {}}, {"", {}}, {"   ", {}}, {"Xx", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_atom_selection(c.text, atoms), c.selected) << '"' << c.text << '"';
    EXPECT_TRUE(parse_atom_selection("*", {}).empty());

    // A label equal to an element symbol wins over the element.
    const AtomList labelled = {atom_of("O", "O", 0, 0, 0), atom_of("O2", "O", 0, 0, 0)};
    // O2 is an oxygen as well, but once the label O has matched, the element is not tried.
    EXPECT_EQ(parse_atom_selection("O", labelled), std::vector<int>{1});
    // An ion typed by its own table entry is found by that entry first, by
    // its atomic number only when no atom has the entry.
    const AtomList irons = {atom_of("Fe1", "Fe3+", 0, 0, 0), atom_of("Fe2", "Fe", 0, 0, 0)};
    // Fe1 is typed as Fe3+, a separate table entry, so "Fe" finds only the second atom. In the
    // next check Fe1 is alone and is found by its atomic number.
    EXPECT_EQ(parse_atom_selection("Fe", irons), std::vector<int>{2});
    EXPECT_EQ(parse_atom_selection("Fe", {irons[0]}), std::vector<int>{1});
    EXPECT_EQ(find_atom_by_label("fe2", irons), 2);
    // 0 stands for no such label, as real atoms count from 1.
    EXPECT_EQ(find_atom_by_label("Fe3", irons), 0);
}

TEST(AtomSelection, ParameterTable) {
    const AtomList atoms = c1_c2_o1();
    struct Case {
        const char* text;
        int kind;
        std::vector<int> atoms;
        bool error;
    };
    // The form is a name with an atom selection in parentheses. A bare number inside is an atom
    // number and must lie in 1 to 3, so b(0) and b(4) fail. An unknown name such as u11 is no
    // error and gives kParameterOther.
    const std::vector<Case> cases = {
        {"occ(O1)", kParameterOcc, {3}, false},
        {"B(2)", kParameterB, {2}, false},
        {"xyz(*)", kParameterXyz, {1, 2, 3}, false},
        {"xyz(3)", kParameterXyz, {3}, false},
        {"XYZ(C)  ", kParameterXyz, {1, 2}, false},
        {"u11(C1)", kParameterOther, {1}, false},
        {"b(4)", kParameterB, {}, true},
        {"b(0)", kParameterB, {}, true},
        {"occ(Q9)", kParameterOcc, {}, true},
        {"b()", kParameterOther, {}, true},
        {"occ", kParameterOther, {}, true},
        {"occ)O1(", kParameterOther, {}, true},
        {"occ(O1", kParameterOther, {}, true},
    };
    for (const auto& c : cases) {
        errormod::ERROR_TYPE err;
        const AtomParameter p = parse_atom_parameter(c.text, atoms, err);
        EXPECT_EQ(err.error, c.error) << c.text;
        EXPECT_EQ(p.atoms, c.atoms) << c.text;
        // After an error the kind is not checked, so the kinds in the failing rows are fillers and
        // no rule to build on.
        if (!c.error) {
            EXPECT_EQ(p.kind, c.kind) << c.text;
        }
        if (c.error) {
            std::string trimmed = c.text;
            while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
            EXPECT_EQ(err.message, "Error reading parameter " + trimmed);
        }
    }
    errormod::ERROR_TYPE err;
    // The same text that works above fails on an empty atom list, since the selection finds no
    // atom.
    EXPECT_TRUE(parse_atom_parameter("occ(O1)", {}, err).atoms.empty());
    EXPECT_TRUE(err.error);
}

TEST(AtomLists, WordsNumbersAndErrors) {
    const AtomList atoms = c1_c2_o1();
    struct Case {
        const char* text;
        // Also the most trailing numbers that can be taken. With room for 2, "C1 1.0 2.0 3.0"
        // gives 2.0 and 3.0 as values, and 1.0 is left as a word that names no atom.
        int room;          // size of the values list
        std::vector<int> list;
        std::vector<float> values;
        int value_count;
        const char* error;  // "" none
    };
    // Only blanks part words, so "C1,C2" is one unknown word. Unknown words are gathered into one
    // message and the known atoms are still listed. A duplicate is left out of the list and quoted
    // as typed, like c1. Atoms reached through "C" or "*" count as well, so "* O1" repeats O1.
    const std::vector<Case> cases = {
        {"", 3, {}, {-1, -2, -3}, 0, ""},
        {"\t\x01 ", 3, {}, {-1, -2, -3}, 0, ""},
        {"C1 C2 2.5", 3, {1, 2}, {2.5f, -2, -3}, 1, ""},
        {"C1 1.0 2.0 3.0", 2, {1}, {2.0f, 3.0f}, 2, "Undefined atom(s) 1.0"},
        {"1 2 3", 5, {}, {1, 2, 3, -4, -5}, 3, ""},
        {"C1,C2", 1, {}, {-1}, 0, "Undefined atom(s) C1,C2"},
        {"X C1 Y", 1, {1}, {-1}, 0, "Undefined atom(s) X, Y"},
        {"C1 O1 c1", 1, {1, 3}, {-1}, 0, "Duplicate atom: c1"},
        {"C O1", 1, {1, 2, 3}, {-1}, 0, ""},
        {"* O1", 1, {1, 2, 3}, {-1}, 0, "Duplicate atom: O1"},
        // Every word counts, however few atoms there are: the trailing
        // targets of a two-atom restraint on a list of three atoms.
        {"C1 C2 1.54 0.01 7", 3, {1, 2}, {1.54f, 0.01f, 7.0f}, 3, ""},
        {"C1 C2 O1 C1 1.0", 1, {1, 2, 3}, {1.0f}, 1, "Duplicate atom: C1"},
    };
    for (const auto& c : cases) {
        std::vector<float> values(std::size_t(c.room), 0.0f);
        std::vector<float> defaults;
        // Defaults of -1, -2 and so on differ from slot to slot, so a slot that got no number
        // shows that it took its own default.
        for (int i = 0; i < c.room; ++i) defaults.push_back(-float(i + 1));
        // Starts at -1 so that a count of 0 is known to have been written by the call.
        int value_count = -1;
        std::vector<int> list;
        errormod::ERROR_TYPE err;
        parse_atom_list(c.text, atoms, list, 10, err, {&values, &defaults, &value_count});
        EXPECT_EQ(list, c.list) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
        EXPECT_EQ(value_count, c.value_count) << c.text;
        EXPECT_EQ(err.message, c.error) << c.text;
        // The error flag and the message go together: the flag is set exactly where a message is
        // expected.
        EXPECT_EQ(err.error, *c.error != 0) << c.text;
    }
}

TEST(AtomLists, OptionsAndCapacity) {
    const AtomList atoms = c1_c2_o1();
    std::vector<int> list;
    errormod::ERROR_TYPE err;
    AtomListOptions allow;
    // With this off a repeated atom is listed again and no error is raised.
    allow.reject_duplicates = false;
    parse_atom_list("C1 C1", atoms, list, 10, err, allow);
    EXPECT_EQ(list, (std::vector<int>{1, 1}));
    EXPECT_FALSE(err.error);

    AtomListOptions labels_only;
    // Words are now matched as labels only, so C and * are undefined. The label match still
    // ignores case, and o1 finds O1.
    labels_only.selection_syntax = false;
    parse_atom_list("C o1 *", atoms, list, 10, err, labels_only);
    EXPECT_EQ(list, std::vector<int>{3});
    EXPECT_EQ(err.message, "Undefined atom(s) C, *");

    // err still holds the error of the call before, so this also shows that each call clears it.
    // Three atoms just fit a capacity of 3.
    parse_atom_list("C1 C2 O1", atoms, list, 3, err);
    EXPECT_FALSE(err.error);
    parse_atom_list("C1 C2 O1", atoms, list, 2, err);
    EXPECT_EQ(err.message, "Too many atoms");
    // The atoms that fitted before the limit stay in the list, so a caller has to look at the
    // error and not only at the list.
    EXPECT_EQ(list, (std::vector<int>{1, 2}));

    // Words are cut to 20 characters before matching; numbers stay words
    // when no values are asked for.
    AtomList long_label = {atom_of("ABCDEFGHIJKLMNOPQRST", "C", 0, 0, 0)};
    parse_atom_list("ABCDEFGHIJKLMNOPQRSTUVW 2.5", long_label, list, 10, err);
    EXPECT_EQ(list, std::vector<int>{1});
    EXPECT_EQ(err.message, "Undefined atom(s) 2.5");
}

TEST(AtomTexts, LabelsSymopsAndSymbols) {
    const std::vector<std::string> labels = {"O1", "O2", "O3"};
    EXPECT_EQ(atom_list_labels_text({1, 2, 3}, labels), "O1,O2,O3");
    // "O1,O2" is exactly the 5 characters allowed; the " ..." that marks the cut comes on top of
    // the limit.
    EXPECT_EQ(atom_list_labels_text({1, 2, 3}, labels, false, 5), "O1,O2 ...");
    EXPECT_EQ(atom_list_labels_text({1, 2, 3}, labels, true), "O1(1),O2(2),O3(3)");
    // An empty list gives one blank and not an empty text, so testing the result with empty()
    // would miss it.
    EXPECT_EQ(atom_list_labels_text({}, labels), " ");

    spginfom::SPACEG_TYPE g = structure_test::group_of("P 1");
    atom_basic::symop_ref ref;
    // The operator number is left at its default of 1, so the first operator's text is expected.
    // Its trailing blanks are cut before the lattice shift is added.
    ref.lattice_shift = {1, 0, -1};
    EXPECT_EQ(symop_code_text(ref, g), std::string(g.operator_texts[0].substr(0, g.operator_texts[0].find_last_not_of(' ') + 1)) + " + (1,0,-1)");

    AtomList atoms;
    for (const char* s : {"C", "H", "H", "H", "H", "O", "C"}) atoms.push_back(atom_of(s, s, 0, 0, 0));
    atoms.push_back(atom_of("Fe1", "Fe3+", 0, 0, 0));
    const std::vector<int> seven = {1, 2, 3, 4, 5, 6, 7};
    // Like symbols are brought together, the last C joining the first. With a limit of 2 only a
    // symbol that occurs more than twice is shortened to a count: four H become H4, two C stay "C
    // C". With a limit of 4, further down, the four H are written out.
    EXPECT_EQ(atoms_symbol_text(atoms, seven, 7, std::string_view(" "), nullptr, 2), "C C H4 O");
    EXPECT_EQ(atoms_symbol_text(atoms, seven, 7, std::string_view(" ")), "C C H H H H O");
    EXPECT_EQ(atoms_symbol_text(atoms, seven, 7, std::nullopt, nullptr, 2), "CCH4O");
    EXPECT_EQ(atoms_symbol_text(atoms, seven, 7, std::string_view(", "), nullptr, 4), "C, C, H, H, H, H, O");
    EXPECT_EQ(atoms_symbol_text(atoms, {6}, 1), "O");
    // The third argument is how many entries of the list are used. With none the result is one
    // blank, as it is when every flag is false.
    EXPECT_EQ(atoms_symbol_text(atoms, seven, 0), " ");
    const std::vector<bool> no_flag(7, false);
    EXPECT_EQ(atoms_symbol_text(atoms, seven, 7, std::nullopt, &no_flag), " ");
    // The flags run parallel to the atom list, so the second and sixth entries are taken, an H and
    // the O.
    const std::vector<bool> two = {false, true, false, false, false, true, false};
    EXPECT_EQ(atoms_symbol_text(atoms, seven, 7, std::string_view("-"), &two), "H-O");
    EXPECT_EQ(atoms_symbol_text(atoms, {8, 6}, 2), "FeO");  // an ion gives its element's symbol
}

TEST(SpeciesByHeight, StrongestPeaksTakeTheHeaviestSpecies) {
    structure_test::load_tables();
    const auto group = structure_test::group_of("P -1");  // 2 operators
    auto species_of = [](std::vector<std::pair<const char*, float>> list) {
        elements::ElementList s;
        for (const auto& [symbol, count] : list) {
            elements::ELEMENT_TYPE e = elements::element_table[std::size_t(elements::element_entry_of_symbol(symbol))];
            // The count is for the whole cell, not for the asymmetric unit. The number of
            // operators is what links it to the peaks.
            e.number_in_cell = count;
            s.push_back(e);
        }
        return s;
    };
    // Only the height is set, so type and element have to come from the assignment alone.
    auto peaks = [](std::vector<float> heights) {
        AtomList atoms;
        for (float h : heights) {
            atom_basic::ATOM_TYPE a;
            a.height = h;
            atoms.push_back(a);
        }
        return atoms;
    };
    // O first in the caller's list: type codes count in that list.
    const auto fe_o = species_of({{"O", 6}, {"Fe", 4}});
    AtomList atoms = peaks({35, 100, 30, 90, 28, 3});
    assign_species_by_height(atoms, group, fe_o, 0);
    // The 0.78 comes from scaling the strongest peak to the heaviest species: 3 / 100 × 26 for Fe.
    const std::vector<int> expected = {100, 200, 100, 200, 100, 100};  // last peak: s = 0.78, no O fits, O the fallback
    for (std::size_t i = 0; i < atoms.size(); ++i) EXPECT_EQ(atoms[i].type_code, expected[i]) << i;
    EXPECT_EQ(atoms[1].element_index, elements::element_entry_of_symbol("Fe"));

    // Hydrogen last in the ordered content is never handed out.
    const auto c_h = species_of({{"H", 20}, {"C", 2}});
    AtomList small = peaks({10, 9, 1});
    assign_species_by_height(small, group, c_h, 0);
    for (const auto& a : small) EXPECT_EQ(a.type_code, 200);

    // No species: every atom loses its type; zero heights take the fallback.
    AtomList typed = peaks({5, 4});
    // Given a type beforehand, so the check below shows that it is cleared and not just never set.
    typed[0].type_code = 300;
    typed[0].element_index = 8;
    assign_species_by_height(typed, group, {}, 0);
    EXPECT_EQ(typed[0].type_code, 0);
    EXPECT_EQ(typed[0].element_index, 0);
    AtomList flat = peaks({0, 0});
    assign_species_by_height(flat, group, fe_o, 0);
    EXPECT_EQ(flat[0].type_code, 100);
    EXPECT_EQ(flat[1].type_code, 100);
    AtomList other_mode = peaks({5});
    // The last argument selects the method. With 7 no type is given, although species and a usable
    // height are there.
    assign_species_by_height(other_mode, group, fe_o, 7);
    EXPECT_EQ(other_mode[0].type_code, 0);
}

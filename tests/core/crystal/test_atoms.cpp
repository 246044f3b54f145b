/*
 * Tests the atom record: its link to the element table and to a species list, its text forms, its
 * lists of symmetry references and its binary array format. An atom carries both an index into the
 * global element table and a type code that refers to a species list, and the setters have to keep
 * the two in step. Tests that look up elements therefore load the table first.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/crystal/atoms.hpp"
#include "core/crystal/cell_content.hpp"
#include "test_helpers.hpp"

using namespace atom_basic;

namespace {

TEST(AtomRecord, FreshAtomReadsThePlaceholder) {
    crystal_test::load_element_table();
    ATOM_TYPE a;
    EXPECT_EQ(atom_element_number(a), 0);
    EXPECT_EQ(atom_element_symbol(a), "Q       ");
    EXPECT_FLOAT_EQ(atom_code_from_element(a), 0.0f);
    EXPECT_TRUE(same_symop_a(a.symop, ATOM_TYPE{}.symop));
    // An index outside the table reads as the placeholder, element 0.
    a.element_index = 100000;   // from a file made under another element table
    EXPECT_EQ(atom_element_number(a), 0);
    a.element_index = elements::element_entry_of_symbol("Fe3+");
    EXPECT_EQ(atom_element_charge(a), 3);
    EXPECT_EQ(atom_element_symbol_trim(a), "Fe");
    // The code is 100 times the atomic number, 26 here, and the charge of Fe3+ does not enter it.
    EXPECT_FLOAT_EQ(atom_code_from_element(a), 2600.0f);
    EXPECT_FLOAT_EQ(atom_element_radius(a), 1.32f);
}

TEST(AtomRecord, TypeCodesAgainstASpeciesList) {
    crystal_test::load_element_table();
    elements::ElementList species;
    elements::cell_content_from_indices(species, {8, 26});
    ATOM_TYPE a;
    // Code 200 means the second species, iron. atom_z() gives that place counted from 1, and
    // atom_index_in_list() the same place counted from 0.
    atom_set_type_code(a, 200, species);
    EXPECT_EQ(a.element_index, 26);
    EXPECT_EQ(atom_z(a), 2);
    EXPECT_EQ(atom_index_in_list(a, species), 1);
    atom_set_type_code(a, 500, species);     // beyond the list: code kept, index cleared
    EXPECT_EQ(a.type_code, 500);
    EXPECT_EQ(a.element_index, 0);
    atom_set_type_from_number(a, 8, species);
    EXPECT_EQ(a.type_code, 100);
    EXPECT_EQ(a.element_index, 8);
    atom_set_type_from_element(a, species, 26);
    EXPECT_EQ(a.type_code, 200);
    a.element_index = 14;
    // Without an element argument the atom's own element_index is looked up. Silicon is not in the
    // list, so both code and index are cleared.
    atom_set_type_from_element(a, species);  // no species of silicon
    EXPECT_EQ(a.type_code, 0);
    EXPECT_EQ(a.element_index, 0);
    atom_set_undefined(a);
    EXPECT_EQ(atom_z(a), 99);
    EXPECT_EQ(atom_index_in_list(a, {}), -1);
}

TEST(AtomRecord, AnisoMatrixKeepsTheUpperTriangle) {
    numutil::Matrix<float> m(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = static_cast<float>(10 * i + j);
    ATOM_TYPE a;
    atom_set_aniso_matrix(a, m);
    EXPECT_EQ(a.beta, (std::array<float, 6>{0, 11, 22, 1, 2, 12}));
    const auto s = atom_aniso_matrix(a);
    EXPECT_EQ(s(1, 0), 1.0f);
    EXPECT_EQ(s(2, 1), 12.0f);
}

TEST(AtomTexts, SymmetryCodesAndLists) {
    ATOM_TYPE a;
    a.symop = {3, {0, 0, 0}};
    EXPECT_EQ(geom_symmetry_text(a), ".");   // not a generated image
    a.source_atom = 7;
    EXPECT_EQ(geom_symmetry_text(a), "3_555");
    // Each shift is written as a digit after adding 5, so {0, 1, -1} gives 564.
    a.symop = {2, {0, 1, -1}};
    EXPECT_EQ(geom_symmetry_text(a), "2_564");
    // A shift of 5 would give 10, and -6 below would give -1. Neither is a single digit, so the
    // translation is left out.
    a.symop = {2, {5, 0, 0}};
    EXPECT_EQ(geom_symmetry_text(a), "2");
    a.symop = {2, {-6, 0, 0}};
    EXPECT_EQ(geom_symmetry_text(a), "2");
    a.symop = {1, {0, 0, 0}};
    EXPECT_EQ(geom_symmetry_text(a), ".");

    a.label = "C1";
    EXPECT_EQ(atom_label_with_index(a, 12), "C1(12)");
    a.label = std::string(25, 'X');
    EXPECT_EQ(atom_label_with_index(a, 1).size(), 28u);
    EXPECT_EQ(index_list_text({2, 0}, {"A", "B", "C"}), "C,A");
    EXPECT_EQ(index_list_text({2, 0}, {"A", "B", "C"}, true), "C(3),A(1)");
    // "AAAA,BBBB" has 9 characters and fits in 10, whereas a limit of 8 stops after "AAAA". The
    // closing " ..." is not counted in the limit.
    EXPECT_EQ(index_list_text({0, 1, 2}, {"AAAA", "BBBB", "CCCC"}, false, 10), "AAAA,BBBB ...");
    EXPECT_EQ(index_list_text({0, 1, 2}, {"AAAA", "BBBB", "CCCC"}, false, 8), "AAAA ...");
    EXPECT_EQ(index_list_text({}, {"A"}), " ");
}

TEST(AtomTexts, SplitLabels) {
    struct Case { const char* label; int status; const char* name; int number; char suffix; };
    // A split needs letters, digits and at most one suffix letter. Otherwise the status is 1 and
    // the whole label comes back as the name with number 0. A prime is accepted but not returned
    // as a suffix.
    const Case cases[] = {
        {"C12", 0, "C", 12, ' '}, {"C12A", 0, "C", 12, 'A'}, {"C12'", 0, "C", 12, ' '},
        {"C12AB", 1, "C12AB", 0, ' '}, {"Ca", 1, "Ca", 0, ' '}, {"12", 1, "12", 0, ' '},
        {"", 1, "", 0, ' '}, {"Fe1a  ", 0, "Fe", 1, 'a'},
    };
    for (const auto& c : cases) {
        const auto p = split_atom_label(c.label);
        EXPECT_EQ(p.status, c.status) << c.label;
        EXPECT_EQ(p.name, c.name) << c.label;
        EXPECT_EQ(p.number, c.number) << c.label;
        EXPECT_EQ(p.suffix, c.suffix) << c.label;
    }
}

TEST(SymopLists, ResizeAndReset) {
    SymopList refs(4);
    refs[3].op_number = 9;
    symop_ref_array_resize(refs, 6);
    ASSERT_EQ(symop_ref_array_count(refs), 6);
    EXPECT_EQ(refs[3].op_number, 9);
    EXPECT_EQ(refs[5].op_number, 1);
    symop_ref_array_resize(refs, 2);
    EXPECT_EQ(symop_ref_array_count(refs), 2);
    refs[1].op_number = 4;
    // A reset to the size the list already has leaves the entries alone, so the 4 survives.
    // Another size brings the default operator 1 back.
    symop_ref_array_reset(refs, 2);
    EXPECT_EQ(refs[1].op_number, 4);
    symop_ref_array_reset(refs, 3);
    EXPECT_EQ(refs[1].op_number, 1);
    symop_ref_array_resize(refs, 5, false);
    EXPECT_EQ(symop_ref_array_count(refs), 5);
    symop_ref_array_resize(refs, 0);
    EXPECT_EQ(symop_ref_array_count(refs), 0);
}

TEST(AtomArray, RoundTripsEveryField) {
    crystal_test::load_element_table();
    AtomList atoms(2);
    ATOM_TYPE& a = atoms[1];
    a.x = 0.25f; a.y = -0.5f; a.z = 1.0f / 3.0f; a.b_iso = 1.5f;
    a.beta = {1, 2, 3, 4, 5, 6};
    a.occupancy = 0.5f; a.doc_factor = 0.9f; a.height = 2600; a.type_code = -9999;
    a.label = "Fe1"; a.codes = {1, 2, 3, 4, 5}; a.element_index = 26;
    a.su_xyz = {0.1f, 0.2f, 0.3f}; a.su_b_iso = 0.4f; a.su_occupancy = 0.05f;
    a.source_atom = 1; a.symop = {3, {1, -1, 0}}; a.doc_flag = true; a.residue = "/A_ALA_12_";
    std::stringstream s;
    write_atom_array(s, atoms);
    const std::string bytes = s.str();
    // The two records of 168 bytes stand between 4 leading and 4 trailing bytes. The offsets below
    // skip the leading bytes and atoms[0].
    ASSERT_EQ(bytes.size(), 4 + 2 * 168 + 4u);
    EXPECT_EQ(bytes.substr(4 + 168 + 56, 25), "Fe1" + std::string(22, ' '));
    EXPECT_EQ(bytes.substr(4 + 168 + 148, 4), std::string(4, '\xff'));

    AtomList back(2);
    ASSERT_EQ(read_atom_array(s, back), 0);
    std::stringstream again;
    // Writing the atoms read back and comparing the bytes checks all stored fields at once, to the
    // last bit.
    write_atom_array(again, back);
    EXPECT_EQ(again.str(), bytes);
    EXPECT_EQ(back[1].residue, "/A_ALA_12_");
    EXPECT_TRUE(back[1].doc_flag);
    EXPECT_EQ(back[0].symop.op_number, 1);

    AtomList three(3);   // the caller's count does not match the record
    std::stringstream short_read(bytes);
    EXPECT_NE(read_atom_array(short_read, three), 0);
}

TEST(AtomArray, WriteLine) {
    ATOM_TYPE a;
    a.label = "O1";
    a.type_code = 100;
    a.element_index = 8;
    a.x = 0.125f;
    a.codes[0] = 2;
    std::ostringstream out;
    write_atom_line(a, out);
    EXPECT_EQ(out.str(), "O1 100   8     0.125     0.000     0.000     0.000  2  0  0  0  0\n");
}

}  // namespace

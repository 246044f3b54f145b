// What a CIF block says twice: the stated volume beside the cell, the type
// symbol beside the label, the anisotropic rows beside the atom list.  A
// value the other witness contradicts, or one lost to a damaged byte, is
// named; the letters of a text are quoted as the file writes them.
#include "core/formats/cif_atoms.hpp"
#include "core/formats/structure_files.hpp"

#include "core/crystal/elements.hpp"

#include "tests/core/chemical_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cif_frm;
using namespace structure_files;

namespace {

struct Read {
    int status = 0;
    StructureReadResult result;
    errormod::ERROR_TYPE err;
};

Read read_card_mode(const std::string& text) {
    testtables::load_chemical_tables();
    StructureReadRequest request;
    request.card_mode = true;
    request.quiet = true;
    Read r;
    r.status = read_structure_source(fileutil::TEXT_SOURCE::own(text, "t.cif"), request, r.result, r.err);
    return r;
}

std::string all_warnings(const Read& r) {
    std::string out;
    for (const std::string& w : r.result.warnings) out += w + "\n";
    return out;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t p = text.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

// Rock salt; the head is lines 1 to 10, the atom rows lines 11 and 12.
std::string rock_salt(const std::string& cell_items, const std::string& na, const std::string& cl) {
    return "data_t\n" + cell_items +
           "_symmetry_space_group_name_H-M 'F m -3 m'\n"
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n" +
           na + "\n" + cl + "\n";
}

const std::string kCell = "_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n"
                          "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";

int atomic_number(const atom_basic::ATOM_TYPE& a) { return elements::atomic_number_of_entry(a.element_index); }

}  // namespace

// The cell's volume (5.64^3 = 179.41 A^3) against _cell_volume: within
// 0.2 % of it, three standard uncertainties and half a unit of its last
// digit it is silent; beyond, both volumes are named.
TEST(CifWitnesses, CellAgainstTheStatedVolume) {
    const std::string na = "Na1 Na 0 0 0", cl = "Cl1 Cl 0.5 0.5 0.5";
    struct Case {
        std::string cell;
        const char* warning;  // nullptr: none about the volume
    } cases[] = {
        {kCell + "_cell_volume 179.41(3)\n", nullptr},
        {kCell + "_cell_volume 179.6\n", nullptr},         // 0.1 %
        {kCell + "_cell_volume 176.9(9)\n", nullptr},      // 1.4 %, within 3 esd and 0.2 %
        {kCell + "_cell_volume 179\n", nullptr},           // written to the unit
        {kCell + "_cell_volume 180.0\n", "gives a volume of 179.4 A^3, 0.3 % less than its _cell_volume 180.0 A^3 (line 8)"},
        {kCell + "_cell_volume 1.794e2\n", nullptr},
        {kCell + "_cell_volume 1.74e2\n", "3.1 % more than its _cell_volume 1.74e2 A^3"},
    };
    for (const Case& c : cases) {
        const Read r = read_card_mode(rock_salt(c.cell, na, cl));
        ASSERT_EQ(r.status, 0) << c.cell << r.err.message;
        const std::string w = all_warnings(r);
        if (!c.warning) {
            EXPECT_EQ(w.find("_cell_volume"), std::string::npos) << c.cell << w;
        } else {
            EXPECT_NE(w.find(c.warning), std::string::npos) << c.cell << w;
        }
    }
}

// A letter beyond ASCII is part of its word: a type symbol or label holding
// one names no element, the other witness gives the element with a
// warning, or the structure is refused naming the atom; every text is
// quoted as written.
TEST(CifWitnesses, LettersBeyondAsciiNameNoElement) {
    const std::string cl = "Cl1 Cl 0.5 0.5 0.5";
    struct Case {
        std::string na_row;
        int z;                // the first atom's element, 0: refused
        const char* message;  // in the warnings, or in the refusal; nullptr: no word about the atom
    } cases[] = {
        {"Na1 N\xD0\xB0 0 0 0", 11,
         "Atom Na1 of data_t (line 15): the type symbol 'N\xD0\xB0' names no element; Na of its label is taken"},
        {"Na1 \xC3\x91" "a 0 0 0", 11, "the type symbol '\xC3\x91" "a' names no element; Na of its label is taken"},
        {"Na1 Na\xC2\xB2+ 0 0 0", 11, "the type symbol 'Na\xC2\xB2+' names no element"},
        {"Na1 Na\xE1 0 0 0", 11, "the type symbol 'Na\\xE1' names no element"},
        {"N\xD0\xB0" "1 Na 0 0 0", 11, nullptr},
        {"N\xD0\xB0" "1 ? 0 0 0", 0,
         "Atom N\xD0\xB0" "1 of data_t (line 15): no type symbol is given and the label names no element"},
        {"C\xC3\xA1" "1 C\xC3\xA1 0 0 0", 0, "Atom C\xC3\xA1" "1 of data_t (line 15): the type symbol 'C\xC3\xA1' names no element, nor does the label"},
    };
    for (const Case& c : cases) {
        const Read r = read_card_mode(rock_salt(kCell, c.na_row, cl));
        const std::string text = c.z == 0 ? r.err.message : all_warnings(r);
        if (c.z == 0) {
            EXPECT_NE(r.status, 0) << c.na_row;
        } else {
            ASSERT_EQ(r.status, 0) << c.na_row << r.err.message;
            ASSERT_FALSE(r.result.atoms.empty());
            EXPECT_EQ(atomic_number(r.result.atoms[0]), c.z) << c.na_row;
        }
        if (c.message) {
            EXPECT_NE(text.find(c.message), std::string::npos) << c.na_row << "\n" << text;
        } else {
            EXPECT_EQ(text.find("names no element"), std::string::npos) << c.na_row << "\n" << text;
        }
    }
    // The formula is kept as written, for the card's check to quote.
    const Read r = read_card_mode("_chemical_formula_sum 'N\xD0\xB0 Cl'\n" + rock_salt(kCell, "Na1 Na 0 0 0", cl));
    ASSERT_EQ(r.status, 0) << r.err.message;
    EXPECT_EQ(r.result.structure.formula_sum, "N\xD0\xB0 Cl");
}

namespace {

// Rutile with anisotropic rows for both atoms and no isotropic column; the
// atom rows are lines 16 and 17, the anisotropic ones 26 and 27.
std::string rutile(const std::string& o_aniso, const std::string& aniso_label_tag = "_atom_site_aniso_label",
                   const std::string& iso = "") {
    return "data_t\n_cell_length_a 4.594\n_cell_length_b 4.594\n_cell_length_c 2.959\n_cell_angle_alpha 90\n"
           "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 42/m n m'\n"
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n" +
           (iso.empty() ? std::string() : iso + "\n") + "Ti1 Ti 0 0 0" + (iso.empty() ? "" : " 0.006") +
           "\nO1 O 0.3048 0.3048 0" + (iso.empty() ? "" : " 0.008") +
           "\nloop_\n" + aniso_label_tag +
           "\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n"
           "_atom_site_aniso_U_13\n_atom_site_aniso_U_23\nTi1 0.006 0.006 0.004 0 0 0\n" +
           o_aniso + " 0.007 0.007 0.005 0.002 0 0\n";
}

}  // namespace

// A displacement lost to damage is named: the anisotropic row whose label
// names no atom, the damaged data name of a column, and the atoms left with
// their element's default B while the others have theirs.
TEST(CifWitnesses, DisplacementsLostToDamageAreNamed) {
    // A digit lost from c (2.959 -> 0.959) against the stated volume.
    const Read cell = read_card_mode(replaced(replaced(rutile("O1"), "_cell_length_c 2.959", "_cell_length_c 0.959"),
                                              "_symmetry_space", "_cell_volume 62.45(1)\n_symmetry_space"));
    ASSERT_EQ(cell.status, 0) << cell.err.message;
    EXPECT_NE(all_warnings(cell).find("The cell a=4.594 b=4.594 c=0.959 alpha=90 beta=90 gamma=90 of data_t gives a "
                                      "volume of 20.2 A^3, 67.6 % less than its _cell_volume 62.45(1) A^3 (line 8)"),
              std::string::npos)
        << all_warnings(cell);
    const char* no_displacement =
        "Atom O1 of data_t: no displacement is given for it, while other atoms have theirs; the default B = 1 A^2 "
        "is used";
    struct Case {
        std::string text;
        std::vector<const char*> warnings;
    } cases[] = {
        {rutile("O1"), {}},
        {rutile("OKJ"),
         {"The anisotropic row of label 'OKJ' (line 26) of data_t names no atom; it is not read", no_displacement}},
        {rutile("O1", "_atom_\xC3\xBFsite_aniso_label"),
         {"The byte 0xC3 in the data name '_atom_\xC3\xBFsite_aniso_label' of data_t (line 18) stands where a letter "
          "was: _atom_site_aniso_label is not read"}},
        {rutile("O1", "_atom_site_aniso_label", "_atom_site_U_iso_or_equ\xB0v"),
         {"The byte 0xB0 in the data name '_atom_site_U_iso_or_equ\\xB0v' of data_t (line 15) stands where a letter "
          "was: _atom_site_U_iso_or_equiv is not read"}},
    };
    for (const Case& c : cases) {
        const Read r = read_card_mode(c.text);
        ASSERT_EQ(r.status, 0) << c.text << r.err.message;
        const std::string w = all_warnings(r);
        if (c.warnings.empty()) {
            EXPECT_EQ(w, "") << c.text;
        }
        for (const char* part : c.warnings) EXPECT_NE(w.find(part), std::string::npos) << c.text << "\n" << w;
    }
    // A row of a site the list leaves out (no position) is no stray; a
    // hydrogen without a displacement takes its default in silence.
    const std::string h = replaced(rutile("O1"), "O1 O 0.3048 0.3048 0\n",
                                   "O1 O 0.3048 0.3048 0\nH1 H 0.1 0.1 ?\nH2 H 0.2 0.2 0.5\n") +
                          "H1 0.01 0.01 0.01 0 0 0\n";
    const Read r = read_card_mode(h);
    ASSERT_EQ(r.status, 0) << r.err.message;
    const std::string w = all_warnings(r);
    EXPECT_EQ(w.find("names no atom"), std::string::npos) << w;
    EXPECT_EQ(w.find("no displacement is given"), std::string::npos) << w;
}

// The symmetry dictionary's _space_group_name_H-M_ref names the group as
// _space_group_name_H-M_alt does.
TEST(CifWitnesses, SpaceGroupByTheReferenceSettingSymbol) {
    for (const char* tag : {"_space_group_name_H-M_ref", "_space_group_name_H-M_alt"}) {
        const std::string text =
            replaced(rock_salt(kCell, "Na1 Na 0 0 0", "Cl1 Cl 0.5 0.5 0.5"), "_symmetry_space_group_name_H-M", tag);
        const Read r = read_card_mode(text);
        ASSERT_EQ(r.status, 0) << tag << " " << r.err.message;
        ASSERT_TRUE(r.result.structure.has_spacegroup) << tag;
        EXPECT_EQ(r.result.structure.spacegroup.number, 225) << tag;
    }
}

// Sites of an mmCIF list without labels or type symbols are named by their
// atom ids, a few of them with the count of the rest.
TEST(CifWitnesses, RefusalOfManySitesNamesAFewByTheirAtomIds) {
    std::string text = "data_t\n_cell.length_a 20\n_cell.length_b 20\n_cell.length_c 20\n_cell.angle_alpha 90\n"
                       "_cell.angle_beta 90\n_cell.angle_gamma 90\n_symmetry.space_group_name_H-M 'P 1'\n"
                       "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.label_atom_id\n_atom_site.Cartn_x\n"
                       "_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    const char* ids[] = {"O5*", "C5*", "C4*", "O4*", "C1*", "C2*", "C3*", "O3*"};
    for (int i = 0; i < 8; ++i) text += "ATOM " + std::to_string(i + 1) + " " + ids[i] + " " + std::to_string(i) + ".5 1.0 2.0\n";
    const Read r = read_card_mode(text);
    EXPECT_NE(r.status, 0);
    const std::string& m = r.err.message;
    EXPECT_NE(m.find("Atoms O5* (line 16: no type symbol), C5* (line 17: no type symbol), C4* (line 18: no type "
                     "symbol), O4* (line 19: no type symbol), C1* (line 20: no type symbol) and 3 more of data_t"),
              std::string::npos)
        << m;
    EXPECT_EQ(m.find("(no label)"), std::string::npos) << m;
    EXPECT_LT(m.size(), 300u) << m;
}

// Atoms named in a warning: a few, and the count of the others.
TEST(CifWitnesses, ManyAtomsAreCounted) {
    struct Case {
        std::vector<std::string> names;
        const char* text;
    } cases[] = {
        {{"C1"}, "site C1"},
        {{"C1", "C2"}, "sites C1, C2"},
        {{"C1", "C2", "C3", "C4", "C5"}, "sites C1, C2, C3, C4, C5"},
        {{"C1", "C2", "C3", "C4", "C5", "C6", "C7"}, "sites C1, C2, C3, C4, C5 and 2 more"},
    };
    for (const Case& c : cases) EXPECT_EQ(counted_names("site", "sites", c.names), c.text);
    std::vector<std::string> many;
    for (int i = 1; i <= 1200; ++i) many.push_back("C" + std::to_string(i));
    EXPECT_EQ(default_b_text(many, {1.0f}, "data_x", "its row is lost", "their rows are lost"),
              "Atoms C1, C2, C3, C4, C5 and 1195 more of data_x: their rows are lost; the default B = 1 A^2 is used");
}

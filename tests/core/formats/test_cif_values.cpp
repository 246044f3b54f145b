// Values of CIF atom loops that are damaged or out of place, blocks whose
// lack of atoms has a cause the reader can name, and what a block says
// twice: the stated volume beside the cell, the type symbol beside the
// label, the anisotropic rows beside the atom list.  A value the other
// witness contradicts, or one lost to a damaged byte, is named; the letters
// of a text are quoted as the file writes them.
#include "core/formats/structure_files.hpp"

#include "core/crystal/elements.hpp"
#include "core/formats/cif_atoms.hpp"

#include "core/crystal/atomprops.hpp"
#include "core/crystal/spginfo.hpp"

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

Read read_card_mode(const std::string& text, const std::string& name = "t.cif") {
    testtables::load_chemical_tables();
    StructureReadRequest request;
    request.card_mode = true;
    request.quiet = true;
    Read r;
    r.status = read_structure_source(fileutil::TEXT_SOURCE::own(text, name), request, r.result, r.err);
    return r;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

std::string replace_first(std::string text, const std::string& from, const std::string& to) {
    const std::size_t p = text.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

// A block's first lines: data_`block`, the cell's six values and the
// Hermann-Mauguin symbol, one line each.
std::string cell_head(const std::string& block, const std::string& a, const std::string& b, const std::string& c,
                      const std::string& alpha, const std::string& beta, const std::string& gamma,
                      const std::string& hm) {
    return "data_" + block + "\n_cell_length_a " + a + "\n_cell_length_b " + b + "\n_cell_length_c " + c +
           "\n_cell_angle_alpha " + alpha + "\n_cell_angle_beta " + beta + "\n_cell_angle_gamma " + gamma +
           "\n_symmetry_space_group_name_H-M '" + hm + "'\n";
}

// Quartz-like, P 32 2 1.  With an isotropic column the atom rows are lines
// 17 and 18 and the anisotropic rows lines 27 and 28.
const std::string kHead =
    cell_head("t", "4.9", "4.9", "5.4", "90", "90", "120", "P 32 2 1") +
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_occupancy\n";

std::string atoms(const std::string& iso_tag, const std::string& si, const std::string& o) {
    return kHead + iso_tag + "\n" + si + "\n" + o + "\n";
}

std::string aniso(const std::string& si, const std::string& o) {
    return "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
           "_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n" + si + "\n" + o + "\n";
}

}  // namespace

// A value written whole beside an uncertainty that cannot be read is the
// file's value: the structure reads as it would with the uncertainty
// removed, with one warning naming the atom, the item and the file.
TEST(CifValues, WholeValueBesideAnUnreadableUncertaintyIsTaken) {
    const std::string u = "_atom_site_U_iso_or_equiv";
    const std::string b = "_atom_site_B_iso_or_equiv";
    const std::string si = "Si1 Si 0.4697 0 0.3333 0.5 0.0066";
    const std::string o = "O1 O 0.4135 0.2669 0.2144 1 0.0127";
    const std::string rows = aniso("Si1 0.0066 0.0058 0.0064 0.0029 0 -0.0001",
                                   "O1 0.0125 0.0097 0.0127 0.0068 0.0020 0.0010");
    struct Case {
        std::string garbled, clean;
        const char* warning;
    } cases[] = {
        {atoms(u, si, o) + replace_first(rows, "0.0058", "0.0058(l0)"), atoms(u, si, o) + rows,
         "Atom Si1 of data_t (t.cif, line 27): the U_22 value '0.0058(l0)' has a standard uncertainty that "
         "cannot be read; its value 0.0058 is used"},
        {atoms(u, si, "O1 O 0.4135(1O) 0.2669 0.2144 1 0.0127"), atoms(u, si, o),
         "Atom O1 of data_t (t.cif, line 18): the x value '0.4135(1O)' has a standard uncertainty that cannot be "
         "read; its value 0.4135 is used"},
        {atoms(u, si, "O1 O 0.4135 0.2669 0.2144 1 0.0127(4"), atoms(u, si, o), "the U_iso value '0.0127(4'"},
        {atoms(u, "Si1 Si 0.4697 0 0.3333 0.5() 0.0066", o), atoms(u, si, o), "the occupancy value '0.5()'"},
        {atoms(b, si, "O1 O 0.4135 0.2669 0.2144 1 0.98(x)"), atoms(b, si, "O1 O 0.4135 0.2669 0.2144 1 0.98"),
         "the B_iso value '0.98(x)'"},
        // A value of the B column beside the U column is not read: nothing to tell.
        {kHead + u + "\n" + b + "\n" + si + " 0.5\n" + o + " 0.98(x)\n", kHead + u + "\n" + b + "\n" + si +
         " 0.5\n" + o + " 0.98\n", nullptr},
    };
    for (const Case& c : cases) {
        const Read garbled = read_card_mode(c.garbled), clean = read_card_mode(c.clean);
        ASSERT_EQ(clean.status, 0) << clean.err.message;
        ASSERT_EQ(garbled.status, 0) << c.garbled << garbled.err.message;
        const auto& ga = garbled.result.atoms;
        const auto& ca = clean.result.atoms;
        ASSERT_EQ(ga.size(), ca.size()) << c.garbled;
        for (std::size_t i = 0; i < ga.size(); ++i) {
            EXPECT_EQ(ga[i].x, ca[i].x) << c.garbled;
            EXPECT_EQ(ga[i].occupancy, ca[i].occupancy) << c.garbled;
            EXPECT_EQ(ga[i].b_iso, ca[i].b_iso) << c.garbled;
            EXPECT_EQ(ga[i].beta, ca[i].beta) << c.garbled;
        }
        const std::size_t told = occurrences(garbled.err.message, "has a standard uncertainty that cannot be read");
        if (!c.warning) {
            EXPECT_EQ(told, 0u) << garbled.err.message;
            continue;
        }
        EXPECT_TRUE(garbled.err.warning);
        EXPECT_EQ(told, 1u) << garbled.err.message;
        EXPECT_NE(garbled.err.message.find(c.warning), std::string::npos) << garbled.err.message;
    }
}

// A value that is itself no number is refused, whatever follows it.
TEST(CifValues, GarbledValueIsStillRefused) {
    const std::string u = "_atom_site_U_iso_or_equiv";
    const std::string si = "Si1 Si 0.4697 0 0.3333 0.5 0.0066";
    const std::string o = "O1 O 0.4135 0.2669 0.2144 1 0.0127";
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {atoms(u, si, o) + aniso("Si1 0.0066 0.0O58(1) 0.0064 0.0029 0 -0.0001", "O1 0.01 0.01 0.01 0 0 0"),
         "Atom Si1 of data_t (line 27): the U_22 value '0.0O58(1)' is not a number; the structure is not read"},
        // A number beyond the range of a float is said to be so.
        {atoms(u, si, "O1 O 1e99(1) 0.2669 0.2144 1 0.0127"), "the x value '1e99(1)' is out of range"},
        {atoms(u, si, "O1 O (1)0.4 0.2669 0.2144 1 0.0127"), "the x value '(1)0.4' is not a number"},
    };
    for (const Case& c : cases) {
        const Read r = read_card_mode(c.text);
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_TRUE(r.err.error) << c.text;
        EXPECT_NE(r.err.message.find(c.message), std::string::npos) << r.err.message;
    }
}

// An atom whose tensor the card road sets aside (not positive definite)
// takes its isotropic value, or the default when it has none, and says so,
// naming the atom and its row (beside an isotropic value the row was set
// aside in silence: a U_23 of 5.000 for 0.000).
TEST(CifValues, ATensorSetAsideIsNamed) {
    const std::string u = "_atom_site_U_iso_or_equiv";
    const std::string si_row = "Si1 0.0066 0.0058 0.0064 0.0029 0 -0.0001";
    const std::string bad_o = "O1 0.01 0.01 0.01 0.03 0 0";
    const std::string default_told =
        "Atom O1 of data_t: its anisotropic displacements are not positive definite and no isotropic one is "
        "given; the default B = 1 A^2 is used";
    const std::string iso_told =
        "Atom O1 of data_t: its anisotropic row (line 28) is not positive definite; its _atom_site_U_iso_or_equiv "
        "0.0127 is used";
    struct Case {
        std::string text;
        std::string told;  // empty: no word about the tensor
        float b_o;         // B of O1; 0: its tensor is kept
    } cases[] = {
        {atoms(u, "Si1 Si 0.4697 0 0.3333 0.5 ?", "O1 O 0.4135 0.2669 0.2144 1 ?") + aniso(si_row, bad_o), default_told,
         1.0f},
        {kHead + "Si1 Si 0.4697 0 0.3333 0.5\nO1 O 0.4135 0.2669 0.2144 1\n" + aniso(si_row, bad_o), default_told,
         1.0f},
        // The file's isotropic value stands in for the tensor.
        {atoms(u, "Si1 Si 0.4697 0 0.3333 0.5 ?", "O1 O 0.4135 0.2669 0.2144 1 0.0127") + aniso(si_row, bad_o),
         iso_told, 0.0127f * 78.95684f},
        {atoms(u, "Si1 Si 0.4697 0 0.3333 0.5 ?", "O1 O 0.4135 0.2669 0.2144 1 0.0127") +
             aniso(si_row, "O1 0.0125 0.0097 0.0127 0.0068 0.0020 5.000"),
         iso_told, 0.0127f * 78.95684f},
        {atoms(u, "Si1 Si 0.4697 0 0.3333 0.5 0.0066", "O1 O 0.4135 0.2669 0.2144 1 0.0127") +
             aniso("Si1 0.0066 0.0058 0.0064 0.0029 5.000 -0.0001", bad_o),
         "Atoms Si1 (line 27), O1 (line 28) of data_t: their anisotropic rows are not positive definite; their "
         "_atom_site_U_iso_or_equiv are used",
         0.0127f * 78.95684f},
        // A tensor that is positive definite gives the displacements.
        {atoms(u, "Si1 Si 0.4697 0 0.3333 0.5 ?", "O1 O 0.4135 0.2669 0.2144 1 ?") +
             aniso(si_row, "O1 0.01 0.01 0.01 0.005 0 0"),
         "", 0.0f},
    };
    for (const Case& c : cases) {
        const Read r = read_card_mode(c.text);
        ASSERT_EQ(r.status, 0) << c.text << r.err.message;
        ASSERT_EQ(r.result.atoms.size(), 2u);
        if (c.told.empty())
            EXPECT_EQ(r.err.message.find("positive definite"), std::string::npos) << r.err.message;
        else
            EXPECT_EQ(occurrences(r.err.message, c.told), 1u) << c.text << "\n" << r.err.message;
        EXPECT_EQ(occurrences(r.err.message, "positive definite"), c.told.empty() ? 0u : 1u) << r.err.message;
        const auto& o = r.result.atoms[1];
        if (c.b_o > 0.0f) {
            EXPECT_NEAR(o.b_iso, c.b_o, 1e-4f) << c.text;
            EXPECT_EQ(o.beta[0], 0.0f) << c.text;
        } else {
            EXPECT_GT(o.beta[0], 0.0f) << c.text;
        }
    }
}

// A block without atoms tells why when the reader knows: an empty file, a
// file without any data block, an atom loop that gives a tag twice, each
// in a line of its own.  The line "no structure found" stays.
TEST(CifValues, BlocksWithoutAtomsNameTheirCause) {
    const std::string cell = "_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n_cell_angle_alpha 90\n"
                             "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'F m -3 m'\n";
    const std::string rows = "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";
    std::string long_names;
    for (const char* tag : {"_chemical_name_common", "_chemical_name_systematic", "_chemical_name_mineral"})
        for (const char* which : {"first", "second"})
            long_names += std::string(tag) + " '" + which + " " + std::string(90, 'n') + "'\n";
    struct Case {
        std::string text;
        const char* line;  // a line of the error; nullptr: the structure is read
    } cases[] = {
        {"", "The file is empty"},
        {" \n\t\r\n\n", "The file is empty"},
        {"Sample notes, measured 2021 on the D8.\nNothing else.\n",
         "The file has no data block: no line begins with data_"},
        {"# only a comment\n", "The file has no data block: no line begins with data_"},
        // The second label stands where the x coordinate belongs.
        {"data_dup\n" + cell +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_ATOM_SITE_LABEL\n"
             "_atom_site_fract_y\n_atom_site_fract_z\n" +
             rows,
         "The loop tag _ATOM_SITE_LABEL is given twice (line 12)"},
        // The atom loop given twice, as the second loop wins.
        {"data_1\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n? ? ? ?\n"
         "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n? ? ? ?\n",
         "The loop tag _atom_site_label is given twice (line 9)"},
        {"data_none\n" + cell, "Problems reading a CIF file: no structure found!"},
        // The record holds 500 characters: warnings of the block that fill it
        // do not push the reader's own message off its end.
        {"data_none\n" + cell + long_names, "Problems reading a CIF file: no structure found!"},
        // A repeat that loses nothing, and a file without data_ that has atoms, are read.
        {"data_dup\n" + cell +
             "loop_\n_atom_site_label\n_atom_site_label\n_atom_site_type_symbol\n"
             "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
             "Na1 Na1 Na 0 0 0\nCl1 Cl1 Cl 0.5 0.5 0.5\n",
         nullptr},
        {cell +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\n" +
             rows,
         nullptr},
    };
    for (const Case& c : cases) {
        const Read r = read_card_mode(c.text);
        if (!c.line) {
            EXPECT_EQ(r.status, 0) << c.text << r.err.message;
            EXPECT_EQ(r.result.atoms.size(), 2u) << c.text;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_TRUE(r.err.error) << c.text;
        EXPECT_EQ(r.err.code, kCodeNoStructure) << c.text;
        EXPECT_EQ(occurrences("\n" + r.err.message + "\n", "\n" + std::string(c.line) + "\n"), 1u) << r.err.message;
        if (std::string(c.line) != "The file is empty") {
            EXPECT_NE(r.err.message.find("no structure found!"), std::string::npos) << r.err.message;
        }
    }
}

// A control code inside a line is damage, not white space: a NUL, a form
// feed or a ^Z in the middle of a cell length once split 5.64056 into 5 and
// a stray value, and a NUL in place of its last digit was trimmed.  The
// file is refused with the line and column.  Codes that cannot stand where
// a value's character was (padding after a blank, lines of padding alone,
// the DOS end mark, a comment) are let pass.
TEST(CifValues, ControlCodeInsideALineRefusesTheFile) {
    const std::string u = "_atom_site_U_iso_or_equiv";
    const std::string text = atoms(u, "Si1 Si 0.4697 0 0.3333 0.5 0.0066", "O1 O 0.4135 0.2669 0.2144 1 0.0127");
    const std::string damaged = "The file is damaged: the control code ";
    const std::string not_read = "; the structure is not read";
    const std::string utf16 =
        "The file is UTF-16 text; a CIF is read as ASCII or UTF-8 text, so save it as such" + not_read;
    const auto as_utf16 = [](const std::string& t, bool big_endian, bool mark) {
        std::string out = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : t) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    struct Case {
        std::string text;
        std::string error;  // empty: read
    } cases[] = {
        {replace_first(text, "_cell_length_a 4.9", std::string("_cell_length_a 4\0.9", 19)),
         damaged + "0x00 stands inside line 2, column 17" + not_read},
        {replace_first(text, "O1 O", "O1\x01 O"), damaged + "0x01 stands inside line 18, column 3" + not_read},
        {replace_first(text, "_cell_length_a 4.9", "_cell_length_a 4\x1A.9"),
         damaged + "0x1A stands inside line 2, column 17" + not_read},
        {replace_first(text, "_cell_length_a 4.9", "_cell_length_a 4\f.9"),
         damaged + "0x0C stands inside line 2, column 17" + not_read},
        {replace_first(text, "_cell_length_a 4.9", "_cell_length_a 4\v.9"),
         damaged + "0x0B stands inside line 2, column 17" + not_read},
        // In place of a value's last character, at the line's end.
        {replace_first(text, "_cell_length_c 5.4\n", std::string("_cell_length_c 5.\0\n", 19)),
         damaged + "0x00 stands inside line 4, column 18" + not_read},
        {replace_first(text, "_cell_length_c 5.4\n", std::string("_cell_length_c 5.4\0\0\0\r\n", 23)),
         damaged + "0x00 stands inside line 4, column 19" + not_read},
        {replace_first(text, "0.0127\n", "0.012\f\n"), damaged + "0x0C stands inside line 18, column 34" + not_read},
        // Inside a quoted value and a text field, where "#" is no comment.
        {replace_first(text, "'P 32 2 1'", "'P 32\x02 2 1'"), damaged + "0x02 stands inside line 8, column 37" + not_read},
        {replace_first(text, "data_t\n", "data_t\n_chemical_name_common\n;\n# a\x02 b\n;\n"),
         damaged + "0x02 stands inside line 4, column 4" + not_read},
        // A ^Z that does not end the file.
        {text + "\x1A#\n", damaged + "0x1A stands inside line 19, column 1" + not_read},
        {as_utf16(text, false, true), utf16},
        {as_utf16(text, true, true), utf16},
        {as_utf16(text, false, false), utf16},
        {replace_first(text, "_cell_length_b 4.9\n", std::string("_cell_length_b 4.9 \0\0\0\n", 23)), ""},
        {replace_first(text, "_cell_length_c 5.4", "_cell_length_c\t5.4\t\f"), ""},
        {replace_first(text, "data_t\n", std::string("data_t\n\0\0\0\0\n\f\n", 14)), ""},
        {text + std::string("\0\0\0\0", 4), ""},
        {text + "\x1A", ""},
        {text.substr(0, text.size() - 1) + "\x1A", ""},
        {text + std::string("\x1A\0\0", 3), ""},
        // A comment holds no value.
        {replace_first(text, "data_t\n", "data_t\n# scan \x02 of sample\x7F\n"), ""},
        {replace_first(text, "_cell_length_c 5.4", "_cell_length_c 5.4 # \x1B[0m"), ""},
    };
    for (const Case& c : cases) {
        const Read r = read_card_mode(c.text);
        if (c.error.empty()) {
            EXPECT_EQ(r.status, 0) << r.err.message;
            EXPECT_EQ(r.result.atoms.size(), 2u);
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.error);
        EXPECT_EQ(r.err.message, c.error);
    }
}

// An anisotropic loop of the diagonal terms alone gives a diagonal tensor
// (it is not dropped without a word), with a warning naming the terms taken
// as 0.
TEST(CifValues, DiagonalAnisotropicLoopGivesADiagonalTensor) {
    const std::string head = kHead + "Si1 Si 0.4697 0 0.3333 0.5\nO1 O 0.4135 0.2669 0.2144 1\n";
    const std::string diagonal = "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
                                 "_atom_site_aniso_U_33\n";
    const Read full = read_card_mode(head + aniso("Si1 0.01 0.01 0.01 0 0 0", "O1 0.02 0.02 0.02 0 0 0"));
    ASSERT_EQ(full.status, 0) << full.err.message;
    ASSERT_EQ(full.result.atoms.size(), 2u);
    ASSERT_GT(full.result.atoms[1].beta[0], 0.0f);
    EXPECT_TRUE(full.result.warnings.empty());
    struct Case {
        std::string text;
        const char* warning;
    } cases[] = {
        {head + diagonal + "Si1 0.01 0.01 0.01\nO1 0.02 0.02 0.02\n",
         "The anisotropic displacements of data_t (line 20) give no U_12, U_13, U_23; they are taken as 0"},
        {head + diagonal + "_atom_site_aniso_U_12\nSi1 0.01 0.01 0.01 0\nO1 0.02 0.02 0.02 0\n",
         "The anisotropic displacements of data_t (line 20) give no U_13, U_23; they are taken as 0"},
        {head + "loop_\n_atom_site_aniso_label\n_atom_site_aniso_B_11\n_atom_site_aniso_B_22\n_atom_site_aniso_B_33\n"
                "Si1 0.7895684 0.7895684 0.7895684\nO1 1.5791368 1.5791368 1.5791368\n",
         "The anisotropic displacements of data_t (line 20) give no B_12, B_13, B_23; they are taken as 0"},
    };
    for (const Case& c : cases) {
        const Read r = read_card_mode(c.text);
        ASSERT_EQ(r.status, 0) << c.text << r.err.message;
        ASSERT_EQ(r.result.atoms.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t k = 0; k < 6; ++k)
                EXPECT_NEAR(r.result.atoms[i].beta[k], full.result.atoms[i].beta[k], 1e-7f) << c.text << i << k;
        EXPECT_NEAR(r.result.atoms[1].b_iso, full.result.atoms[1].b_iso, 1e-5f);
        EXPECT_EQ(r.result.warnings, std::vector<std::string>{c.warning});
    }
}

// An atom site given as tag-value pairs is an atom (it was none), whose
// values are judged as in a loop: a coordinate that is no number refuses
// the file.  A single item beside a loop of its category stays ignored.
TEST(CifValues, AtomSiteGivenAsSingleItemsIsOneAtom) {
    const std::string cell = cell_head("e", "2.66", "2.66", "4.95", "90", "90", "120", "P 63/m m c");
    const std::string site = "_atom_site_label Zn1\n_atom_site_type_symbol Zn\n_atom_site_fract_x 0.33333\n"
                             "_atom_site_fract_y 0.66667\n_atom_site_fract_z 0.25\n_atom_site_occupancy 0.9\n"
                             "_atom_site_B_iso_or_equiv 0.7\n";
    const Read r = read_card_mode(cell + site);
    ASSERT_EQ(r.status, 0) << r.err.message;
    ASSERT_EQ(r.result.atoms.size(), 1u);
    const auto& a = r.result.atoms[0];
    EXPECT_EQ(a.label, "Zn1");
    EXPECT_FLOAT_EQ(a.x, 0.33333f);
    EXPECT_FLOAT_EQ(a.y, 0.66667f);
    EXPECT_FLOAT_EQ(a.z, 0.25f);
    EXPECT_FLOAT_EQ(a.occupancy, 0.9f);
    EXPECT_FLOAT_EQ(a.b_iso, 0.7f);

    const Read bad = read_card_mode(cell + replace_first(site, "_atom_site_fract_z 0.25", "_atom_site_fract_z 0.2x5"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.message.find("Atom Zn1 of data_e (line 13): the z value '0.2x5' is not a number"),
              std::string::npos)
        << bad.err.message;

    const Read mixed = read_card_mode(cell + "_atom_site_occupancy 0.5\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                                             "_atom_site_fract_y\n_atom_site_fract_z\nZn1 0.33333 0.66667 0.25\n");
    ASSERT_EQ(mixed.status, 0) << mixed.err.message;
    ASSERT_EQ(mixed.result.atoms.size(), 1u);
    EXPECT_FLOAT_EQ(mixed.result.atoms[0].occupancy, 1.0f);
}

// A data name given twice in a block with two values, and a category given
// both as tag-value pairs and as a loop, keep their reading (the first
// single item, the loop) and are named: pairs of Al beside a loop of Na give
// the card of Na, a second cell length or operator is not read, and none of
// it goes without a word.  The same value twice needs none.
TEST(CifValues, DataGivenTwiceIsNamedWithWhatIsRead) {
    const std::string cell = cell_head("n", "5.64", "5.64", "5.64", "90", "90", "90", "F m -3 m");
    const std::string loop = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                             "_atom_site_fract_y\n_atom_site_fract_z\nNa1 Na 0 0 0\n";
    const std::string pairs = "_atom_site_label Al1\n_atom_site_type_symbol Al\n_atom_site_fract_x 0.5\n"
                              "_atom_site_fract_y 0.5\n_atom_site_fract_z 0.5\n";
    const std::string same_pairs = "_atom_site_label Na1\n_atom_site_type_symbol Na\n_atom_site_fract_x 0\n"
                                   "_atom_site_fract_y 0\n_atom_site_fract_z 0\n";
    struct Case {
        std::string text;
        float x;  // of the atom read
        std::vector<std::string> warnings;
    } cases[] = {
        {cell + pairs + loop, 0.0f,
         {"The atom sites of data_n are given both as data name-value pairs (line 9) and as a loop (line 15); the "
          "loop is read, the pairs are not"}},
        {cell + loop + pairs, 0.0f,
         {"The atom sites of data_n are given both as data name-value pairs (line 16) and as a loop (line 10); the "
          "loop is read, the pairs are not"}},
        {cell + same_pairs + loop, 0.0f, {}},
        {cell + "_cell_length_a 5.70\n" + loop, 0.0f,
         {"data_n gives two values for _cell_length_a: '5.64' (line 2) and '5.70' (line 9); the first, '5.64', is "
          "read"}},
        {cell + "_cell_length_a 5.640(3)\n" + loop, 0.0f, {}},
        {replace_first(cell, "'F m -3 m'", "'P -1'") +
             "_symmetry_equiv_pos_as_xyz 'x,y,z'\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\n" + loop,
         0.0f,
         {"data_n gives two values for _symmetry_equiv_pos_as_xyz: 'x,y,z' (line 9) and a loop of 2 values (line "
          "11); the loop of line 11 is read"}},
        {cell + pairs + "_atom_site_fract_x 0.25\n", 0.5f,
         {"data_n gives two values for _atom_site_fract_x: '0.5' (line 11) and '0.25' (line 14); the first, '0.5', "
          "is read"}},
    };
    for (const Case& c : cases) {
        const Read r = read_card_mode(c.text);
        ASSERT_EQ(r.status, 0) << c.text << r.err.message;
        ASSERT_FALSE(r.result.atoms.empty()) << c.text;
        EXPECT_FLOAT_EQ(r.result.atoms[0].x, c.x) << c.text;
        EXPECT_EQ(r.result.warnings, c.warnings) << c.text;
    }
}

// A value read as a number that holds a byte beyond ASCII is quoted as
// written, the byte named: "5.64\xC3\x85" was quoted as '5.64'.  Words of
// text in letters beyond ASCII (an author, a lone letter) are text: the
// file was refused as damaged.
TEST(CifValues, BytesBeyondAsciiAreDamageOnlyInNumbers) {
    const std::string text = atoms("_atom_site_U_iso_or_equiv", "Si1 Si 0.4697 0 0.3333 0.5 0.0066",
                                   "O1 O 0.4135 0.2669 0.2144 1 0.0127");
    const Read cell = read_card_mode(replace_first(text, "_cell_length_a 4.9", "_cell_length_a 4.9\xC3\x85"));
    EXPECT_EQ(cell.status, 1);
    EXPECT_EQ(cell.err.message,
              "The cell parameter a of data_t (line 2) is '4.9\xC3\x85', not a number (it holds the byte 0xC3)");
    const Read latin1 = read_card_mode(replace_first(text, "_cell_length_a 4.9", "_cell_length_a 4.9\xC5"));
    EXPECT_EQ(latin1.status, 1);
    EXPECT_EQ(latin1.err.message,
              "The cell parameter a of data_t (line 2) is '4.9\\xC5', not a number (it holds the byte 0xC5)");
    const std::string authors = "loop_\n_publ_author_name\n\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\n"
                                "\xE7\x8E\x8B\n'M\xC3\xBCller, K.'\n\xC3\x85\n";
    for (const std::string& t : {replace_first(text, "data_t\n", "data_t\n" + authors), text + authors}) {
        const Read r = read_card_mode(t);
        EXPECT_EQ(r.status, 0) << r.err.message;
        EXPECT_EQ(r.result.atoms.size(), 2u);
    }
}

namespace {

std::string all_warnings(const Read& r) {
    std::string out;
    for (const std::string& w : r.result.warnings) out += w + "\n";
    return out;
}

// Rock salt; with the six cell items the atom rows are lines 15 and 16.
std::string rock_salt(const std::string& cell_items, const std::string& na, const std::string& cl) {
    return "data_t\n" + cell_items +
           "_symmetry_space_group_name_H-M 'F m -3 m'\n"
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n" +
           na + "\n" + cl + "\n";
}

const std::string kCell = "_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n"
                          "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
const std::string kPreciseCell = "_cell_length_a 5.6400(1)\n_cell_length_b 5.6400(1)\n_cell_length_c 5.6400(1)\n"
                                 "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";

// The warnings of `text`, read in card mode: one holds `warning`, or none
// holds `topic` when `warning` is nullptr.
std::string expect_witness_warning(const std::string& text, const char* topic, const char* warning) {
    const Read r = read_card_mode(text);
    EXPECT_EQ(r.status, 0) << text << r.err.message;
    const std::string w = all_warnings(r);
    if (!warning) {
        EXPECT_EQ(w.find(topic), std::string::npos) << text << w;
    } else {
        EXPECT_NE(w.find(warning), std::string::npos) << text << w;
    }
    return w;
}

int atomic_number(const atom_basic::ATOM_TYPE& a) { return elements::atomic_number_of_entry(a.element_index); }

}  // namespace

// The cell's volume (5.64^3 = 179.41 A^3) against _cell_volume: within
// three standard uncertainties of it (at most 0.2 % of it), half a unit of
// its last digit and the rounding of the cell as written (5.64: 0.48 A^3),
// never finer than 0.02 %, it is silent; beyond, both volumes are named.
TEST(CifWitnesses, CellAgainstTheStatedVolume) {
    const std::string na = "Na1 Na 0 0 0", cl = "Cl1 Cl 0.5 0.5 0.5";
    struct Case {
        std::string cell;
        const char* warning;  // nullptr: none about the volume
    } cases[] = {
        {kCell + "_cell_volume 179.41(3)\n", nullptr},
        {kCell + "_cell_volume 179.6\n", nullptr},         // 0.1 %
        // 1.4 %, within 3 esd but not within 0.2 %: a wide esd excuses no digit.
        {kCell + "_cell_volume 176.9(9)\n", "1 % more than its _cell_volume 176.9(9) A^3"},
        {kCell + "_cell_volume 179\n", nullptr},           // written to the unit
        {kCell + "_cell_volume 180.0\n", "gives a volume of 179.4 A^3, 0.33 % less than its _cell_volume 180.0 A^3 (line 8)"},
        {kCell + "_cell_volume 1.794e2\n", nullptr},
        {kCell + "_cell_volume 1.74e2\n", "3 % more than its _cell_volume 1.74e2 A^3"},
        // 0.22 %, within the rounding of a cell of three digits, not of a
        // cell of five.
        {kCell + "_cell_volume 179.7940\n", nullptr},
        {kPreciseCell + "_cell_volume 179.7940\n", "0.2 % less than its _cell_volume 179.7940 A^3"},
        // A cell of five digits and a volume of its own precision: a share
        // below 0.2 % that lies well beyond three esd (a digit changed) is
        // heard; the floor of 0.02 % lets a volume computed from a cell of
        // more digits pass.
        {kPreciseCell + "_cell_volume 179.41(1)\n", nullptr},
        {kPreciseCell + "_cell_volume 179.62(4)\n", "0.12 % less than its _cell_volume 179.62(4) A^3"},
        {kPreciseCell + "_cell_volume 179.62\n", "0.1 % less than its _cell_volume 179.62 A^3"},
        {kPreciseCell + "_cell_volume 179.43\n", nullptr},
        {kPreciseCell + "_cell_volume 181.0(9)\n", "1 % less than its _cell_volume 181.0(9) A^3"},
        // The figures agree with the words: the cell's volume to the stated
        // one's last digit (diamond, COD's a = 3.56658(7) beside 45.381,
        // gave "45.4 A^3, 0.03 % less"), the share past the allowance
        // rounded alike (0.21 % against 0.16 %, not "0.2 %").
        {"_cell_length_a 3.56658(7)\n_cell_length_b 3.56658(7)\n_cell_length_c 3.56658(7)\n"
         "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n_cell_volume 45.381\n",
         "gives a volume of 45.369 A^3, 0.03 % less than its _cell_volume 45.381 A^3"},
        {kPreciseCell + "_cell_volume 179.78(9)\n", "gives a volume of 179.41 A^3, 0.21 % less than its _cell_volume 179.78(9) A^3"},
        // A volume that is no volume, and a second one that disagrees.
        {kCell + "_cell_volume 0\n",
         "The _cell_volume 0 of data_t (line 8) is not above 0; the cell is not checked against it"},
        {kCell + "_cell_volume -179.4\n", "The _cell_volume -179.4 of data_t (line 8) is not above 0"},
        {kCell + "_cell_volume 179.41\n_cell_volume 190.2\n",
         "data_t gives two values for _cell_volume: '179.41' (line 8) and '190.2' (line 9); the first, '179.41', is "
         "read"},
        {kCell + "_cell_volume 179.41\n_cell_volume 179.41\n", nullptr},
    };
    for (const Case& c : cases) expect_witness_warning(rock_salt(c.cell, na, cl), "_cell_volume", c.warning);
}

// Fractional coordinates beyond -2 to 3 (a lost decimal point: 0.03020
// written 003020; 1e10; a digit moved, 3.02) are named with the atom and
// its line; they were read as written in silence.  Molecules placed about
// the cell (-1.05, 2.02, as 17 real molecular structures place theirs) are
// not.
TEST(CifWitnesses, CoordinatesFarOutsideTheCellAreNamed) {
    const std::string cl = "Cl1 Cl 0.5 0.5 0.5";
    struct Case {
        std::string na, cl;
        const char* warning;  // nullptr: none about the coordinates
    } cases[] = {
        {"Na1 Na 0 0 0", cl, nullptr},
        {"Na1 Na -0.98 1.97 2", cl, nullptr},
        {"Na1 Na -1.05 2.02 -1.36", cl, nullptr},
        {"Na1 Na 0 003020 0", cl,
         "Atom Na1 of data_t (line 15): its fractional coordinate y = 3020 lies outside -2 to 3"},
        {"Na1 Na 1e10 0 -2.5", cl,
         "Atom Na1 of data_t (line 15): its fractional coordinates x = 1e+10, z = -2.5 lie outside -2 to 3"},
        {"Na1 Na 0 0 3.02", "Cl1 Cl 0.5 -30 0.5",
         "Atoms Na1 (line 15: z = 3.02), Cl1 (line 16: y = -30) of data_t: their fractional coordinates lie outside -2 "
         "to 3"},
    };
    for (const Case& c : cases) {
        const Read r = read_card_mode(rock_salt(kCell, c.na, c.cl));
        ASSERT_EQ(r.status, 0) << c.na << r.err.message;
        const std::string w = all_warnings(r);
        if (!c.warning)
            EXPECT_EQ(w.find("outside -"), std::string::npos) << c.na << "\n" << w;
        else
            EXPECT_EQ(occurrences(w, c.warning), 1u) << c.na << "\n" << w;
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
        {"Na1 \xC3\x91"
         "a 0 0 0",
         11,
         "the type symbol '\xC3\x91"
         "a' names no element; Na of its label is taken"},
        {"Na1 Na\xC2\xB2+ 0 0 0", 11, "the type symbol 'Na\xC2\xB2+' names no element"},
        {"Na1 Na\xE1 0 0 0", 11, "the type symbol 'Na\\xE1' names no element"},
        {"N\xD0\xB0"
         "1 Na 0 0 0",
         11, nullptr},
        {"N\xD0\xB0"
         "1 ? 0 0 0",
         0,
         "Atom N\xD0\xB0"
         "1 of data_t (line 15): no type symbol is given and the label names no element (its letter U+0430 is not "
         "Latin)"},
        {"Na\xE1"
         "1 ? 0 0 0",
         0, "the label names no element (its byte 0xE1 is no letter)"},
        {"C\xC3\xA1"
         "1 C\xC3\xA1 0 0 0",
         0,
         "Atom C\xC3\xA1"
         "1 of data_t (line 15): the type symbol 'C\xC3\xA1' names no element, nor does the label"},
        // A prime after the letters is a prime, as ASCII ' is: O\u2032, O\u00B4, O\u02B9, Na\u2033.
        {"O\xE2\x80\xB2 ? 0 0 0", 8, nullptr},
        {"O\xC2\xB4 ? 0 0 0", 8, nullptr},
        {"O\xCA\xB9 ? 0 0 0", 8, nullptr},
        {"Na\xE2\x80\xB3"
         "1 ? 0 0 0",
         11, nullptr},
        {"O' ? 0 0 0", 8, nullptr},
        // A prime between letters splits the symbol: C\u2032l1 and N\u2032b1 name no element.
        {"C\xE2\x80\xB2"
         "l1 ? 0 0 0",
         0, "no type symbol is given and the label names no element"},
        {"N\xE2\x80\xB2"
         "b1 ? 0 0 0",
         0, "no type symbol is given and the label names no element"},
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
    return cell_head("t", "4.594", "4.594", "2.959", "90", "90", "90", "P 42/m n m") +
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
    const Read cell = read_card_mode(replace_first(replace_first(rutile("O1"), "_cell_length_c 2.959", "_cell_length_c 0.959"),
                                              "_symmetry_space", "_cell_volume 62.45(1)\n_symmetry_space"));
    ASSERT_EQ(cell.status, 0) << cell.err.message;
    EXPECT_NE(all_warnings(cell).find("The cell a=4.594 b=4.594 c=0.959 alpha=90 beta=90 gamma=90 of data_t gives a "
                                      "volume of 20.24 A^3, 68 % less than its _cell_volume 62.45(1) A^3 (line 8)"),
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
        // A row labelled ? or . (a placeholder some programs write) is passed over.
        {rutile("O1") + "? 0.007 0.007 0.005 0.002 0 0\n. 0.007 0.007 0.005 0.002 0 0\n", {}},
        {rutile("O1", "_atom_\xC3\xBFsite_aniso_label"),
         {"The byte 0xC3 in the data name '_atom_\xC3\xBFsite_aniso_label' of data_t (line 18) stands where a letter "
          "was: _atom_site_aniso_label is not read",
          "Atoms Ti1, O1 of data_t: no displacements of them are read; the default B = 1 A^2 is used"}},
        // A label tag damaged to another name: the rows belong to no atom.
        {rutile("O1", "_atom_site_aniso_dabel", "_atom_site_U_iso_or_equiv"),
         {"The anisotropic displacements of data_t (line 20) give no _atom_site_aniso_label: they belong to no atom "
          "and are not read"}},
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
    const std::string h = replace_first(rutile("O1"), "O1 O 0.3048 0.3048 0\n",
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
            replace_first(rock_salt(kCell, "Na1 Na 0 0 0", "Cl1 Cl 0.5 0.5 0.5"), "_symmetry_space_group_name_H-M", tag);
        const Read r = read_card_mode(text);
        ASSERT_EQ(r.status, 0) << tag << " " << r.err.message;
        ASSERT_TRUE(r.result.structure.has_spacegroup) << tag;
        EXPECT_EQ(r.result.structure.spacegroup.number, 225) << tag;
    }
}

// A plain Hermann-Mauguin symbol beside the same symbol with its setting,
// under either data name and in either order, takes the setting named:
// 'F d -3 m' beside _space_group_name_H-M_alt 'F d -3 m :1' gave the
// origin-2 group in silence.
TEST(CifWitnesses, ExplicitSettingOfTheSameSymbolIsTaken) {
    const std::string salt = rock_salt(kCell, "Na1 Na 0 0 0", "Cl1 Cl 0.5 0.5 0.5");
    const std::string plain = "_symmetry_space_group_name_H-M 'F m -3 m'\n";
    const struct {
        std::string symbols;
        const char* setting;
    } cases[] = {
        {"_symmetry_space_group_name_H-M 'F d -3 m'\n_space_group_name_H-M_alt 'F d -3 m :1'\n", "F d -3 m :1"},
        {"_space_group_name_H-M_alt 'F d -3 m :1'\n_symmetry_space_group_name_H-M 'F d -3 m'\n", "F d -3 m :1"},
        {"_symmetry_space_group_name_H-M 'F d -3 m'\n", "F d -3 m :2"},
    };
    for (const auto& c : cases) {
        const Read r = read_card_mode(replace_first(salt, plain, c.symbols));
        ASSERT_EQ(r.status, 0) << c.symbols << r.err.message;
        ASSERT_TRUE(r.result.structure.has_spacegroup) << c.symbols;
        EXPECT_EQ(std::string(textutil::trim_both(r.result.structure.spacegroup.hm_symbol, charclass::kBlankTabOrNul)),
                  c.setting)
            << c.symbols;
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
    // A site typed '.' has no label that could name an element: it is not
    // said to have one.
    const std::string typed =
        replace_first(text, "_atom_site.Cartn_x\n", "_atom_site.type_symbol\n_atom_site.Cartn_x\n");
    std::string rows = typed.substr(0, typed.find("ATOM 1"));
    rows += "ATOM 1 O5* O 0.5 1.0 2.0\nATOM 2 CX . 1.5 1.0 2.0\n";
    const Read dot = read_card_mode(rows);
    EXPECT_NE(dot.status, 0);
    EXPECT_EQ(dot.err.message,
              "Atom CX of data_t (line 18): its type symbol is '.' and it has no label; the structure "
              "is not read");
    // A site without a position is named so too.
    const Read unplaced = read_card_mode(replace_first(text, "ATOM 1 O5* 0.5", "ATOM 1 O5* ?"));
    EXPECT_NE(unplaced.status, 0);
    EXPECT_NE(unplaced.err.message.find("Atom O5* of data_t (line 16): its position is not given (x '?')"),
              std::string::npos)
        << unplaced.err.message;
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

namespace {

// Two atoms in P 1 with an isotropic column (`iso_tag`) and an anisotropic
// loop of `aniso` ("U" or "B"): the atom rows are lines 16 and 17, the
// anisotropic rows lines 26 and 27.
std::string two_atoms(const std::string& cell, const std::string& iso_tag, const std::string& ti_iso,
                      const std::string& o_iso, const std::string& aniso, const std::string& ti_row,
                      const std::string& o_row) {
    std::string text = "data_t\n" + cell +
                       "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                       "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n" +
                       iso_tag + "\nTi1 Ti 0 0 0 " + ti_iso + "\nO1 O 0.3 0.3 0.2 " + o_iso + "\nloop_\n_atom_site_aniso_label\n";
    for (const char* ij : {"11", "22", "33", "12", "13", "23"}) text += "_atom_site_aniso_" + aniso + "_" + ij + "\n";
    return text + "Ti1 " + ti_row + "\nO1 " + o_row + "\n";
}

std::string cell_items(const char* a, const char* b, const char* c, const char* alpha, const char* beta,
                       const char* gamma) {
    return std::string("_cell_length_a ") + a + "\n_cell_length_b " + b + "\n_cell_length_c " + c +
           "\n_cell_angle_alpha " + alpha + "\n_cell_angle_beta " + beta + "\n_cell_angle_gamma " + gamma + "\n";
}

}  // namespace

// The equivalent isotropic value of an anisotropic row, with the cell's
// metric, against the U_iso_or_equiv (or B_iso_or_equiv) the file states:
// within 5 % of the stated value, three standard uncertainties and half a
// unit of its last digit it is silent; beyond, the atom is named with both
// values and their lines.  The card keeps the row.
TEST(CifWitnesses, AnisotropicRowAgainstTheStatedEquivalent) {
    const std::string ortho = cell_items("4.6", "5.1", "3.0", "90", "90", "90");
    // beta = 120: U11 = U33 = 0.02, U22 = 0.01 and U13 = 0 give U_eq =
    // 0.02111 (the mean of the diagonal would be 0.01667).
    const std::string mono = cell_items("5", "6", "7", "90", "120", "90");
    // gamma = 120 with U12 = U11 / 2: U_eq = 0.01333.
    const std::string hex = cell_items("3", "3", "5", "90", "90", "120");
    const std::string u_iso = "_atom_site_U_iso_or_equiv", b_iso = "_atom_site_B_iso_or_equiv";
    const std::string ti = "0.006 0.006 0.004 0 0 0", o = "0.007 0.008 0.006 0.001 0 0";
    struct Case {
        std::string text;
        const char* warning;  // nullptr: none about the equivalent value
    } cases[] = {
        {two_atoms(ortho, u_iso, "0.0053(2)", "0.0070", "U", ti, o), nullptr},
        {two_atoms(mono, u_iso, "0.0211(3)", "0.0167", "U", "0.02 0.01 0.02 0 0 0", "0.01 0.01 0.02 0 0 0"), nullptr},
        {two_atoms(hex, u_iso, "0.0133", "0.01333(5)", "U", "0.01 0.01 0.02 0.005 0 0", "0.01 0.01 0.02 0.005 0 0"),
         nullptr},
        {two_atoms(ortho, u_iso, "0.0053(2)", "?", "U", ti, o), nullptr},  // no stated value
        {two_atoms(ortho, b_iso, "0.42(2)", "0.55", "B", "0.47 0.47 0.32 0 0 0", "0.55 0.63 0.47 0.08 0 0"), nullptr},
        // A digit lost from U11 (0.006 -> 0.06).
        {two_atoms(ortho, u_iso, "0.0053(2)", "0.0070", "U", "0.06 0.006 0.004 0 0 0", o),
         "Atom Ti1 of data_t: the equivalent U = 0.02333 A^2 of its anisotropic row (line 26) disagrees with its "
         "_atom_site_U_iso_or_equiv 0.0053(2) (line 16)"},
        // A digit lost from the stated value (0.0070 -> 0.070).
        {two_atoms(ortho, u_iso, "0.0053(2)", "0.070", "U", ti, o),
         "Atom O1 of data_t: the equivalent U = 0.007 A^2 of its anisotropic row (line 27) disagrees with its "
         "_atom_site_U_iso_or_equiv 0.070 (line 17)"},
        {two_atoms(mono, u_iso, "0.0167(3)", "0.0167", "U", "0.02 0.01 0.02 0 0 0", "0.01 0.01 0.02 0 0 0"),
         "Atom Ti1 of data_t: the equivalent U = 0.02111 A^2"},
        {two_atoms(ortho, b_iso, "0.42(2)", "0.55", "B", "4.7 0.47 0.32 0 0 0", "0.55 0.63 0.47 0.08 0 0"),
         "Atom Ti1 of data_t: the equivalent B = 1.83 A^2 of its anisotropic row (line 26) disagrees with its "
         "_atom_site_B_iso_or_equiv 0.42(2) (line 16)"},
        // Several atoms in one line.
        {two_atoms(ortho, u_iso, "0.053(2)", "0.070", "U", ti, o),
         "Atoms Ti1 (U = 0.005333 A^2, line 26, against 0.053(2), line 16), O1 (U = 0.007 A^2, line 27, against "
         "0.070, line 17) of data_t: the equivalent values of their anisotropic rows disagree with their "
         "_atom_site_U_iso_or_equiv"},
    };
    for (const Case& c : cases) {
        const std::string w = expect_witness_warning(c.text, "disagree", c.warning);
        if (c.warning) {
            EXPECT_EQ(occurrences(w, "disagree"), 1u) << c.text << w;
        }
    }
}

// The cell content the sites give against Z times the formula, in every
// group, where the proportions agree (the card names proportions that
// differ): a formula that is the cell's content beside Z 4, operators of a
// C-centred group given without their centring (COD 1100978: 'Cc' with
// x,y,z and x,-y,z+1/2 only, half the cell's atoms).
TEST(CifWitnesses, ZTimesTheFormulaAgainstTheCellContent) {
    const std::string salt = cell_head("t", "5.64", "5.64", "5.64", "90", "90", "90", "F m -3 m") +
                             "_cell_formula_units_Z 4\n";
    const std::string sites = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                              "_atom_site_fract_y\n_atom_site_fract_z\n";
    const std::string na_cl = sites + "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";
    const std::string cc = cell_head("t", "9.1", "13.2", "11.4", "90", "103.1", "90", "C c") +
                           "_cell_formula_units_Z 4\n_chemical_formula_sum 'Cd I2'\nloop_\n"
                           "_symmetry_equiv_pos_as_xyz\nx,y,z\nx,-y,z+1/2\n" + sites +
                           "Cd1 Cd 0.366 0.197 0.213\nI1 I 0.059 0.116 0.088\nI2 I 0.661 0.116 0.339\n";
    const struct {
        std::string text;
        const char* warning;  // nullptr: nothing of the cell content
    } cases[] = {
        {salt + "_chemical_formula_sum 'Cl Na'\n" + na_cl, nullptr},
        {salt + "_chemical_formula_sum 'Cl4 Na4'\n" + na_cl,
         "The sites of data_t give Na4 Cl4 in the cell under F m -3 m, not the cell content of its "
         "_cell_formula_units_Z 4 times its _chemical_formula_sum 'Cl4 Na4' (Na16 Cl16, H and D aside)"},
        {salt + "_chemical_formula_sum 'Cl2 Na'\n" + na_cl, nullptr},
        {cc, "The sites of data_t give Cd2 I4 in the cell under P 1 c 1, not the cell content of its "
             "_cell_formula_units_Z 4 times its _chemical_formula_sum 'Cd I2' (Cd4 I8, H and D aside)"},
    };
    for (const auto& c : cases) {
        const Read r = read_card_mode(c.text);
        ASSERT_EQ(r.status, 0) << c.text << r.err.message;
        const std::string w = all_warnings(r);
        if (c.warning) EXPECT_NE(w.find(c.warning), std::string::npos) << c.text << w;
        else EXPECT_EQ(w.find("cell content"), std::string::npos) << c.text << w;
    }
}

// A group of two origins named by a Hermann-Mauguin symbol without origin
// words, plain or full, and no operators, is read in origin choice 2 unless
// the file's own cell content (Z times its formula) or its sites rule that
// out: diamond with Si at 0 0 0 and Z 8 held 16 Si, anatase with origin-1
// coordinates lost six of its lines, magnetite in origin-1 coordinates put
// Fe2 and O1 on one site.  Every way of writing the group decides alike;
// words that name the origin are taken, and a witness against them said.
TEST(CifWitnesses, OneOriginFromAllTheFileSays) {
    const std::string diamond =
        cell_head("t", "5.431", "5.431", "5.431", "90", "90", "90", "F d -3 m") + "_chemical_formula_sum 'Si'\n";
    const std::string anatase = cell_head("t", "3.785", "3.785", "9.514", "90", "90", "90", "I 41/a m d") +
                                "_chemical_formula_sum 'O2 Ti'\n_cell_formula_units_Z 4\n";
    const std::string full_anatase = cell_head("t", "3.785", "3.785", "9.514", "90", "90", "90", "I 41/a 2/m 2/d") +
                                     "_chemical_formula_sum 'O2 Ti'\n_cell_formula_units_Z 4\n";
    const auto with_symbol = [](const std::string& hm) {
        return cell_head("t", "5.431", "5.431", "5.431", "90", "90", "90", hm) + "_chemical_formula_sum 'Si'\n";
    };
    const auto magnetite = [](const std::string& hm) {
        return cell_head("t", "8.3941", "8.3941", "8.3941", "90", "90", "90", hm);
    };
    const std::string sites = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                              "_atom_site_fract_y\n_atom_site_fract_z\n";
    const struct {
        std::string text;
        const char* setting;  // nullptr: refused
        const char* said;     // in the warnings or the refusal; nullptr: nothing about the origin
    } cases[] = {
        {diamond + "_cell_formula_units_Z 8\n" + sites + "Si1 Si 0 0 0\n", "Fd-3m:1",
         "The sites of data_t give Si16 in the cell in origin choice 2 of F d -3 m and Si8 in origin choice 1, as its "
         "_cell_formula_units_Z 8 times its _chemical_formula_sum 'Si' (Si8, H and D aside) states: space group "
         "F d -3 m :1 is used"},
        {diamond + "_cell_formula_units_Z 8\n" + sites + "Si1 Si 0.125 0.125 0.125\n", "Fd-3m:2", nullptr},
        // Nothing to tell by: no Z, and sites that fit either origin.
        {diamond + sites + "Si1 Si 0 0 0\n", "Fd-3m:2", nullptr},
        // The content and the sites disagree: said, the content taken.
        {diamond + "_cell_formula_units_Z 192\n" + sites + "Si1 Si 0.1 0.2 0.3\n", "Fd-3m:2",
         "The fully occupied atoms of data_t share sites in origin choice 2 of F d -3 m (the images of Si1 0.665 A "
         "apart) and none do in origin choice 1, but its _cell_formula_units_Z 192 times its _chemical_formula_sum "
         "'Si' (Si192, H and D aside) fits origin choice 2 alone: space group F d -3 m :2 is used"},
        // A Z that fits neither origin.
        {diamond + "_cell_formula_units_Z 4\n" + sites + "Si1 Si 0 0 0\n", nullptr,
         "The sites of data_t give Si16 in the cell in origin choice 2 of F d -3 m and Si8 in origin choice 1, "
         "neither of them the cell content of its _cell_formula_units_Z 4 times its _chemical_formula_sum 'Si' "
         "(Si4, H and D aside): the origin its coordinates are in is not known; the structure is not read"},
        // The Hall symbol, or a suffix, names the origin; the content against it is said.
        {replace_first(diamond, "_chemical", "_symmetry_space_group_name_Hall '-F 4vw 2vw 3'\n_chemical") +
             "_cell_formula_units_Z 8\n" + sites + "Si1 Si 0 0 0\n",
         "Fd-3m:2",
         "The sites of data_t give Si16 in the cell in origin choice 2 of F d -3 m :2, which the file names, and Si8 "
         "in origin choice 1, as its _cell_formula_units_Z 8 times its _chemical_formula_sum 'Si' (Si8, H and D "
         "aside) states: origin choice 2 is kept"},
        {replace_first(diamond, "'F d -3 m'", "'F d -3 m :2'") + "_cell_formula_units_Z 8\n" + sites +
             "Si1 Si 0 0 0\n",
         "Fd-3m:2", "origin choice 2 is kept"},
        {replace_first(diamond, "'F d -3 m'", "'F d -3 m :2'") + "_cell_formula_units_Z 8\n" + sites +
             "Si1 Si 0.125 0.125 0.125\n",
         "Fd-3m:2", nullptr},
        {anatase + sites + "Ti1 Ti 0 0 0\nO1 O 0 0 0.2083\n", "I41/amd:1", "space group I 41/a m d :1 is used"},
        {anatase + sites + "Ti1 Ti 0 0.75 0.125\nO1 O 0 0.25 0.0833\n", "I41/amd:2", nullptr},
        // The full symbol decides as the plain one.
        {full_anatase + sites + "Ti1 Ti 0 0.75 0.125\nO1 O 0 0.25 0.0833\n", "I41/amd:2", nullptr},
        {full_anatase + sites + "Ti1 Ti 0 0 0\nO1 O 0 0 0.2083\n", "I41/amd:1",
         "in origin choice 2 of I 41/a 2/m 2/d and O8 Ti4 in origin choice 1, as its _cell_formula_units_Z 4 times "
         "its _chemical_formula_sum 'O2 Ti' (O8 Ti4, H and D aside) states: space group I 41/a m d :1 is used"},
        {with_symbol("F 41/d -3 2/m") + sites + "Si1 Si 0.125 0.125 0.125\n", "Fd-3m:2", nullptr},
        {with_symbol("P n n n") + "_cell_formula_units_Z 2\n" + sites + "Si1 Si 0 0 0\n", "Pnnn:1",
         "space group P n n n :1 is used"},
        {with_symbol("P 2/n 2/n 2/n") + "_cell_formula_units_Z 2\n" + sites + "Si1 Si 0 0 0\n", "Pnnn:1",
         "space group P n n n :1 is used"},
        {with_symbol("P n n n") + "_cell_formula_units_Z 1\n" + sites + "Si1 Si 0 0 0\n", nullptr,
         "neither of them the cell content"},
        {with_symbol("P 2/n 2/n 2/n") + "_cell_formula_units_Z 1\n" + sites + "Si1 Si 0 0 0\n", nullptr,
         "neither of them the cell content"},
        // Origin words name the origin; a content against them is said.
        {with_symbol("F d -3 m (origin choice 1)") + "_cell_formula_units_Z 8\n" + sites + "Si1 Si 0 0 0\n",
         "Fd-3m:1", nullptr},
        {with_symbol("F d -3 m (origin choice 1)") + "_cell_formula_units_Z 8\n" + sites +
             "Si1 Si 0.125 0.125 0.125\n",
         "Fd-3m:1",
         "The sites of data_t give Si16 in the cell in origin choice 1 of F d -3 m :1, which the file names, and Si8 "
         "in origin choice 2, as its _cell_formula_units_Z 8 times its _chemical_formula_sum 'Si' (Si8, H and D "
         "aside) states: origin choice 1 is kept"},
        {with_symbol("F d -3 m {origin @ centre (-3m)}") + sites + "Si1 Si 0.125 0.125 0.125\n", "Fd-3m:2", nullptr},
        {with_symbol("F d -3 m {origin @ -43m}") + sites + "Si1 Si 0 0 0\n", "Fd-3m:1", nullptr},
        {with_symbol("F d -3 m S") + sites + "Si1 Si 0 0 0\n", "Fd-3m:1", nullptr},
        // Without Z or formula the sites tell: magnetite in origin-1 coordinates.
        {magnetite("F d -3 m") + sites + "Fe1 Fe 0 0 0\nFe2 Fe 0.625 0.625 0.625\nO1 O 0.3799 0.3799 0.3799\n",
         "Fd-3m:1",
         "The fully occupied atoms of data_t share sites in origin choice 2 of F d -3 m (Fe2 and O1 0.071 A apart) "
         "and none do in origin choice 1: space group F d -3 m :1 is used"},
        {magnetite("F 41/d -3 2/m") + sites +
             "Fe1 Fe 0 0 0\nFe2 Fe 0.625 0.625 0.625\nO1 O 0.3799 0.3799 0.3799\n",
         "Fd-3m:1", "space group F d -3 m :1 is used"},
        {magnetite("F d -3 m") + sites + "Fe1 Fe 0.125 0.125 0.125\nFe2 Fe 0.5 0.5 0.5\nO1 O 0.2549 0.2549 0.2549\n",
         "Fd-3m:2", nullptr},
        {magnetite("F d -3 m :2") + sites + "Fe1 Fe 0 0 0\nFe2 Fe 0.625 0.625 0.625\nO1 O 0.3799 0.3799 0.3799\n",
         "Fd-3m:2",
         "The fully occupied atoms of data_t share sites in origin choice 2 of F d -3 m :2, which the file names, "
         "(Fe2 and O1 0.071 A apart) and none do in origin choice 1: origin choice 2 is kept"},
    };
    for (const auto& c : cases) {
        const Read r = read_card_mode(c.text);
        const std::string w = all_warnings(r);
        if (!c.setting) {
            EXPECT_NE(r.status, 0) << c.text;
            EXPECT_NE(r.err.message.find(c.said), std::string::npos) << c.text << r.err.message;
            continue;
        }
        ASSERT_EQ(r.status, 0) << c.text << r.err.message;
        std::string setting = r.result.structure.spacegroup.hm_symbol;
        std::erase(setting, ' ');
        EXPECT_EQ(setting, c.setting) << c.text;
        if (c.said) EXPECT_NE(w.find(c.said), std::string::npos) << c.text << w;
        else EXPECT_EQ(w.find("origin choice"), std::string::npos) << c.text << w;
    }
}

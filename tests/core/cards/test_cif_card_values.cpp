// Cards of CIF files with damaged or implausible values, and the reasons of
// files that give no card, as a database build reports them.
#include "core/cards/cifcard.hpp"

#include "core/crystal/atomprops.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/util/listing_warning.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include "tests/core/chemical_tables.hpp"
#include "tests/core/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of CIF files for one test, and the warnings the build is told.
struct CardFolder {
    testfiles::TempFolder folder{"cif_card_values"};
    std::vector<std::string> warnings;
    CardFolder() {
        testtables::load_chemical_tables();
        fileutil::set_warning_sink([this](const std::string& text) { warnings.push_back(text); });
    }
    ~CardFolder() { fileutil::set_warning_sink(nullptr); }
    std::string write(const std::string& name, const std::string& text) const { return folder.file(name, text); }
};

struct Card {
    int status = 0;
    std::string reason;
    std::unique_ptr<cifcard::CifCrystalInfo> rec = std::make_unique<cifcard::CifCrystalInfo>();
};

Card card_of(const std::string& path) {
    Card c;
    c.status = cifcard::cif_to_card(path.c_str(), 0, c.rec.get());
    c.reason = cifcard::last_card_refusal();
    return c;
}

// Each case's file gives no card: it is unreadable, for the case's reason.
template <class Cases>
void expect_unreadable(CardFolder& folder, const Cases& cases) {
    for (const auto& c : cases) {
        const Card card = card_of(folder.write(c.name, c.text));
        EXPECT_EQ(card.status, cardmod::kCardUnreadable) << c.name;
        EXPECT_EQ(card.reason, c.reason) << c.name;
    }
}

// Each case's file gives a card; the build's warnings that hold `topic`
// are the case's warning after the file's path, or none when it is empty.
template <class Cases>
void expect_card_warnings(CardFolder& folder, const Cases& cases, const std::string& topic) {
    for (const auto& c : cases) {
        folder.warnings.clear();
        const std::string path = folder.write(c.name, c.text);
        const Card made = card_of(path);
        ASSERT_EQ(made.status, 0) << c.name << ": " << made.reason;
        std::vector<std::string> about;
        for (const std::string& w : folder.warnings)
            if (w.find(topic) != std::string::npos) about.push_back(w);
        if (c.warning.empty())
            EXPECT_TRUE(about.empty()) << c.name << ": " << textutil::joined(about, "\n");
        else
            EXPECT_EQ(about, std::vector<std::string>{path + ": " + c.warning}) << c.name;
    }
}

std::size_t count_of(const std::vector<std::string>& lines, const std::string& text) {
    std::size_t n = 0;
    for (const std::string& l : lines) n += l == text ? 1 : 0;
    return n;
}

const std::string kCubic = "_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n_cell_angle_alpha 90\n"
                           "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'F m -3 m'\n";
// Rock salt in kCubic, its site loop's head and the two sites (lines 15
// and 16 of the file).
const std::string kSitesHead = "data_s\n" + kCubic +
                               "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                               "_atom_site_fract_y\n_atom_site_fract_z\n";
const std::string kSalt = "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";
// How a refusal of the structure ends.
const std::string kNotRead = "; the structure is not read";

// Seven site rows "<prefix>1 <type> 0.1 0.07 0.3" ... at places 0.5 A apart
// at least, z last.
std::string many_rows(const std::string& prefix, const std::string& type) {
    std::string rows;
    for (int i = 1; i <= 7; ++i)
        rows += prefix + std::to_string(i) + " " + type + " 0." + std::to_string(i) + " 0.0" + std::to_string(i + 2) +
                " 0.3\n";
    return rows;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Quartz-like, P 32 2 1, with an isotropic column.
std::string quartz(const std::string& si, const std::string& o, const std::string& aniso_rows = "") {
    std::string text =
        "data_t\n_cell_length_a 4.9\n_cell_length_b 4.9\n_cell_length_c 5.4\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 120\n_symmetry_space_group_name_H-M 'P 32 2 1'\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nSi1 Si 0.4697 0 0.3333 " + si +
        "\nO1 O 0.4135 0.2669 0.2144 " + o + "\n";
    if (!aniso_rows.empty())
        text += "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
                "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n" +
                aniso_rows;
    return text;
}

// The quartz file with its labels written "Si(1)" and "O(1)".
std::string bracketed(std::string text) {
    for (const auto& [from, to] : {std::pair{"\nSi1 Si", "\nSi(1) Si"}, std::pair{"\nO1 O", "\nO(1) O"}})
        text.replace(text.find(from), std::string(from).size(), to);
    return text;
}

const std::string kSiRow = "Si1 0.0066 0.0058 0.0064 0.0029 0 -0.0001\n";
// Its U_eq is 0.0111 A^2.
const std::string kORow = "O1 0.0125 0.0097 0.0127 0.0068 0.0020 0.0010\n";

// The card `b` is the card `a`: same atoms, formula, symmetry, cell and lines.
void expect_same_card(const cifcard::CifCrystalInfo& b, const cifcard::CifCrystalInfo& a, const std::string& name) {
    EXPECT_EQ(b.atomCount, a.atomCount) << name;
    EXPECT_EQ(b.z, a.z) << name;
    EXPECT_EQ(std::string(b.formula), a.formula) << name;
    EXPECT_EQ(std::string(b.spaceGroup), a.spaceGroup) << name;
    EXPECT_EQ(std::string(b.name), a.name) << name;
    EXPECT_EQ(std::string(b.mineralName), a.mineralName) << name;
    EXPECT_EQ(b.rir, a.rir) << name;
    EXPECT_EQ(0, std::memcmp(b.cell, a.cell, sizeof a.cell)) << name;
    ASSERT_EQ(b.lineCount, a.lineCount) << name;
    for (int i = 0; i < a.lineCount; ++i) {
        EXPECT_EQ(b.h[i], a.h[i]) << name << " " << i;
        EXPECT_EQ(b.k[i], a.k[i]) << name << " " << i;
        EXPECT_EQ(b.l[i], a.l[i]) << name << " " << i;
        EXPECT_EQ(b.d[i], a.d[i]) << name << " " << i;
        EXPECT_EQ(b.intensityScaled[i], a.intensityScaled[i]) << name << " " << i;
    }
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

std::string replace_once(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Files that give no card say what is wrong with them; other reasons stay.
TEST(CifCardValues, RefusalsNameWhatIsWrong) {
    CardFolder folder;
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty.cif", "", "the file is empty"},
        {"blank.cif", "\n  \r\n\t\n", "the file is empty"},
        {"notes.cif", "Sample notes, measured 2021 on the D8.\nPlease keep.\n", "no data block"},
        {"dup.cif",
         "data_dup\n" + kCubic + "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_label\n"
                                 "_atom_site_fract_y\n_atom_site_fract_z\n" + kSalt,
         "the loop tag _atom_site_label is given twice (line 12)"},
        {"twice.cif",
         "data_1\n" + kCubic + "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                               "? ? ? ?\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                               "_atom_site_fract_z\n? ? ? ?\n",
         "the loop tag _atom_site_label is given twice (line 16)"},
        {"none.cif", "data_none\n" + kCubic, "no atoms"},
        {"ragged.cif",
         "data_r\n" + kCubic + "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                               "_atom_site_fract_y\n_atom_site_fract_z\nNa1 Na 0 0 0\nCl1 Cl 0.5 0.5\n",
         "The atom list of data_r (line 12) has values missing or in excess; the structure is not read"},
        // The label given twice makes the kSalt uneven: the tag is the cause.
        {"label_twice.cif",
         "data_r\n" + kCubic + "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                               "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_label\n" + kSalt,
         "The atom list of data_r (line 12) has values missing or in excess: its loop tag _atom_site_label is "
         "given twice (line 15); the structure is not read"},
        // A NUL inside a number gave a = 5 A and a card.
        {"nul.cif",
         "data_n\n" + std::string("_cell_length_a 5\0.64\n", 21) + kCubic.substr(kCubic.find('\n') + 1) +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\n" + kSalt,
         "The file is damaged: the control code 0x00 stands inside line 2, column 17; the structure is not read"},
        // So did a ^Z, and a NUL in place of the last digit gave a = 5.6 A.
        {"sub.cif",
         "data_n\n_cell_length_a 5\x1A.64\n" + kCubic.substr(kCubic.find('\n') + 1) +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\n" + kSalt,
         "The file is damaged: the control code 0x1A stands inside line 2, column 17; the structure is not read"},
        {"last_digit.cif",
         "data_n\n" + std::string("_cell_length_a 5.6\0\n", 20) + kCubic.substr(kCubic.find('\n') + 1) +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\n" + kSalt,
         "The file is damaged: the control code 0x00 stands inside line 2, column 19; the structure is not read"},
    };
    expect_unreadable(folder, cases);
}

// A U_22 of "0.0058(l0)" gives the card of 0.0058, not a refusal.
TEST(CifCardValues, UnreadableUncertaintyGivesTheCardOfTheValue) {
    CardFolder folder;
    const std::string clean_path = folder.write("clean.cif", quartz("0.0066", "0.0111", kSiRow + kORow));
    const std::string garbled_path = folder.write(
        "garbled.cif", quartz("0.0066", "0.0111", "Si1 0.0066 0.0058(l0) 0.0064 0.0029 0 -0.0001\n" + kORow));
    const Card clean = card_of(clean_path);
    ASSERT_EQ(clean.status, 0) << clean.reason;
    EXPECT_TRUE(folder.warnings.empty());
    const Card garbled = card_of(garbled_path);
    ASSERT_EQ(garbled.status, 0) << garbled.reason;
    ASSERT_EQ(garbled.rec->lineCount, clean.rec->lineCount);
    for (int i = 0; i < clean.rec->lineCount; ++i) {
        EXPECT_EQ(garbled.rec->h[i], clean.rec->h[i]) << i;
        EXPECT_EQ(garbled.rec->l[i], clean.rec->l[i]) << i;
        EXPECT_EQ(garbled.rec->intensityScaled[i], clean.rec->intensityScaled[i]) << i;
    }
    ASSERT_EQ(folder.warnings.size(), 1u);
    EXPECT_EQ(folder.warnings[0], garbled_path + ": Atom Si1 of data_t (garbled.cif, line 26): the U_22 value "
                                                 "'0.0058(l0)' has a standard uncertainty that cannot be read; "
                                                 "its value 0.0058 is used");
}

// Displacements the card cannot use are replaced by the element's default,
// and the build is told of each atom once, in one line per kind.
TEST(CifCardValues, DisplacementsReplacedByTheDefaultAreNamed) {
    CardFolder folder;
    const std::string outside = " lies outside 0 < B <= 100 A^2; the default B = ";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> told;  // after "<path>: "
    } cases[] = {
        {"negative.cif", quartz("-0.5", "0.0127"),
         {"Atom Si1: its isotropic displacement B = -39.48 A^2 (U = -0.5 A^2)" + outside +
          "1 A^2 of its element is used"}},
        {"large.cif", quartz("0.0066", "50"),
         {"Atom O1: its isotropic displacement B = 3948 A^2 (U = 50 A^2)" + outside + "3 A^2 of its element is used"}},
        {"huge_tensor.cif", quartz("?", "0.0127", "Si1 1e30 1e30 1e30 0 0 0\n"),
         {"Atom Si1: the equivalent B = 9.65e+31 A^2 of its anisotropic displacements" + outside +
          "1 A^2 of its element is used"}},
        {"indefinite.cif", quartz("0.0066", "?", kSiRow + "O1 0.01 0.01 0.01 0.03 0 0\n"),
         {"Atom O1 of data_t: its anisotropic displacements are not positive definite and no isotropic one is "
          "given; the default B = 1 A^2 is used"}},
        // Atoms of one kind of warning: one line names them all.
        {"indefinite_both.cif", quartz("?", "?", "Si1 0.01 0.01 0.01 0.03 0 0\nO1 0.01 0.01 0.01 0.03 0 0\n"),
         {"Atoms Si1, O1 of data_t: their anisotropic displacements are not positive definite and no isotropic "
          "ones are given; the default B = 1 A^2 is used"}},
        {"negative_both.cif", quartz("-0.5", "50"),
         {"Atoms Si1 (B = -39.48 A^2), O1 (B = 3948 A^2): their isotropic displacements lie outside 0 < B <= 100 "
          "A^2; the defaults of their elements, B = 1 or 3 A^2, are used"}},
        // Labels with brackets, as many files write them, keep them.
        {"bracketed.cif", bracketed(quartz("-0.5", "50")),
         {"Atoms Si(1) (B = -39.48 A^2), O(1) (B = 3948 A^2): their isotropic displacements lie outside 0 < B <= "
          "100 A^2; the defaults of their elements, B = 1 or 3 A^2, are used"}},
        {"minus_zero.cif", quartz("-0.000", "0.0127"),
         {"Atom Si1: its isotropic displacement B = 0 A^2 (U = 0 A^2)" + outside + "1 A^2 of its element is used"}},
        // Without labels (as macromolecular files are): the atom's place and element.
        {"unlabelled.cif",
         "data_u\n" + kCubic +
             "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
             "_atom_site_B_iso_or_equiv\nNa 0 0 0 1\nCl 0.5 0.5 0.5 0\n",
         {"Atom number 2 (Cl): its isotropic displacement B = 0 A^2 (U = 0 A^2)" + outside +
          "3 A^2 of its element is used"}},
        {"unlabelled_both.cif",
         "data_u\n" + kCubic +
             "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
             "_atom_site_B_iso_or_equiv\nNa 0 0 0 -1\nCl 0.5 0.5 0.5 0\n",
         {"Atoms number 1 (Na, B = -1 A^2), number 2 (Cl, B = 0 A^2): their isotropic displacements lie outside "
          "0 < B <= 100 A^2; the defaults of their elements, B = 1 or 3 A^2, are used"}},
        {"unknown_both.cif", quartz("?", "?", "Si1 ? ? ? ? ? ?\nO1 0.01 0.01 0.01 0 0 .\n"),
         {"Atoms Si1, O1 of data_t: their anisotropic displacements are given as ? or . and no isotropic ones are "
          "given; the default B = 1 A^2 is used"}},
        {"fine.cif", quartz("0.0066", "0.0111", kSiRow + kORow), {}},
    };
    for (const Case& c : cases) {
        folder.warnings.clear();
        const std::string path = folder.write(c.name, c.text);
        const Card card = card_of(path);
        ASSERT_EQ(card.status, 0) << c.name << " " << card.reason;
        EXPECT_EQ(folder.warnings.size(), c.told.size()) << c.name;
        for (const std::string& t : c.told) EXPECT_EQ(count_of(folder.warnings, path + ": " + t), 1u) << c.name << "\n" << t;
    }
}

// The atoms a warning concerns are told in one line per kind of warning, a
// few by name and the rest counted, so that a structure of thousands of
// atoms gives a line a reader can use.
TEST(CifCardValues, AtomsOfAWarningAreNamedAndCountedInOneLinePerKind) {
    CardFolder folder;
    std::string text = "data_p\n_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n"
                       "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
                       "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                       "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n";
    const std::vector<std::string> oxygens = {"O1", "O2", "O3", "O13", "O14"};
    std::string aniso = "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
                        "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n";
    std::string indefinite, zero;
    for (std::size_t i = 0; i < oxygens.size(); ++i) {
        text += oxygens[i] + " O " + std::to_string(0.1 * double(i + 1)) + " 0.5 0.5 ?\n";
        aniso += oxygens[i] + " 0.01 0.01 0.01 0.03 0 0\n";
        indefinite += (i ? ", " : "") + oxygens[i];
    }
    for (int i = 1; i <= 60; ++i) {
        const std::string label = "Na_site_" + std::to_string(i);
        text += label + " Na " + std::to_string(i * 0.015) + " 0.1 0.2 0\n";
        if (i <= 5) zero += (i > 1 ? ", " : "") + label;
    }
    const std::string path = folder.write("many.cif", text + aniso);
    const Card card = card_of(path);
    ASSERT_EQ(card.status, 0) << card.reason;
    const std::vector<std::string> told = {
        path + ": Atoms " + indefinite + " of data_p: their anisotropic displacements are not positive definite "
                                         "and no isotropic ones are given; the default B = 1 A^2 is used",
        path + ": Atoms " + zero + " and 55 more: their isotropic displacements B = 0 A^2 (U = 0 A^2) lie outside 0 < B <= "
                                   "100 A^2; the default B = 1 A^2 of their element is used"};
    std::vector<std::string> about_atoms = folder.warnings;
    std::erase_if(about_atoms,
                  [](const std::string& w) { return w.find(": The card's lines come from") != std::string::npos; });
    EXPECT_EQ(about_atoms, told);
}

// An anisotropic loop of the diagonal terms alone gives the card of a
// diagonal tensor whatever its values; the atoms whose terms the card
// cannot use are named with the default they get.
TEST(CifCardValues, DiagonalAnisotropicLoopGivesTheCardOfItsTensor) {
    CardFolder folder;
    const std::string head =
        "data_t\n_cell_length_a 4.9\n_cell_length_b 4.9\n_cell_length_c 5.4\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 120\n_symmetry_space_group_name_H-M 'P 32 2 1'\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\nSi1 Si 0.4697 0 0.3333\nO1 O 0.4135 0.2669 0.2144\n"
        "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
        "Si1 0.01 0.01 0.01\n";
    const std::string diagonal = "The anisotropic displacements of data_t (line 19) give no U_12, U_13, U_23; "
                                 "they are taken as 0";
    const std::string outside = " of its anisotropic displacements lies outside 0 < B <= 100 A^2; the default B = "
                                "3 A^2 of its element is used";
    struct Case {
        const char* u;
        std::string told;  // beside the diagonal line; empty: none
    } cases[] = {
        {"0.01", ""},
        {"5", "Atom O1: the equivalent B = 482.5 A^2" + outside},
        {"1e6", "Atom O1: the equivalent B = 9.65e+07 A^2" + outside},
        {"-0.01", "Atom O1 of data_t: its anisotropic displacements are not positive definite and no isotropic one "
                  "is given; the default B = 1 A^2 is used"},
        {"?", "Atom O1 of data_t: its anisotropic displacements are given as ? or . and no isotropic one is given; "
              "the default B = 1 A^2 is used"},
        {".", "Atom O1 of data_t: its anisotropic displacements are given as ? or . and no isotropic one is given; "
              "the default B = 1 A^2 is used"},
    };
    for (const Case& c : cases) {
        folder.warnings.clear();
        const std::string path =
            folder.write("diagonal.cif", head + "O1 " + c.u + " " + c.u + " " + c.u + "\n");
        const Card card = card_of(path);
        ASSERT_EQ(card.status, 0) << c.u << " " << card.reason;
        std::vector<std::string> told = {path + ": " + diagonal};
        if (!c.told.empty()) told.push_back(path + ": " + c.told);
        EXPECT_EQ(folder.warnings, told) << c.u;
    }
}

// A CIF as people and programs write it (line ends of CR LF, a byte-order
// mark, tabs between values, letters beyond ASCII in comments and text
// fields, the DOS end mark) gives the card of its plain original.
TEST(CifCardValues, FilesAsWrittenGiveTheCardOfTheirPlainOriginal) {
    CardFolder folder;
    const std::string plain = read_text(std::string(VELMO_SOURCE_DIR) + "/samples/cif/CaCO3_calcite_9009668.cif");
    ASSERT_NE(plain.find("\n;\n"), std::string::npos);
    const auto crlf = [](const std::string& t) {
        std::string out;
        for (char c : t) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    // Blanks between values as tabs, outside text fields and quotes.
    const auto tabs = [](const std::string& t) {
        std::string out;
        bool field = false;
        for (std::size_t from = 0; from < t.size();) {
            const std::size_t end = std::min(t.find('\n', from), t.size());
            std::string line = t.substr(from, end - from);
            if (!line.empty() && line[0] == ';') field = !field;
            else if (!field && line.find_first_of("'\"") == std::string::npos)
                for (char& c : line)
                    if (c == ' ') c = '\t';
            out += line + (end < t.size() ? "\n" : "");
            from = end + 1;
        }
        return out;
    };
    const auto letters = [](std::string t) {
        t.insert(t.find("data_"), "# Messung bei 25 \xC2\xB0" "C, Probe von J. M\xC3\xBCller (\xC3\x85ngstr\xC3\xB6m)\n");
        const std::size_t field = t.find("\n;\n") + 3;
        t.insert(field, " Gem\xC3\xA4\xC3\x9F der Vorschrift, \xE2\x80\x9E" "Calcit\xE2\x80\x9C\n");
        return t;
    };
    // The warnings without the file's name.
    const auto told_of = [&](const std::string& path) {
        std::vector<std::string> told;
        for (const std::string& w : folder.warnings) told.push_back(w.substr(w.rfind(path, 0) == 0 ? path.size() : 0));
        return told;
    };
    const std::string plain_path = folder.write("plain.cif", plain);
    const Card original = card_of(plain_path);
    ASSERT_EQ(original.status, 0) << original.reason;
    const std::vector<std::string> told = told_of(plain_path);
    const struct {
        const char* name;
        std::string text;
    } variants[] = {
        {"crlf.cif", crlf(plain)},
        {"bom.cif", "\xEF\xBB\xBF" + plain},
        {"tabs.cif", tabs(plain)},
        {"letters.cif", letters(plain)},
        {"dos_end.cif", plain + "\x1A"},
        {"all.cif", "\xEF\xBB\xBF" + crlf(tabs(letters(plain))) + "\x1A"},
    };
    for (const auto& v : variants) {
        ASSERT_NE(v.text, plain);
        folder.warnings.clear();
        const std::string path = folder.write(v.name, v.text);
        const Card card = card_of(path);
        ASSERT_EQ(card.status, 0) << v.name << ": " << card.reason;
        EXPECT_EQ(told_of(path), told) << v.name;
        expect_same_card(*card.rec, *original.rec, v.name);
    }
}

// A loop row (an atom, an operator) replaced by a line of control codes,
// and a code in place of a digit of a row, refuse the file: the row was
// passed over, and NaCl gave the card of Na (RIR 4.93 -> 4.09).
TEST(CifCardValues, DamagedLoopRowsRefuseTheFile) {
    CardFolder folder;
    const std::string nacl = read_text(std::string(VELMO_SOURCE_DIR) + "/samples/cif/NaCl_halite_9008678.cif");
    const std::string cl = "Cl 0.50000 0.50000 0.50000";
    const std::string op = "-x,-y,-z\n";
    ASSERT_EQ(card_of(folder.write("plain.cif", nacl)).status, 0);
    const std::string damaged = "The file is damaged: the control code ";
    const auto line_of = [&](const std::string& text) {
        return std::to_string(std::count(nacl.begin(), nacl.begin() + static_cast<long>(nacl.find(text)), '\n') + 1);
    };
    const std::string cl_line = line_of("\n" + cl) , op_line = line_of("\n" + op);
    const std::string cl_at = std::to_string(std::stoi(cl_line) + 1), op_at = std::to_string(std::stoi(op_line) + 1);
    struct Case {
        const char* name;
        std::string text;
        std::string reason;
    } cases[] = {
        {"nul_row.cif", replace_once(nacl, cl, std::string(cl.size(), '\0')),
         damaged + "0x00 fills line " + cl_at + ", column 1 where a row of a loop stands" + kNotRead},
        {"sub_row.cif", replace_once(nacl, cl, "\x1A"), damaged + "0x1A stands inside line " + cl_at + ", column 1" + kNotRead},
        {"nul_op.cif", replace_once(nacl, op, std::string(op.size() - 1, '\0') + "\n"),
         damaged + "0x00 fills line " + op_at + ", column 1 where a row of a loop stands" + kNotRead},
        {"nul_digit.cif", replace_once(nacl, cl, "Cl 0.50000 0.50000 0.5000" + std::string(1, '\0')),
         damaged + "0x00 stands inside line " + cl_at + ", column 26" + kNotRead},
        {"sub_digit.cif", replace_once(nacl, cl, "Cl 0.50000 0.5\x1A" "000 0.50000"),
         damaged + "0x1A stands inside line " + cl_at + ", column 15" + kNotRead},
    };
    expect_unreadable(folder, cases);
}

// A form feed that begins a line is a page break, before the next block
// (as concatenated files have) and in a text field; a line of form feeds or
// vertical tabs is a blank line, between two loops, after the last one and
// at the end of the file: the file was refused.
TEST(CifCardValues, PageBreaksGiveTheCardOfThePlainFile) {
    CardFolder folder;
    const std::string dir = std::string(VELMO_SOURCE_DIR) + "/samples/cif/";
    const std::string nacl = read_text(dir + "NaCl_halite_9008678.cif");
    const std::string calcite = read_text(dir + "CaCO3_calcite_9009668.cif");
    const Card plain = card_of(folder.write("plain.cif", nacl));
    ASSERT_EQ(plain.status, 0) << plain.reason;
    const Card plain_calcite = card_of(folder.write("plain_calcite.cif", calcite));
    ASSERT_EQ(plain_calcite.status, 0) << plain_calcite.reason;
    ASSERT_NE(calcite.find("\n;\n"), std::string::npos);
    const struct {
        const char* name;
        std::string text;
        const Card& original;
    } cases[] = {
        {"concatenated.cif", nacl + "\f" + calcite, plain},
        {"page_line.cif", nacl + "\f\n" + calcite, plain},
        {"field.cif", replace_once(calcite, "\n;\n", "\n;\n\f"), plain_calcite},
        {"between_loops.cif", replace_once(nacl, "\nloop_\n_atom_site_label", "\n\f\f\nloop_\n_atom_site_label"), plain},
        {"after_loops.cif", nacl + "\f\n\v\n", plain},
        {"at_end.cif", nacl + "\f", plain},
        {"between_rows.cif", replace_once(nacl, "\n" + std::string("Cl "), "\n\f\nCl "), plain},
    };
    for (const auto& c : cases) {
        const Card card = card_of(folder.write(c.name, c.text));
        ASSERT_EQ(card.status, 0) << c.name << ": " << card.reason;
        expect_same_card(*card.rec, *c.original.rec, c.name);
    }
}

// One atom site written as tag-value pairs (as CIF writers give an
// element), anisotropic displacements and an operator given so, read as a
// loop of one row: the atom site was "no atoms".
TEST(CifCardValues, SingleItemsOfLoopedCategoriesAreALoopOfOneRow) {
    CardFolder folder;
    const std::string data = std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/";
    const Card loop = card_of(data + "cif/reference/Zn_zinc_9008522.cif");
    ASSERT_EQ(loop.status, 0) << loop.reason;
    const Card items = card_of(data + "cif_forms/Zn_zinc_9008522_items.cif");
    ASSERT_EQ(items.status, 0) << items.reason;
    expect_same_card(*items.rec, *loop.rec, "Zn_zinc_9008522_items.cif");

    // P 1 given by its one operator, an atom with its U tensor.
    const std::string cell = "data_p\n_cell_length_a 3.1\n_cell_length_b 3.3\n_cell_length_c 3.7\n"
                             "_cell_angle_alpha 90\n_cell_angle_beta 95\n_cell_angle_gamma 90\n";
    const std::string aniso_tags[] = {"_atom_site_aniso_label", "_atom_site_aniso_U_11", "_atom_site_aniso_U_22",
                                      "_atom_site_aniso_U_33", "_atom_site_aniso_U_12", "_atom_site_aniso_U_13",
                                      "_atom_site_aniso_U_23"};
    const std::string aniso_values[] = {"Cu1", "0.01", "0.03", "0.02", "0.004", "0", "0"};
    std::string items_text = cell + "_symmetry_equiv_pos_as_xyz 'x, y, z'\n_atom_site_label Cu1\n"
                                    "_atom_site_type_symbol Cu\n_atom_site_fract_x 0.1\n_atom_site_fract_y 0.2\n"
                                    "_atom_site_fract_z 0.3\n_atom_site_U_iso_or_equiv 0.02\n";
    std::string loop_text = cell + "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\nloop_\n_atom_site_label\n"
                                   "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                                   "_atom_site_U_iso_or_equiv\nCu1 Cu 0.1 0.2 0.3 0.02\nloop_\n";
    std::string row;
    for (std::size_t k = 0; k < std::size(aniso_tags); ++k) {
        items_text += aniso_tags[k] + " " + aniso_values[k] + "\n";
        loop_text += aniso_tags[k] + "\n";
        row += aniso_values[k] + " ";
    }
    loop_text += row + "\n";
    const Card p1_loop = card_of(folder.write("p1_loop.cif", loop_text));
    ASSERT_EQ(p1_loop.status, 0) << p1_loop.reason;
    const Card p1_items = card_of(folder.write("p1_items.cif", items_text));
    ASSERT_EQ(p1_items.status, 0) << p1_items.reason;
    expect_same_card(*p1_items.rec, *p1_loop.rec, "p1_items.cif");
    // The tensor is read: the card is not that of the isotropic atom.
    const Card iso = card_of(folder.write("p1_iso.cif", items_text.substr(0, items_text.find("_atom_site_aniso_"))));
    ASSERT_EQ(iso.status, 0) << iso.reason;
    EXPECT_NE(std::vector<float>(iso.rec->intensityScaled, iso.rec->intensityScaled + iso.rec->lineCount),
              std::vector<float>(p1_items.rec->intensityScaled, p1_items.rec->intensityScaled + p1_items.rec->lineCount));
}

// A site that is no hydrogen and has no element or no position gives no
// card: the card of the other sites is another compound (a mixed site in the
// Pauling-file form was left out in silence, the card of K alone was made
// for KMnF3).  Hydrogen left out keeps its warning and the card; dummy sites
// are no sites.
TEST(CifCardValues, SitesWithoutElementOrPositionGiveNoCard) {
    CardFolder folder;
    const Card plain = card_of(folder.write("plain.cif", kSitesHead + kSalt));
    ASSERT_EQ(plain.status, 0) << plain.reason;
    struct Case {
        const char* name;
        std::string text;
        int status;
        std::string reason;  // empty: the plain card
    } cases[] = {
        {"mixture.cif", kSitesHead + kSalt + "T '0.648(4)Mn + 0.352(4)Fe' 0.25 0.25 0.25\n",
         cardmod::kCardNoUsableAtoms,
         "Atom T of data_s (line 17): the type symbol '0.648(4)Mn + 0.352(4)Fe' names no element, nor does the label" +
             kNotRead},
        {"unknown.cif", kSitesHead + kSalt + "Q1 ? 0.25 0.25 0.25\n", cardmod::kCardNoUsableAtoms,
         "Atom Q1 of data_s (line 17): no type symbol is given and the label names no element" + kNotRead},
        {"dots.cif", kSitesHead + kSalt + "F1 F .5 . .\n", cardmod::kCardUnreadable,
         "Atom F1 of data_s (line 17): its position is not given (y '.', z '.')" + kNotRead},
        {"no_place.cif", kSitesHead + "Mn1 Mn . . .\n" + kSalt, cardmod::kCardUnreadable,
         "Atom Mn1 of data_s (line 15): its position is not given (x '.', y '.', z '.')" + kNotRead},
        {"unknown_z.cif", kSitesHead + kSalt + "O1 O 0.1 0.2 ?\n", cardmod::kCardUnreadable,
         "Atom O1 of data_s (line 17): its position is not given (z '?')" + kNotRead},
        {"vacancies.cif", kSitesHead + "V1 Va 0 0 0\nV2 Vac 0.5 0.5 0.5\n", cardmod::kCardNoUsableAtoms,
         "no usable atoms (every site is a vacancy)"},
        {"hydrogen.cif", kSitesHead + kSalt + "H1 H . . .\n", 0, ""},
        {"dummies.cif",
         replace_once(kSitesHead, "_atom_site_fract_z\n", "_atom_site_fract_z\n_atom_site_calc_flag\n") +
             "Na1 Na 0 0 0 d\nQ1 ? . . . dum\nCl1 Cl 0.5 0.5 0.5 d\nQ2 ? 0.2 0.2 0.2 dum\n",
         0, ""},
    };
    for (const Case& c : cases) {
        folder.warnings.clear();
        const Card card = card_of(folder.write(c.name, c.text));
        EXPECT_EQ(card.status, c.status) << c.name << ": " << card.reason;
        if (c.status != 0) {
            EXPECT_EQ(card.reason, c.reason) << c.name;
            continue;
        }
        expect_same_card(*card.rec, *plain.rec, c.name);
        const std::string warned = textutil::joined(folder.warnings, "\n");
        if (std::string(c.name) == "hydrogen.cif")
            EXPECT_NE(warned.find("1 atom of data_s with a coordinate given as ? or . left out: H1"), std::string::npos)
                << warned;
        else
            EXPECT_EQ(warned.find("Q1"), std::string::npos) << warned;
    }
}

// Type symbols: a charge written with a fraction names its element; Va,
// Vac and vacancy are empty sites, dum (as type symbol or label) a dummy
// one; any other word takes the label's element with a warning naming the
// site, its type symbol and the element.  The label's element was taken in
// silence (Cl for 'Fe2.5+', Mn for 'Va'), and a site labelled dum was
// deuterium.  A refusal names every site that causes it, not the first.
TEST(CifCardValues, TypeSymbolsThatNameNoElementAreNeverPassedOverInSilence) {
    CardFolder folder;
    // The same without a type column.
    const std::string bare_head = "data_s\n" + kCubic +
                                  "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const std::string bare_rows = "Na1 0 0 0\nCl1 0.5 0.5 0.5\n";
    struct Case {
        const char* name;
        std::string text;
        int status;
        const char* formula;  // nullptr: the plain card
        std::string warning;  // the one line about the sites, empty: none
    } cases[] = {
        {"fraction.cif", kSitesHead + "Na1 Na 0 0 0\nCl1 Fe2.5+ 0.5 0.5 0.5\n", 0, "Fe Na", ""},
        {"fraction_sign_first.cif", kSitesHead + "Na1 Na 0 0 0\nCl1 Fe+2.5 0.5 0.5 0.5\n", 0, "Fe Na", ""},
        {"fraction_mn.cif", kSitesHead + "Na1 Na 0 0 0\nCl1 Mn3.33+ 0.5 0.5 0.5\n", 0, "Mn Na", ""},
        {"vacancy.cif", kSitesHead + kSalt + "Mn1 Va 0.25 0.25 0.25\n", 0, nullptr,
         "Site Mn1 of data_s (line 17) is a vacancy (type symbol 'Va'): it holds no atom"},
        {"vacancies.cif", kSitesHead + kSalt + "Mn1 Vac 0.25 0.25 0.25\nMn2 vacancy 0.2 0.2 0.2\nMn3 VA 0.1 0.1 0.1\n",
         0, nullptr,
         "Sites Mn1, Mn2, Mn3 of data_s are vacancies (type symbols 'Vac', 'vacancy', 'VA'): they hold no atom"},
        {"vacancy_unplaced.cif", kSitesHead + kSalt + "Mn1 Va . . .\n", 0, nullptr, ""},
        {"word.cif", kSitesHead + "Na1 Na 0 0 0\nCl1 X 0.5 0.5 0.5\n", 0, nullptr,
         "Atom Cl1 of data_s (line 16): the type symbol 'X' names no element; Cl of its label is taken"},
        {"mixture.cif", kSitesHead + kSalt + "Mn1 '0.648(4)Mn + 0.352(4)Fe' 0.25 0.25 0.25\n", 0, "Cl Mn2 Na",
         "Atom Mn1 of data_s (line 17): the type symbol '0.648(4)Mn + 0.352(4)Fe' names no element; Mn of its label "
         "is taken"},
        {"words.cif", kSitesHead + "Na1 Na 0 0 0\nCl1 X 0.5 0.5 0.5\nMn1 '0.648(4)Mn + 0.352(4)Fe' 0.25 0.25 0.25\n", 0,
         "Cl Mn2 Na",
         "Atoms Cl1 ('X': Cl), Mn1 ('0.648(4)Mn + 0.352(4)Fe': Mn) of data_s: their type symbols name no element; "
         "the elements of their labels are taken"},
        {"dum_type.cif", kSitesHead + kSalt + "Q1 dum 0.25 0.25 0.25\n", 0, nullptr, ""},
        {"dum_both.cif", kSitesHead + kSalt + "dum dum 0.25 0.25 0.25\n", 0, nullptr, ""},
        {"dum_unplaced.cif", kSitesHead + kSalt + "Q1 dum . . .\n", 0, nullptr, ""},
        {"dum_unknown_type.cif", kSitesHead + kSalt + "Dum1 ? 0.25 0.25 0.25\n", 0, nullptr, ""},
        // Deuterium stays deuterium.
        {"deuterium.cif", kSitesHead + kSalt + "D1 D 0.25 0.25 0.25\n", 0, "H2 Cl Na", ""},
        {"deuterium_label.cif", kSitesHead + kSalt + "D1 ? 0.25 0.25 0.25\n", 0, "H2 Cl Na", ""},
        // Refusals name every site.
        {"untyped.cif", kSitesHead + kSalt + "T1 Q 0.25 0.25 0.25\nQ1 ? 0.2 0.2 0.2\n", cardmod::kCardNoUsableAtoms,
         nullptr,
         "Atoms T1 (line 17: type symbol 'Q'), Q1 (line 18: no type symbol) of data_s: neither their type symbols "
         "nor their labels name an element" +
             kNotRead},
        {"dots.cif", kSitesHead + kSalt + "F1 F .5 . .\nO1 O . . ?\n", cardmod::kCardUnreadable, nullptr,
         "Atoms F1 (line 17: y '.', z '.'), O1 (line 18: x '.', y '.', z '?') of data_s: their positions are not "
         "given" +
             kNotRead},
        // A few sites are named and the others counted (every one was named).
        {"many_vacancies.cif", kSitesHead + kSalt + many_rows("Mn", "Va"), 0, nullptr,
         "Sites Mn1, Mn2, Mn3, Mn4, Mn5 and 2 more of data_s are vacancies (type symbol 'Va'): they hold no atom"},
        {"many_words.cif", replace_once(kSitesHead, "'F m -3 m'", "'P 1'") + kSalt + many_rows("Cl", "X"), 0, "Cl8 Na",
         "Atoms Cl1 ('X': Cl), Cl2 ('X': Cl), Cl3 ('X': Cl), Cl4 ('X': Cl), Cl5 ('X': Cl) and 2 more of data_s: their "
         "type symbols name no element; the elements of their labels are taken"},
        {"many_left_out.cif", kSitesHead + kSalt + replace_all(many_rows("H", "H"), " 0.3\n", " ?\n"), 0, nullptr,
         "7 atoms of data_s with a coordinate given as ? or . left out: H1, H2, H3, H4, H5 and 2 more"},
        // Sites that hold no atom give no card, and none of them is said to
        // lack an element.
        {"dummies.cif", kSitesHead + "Q1 dum 0 0 0\nMn1 Va 0.5 0.5 0.5\n", cardmod::kCardNoUsableAtoms, nullptr,
         "no usable atoms (no site holds an atom)"},
    };
    const Card plain = card_of(folder.write("plain.cif", kSitesHead + kSalt));
    ASSERT_EQ(plain.status, 0) << plain.reason;
    for (const Case& c : cases) {
        folder.warnings.clear();
        const std::string path = folder.write(c.name, c.text);
        const Card card = card_of(path);
        EXPECT_EQ(card.status, c.status) << c.name << ": " << card.reason;
        if (c.status != 0) {
            EXPECT_EQ(card.reason, c.warning) << c.name;
            continue;
        }
        if (c.formula) EXPECT_EQ(std::string(card.rec->formula), c.formula) << c.name;
        else expect_same_card(*card.rec, *plain.rec, c.name);
        std::vector<std::string> about_sites;
        for (const std::string& w : folder.warnings)
            for (const char* about : {"type symbol", "vacanc", "left out"})
                if (w.find(about, path.size()) != std::string::npos) {
                    about_sites.push_back(w);
                    break;
                }
        if (c.warning.empty()) EXPECT_TRUE(about_sites.empty()) << c.name << ": " << textutil::joined(about_sites, "\n");
        else EXPECT_EQ(about_sites, std::vector<std::string>{path + ": " + c.warning}) << c.name;
    }
    // A site labelled dum without a type column is no site; D1 is deuterium.
    const Card bare = card_of(folder.write("bare.cif", bare_head + bare_rows));
    ASSERT_EQ(bare.status, 0) << bare.reason;
    for (const char* label : {"dum", "DUM", "Dum12"}) {
        const Card card = card_of(folder.write("bare_dum.cif", bare_head + bare_rows + label + " 0.25 0.25 0.25\n"));
        ASSERT_EQ(card.status, 0) << label << ": " << card.reason;
        expect_same_card(*card.rec, *bare.rec, label);
    }
    const Card d1 = card_of(folder.write("bare_d1.cif", bare_head + bare_rows + "D1 0.25 0.25 0.25\n"));
    ASSERT_EQ(d1.status, 0) << d1.reason;
    EXPECT_EQ(std::string(d1.rec->formula), "H2 Cl Na");
}

// A card whose elements or proportions contradict the file's own
// _chemical_formula_sum is made with a warning naming both formulas,
// hydrogen and deuterium aside; images of a fully occupied site that the
// card's 0.3 A merging took as one are named with their distance.  Neither
// card is made in silence: NiFe2O4 given in one origin of F d -3 m with the
// operators of the other, and hydrogen labelled HOh1 read as holmium.
TEST(CifCardValues, ACardThatContradictsTheFilesFormulaIsNamed) {
    CardFolder folder;
    const std::string spinel = std::string(VELMO_SOURCE_DIR) + "/samples/cif/NiFe2O4_5910064.cif";
    const Card card = card_of(spinel);
    ASSERT_EQ(card.status, 0) << card.reason;
    EXPECT_EQ(std::string(card.rec->formula), "Fe Ni2 O");  // the card is made as it was
    EXPECT_EQ(count_of(folder.warnings,
                       spinel + ": The card's formula Fe Ni2 O disagrees with the file's _chemical_formula_sum "
                                "'Fe2 Ni O4' (H and D aside): the proportions differ: O:Fe:Ni 2:2:4 on the card, 4:2:1 "
                                "in the formula; the "
                                "images of the fully occupied site O (0.283 A apart) are merged into one site"),
              1u)
        << textutil::joined(folder.warnings, "\n");

    // Brucite, Mg(OH)2, its hydrogen labelled without a type column.
    const std::string brucite =
        "data_b\n_chemical_formula_sum 'H2 Mg O2'\n_cell_length_a 3.15\n_cell_length_b 3.15\n_cell_length_c 4.77\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n_symmetry_space_group_name_H-M 'P -3 m 1'\n"
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "Mg1 0 0 0\nO1 0.3333 0.6667 0.22\n";
    const std::string head = "data_s\n" + kCubic +
                             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                             "_atom_site_fract_z\n_atom_site_occupancy\nNa1 Na 0 0 0 1\nCl1 Cl 0.5 0.5 0.5 1\n";
    const auto with_formula = [&](const std::string& formula, const std::string& more = "") {
        return replace_once(head, "data_s\n", "data_s\n_chemical_formula_sum '" + formula + "'\n") + more;
    };
    const std::string prefix = "The card's formula ";
    // O on 8c: Na Cl O2.
    const std::string oxygen = "O1 O 0.25 0.25 0.25 1\n";
    const struct {
        const char* name;
        std::string text;
        std::string warning;  // after the path; empty: none
    } cases[] = {
        {"hoh.cif", brucite + "HOh1 0.3333 0.6667 0.43\n",
         prefix + "Ho2 Mg O2 disagrees with the file's _chemical_formula_sum 'H2 Mg O2' (H and D aside): the card "
                  "holds Ho (atom HOh1), which the formula lacks"},
        {"ho3.cif", brucite + "HO3 0.3333 0.6667 0.43\n",
         prefix + "Ho2 Mg O2 disagrees with the file's _chemical_formula_sum 'H2 Mg O2' (H and D aside): the card "
                  "holds Ho (atom HO3), which the formula lacks"},
        {"brucite.cif", brucite + "H1 0.3333 0.6667 0.43\n", ""},
        {"agrees.cif", with_formula("Cl Na"), ""},
        {"hydrogen_aside.cif", with_formula("Cl H2 Na D"), ""},
        {"extra.cif", with_formula("Cl Na", "K1 K 0.25 0.25 0.25 0.1\n"),
         prefix + "Cl K0.2 Na disagrees with the file's _chemical_formula_sum 'Cl Na' (H and D aside): the card "
                  "holds K (atom K1), which the formula lacks"},
        {"within_rounding.cif", replace_once(with_formula("Cl Na.9"), "Na1 Na 0 0 0 1", "Na1 Na 0 0 0 0.93"), ""},
        {"lacks.cif", with_formula("Cl Na O3"),
         prefix + "Cl Na disagrees with the file's _chemical_formula_sum 'Cl Na O3' (H and D aside): the card lacks "
                  "O, which the formula holds"},
        // Two elements cannot tell which one is off: both ratios are given.
        {"proportions.cif", with_formula("Cl Na2"),
         prefix + "Cl Na disagrees with the file's _chemical_formula_sum 'Cl Na2' (H and D aside): the proportions "
                  "differ: Na:Cl 2:2 on the card, 2:1 in the formula"},
        {"half_na.cif", replace_once(with_formula("Na Cl"), "Na1 Na 0 0 0 1", "Na1 Na 0 0 0 0.5"),
         prefix + "Cl2 Na disagrees with the file's _chemical_formula_sum 'Na Cl' (H and D aside): the "
                  "proportions differ: Na:Cl 1:2 on the card, 1:1 in the formula"},
        {"off_a_little.cif", replace_once(with_formula("Cl Na"), "Na1 Na 0 0 0 1", "Na1 Na 0 0 0 0.97"),
         prefix + "Cl Na disagrees with the file's _chemical_formula_sum 'Cl Na' (H and D aside): the "
                  "proportions differ: Na:Cl 1:1.03 on the card, 1:1 in the formula"},
        // One element is blamed where the others agree, the smaller ratio or the larger.
        {"o_off.cif", with_formula("Na Cl O", oxygen),
         prefix + "Cl Na O2 disagrees with the file's _chemical_formula_sum 'Na Cl O' (H and D aside): the "
                  "proportion of O differs by 100 %"},
        {"na_off.cif", replace_once(with_formula("Na Cl O2", oxygen), "Na1 Na 0 0 0 1", "Na1 Na 0 0 0 0.5"),
         prefix + "Cl2 Na O4 disagrees with the file's _chemical_formula_sum 'Na Cl O2' (H and D aside): the "
                  "proportion of Na differs by 50 %"},
        // The figure to the digit that shows it is over the 2 % allowed.
        {"just_over.cif", with_formula("Na Cl O2", "O1 O 0.25 0.25 0.25 0.9796\n"),
         prefix + "Cl Na O2 disagrees with the file's _chemical_formula_sum 'Na Cl O2' (H and D aside): the "
                  "proportion of O differs by 2.04 %"},
        // A second moiety after its multiplier.
        {"moieties.cif", with_formula("Na Cl O , 1.5 O2", oxygen),
         prefix + "Cl Na O2 disagrees with the file's _chemical_formula_sum 'Na Cl O , 1.5 O2' (H and D aside): "
                  "the proportion of O differs by 50 %"},
        {"moieties_agree.cif", with_formula("Na Cl O , 0.5 O2", oxygen), ""},
        // An element of one side within the formula's written precision.
        {"below_precision.cif", with_formula("Na1.0 Cl1.0", "K1 K 0.25 0.25 0.25 0.01\n"), ""},
        {"above_precision.cif", with_formula("Na1.00 Cl1.00", "K1 K 0.25 0.25 0.25 0.01\n"),
         prefix + "Cl K0.02 Na disagrees with the file's _chemical_formula_sum 'Na1.00 Cl1.00' (H and D aside): the "
                  "card holds K (atom K1), which the formula lacks"},
        // A formula that cannot be read is said to be so.
        {"lower_case.cif", with_formula("na cl"),
         "The file's _chemical_formula_sum 'na cl' is no formula (at character 1): the card's formula Cl Na is not "
         "compared with it"},
        {"fraction.cif", with_formula("Na1/3 Cl"),
         "The file's _chemical_formula_sum 'Na1/3 Cl' is no formula (at character 4): the card's formula Cl Na is "
         "not compared with it"},
        {"no_element.cif", with_formula("Xx Q Na Cl"),
         "The file's _chemical_formula_sum 'Xx Q Na Cl' is no formula (at character 1): the card's formula Cl Na is "
         "not compared with it"},
        // A formula that cannot be read is quoted in a bounded part.
        {"nested.cif", with_formula(std::string(2000, '(') + "Na Cl"),
         "The file's _chemical_formula_sum '" + std::string(100, '(') +
             "...' (2005 characters) is no formula (at "
             "character 1): the card's formula Cl Na is not compared with it"},
        // A card of hydrogen alone beside a formula of other elements: a
        // label damaged to D (Si -> Di), a type symbol H on every site.
        {"label_di.cif",
         replace_once(replace_once(brucite, "'H2 Mg O2'", "'Si'"), "Mg1 0 0 0\nO1 0.3333 0.6667 0.22\n", "Di1 0 0 0\n"),
         prefix + "H disagrees with the file's _chemical_formula_sum 'Si' (H and D aside): the card lacks Si, which "
                  "the formula holds"},
        {"type_h.cif", replace_once(replace_once(with_formula("Na Cl"), "Na1 Na", "Na1 H"), "Cl1 Cl", "Cl1 H"),
         prefix + "H disagrees with the file's _chemical_formula_sum 'Na Cl' (H and D aside): the card lacks Na and "
                  "Cl, which the formula holds"},
        {"no_formula.cif", with_formula("?"), ""},
        {"inapplicable.cif", with_formula("."), ""},
    };
    expect_card_warnings(folder, cases, "_chemical_formula_sum");
}

// Images of a fully occupied site that the card's 0.3 A merging takes as
// one are named also where the file gives no formula to contradict: spinel
// in the origin-2 setting with its origin-1 coordinates gave "Al Mg2 O" in
// silence.
TEST(CifCardValues, MergedImagesOfAWholeSiteAreNamed) {
    CardFolder folder;
    const std::string spinel =
        "data_sp\n_cell_length_a 8.08\n_cell_length_b 8.08\n_cell_length_c 8.08\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'F d -3 m :2'\nloop_\n"
        "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "Mg1 Mg 0 0 0\nAl1 Al 0.625 0.625 0.625\nO1 O 0.387 0.387 0.387\n";
    const struct {
        const char* name;
        std::string text;
        const char* formula;
        std::string warning;  // empty: none
    } cases[] = {
        {"origin2.cif", spinel, "Al Mg2 O",
         "The images of the fully occupied site O1 (0.274 A apart) are merged into one site"},
        {"origin1.cif", replace_once(spinel, "'F d -3 m :2'", "'F d -3 m :1'"), "Al2 Mg O4", ""},
        // Rows of an mmCIF list without labels are named by number and element.
        {"mmcif.cif",
         "data_sp\n_cell.length_a 8.08\n_cell.length_b 8.08\n_cell.length_c 8.08\n_cell.angle_alpha 90\n"
         "_cell.angle_beta 90\n_cell.angle_gamma 90\n_symmetry.space_group_name_H-M 'F d -3 m :2'\nloop_\n"
         "_atom_site.type_symbol\n_atom_site.fract_x\n_atom_site.fract_y\n_atom_site.fract_z\n"
         "Mg 0 0 0\nAl 0.625 0.625 0.625\nO 0.387 0.387 0.387\n",
         "Al Mg2 O", "The images of the fully occupied site number 3 (O) (0.274 A apart) are merged into one site"},
    };
    expect_card_warnings(folder, cases, "merged");
    for (const auto& c : cases)
        EXPECT_EQ(std::string(card_of(folder.write(c.name, c.text)).rec->formula), c.formula) << c.name;
}

// A _cod_database_code that is no whole number is named: the card's id is
// not taken from it (its leading digits gave card 90, 9 or 900).
TEST(CifCardValues, ADatabaseCodeThatIsNoWholeNumberIsNamed) {
    CardFolder folder;
    const auto coded = [](const std::string& code) {
        return replace_once(kSitesHead, "data_s\n", "data_s\n_cod_database_code " + code + "\n") + kSalt;
    };
    const std::string fault = "' of data_s (line 2) is no whole number; the card's id is not taken from it";
    const struct {
        const char* name;
        std::string text;
        std::string warning;  // empty: none
    } cases[] = {
        {"degree.cif", coded("'90\xB0'"), "The _cod_database_code '90\\xB0" + fault},
        {"letters.cif", coded("9OO9005"), "The _cod_database_code '9OO9005" + fault},
        {"blank.cif", coded("'900 9005'"), "The _cod_database_code '900 9005" + fault},
        {"whole.cif", coded("9009005"), ""},
        {"quoted.cif", coded("'9009005'"), ""},
        {"unknown.cif", coded("?"), ""},
    };
    expect_card_warnings(folder, cases, "_cod_database_code");
}

// A loop_ that holds no data names is passed over, and the card made: the
// build says so as a warning naming the line (it said "CIF syntax error"
// and then counted the card as made without one).
TEST(CifCardValues, ALoopWithoutDataNamesIsAWarningOfItsLine) {
    CardFolder folder;
    const std::string loop = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                             "_atom_site_fract_z\nNa1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";
    const Card plain = card_of(folder.write("plain.cif", "data_s\n" + kCubic + loop));
    ASSERT_EQ(plain.status, 0) << plain.reason;
    for (const std::string& empty : {std::string("loop_\n"), std::string("loop_\n# nothing\n")}) {
        folder.warnings.clear();
        const std::string path = folder.write("empty_loop.cif", "data_s\n" + kCubic + empty + loop);
        const Card card = card_of(path);
        ASSERT_EQ(card.status, 0) << card.reason;
        expect_same_card(*card.rec, *plain.rec, "empty_loop.cif");
        EXPECT_EQ(folder.warnings, std::vector<std::string>{path + ": CIF syntax warning in " + path +
                                                            ", line 9: loop_ without data names is ignored"});
    }
}

// Two structures in one block with no data_ line between them: the cell of
// the first was read with the atoms of the second.
TEST(CifCardValues, AtomSitesGivenByTwoLoopsGiveNoCard) {
    CardFolder folder;
    const std::string loop = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                             "_atom_site_fract_z\n";
    const std::string nacl = "data_x\n" + kCubic + loop + "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";  // lines 1 to 16
    const Card plain = card_of(folder.write("plain.cif", nacl));
    ASSERT_EQ(plain.status, 0) << plain.reason;
    const std::string second = "_cell_length_a 6.60\n" + loop + "K1 K 0 0 0\nBr1 Br 0.5 0.5 0.5\n";  // loop_ at line 18
    const Card two = card_of(folder.write("two.cif", nacl + second));
    EXPECT_EQ(two.status, cardmod::kCardUnreadable);
    EXPECT_EQ(two.reason,
              "data_x gives two loops of _atom_site_label with other rows (line 10 and line 19): two structures with "
              "no data_ line between them; the structure is not read");
    // The same loop given twice is one structure.
    const Card again = card_of(folder.write("again.cif", nacl + loop + "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n"));
    ASSERT_EQ(again.status, 0) << again.reason;
    expect_same_card(*again.rec, *plain.rec, "again.cif");
}

// A byte in what is not read refuses nothing: a form feed in a title, a
// degree sign in a word of text of a loop, a no-break space after a whole
// number at a line's end.  Where it stands in a value read it still does.
TEST(CifCardValues, BytesInWhatIsNotReadRefuseNothing) {
    CardFolder folder;
    const std::string head = "data_s\n" + kCubic;
    const std::string loop = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                             "_atom_site_fract_z\n";
    const Card plain = card_of(folder.write("plain.cif", head + loop + kSalt));
    ASSERT_EQ(plain.status, 0) << plain.reason;
    const std::string flagged = replace_once(loop, "_atom_site_fract_z\n", "_atom_site_fract_z\n_atom_site_calc_flag\n");
    struct Case {
        const char* name;
        std::string text;
        const char* reason;  // nullptr: the plain card
    } cases[] = {
        {"title_field.cif", head + "_publ_section_title\n;\nCrystal structure\fof halite\n;\n" + loop + kSalt, nullptr},
        {"title_quoted.cif", head + "_publ_section_title 'Crystal structure\fof halite'\n" + loop + kSalt, nullptr},
        {"journal.cif", head + "_journal_name_full Acta\x01" "Cryst\n" + loop + kSalt, nullptr},
        {"degrees.cif",
         head + "loop_\n_exptl_crystal_face_index_h\n_cod_remark\n1 100\xC2\xB0\n2 5\xC3\x85\n" + loop + kSalt, nullptr},
        {"text_column.cif", head + flagged + "Na1 Na 0 0 0 100\xC2\xB0\nCl1 Cl 0.5 0.5 0.5 d\n", nullptr},
        {"nbsp.cif", replace_once(head, "_cell_length_a 5.64\n", "_cell_length_a 5.64\xA0\n") + loop + kSalt, nullptr},
        {"nbsp_utf8.cif", replace_once(head, "_cell_length_a 5.64\n", "_cell_length_a 5.64\xC2\xA0\n") + loop + kSalt,
         nullptr},
        {"nbsp_row.cif", head + loop + "Na1 Na 0 0 0\xC2\xA0\nCl1 Cl 0.5 0.5 0.5\n", nullptr},
        // A row lost to padding in a loop nothing reads.
        {"authors_nul.cif",
         head + "loop_\n_publ_author_name\n'Smith, J.'\n" + std::string(8, '\0') + "\n'Jones, K.'\n" + loop + kSalt,
         nullptr},
        // In a value read they are damage.
        {"nbsp_inside.cif", replace_once(head, "_cell_length_a 5.64\n", "_cell_length_a 5.6\xA0" "4\n") + loop + kSalt,
         "The cell parameter a of data_s (line 2) is '5.6\\xA04', not a number (it holds the byte 0xA0)"},
        {"cell_code.cif", replace_once(head, "_cell_length_a 5.64\n", "_cell_length_a 5.6\f4\n") + loop + kSalt,
         "The file is damaged: the control code 0x0C stands inside line 2, column 19; the structure is not read"},
        {"split_column.cif", head + "loop_\n_atom_site_label\n_atom_site_Wyckoff_symbol\n_atom_site_type_symbol\n"
                                    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nNa1 4\x01" "a Na 0 0 0\n"
                                    "Cl1 4b Cl 0.5 0.5 0.5\n",
         "The file is damaged: the control code 0x01 stands inside line 16, column 6; the structure is not read"},
        {"degree_number.cif", head + loop + "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\xC2\xB0\n",
         "The file is damaged: the byte 0xC2 stands in a value of a loop row, line 16, column 19; the structure is "
         "not read"},
    };
    for (const Case& c : cases) {
        const Card card = card_of(folder.write(c.name, c.text));
        if (c.reason) {
            EXPECT_NE(card.status, 0) << c.name;
            EXPECT_EQ(card.reason, c.reason) << c.name;
            continue;
        }
        ASSERT_EQ(card.status, 0) << c.name << ": " << card.reason;
        expect_same_card(*card.rec, *plain.rec, c.name);
    }
}

// A symbol given twice in two spellings of one group is one symbol; two
// groups are named.  A damaged byte in a data name or in loop_ is named
// where it leaves the atoms or the cell unread.
TEST(CifCardValues, WordsOfSymbolsAndDamagedNames) {
    CardFolder folder;
    const std::string si = std::string(VELMO_SOURCE_DIR) + "/samples/cif/Si_silicon_2104737.cif";
    ASSERT_EQ(card_of(si).status, 0);
    for (const std::string& w : folder.warnings) EXPECT_EQ(w.find("gives two values"), std::string::npos) << w;
    folder.warnings.clear();
    const std::string text = read_text(si);
    ASSERT_EQ(card_of(folder.write("two_groups.cif", replace_once(text, "'F d -3 m :1'", "'P m -3 m'"))).status, 0);
    const std::string warned = textutil::joined(folder.warnings, "\n");
    EXPECT_NE(warned.find("gives two values for _space_group_name_H-M_alt: 'F d -3 m' (line 38) and 'P m -3 m' "
                          "(line 40, as _symmetry_space_group_name_H-M)"),
              std::string::npos)
        << warned;

    const std::string loop = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                             "_atom_site_fract_z\nNa1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";
    const struct {
        const char* name;
        std::string text;
        std::string reason;
    } cases[] = {
        {"keyword.cif", "data_s\n" + kCubic + replace_once(loop, "loop_", "lo\xC2\xB0p_"),
         "The byte 0xC2 in the keyword 'lo\xC2\xB0p_' of data_s (line 9) stands where a letter was" + kNotRead},
        {"tag.cif", "data_s\n" + kCubic + replace_once(loop, "_atom_site_fract_x", "_atom_site_fr\xB0" "ct_x"),
         "The byte 0xB0 in the data name '_atom_site_fr\\xB0ct_x' of data_s (line 12) stands where a letter was" +
             kNotRead},
        {"cell.cif",
         "data_s\n_cell_length_\xB0 5.64\n_symmetry_space_group_name_H-M 'F m -3 m'\n" + loop,
         "The byte 0xB0 in the data name '_cell_length_\\xB0' of data_s (line 2) stands where a letter was" + kNotRead},
    };
    for (const auto& c : cases) {
        const Card card = card_of(folder.write(c.name, c.text));
        EXPECT_NE(card.status, 0) << c.name;
        EXPECT_EQ(card.reason, c.reason) << c.name;
    }
}

// A cell so large that the reflections of its range pass the cap of a card
// gives the card of the lowest-angle ones, and the build's warning (which
// the file's warnings keep) says where they end.
TEST(CifCardValues, ACardCutAtTheReflectionCapSaysWhereItsReflectionsEnd) {
    CardFolder folder;
    const std::string large =
        "data_l\n_cell_length_a 25\n_cell_length_b 25\n_cell_length_c 25\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
        "_atom_site_fract_y\n_atom_site_fract_z\nNa1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";
    const struct {
        const char* name;
        std::string text;
        std::string warning;  // empty: none
    } cases[] = {
        {"large.cif", large,
         "The card holds only the 50000 reflections of lowest angle, the most a card is computed with: they end at "
         "125.03 degrees 2theta (d = 0.87 A), short of the 150 degrees of its range"},
        {"small.cif",
         replace_once(replace_once(replace_once(large, "a 25\n", "a 12\n"), "b 25\n", "b 12\n"), "c 25\n", "c 12\n"),
         ""},
    };
    expect_card_warnings(folder, cases, "the most a card is computed with");
}

// A card whose lines come from its 500 reflections of lowest angle, of more
// that it holds, says where they end and what it loses beyond them: rock
// salt in P 1 (751 reflections, the 500th at 114.68 degrees, counted
// independently) ended there in silence, where the same crystal in
// F m -3 m has its lines up to 150 degrees.
TEST(CifCardValues, ACardCutAtItsLineWindowSaysWhereItsLinesEnd) {
    CardFolder folder;
    const std::string p1 = replace_once(kSitesHead, "'F m -3 m'", "'P 1'") + kSalt +
                           "Na2 Na 0 0.5 0.5\nNa3 Na 0.5 0 0.5\nNa4 Na 0.5 0.5 0\nCl2 Cl 0.5 0 0\nCl3 Cl 0 0.5 0\n"
                           "Cl4 Cl 0 0 0.5\n";
    // The same with b and c a little longer: lines of the cubic cell split
    // into reflections a pattern shows as one line, their shares summed.
    const std::string near = replace_once(replace_once(p1, "_cell_length_b 5.64", "_cell_length_b 5.641"),
                                          "_cell_length_c 5.64", "_cell_length_c 5.642");
    // With large displacements the reflections beyond the window are too
    // weak to be seen beside the strongest line: no word.
    std::string soft = replace_once(p1, "_atom_site_fract_z\n", "_atom_site_fract_z\n_atom_site_B_iso_or_equiv\n");
    for (std::size_t at = soft.find("_B_iso_or_equiv\n") + 16; (at = soft.find('\n', at)) != std::string::npos; at += 3)
        soft.insert(at, " 9");
    const struct {
        const char* name;
        std::string text;
        std::string warning;  // empty: none
    } cases[] = {
        {"salt.cif", kSitesHead + kSalt, ""},
        {"salt_p1.cif", p1,
         "The card's lines come from its 500 reflections of lowest angle, of the 751 it holds: they end at 114.68 "
         "degrees 2theta (d = 0.91 A), short of the 150 degrees of its range; the strongest line beyond them, at "
         "129.90 degrees, has 8.42 % of the intensity of the strongest line"},
        {"salt_p1_near.cif", near,
         "The card's lines come from its 500 reflections of lowest angle, of the 751 it holds: they end at 114.66 "
         "degrees 2theta (d = 0.92 A), short of the 150 degrees of its range; the strongest line beyond them, at "
         "129.89 degrees (2 reflections within 0.05 degrees), has 16.8 % of the intensity of the strongest line"},
        {"salt_p1_soft.cif", soft, ""},
    };
    expect_card_warnings(folder, cases, "card's lines");
}

namespace {

// Rock salt as an n x n x n supercell of its cubic cell in P 1, every atom
// listed; `first` names the element of the first Na site (K: a crystal
// whose superstructure lines are weak but real), moved by `shift` along x
// (a defect supercell, as computed structures are written).
std::string salt_supercell(int n, const std::string& first = "Na", double shift_first = 0.0) {
    const std::string a = std::to_string(5.64 * n);
    std::string text = "data_super\n_cell_length_a " + a + "\n_cell_length_b " + a + "\n_cell_length_c " + a +
                       "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                       "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const double fcc[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
    int label = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                for (const auto& t : fcc)
                    for (const double shift : {0.0, 0.5}) {
                        const std::string element = shift > 0.0 ? "Cl" : label == 0 ? first : "Na";
                        char row[128];
                        const double moved = label == 0 ? shift_first : 0.0;
                        std::snprintf(row, sizeof row, "%s%d %s %.6f %.6f %.6f\n", element.c_str(), ++label,
                                      element.c_str(), (i + t[0] + shift) / n + moved, (j + t[1] + shift) / n,
                                      (k + t[2] + shift) / n);
                        text += row;
                    }
    return text;
}

// The lines of a card as (d, scaled intensity), by descending d.
std::vector<std::pair<float, float>> lines_by_d(const cifcard::CifCrystalInfo& r) {
    std::vector<std::pair<float, float>> lines;
    for (int i = 0; i < r.lineCount; ++i) lines.emplace_back(r.d[i], r.intensityScaled[i]);
    std::sort(lines.begin(), lines.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    return lines;
}

}  // namespace

// The 500 reflections of lowest angle of rock salt as a 4 x 4 x 4 supercell
// in P 1 end at 24.30 degrees, short of its first line (111 at 27.37): all
// are absent, of some 1e-13 of a real one, and gave a card of 31 lines of
// that noise with a note that a line beyond "has 2.32e+13 %" of the
// strongest.  The card is now that of rock salt, from the reflections a
// pattern shows, with a word of why.  A superstructure whose lines are weak
// but real (one Na of the 256 made K) keeps its window, and its note weighs
// the line lost beyond it against the strongest line of all.
TEST(CifCardValues, AWindowOfAbsentReflectionsGivesTheLinesAPatternShows) {
    CardFolder folder;
    const Card salt = card_of(folder.write("salt.cif", kSitesHead + kSalt));
    ASSERT_EQ(salt.status, 0) << salt.reason;
    folder.warnings.clear();
    const std::string path = folder.write("super.cif", salt_supercell(4));
    const Card super = card_of(path);
    ASSERT_EQ(super.status, 0) << super.reason;
    EXPECT_EQ(super.rec->reflectionCount, 47308);
    const auto want = lines_by_d(*salt.rec), got = lines_by_d(*super.rec);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-4f * want[i].first) << "line " << i + 1;
        EXPECT_NEAR(got[i].second, want[i].second, 0.05f) << "line " << i + 1;
    }
    std::vector<std::string> about;
    for (const std::string& w : folder.warnings)
        if (w.find("reflections") != std::string::npos) about.push_back(w);
    ASSERT_EQ(about.size(), 1u) << textutil::joined(about, "\n");
    const std::string head = path + ": The card's 500 reflections of lowest angle, up to 24.30 degrees 2theta, are "
                                    "all absent (the strongest of them has ";
    EXPECT_EQ(about[0].substr(0, head.size()), head) << about[0];
    const std::string tail = " of the intensity of the strongest reflection): the card's lines come from the " +
                             std::to_string(super.rec->lineCount) + " of its 47308 reflections that a pattern shows";
    EXPECT_TRUE(about[0].ends_with(tail)) << about[0];

    folder.warnings.clear();
    const std::string doped = folder.write("doped.cif", salt_supercell(4, "K"));
    const Card weak = card_of(doped);
    ASSERT_EQ(weak.status, 0) << weak.reason;
    about.clear();
    for (const std::string& w : folder.warnings)
        if (w.find("reflections") != std::string::npos) about.push_back(w);
    ASSERT_EQ(about.size(), 1u) << textutil::joined(about, "\n");
    const std::string lost = doped + ": The card's lines come from its 500 reflections of lowest angle, of the 47308 "
                                     "it holds: they end at 24.30 degrees 2theta (d = 3.66 A), short of the 150 "
                                     "degrees of its range; the strongest line beyond them, at 31.70 degrees, has "
                                     "100 % of the intensity of the strongest line, and the card's strongest line ";
    EXPECT_EQ(about[0].substr(0, lost.size()), lost) << about[0];
}

// One Na of the 256 of that supercell moved by 0.001 along x gives
// superstructure reflections of some 1e-9 of the real ones: not exact
// absences, but nothing a pattern shows beside the strongest line.  They
// gave a card of 33 lines of that noise, scaled to 1000, and none of rock
// salt's; the card is rock salt's.
TEST(CifCardValues, AWindowOfNearNoiseGivesTheLinesAPatternShows) {
    CardFolder folder;
    const Card salt = card_of(folder.write("salt.cif", kSitesHead + kSalt));
    ASSERT_EQ(salt.status, 0) << salt.reason;
    const Card defect = card_of(folder.write("defect.cif", salt_supercell(4, "Na", 0.001)));
    ASSERT_EQ(defect.status, 0) << defect.reason;
    const auto want = lines_by_d(*salt.rec), got = lines_by_d(*defect.rec);
    std::string all;
    for (const auto& [d, i] : got) all += numfmt::short_real(d) + ":" + numfmt::short_real(i) + " ";
    ASSERT_EQ(got.size(), want.size()) << all;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-4f * want[i].first) << "line " << i + 1;
        EXPECT_NEAR(got[i].second, want[i].second, 0.05f) << "line " << i + 1;
    }
}

// Atoms that fill one site past 1, the site found through an image, give a
// card with a warning naming them, of one element as of several (two Ca
// rows at the origin of fluorite gave "Ca F" in silence); a few sites are
// named and the others counted.  Sums within rounding stay silent.
TEST(CifCardValues, ASiteFilledPastOneIsNamed) {
    CardFolder folder;
    const std::string head =
        "data_s\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P m -3 m'\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
        "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\nCl1 Cl 0.5 0.5 0.5 1\n";
    const struct {
        const char* name;
        std::string text;
        std::string warning;  // empty: none
    } cases[] = {
        {"image.cif", head + "Na1 Na 0.5 0 0 0.833\nO4 O 0 0.5 0 0.333\n",
         "Atoms Na1 and O4 stand on one site and fill it past 1: occupancies 0.833 + 0.333 = 1.166"},
        {"full.cif", head + "Na1 Na 0.5 0 0 1\nK1 K 0.5 0 0 0.8\n",
         "Atoms Na1 and K1 stand on one site and fill it past 1: occupancies 1 + 0.8 = 1.8"},
        {"two_sites.cif", head + "Na1 Na 0.5 0 0 1\nK1 K 0.5 0 0 0.8\nNa2 Na 0 0 0 0.6\nK2 K 0 0 0 0.6\n",
         "Atoms of two or more elements fill sites past 1: Na1 and K1 (1 + 0.8 = 1.8); Na2 and K2 (0.6 + 0.6 = 1.2)"},
        {"same_element.cif", head + "Na1 Na 0.5 0 0 1\nNa2 Na 0.5 0 0 1\n",
         "Atoms Na1 and Na2 stand on one site and fill it past 1: occupancies 1 + 1 = 2"},
        {"fluorite.cif",
         replace_once(head, "Cl1 Cl 0.5 0.5 0.5 1\n", "Ca1 Ca 0 0 0 1\nCa2 Ca 0 0 0 1\nF1 F 0.5 0.5 0.5 1\n"),
         "Atoms Ca1 and Ca2 stand on one site and fill it past 1: occupancies 1 + 1 = 2"},
        {"one_element_and_two.cif", head + "Na1 Na 0.5 0 0 1\nK1 K 0.5 0 0 0.8\nNa2 Na 0 0 0 0.6\nNa3 Na 0 0 0 0.6\n",
         "Atoms fill sites past 1: Na1 and K1 (1 + 0.8 = 1.8); Na2 and Na3 (0.6 + 0.6 = 1.2)"},
        {"seven_sites.cif",
         replace_once(replace_once(head, "'P m -3 m'", "'P 1'"), "Cl1 Cl 0.5 0.5 0.5 1\n", "") +
             "Na1 Na 0.1 0.2 0.3 0.6\nK1 K 0.1 0.2 0.3 0.6\nNa2 Na 0.1 0.2 0.35 0.6\nK2 K 0.1 0.2 0.35 0.6\n"
             "Na3 Na 0.1 0.2 0.4 0.6\nK3 K 0.1 0.2 0.4 0.6\nNa4 Na 0.1 0.25 0.3 0.6\nK4 K 0.1 0.25 0.3 0.6\n"
             "Na5 Na 0.1 0.25 0.35 0.6\nK5 K 0.1 0.25 0.35 0.6\nNa6 Na 0.1 0.25 0.4 0.6\nK6 K 0.1 0.25 0.4 0.6\n"
             "Na7 Na 0.1 0.3 0.3 0.6\nK7 K 0.1 0.3 0.3 0.6\n",
         "Atoms of two or more elements fill sites past 1: Na1 and K1 (0.6 + 0.6 = 1.2); Na2 and K2 (0.6 + 0.6 = 1.2); "
         "Na3 and K3 (0.6 + 0.6 = 1.2); Na4 and K4 (0.6 + 0.6 = 1.2); Na5 and K5 (0.6 + 0.6 = 1.2); and 2 more sites"},
        {"rounding.cif", head + "Na1 Na 0.5 0 0 0.68\nK1 K 0.5 0 0 0.28\nRb1 Rb 0.5 0 0 0.07\n", ""},
        {"shared.cif", head + "Na1 Na 0.5 0 0 0.5\nK1 K 0.5 0 0 0.5\n", ""},
    };
    expect_card_warnings(folder, cases, "past 1");
}

// A file without operators or Hall symbol whose symbol names a group of
// two origins by another form (the full symbol, origin words, no Z or
// formula beside it) gives the card of the file with its operators:
// anatase's full symbol in origin-2 coordinates (34 lines for 40 in origin
// choice 1), magnetite in
// origin-1 coordinates under its plain symbol (where Fe2 and O1 took one
// site and the card was Fe3 O).  The same lines, up to the rounding of the
// moved coordinates.
TEST(CifCardValues, EveryFormOfATwoOriginSymbolGivesTheCardOfItsOrigin) {
    CardFolder folder;
    const std::string samples = std::string(VELMO_SOURCE_DIR) + "/samples/cif/";
    const auto without = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from), end = text.find(to, at);
        EXPECT_TRUE(at != std::string::npos && end != std::string::npos) << from;
        if (at != std::string::npos && end != std::string::npos) text.erase(at, end - at);
        return text;
    };
    const auto without_line = [](std::string text, const std::string& tag) {
        const std::size_t at = text.find(tag);
        EXPECT_NE(at, std::string::npos) << tag;
        if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
        return text;
    };
    const std::string anatase = read_text(samples + "TiO2_anatase_9009086.cif");
    std::string full = without(anatase, "loop_\n_space_group_symop_operation_xyz", "loop_\n_atom_site_label");
    full = replace_once(without_line(full, "_symmetry_space_group_name_Hall"), "'I 41/a m d :1'", "'I 41/a 2/m 2/d'");
    full = replace_once(replace_once(full, "Ti 0.00000 0.00000 0.00000", "Ti 0.00000 0.75000 0.12500"),
                        "O 0.00000 0.00000 0.20660", "O 0.00000 0.75000 0.33160");
    const std::string magnetite = read_text(samples + "Fe3O4_magnetite_9007644.cif");
    std::string plain = without(magnetite, "loop_\n_space_group_symop_operation_xyz", "loop_\n_atom_site_aniso_label");
    for (const char* tag : {"_symmetry_space_group_name_Hall", "_cell_formula_units_Z", "_chemical_formula_sum"})
        plain = without_line(plain, tag);
    plain = replace_once(plain, "'F d -3 m :2'", "'F d -3 m'");
    plain = replace_once(replace_once(replace_once(plain, "FeT 0.12500 0.12500 0.12500", "FeT 0 0 0"),
                                      "FeM 0.50000 0.50000 0.50000", "FeM 0.625 0.625 0.625"),
                         "O 0.25490 0.25490 0.25490", "O 0.37990 0.37990 0.37990");
    // Silicon in origin-2 coordinates under the full symbol without Z (10
    // lines for 11 in origin choice 1), and under cod-tools' 'F d -3 m
    // {origin @ centre (-3m)}' (refused as an unknown space group).
    const std::string silicon = read_text(samples + "Si_silicon_9008566.cif");
    std::string moved = without(silicon, "loop_\n_space_group_symop_operation_xyz", "loop_\n_atom_site_label");
    moved = replace_once(without_line(moved, "_symmetry_space_group_name_Hall"), "Si 0.00000 0.00000 0.00000",
                         "Si 0.12500 0.12500 0.12500");
    const std::string si_full =
        replace_once(without_line(moved, "_cell_formula_units_Z"), "'F d -3 m :1'", "'F 41/d -3 2/m'");
    const std::string si_centre = replace_once(moved, "'F d -3 m :1'", "'F d -3 m {origin @ centre (-3m)}'");
    const struct {
        const char* name;
        std::string original, edited;
        const char* told;
    } cases[] = {
        {"anatase.cif", anatase, full, nullptr},
        {"si_full.cif", silicon, si_full, nullptr},
        {"si_centre.cif", silicon, si_centre, nullptr},
        {"magnetite.cif", magnetite, plain, "share sites in origin choice 2 of F d -3 m (FeM and O"},
    };
    for (const auto& c : cases) {
        const Card original = card_of(folder.write(std::string("original_") + c.name, c.original));
        ASSERT_EQ(original.status, 0) << original.reason;
        folder.warnings.clear();
        const Card card = card_of(folder.write(c.name, c.edited));
        ASSERT_EQ(card.status, 0) << c.name << card.reason;
        EXPECT_EQ(std::string(card.rec->formula), original.rec->formula) << c.name;
        EXPECT_EQ(card.rec->z, original.rec->z) << c.name;
        ASSERT_EQ(card.rec->lineCount, original.rec->lineCount) << c.name;
        for (int i = 0; i < card.rec->lineCount; ++i) {
            EXPECT_EQ(card.rec->d[i], original.rec->d[i]) << c.name << " " << i;
            EXPECT_NEAR(card.rec->intensityScaled[i], original.rec->intensityScaled[i], 1.0f) << c.name << " " << i;
        }
        const bool told = std::any_of(folder.warnings.begin(), folder.warnings.end(), [&](const std::string& w) {
            return c.told ? w.find(c.told) != std::string::npos : w.find("origin") != std::string::npos;
        });
        EXPECT_EQ(told, c.told != nullptr) << c.name << "\n" << testing::PrintToString(folder.warnings);
    }
}

// A coordinate moved off its special position keeps the proportions of
// the formula but not the cell content of Z times the formula: bismuth's
// x x x at z 0.637 puts 6 atoms in the cell where Z 2 gives 2.  Said.
TEST(CifCardValues, ZTimesTheFormulaIsHeardInEveryGroup) {
    CardFolder folder;
    const std::string bismuth = read_text(std::string(VELMO_SOURCE_DIR) + "/samples/cif/Bi_bismuth_9008576.cif");
    const struct {
        const char* name;
        std::string text;
        const char* told;
    } cases[] = {
        {"bismuth.cif", bismuth, nullptr},
        {"moved.cif", replace_once(bismuth, "Bi 0.23700 0.23700 0.23700", "Bi 0.23700 0.23700 0.63700"),
         "The sites of data_9008576 give Bi6 in the cell under R -3 m :R, not the cell content of its "
         "_cell_formula_units_Z 2 times its _chemical_formula_sum 'Bi' (Bi2, H and D aside)"},
    };
    for (const auto& c : cases) {
        folder.warnings.clear();
        const Card card = card_of(folder.write(c.name, c.text));
        ASSERT_EQ(card.status, 0) << c.name << card.reason;
        const bool told = std::any_of(folder.warnings.begin(), folder.warnings.end(), [&](const std::string& w) {
            return w.find(c.told ? c.told : "cell content") != std::string::npos;
        });
        EXPECT_EQ(told, c.told != nullptr) << c.name << "\n" << testing::PrintToString(folder.warnings);
    }
}

// Anatase in origin choice 1 named by its plain symbol, without operators
// or Hall symbol, gives the card of the file with its operators (40 lines;
// origin choice 2 gave 34): its Z and formula tell the origin, and the
// choice is said.
TEST(CifCardValues, PlainSymbolOfTwoOriginsGivesTheCardOfItsOrigin) {
    CardFolder folder;
    const std::string full = read_text(std::string(VELMO_SOURCE_DIR) + "/samples/cif/TiO2_anatase_9009086.cif");
    const Card original = card_of(folder.write("full.cif", full));
    ASSERT_EQ(original.status, 0) << original.reason;
    std::string plain = full;
    const std::size_t from = plain.find("loop_\n_space_group_symop_operation_xyz");
    const std::size_t to = plain.find("loop_\n_atom_site_label");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
    plain.erase(from, to - from);
    const std::size_t hall = plain.find("_symmetry_space_group_name_Hall");
    ASSERT_NE(hall, std::string::npos);
    plain.erase(hall, plain.find('\n', hall) + 1 - hall);
    const std::string suffixed = "'I 41/a m d :1'";
    ASSERT_NE(plain.find(suffixed), std::string::npos);
    plain.replace(plain.find(suffixed), suffixed.size(), "'I 41/a m d'");
    folder.warnings.clear();
    const Card card = card_of(folder.write("plain.cif", plain));
    ASSERT_EQ(card.status, 0) << card.reason;
    expect_same_card(*card.rec, *original.rec, "plain.cif");
    EXPECT_TRUE(std::any_of(folder.warnings.begin(), folder.warnings.end(), [](const std::string& w) {
        return w.find("in origin choice 1, as its _cell_formula_units_Z 4") != std::string::npos &&
               w.find("space group I 41/a m d :1 is used") != std::string::npos;
    }));
}

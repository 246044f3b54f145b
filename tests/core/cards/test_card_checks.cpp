// Structures whose symmetry or contents cannot be trusted: checked operator
// lists give the card of the true group, and structures that cannot be a
// crystal give no card but a reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>

#include "tests/core/calc/calc_test_support.hpp"
#include "core/calc/card.hpp"
#include "core/cards/cifcard.hpp"
#include "tests/core/temp_folder.hpp"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string write_cif(const std::string& name, const std::string& text) {
    static const testfiles::TempFolder folder("card_checks");
    const auto path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto p = text.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

struct Card {
    int status = 0;
    std::string reason;
    std::unique_ptr<cifcard::CifCrystalInfo> rec = std::make_unique<cifcard::CifCrystalInfo>();
};

Card card_of(const std::string& path) {
    load_calc_tables();
    Card c;
    c.status = cifcard::cif_to_card(path.c_str(), 0, c.rec.get());
    c.reason = cifcard::last_card_refusal();
    return c;
}

// A file the card computation refuses: its name and text, the status, and
// the words the reason begins with.
struct Refusal {
    const char* name;
    std::string text;
    int status;
    const char* reason;
};

// Each file is refused with its status and reason, and gives no lines.
void expect_refusals(std::span<const Refusal> cases) {
    for (const Refusal& c : cases) {
        const Card card = card_of(write_cif(c.name, c.text));
        EXPECT_EQ(card.status, c.status) << c.name << ": " << card.reason;
        EXPECT_EQ(card.reason.rfind(c.reason, 0), 0u) << c.name << ": " << card.reason;
        EXPECT_EQ(card.rec->lineCount, 0) << c.name;
    }
}

const std::string kNahcolite = kCalcFixtureDir + "/NaHCO3_nahcolite_1011016.cif";

void expect_same_lines(const cifcard::CifCrystalInfo& a, const cifcard::CifCrystalInfo& b) {
    ASSERT_EQ(a.lineCount, b.lineCount);
    for (int i = 0; i < a.lineCount; ++i) {
        EXPECT_EQ(a.h[i], b.h[i]) << i;
        EXPECT_EQ(a.k[i], b.k[i]) << i;
        EXPECT_EQ(a.l[i], b.l[i]) << i;
        EXPECT_FLOAT_EQ(a.intensityScaled[i], b.intensityScaled[i]) << i;
    }
}

}  // namespace

TEST(CardSymmetry, OperatorListsThatAreNoGroupGiveWayToTheSymbol) {
    const Card genuine = card_of(kNahcolite);
    ASSERT_EQ(genuine.status, 0) << genuine.reason;
    ASSERT_STREQ(genuine.rec->spaceGroup, "P 1 21/n 1");
    const std::string text = read_file(kNahcolite);
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        // One sign wrong: the list is not closed under products.
        {"sign.cif", replaced(text, "2 1/2+x,1/2-y,1/2+z", "2 1/2+x,1/2+y,1/2+z")},
        // Identity repeated with lattice translations instead of the other operators.
        {"repeats.cif", replaced(replaced(replaced(text, "2 1/2+x,1/2-y,1/2+z", "2 x-1,y-1,z"), "3 -x,-y,-z",
                                          "3 x-1,y,z"),
                                 "4 1/2-x,1/2+y,1/2-z", "4 x,y,z+1")},
    };
    for (const auto& c : cases) {
        const Card faulty = card_of(write_cif(c.name, c.text));
        ASSERT_EQ(faulty.status, 0) << c.name << ": " << faulty.reason;
        EXPECT_STREQ(faulty.rec->spaceGroup, "P 1 21/n 1") << c.name;
        expect_same_lines(*genuine.rec, *faulty.rec);
    }
}

TEST(CardSymmetry, WarningNamesTheFileAndTheFault) {
    load_calc_tables();
    const std::string path =
        write_cif("sign_warned.cif", replaced(read_file(kNahcolite), "2 1/2+x,1/2-y,1/2+z", "2 1/2+x,1/2+y,1/2+z"));
    cardmod::CardPhase phase;
    std::string name, mineral;
    errormod::ERROR_TYPE err;
    ASSERT_TRUE(cifcard::read_structure_for_card(path, phase, name, mineral, err)) << err.message;
    EXPECT_TRUE(err.warning);
    EXPECT_NE(err.message.find("do not form a group"), std::string::npos) << err.message;
    EXPECT_NE(err.message.find("the space-group symbols are used"), std::string::npos) << err.message;
}

TEST(CardSymmetry, NothingTrustworthyLeftRefusesTheFile) {
    const std::string text = read_file(kNahcolite);
    const std::string no_symbols =
        replaced(replaced(text, "_space_group_name_Hall           '-P 2yn'\n", ""),
                 "_space_group_name_H-M_alt        'P 1 21/n 1'\n", "");
    const std::string repeats = replaced(replaced(no_symbols, "2 1/2+x,1/2-y,1/2+z", "2 x-1,y-1,z"),
                                         "4 1/2-x,1/2+y,1/2-z", "4 x-1,y,z");
    // A face-centred cubic group on the primitive 60 degree cell of its lattice.
    const std::string fcc_on_primitive =
        "data_p\n_symmetry_space_group_name_H-M 'F m -3 m'\n_cell_length_a 3.99\n_cell_length_b 3.99\n"
        "_cell_length_c 3.99\n_cell_angle_alpha 60\n_cell_angle_beta 60\n_cell_angle_gamma 60\n"
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nNa1 0 0 0\n"
        "Cl1 0.5 0.5 0.5\n";
    const Refusal cases[] = {
        {"repeats_nosymbol.cif", repeats, cardmod::kCardUnreadable,
         "The symmetry operators repeat 'x, y, z' (operators 1 and 2 differ by a lattice translation only), and "
         "the file gives no space-group symbol"},
        {"fcc_primitive.cif", fcc_on_primitive, cardmod::kCardCellMismatch,
         "The cell a=3.99 b=3.99 c=3.99 alpha=60 beta=60 gamma=60 is inconsistent with space group F m -3 m"},
    };
    expect_refusals(cases);
    // With the operators intact the file needs no symbol.
    const Card ops_only = card_of(write_cif("ops_only.cif", no_symbols));
    EXPECT_EQ(ops_only.status, 0) << ops_only.reason;
    EXPECT_STREQ(ops_only.rec->spaceGroup, "P 1 21/n 1");
}

TEST(CardRefusals, ReasonsNameTheFault) {
    const std::string nahcolite = read_file(kNahcolite);
    const std::string cell = "_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n"
                             "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
    const std::string atoms_head = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                                   "_atom_site_fract_z\n_atom_site_occupancy\n";
    const Refusal cases[] = {
        {"unknown_group.cif", "data_q\n_symmetry_space_group_name_H-M 'Q 9 9'\n" + cell + atoms_head + "Na1 0 0 0 1\n",
         cardmod::kCardUnreadable, "unknown space group \"Q 9 9\""},
        {"no_atoms.cif", "data_q\n_symmetry_space_group_name_H-M 'F m -3 m'\n" + cell, cardmod::kCardUnreadable,
         "no atoms"},
        {"fraction.cif", replaced(nahcolite, "_cell_length_a                   7.51(4)", "_cell_length_a 1/4"),
         cardmod::kCardUnreadable, "The cell parameter a is written as a fraction ('1/4')"},
        {"occupancy.cif",
         "data_q\n_symmetry_space_group_name_H-M 'F m -3 m'\n" + cell + atoms_head + "Na1 0 0 0 1.5\nCl1 .5 .5 .5 1\n",
         cardmod::kCardImplausible, "the occupancy 1.5 of atom Na1 is outside (0, 1]"},
        {"negative.cif",
         "data_q\n_symmetry_space_group_name_H-M 'F m -3 m'\n" + cell + atoms_head + "Na1 0 0 0 -1\nCl1 .5 .5 .5 1\n",
         cardmod::kCardImplausible, "the occupancy -1 of atom Na1 is outside (0, 1]"},
        {"dense.cif", replaced(replaced(nahcolite, "7.51(4)", "0.751"), "9.70(4)", "0.970"),
         cardmod::kCardImplausible, "the cell is too small for its atoms (density"},
    };
    expect_refusals(cases);
}

TEST(CardRefusals, SiteHoldingSeveralAtomsOfAMixedSiteWithoutOccupancies) {
    const Card card = card_of(kCalcFixtureDir + "/edge_9000087-no-occupancies.cif");
    EXPECT_EQ(card.status, cardmod::kCardImplausible);
    EXPECT_NE(card.reason.find("holds"), std::string::npos) << card.reason;
    // An atom listed twice under two labels, as genuine files have it, stays a card.
    const std::string twice =
        "data_t\n_symmetry_space_group_name_H-M 'F m -3 m'\n_cell_length_a 5.64\n_cell_length_b 5.64\n"
        "_cell_length_c 5.64\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n"
        "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nNa1 0 0 0\nNa2 0.5 0.5 0\n"
        "Cl1 0.5 0.5 0.5\n";
    EXPECT_EQ(card_of(write_cif("twice.cif", twice)).status, 0);
}

// The site test finds the atoms of a site through the images of the
// others, across the cell edges, in short and long lists.
TEST(CardRefusals, OverfullSiteFoundAcrossTheCellEdgesAndInLongLists) {
    const std::string head =
        "data_t\n_symmetry_space_group_name_H-M 'F m -3 m'\n_cell_length_a 5.64\n_cell_length_b 5.64\n"
        "_cell_length_c 5.64\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n"
        "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    // Na2 and Na3 stand on Na1's site through the centring, Na3 across an edge.
    Card card = card_of(write_cif("edges.cif", head + "Na1 0 0 0\nCl1 0.5 0.5 0.5\nNa2 0.5 0.5 0.0001\n"
                                                      "Na3 0.99999 0.5 0.5\n"));
    EXPECT_EQ(card.status, cardmod::kCardImplausible);
    EXPECT_EQ(card.reason, "the site of atom Na1 holds 3 atoms with occupancies adding up to 3") << card.reason;
    // Three atoms 0.03 Å apart at the far corner of a long triclinic list.
    std::string p1 =
        "data_p\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 60\n_cell_length_b 70\n_cell_length_c 80\n"
        "_cell_angle_alpha 80\n_cell_angle_beta 95\n_cell_angle_gamma 100\nloop_\n_atom_site_label\n"
        "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const int side = 21;  // 9 261 atoms on a grid
    for (int i = 0; i < side * side * side; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "C%d C %.5f %.5f %.5f\n", i + 1, 0.02 + 0.047 * (i % side),
                      0.02 + 0.047 * (i / side % side), 0.02 + 0.047 * (i / (side * side)));
        p1 += line;
    }
    card = card_of(write_cif("long.cif", p1 + "O1 O 0.9999 0.9999 0.9999\nO2 O 0.0003 0.9999 0.9999\n"
                                              "O3 O 0.9999 0.0003 0.0002\n"));
    EXPECT_EQ(card.status, cardmod::kCardImplausible);
    EXPECT_EQ(card.reason, "the site of atom O1 holds 3 atoms with occupancies adding up to 3") << card.reason;
    // The test is whole past a thousand atoms in F m -3 m (it was passed
    // over there): 1 030 atoms at general positions of its asymmetric unit.
    std::string cubic =
        "data_f\n_symmetry_space_group_name_H-M 'F m -3 m'\n_cell_length_a 80\n_cell_length_b 80\n"
        "_cell_length_c 80\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n"
        "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    int placed = 0;
    for (int i = 0; i < 30 && placed < 1030; ++i)
        for (int j = 1; j < 16 && placed < 1030; ++j)
            for (int k = 1; k < j && placed < 1030; ++k) {
                char line[96];
                std::snprintf(line, sizeof line, "C%d C %.4f %.4f %.4f\n", ++placed, 0.26 + 0.0075 * i, 0.015 * j,
                              0.015 * k - 0.005);
                cubic += line;
            }
    ASSERT_EQ(placed, 1030);
    card = card_of(write_cif("long_cubic.cif", cubic + "O1 O 0.41 0.11 0.052\nO2 O 0.4101 0.11 0.052\n"
                                                       "O3 O 0.41 0.1101 0.052\n"));
    EXPECT_EQ(card.status, cardmod::kCardImplausible);
    EXPECT_EQ(card.reason, "the site of atom O1 holds 3 atoms with occupancies adding up to 3") << card.reason;
}

TEST(CardRefusals, CellOfMoreAtomsThanTheLimit) {
    // 1 100 atoms times the 192 operators of F m -3 m.
    std::string text =
        "data_t\n_symmetry_space_group_name_H-M 'F m -3 m'\n_cell_length_a 80\n_cell_length_b 80\n"
        "_cell_length_c 80\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n"
        "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    for (int i = 0; i < 1100; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "C%d C %.4f %.4f %.4f\n", i + 1, 0.01 + 0.0003 * i, 0.02 + 0.0002 * i,
                      0.03 + 0.0001 * i);
        text += line;
    }
    const Card card = card_of(write_cif("huge.cif", text));
    EXPECT_EQ(card.status, cardmod::kCardImplausible);
    EXPECT_EQ(card.reason, "the cell holds 211200 atoms, more than the 200000 a card is computed for") << card.reason;
}

// A cell off its group by more than the rounding of real files gives no
// card, and the reason names the parameter: gamma 91 in P 4/n c c gave a
// card of split lines in silence.
TEST(CardSymmetry, CellOffItsGroupNamesTheParameter) {
    const std::string head =
        "data_t\n_cell_length_a 7.5\n_cell_length_b 7.5\n_cell_length_c 9.1\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
        "_symmetry_space_group_name_H-M 'P 4/n c c'\nloop_\n_atom_site_label\n"
        "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "Ba1 Ba 0.25 0.25 0.1\nO1 O 0.1 0.6 0.2\n";
    const struct {
        const char* name;
        std::string text;
        const char* fault;  // empty: a card
    } cases[] = {
        {"square.cif", head, ""},
        {"rounded.cif", replaced(head, "_cell_angle_gamma 90\n", "_cell_angle_gamma 90.05\n"), ""},
        {"gamma.cif", replaced(head, "_cell_angle_gamma 90\n", "_cell_angle_gamma 91\n"),
         "gamma = 91 degrees departs from the 90 degrees that the group asks"},
        {"gamma_digit.cif", replaced(head, "_cell_angle_gamma 90\n", "_cell_angle_gamma 90.4\n"),
         "gamma = 90.4 degrees departs from the 90 degrees that the group asks"},
        {"length.cif", replaced(head, "_cell_length_b 7.5\n", "_cell_length_b 7.65\n"),
         "a = 7.5 A and b = 7.65 A differ; the group asks a = b"},
    };
    for (const auto& c : cases) {
        const Card card = card_of(write_cif(c.name, c.text));
        if (std::string(c.fault).empty()) {
            EXPECT_EQ(card.status, 0) << c.name << ": " << card.reason;
            continue;
        }
        EXPECT_EQ(card.status, cardmod::kCardCellMismatch) << c.name;
        EXPECT_NE(card.reason.find(c.fault), std::string::npos) << c.name << ": " << card.reason;
    }
}

namespace {

const std::string kReference = std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/cif/reference/";

// A trigonal cell written unconstrained, as COD 4300081 writes its P 31
// cell: every parameter within 2 esd of the group's.
const std::string kFreeTrigonal =
    "data_free\n_symmetry_space_group_name_H-M 'P 31'\n_cell_length_a 14.231(10)\n_cell_length_b 14.227(9)\n"
    "_cell_length_c 9.812(5)\n_cell_angle_alpha 90.07(9)\n_cell_angle_beta 90.15(9)\n_cell_angle_gamma 120.04(3)\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "Zn1 Zn 0.1120 0.2210 0.0000\nO1 O 0.3050 0.1140 0.1610\nO2 O 0.0740 0.4020 0.3340\n";

}  // namespace

// Each cell parameter is judged as the file writes it, against what its
// group asks of it, before a trigonal setting is completed from a (and
// alpha): a cell within its stated precision gives its card, one beyond it
// is refused naming the parameter, its written value and the condition.
TEST(CardSymmetry, CellJudgedByWhatItsFileStates) {
    const auto edited = [](const char* file, std::initializer_list<std::pair<const char*, const char*>> edits) {
        std::string text = read_file(kReference + file);
        for (const auto& [from, to] : edits) text = replaced(text, from, to);
        return text;
    };
    const char* zno = "ZnO_zincite_9008877.cif";
    const char* calcite = "CaCO3_calcite_9009668.cif";
    const struct {
        const char* name;
        std::string text;
        const char* fault;  // empty: a card
    } cases[] = {
        {"free_trigonal.cif", kFreeTrigonal, ""},
        {"anatase_esd.cif",
         edited("TiO2_anatase_9009086.cif", {{"_cell_length_a                   3.785", "_cell_length_a 3.784(2)"},
                                             {"_cell_length_b                   3.785", "_cell_length_b 3.786(2)"}}),
         ""},
        {"zno_esd.cif", edited(zno, {{"_cell_angle_gamma                120", "_cell_angle_gamma 119.9(1)"}}), ""},
        {"zno_gamma.cif", edited(zno, {{"_cell_angle_gamma                120", "_cell_angle_gamma 120.04"}}),
         "gamma = 120.04 degrees departs from the 120 degrees that the group asks"},
        {"la2o3_gamma.cif",
         edited("La2O3_A-type_2002286.cif", {{"_cell_angle_gamma                120", "_cell_angle_gamma 90"}}),
         "P 63/m m c: gamma = 90 degrees departs from the 120 degrees that the group asks"},
        {"calcite_beta.cif", edited(calcite, {{"_cell_angle_beta                 90", "_cell_angle_beta 95"}}),
         "R -3 c :H: beta = 95 degrees departs from the 90 degrees that the group asks"},
        {"calcite_beta60.cif", edited(calcite, {{"_cell_angle_beta                 90", "_cell_angle_beta 60"}}),
         "beta = 60 degrees departs from the 90 degrees that the group asks"},
        {"calcite_a.cif",
         edited(calcite, {{"_cell_length_a                   4.9920", "_cell_length_a 5.9920"},
                          {"_cell_volume                     368.373\n", ""}}),
         "a = 5.9920 A and b = 4.9920 A differ; the group asks a = b"},
        {"eskolaite_a.cif",
         edited("Cr2O3_eskolaite_9008084.cif", {{"_cell_length_a                   4.9607", "_cell_length_a 4.9507"}}),
         "a = 4.9507 A and b = 4.9607 A differ; the group asks a = b"},
        {"karelianite_a.cif",
         edited("V2O3_karelianite_9008083.cif", {{"_cell_length_a                   4.952", "_cell_length_a 4.852"}}),
         "a = 4.852 A and b = 4.952 A differ; the group asks a = b"},
        {"corundum_a.cif",
         edited("Al2O3_corundum_1010914.cif", {{"_cell_length_a                   5.12(1)", "_cell_length_a 5.22(1)"}}),
         "R -3 c :R: a = 5.22(1) A departs from b = c = 5.12(1) A; the group asks a = b = c"},
    };
    for (const auto& c : cases) {
        const Card card = card_of(write_cif(c.name, c.text));
        if (std::string(c.fault).empty()) {
            EXPECT_EQ(card.status, 0) << c.name << ": " << card.reason;
            continue;
        }
        EXPECT_EQ(card.status, cardmod::kCardCellMismatch) << c.name << ": " << card.reason;
        EXPECT_NE(card.reason.find(c.fault), std::string::npos) << c.name << ": " << card.reason;
    }
    // Within its stated precision the hexagonal cell is the group's: the
    // card is the intact file's.
    const Card intact = card_of(kReference + zno);
    const Card within =
        card_of(write_cif("zno_within.cif", edited(zno, {{"_cell_angle_gamma                120", "_cell_angle_gamma 119.9(1)"}})));
    ASSERT_EQ(intact.status, 0) << intact.reason;
    ASSERT_EQ(within.status, 0) << within.reason;
    expect_same_lines(*intact.rec, *within.rec);
}

namespace {

// Each file read for a card has a warning holding `warning`, or none
// holding `topic` when `warning` is nullptr.
template <typename Cases>
void expect_read_warnings(const Cases& cases, const char* topic) {
    for (const auto& c : cases) {
        cardmod::CardPhase phase;
        std::string name, mineral;
        errormod::ERROR_TYPE err;
        std::vector<std::string> warnings;
        ASSERT_TRUE(
            cifcard::read_structure_for_card(write_cif(c.name, c.text), phase, name, mineral, err, nullptr, &warnings))
            << c.name << ": " << err.message;
        std::string all;
        for (const std::string& w : warnings) all += w + "\n";
        if (!c.warning)
            EXPECT_EQ(all.find(topic), std::string::npos) << c.name << ": " << all;
        else EXPECT_NE(all.find(c.warning), std::string::npos) << c.name << ": " << all;
    }
}

}  // namespace

// The stated volume is held against the cell the card is computed from,
// the group's: "as its group ties it" when that is not the written one.
TEST(CardSymmetry, CellAsTiedIsHeldAgainstTheStatedVolume) {
    load_calc_tables();
    const std::string calcite = read_file(kReference + "CaCO3_calcite_9009668.cif");
    const struct {
        const char* name;
        std::string text;
        const char* warning;  // nullptr: none about the volume
    } cases[] = {
        {"calcite.cif", calcite, nullptr},
        // a 5.0 against b 4.9920: the tie takes the more precise b, whose
        // cell agrees with the stated volume.
        {"calcite_a.cif", replaced(calcite, "_cell_length_a                   4.9920", "_cell_length_a 5.0"), nullptr},
        // Tied to a = b = 5.0000, 0.3 % off the volume the file states.
        {"calcite_ab.cif",
         replaced(replaced(calcite, "_cell_length_a                   4.9920", "_cell_length_a 5.0040(30)"),
                  "_cell_length_b                   4.9920", "_cell_length_b 4.9960(30)"),
         "The cell a=5 b=5 c=17.07 alpha=90 beta=90 gamma=120 of data_9009668, as its group ties it, gives a volume "
         "of 369.555 A^3, 0.3 % more than its _cell_volume 368.373 A^3"},
    };
    expect_read_warnings(cases, "_cell_volume");
}

namespace {

// A reference file with cell parameters written otherwise: each pair is
// the parameter's data-name tail ("length_a", "angle_gamma") and its new
// text; "volume" with an empty text drops the stated volume.
std::string with_cell(const char* file, std::initializer_list<std::pair<const char*, const char*>> values) {
    std::string text = read_file(kReference + file);
    for (const auto& [name, value] : values) {
        const std::string tag = std::string("_cell_") + name;
        const std::size_t at = text.find(tag + " ");
        EXPECT_NE(at, std::string::npos) << file << " " << tag;
        if (at == std::string::npos) continue;
        const std::size_t end = text.find('\n', at);
        text.replace(at, end - at, *value ? tag + " " + value : std::string());
    }
    return text;
}

}  // namespace

// A cell the file writes unconstrained, within what its refinement keeps,
// gives the card of the same file with its cell set to the group's by hand
// (tied lengths and angles their esd-weighted mean, fixed angles 90 and
// 120 degrees), in each crystal system and setting: the split lines of COD
// 4300081 came from a card computed with the cell as written.
TEST(CardSymmetry, AcceptedCellGivesTheCardOfItsGroupsCell) {
    const struct {
        const char* name;
        std::string written, by_hand;
    } cases[] = {
        {"monoclinic", with_cell("VO2_9009089.cif", {{"angle_alpha", "90.07(5)"}, {"angle_gamma", "89.95(4)"}}),
         with_cell("VO2_9009089.cif", {})},
        {"monoclinic_c", with_cell("CuO_tenorite_9008961.cif", {{"angle_alpha", "90.03(2)"}}),
         with_cell("CuO_tenorite_9008961.cif", {})},
        {"orthorhombic",
         with_cell("TiO2_brookite_9009087.cif",
                   {{"angle_alpha", "90.02(2)"}, {"angle_beta", "89.98(3)"}, {"angle_gamma", "90.04(2)"}}),
         with_cell("TiO2_brookite_9009087.cif", {})},
        {"tetragonal",
         with_cell("TiO2_rutile_9009083.cif",
                   {{"length_a", "4.5935(2)"}, {"length_b", "4.5939(2)"}, {"angle_gamma", "90.05(3)"}}),
         with_cell("TiO2_rutile_9009083.cif", {{"length_a", "4.5937"}, {"length_b", "4.5937"}})},
        // COD 4300081 as it writes its P 31 cell.
        {"trigonal_free", kFreeTrigonal,
         replaced(
             replaced(replaced(replaced(replaced(kFreeTrigonal, "14.231(10)", "14.22879"), "14.227(9)", "14.22879"),
                               "90.07(9)", "90"),
                      "90.15(9)", "90"),
             "120.04(3)", "120")},
        {"trigonal",
         with_cell("CaOH2_portlandite_9009098.cif",
                   {{"length_a", "3.5842(3)"}, {"length_b", "3.5846(3)"}, {"angle_gamma", "120.2(1)"}}),
         with_cell("CaOH2_portlandite_9009098.cif", {{"length_a", "3.5844"}, {"length_b", "3.5844"}})},
        {"hexagonal",
         with_cell("ZnO_zincite_9008877.cif",
                   {{"length_a", "3.2493(2)"}, {"length_b", "3.2497(2)"}, {"angle_gamma", "120.05(3)"}}),
         with_cell("ZnO_zincite_9008877.cif", {{"length_a", "3.2495"}, {"length_b", "3.2495"}})},
        {"rhombohedral_H",
         with_cell("CaCO3_calcite_9009668.cif", {{"length_a", "4.9918(4)"},
                                                 {"length_b", "4.9922(4)"},
                                                 {"angle_alpha", "90.02(2)"},
                                                 {"angle_gamma", "119.97(2)"}}),
         with_cell("CaCO3_calcite_9009668.cif", {})},
        // All three lengths and angles count, not a alone.
        {"rhombohedral_R",
         with_cell("Al2O3_corundum_1010914.cif", {{"length_a", "5.1282(5)"},
                                                  {"length_b", "5.1284(5)"},
                                                  {"length_c", "5.1280(5)"},
                                                  {"angle_alpha", "55.27(1)"},
                                                  {"angle_beta", "55.29(1)"},
                                                  {"angle_gamma", "55.28(1)"},
                                                  {"volume", ""}}),
         with_cell("Al2O3_corundum_1010914.cif",
                   {{"length_a", "5.1282"}, {"length_b", "5.1282"}, {"length_c", "5.1282"}, {"volume", ""}})},
        {"cubic",
         with_cell("CaF2_fluorite_9009005.cif", {{"length_a", "5.4628(3)"},
                                                 {"length_b", "5.4630(3)"},
                                                 {"length_c", "5.4632(3)"},
                                                 {"angle_alpha", "90.03(2)"}}),
         with_cell("CaF2_fluorite_9009005.cif",
                   {{"length_a", "5.4630"}, {"length_b", "5.4630"}, {"length_c", "5.4630"}})},
        // As COD 4300013 writes its cubic cell: a with its esd, b and c
        // with more digits and none; the more precise value is the cell.
        {"cubic_cod", with_cell("CaF2_fluorite_9009005.cif", {{"length_a", "5.463(3)"}}),
         with_cell("CaF2_fluorite_9009005.cif", {})},
    };
    for (const auto& c : cases) {
        const Card written = card_of(write_cif(std::string(c.name) + ".cif", c.written));
        const Card by_hand = card_of(write_cif(std::string(c.name) + "_hand.cif", c.by_hand));
        ASSERT_EQ(written.status, 0) << c.name << ": " << written.reason;
        ASSERT_EQ(by_hand.status, 0) << c.name << ": " << by_hand.reason;
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(written.rec->cell[k], by_hand.rec->cell[k], 2e-6f * by_hand.rec->cell[k]) << c.name << " " << k;
        EXPECT_STREQ(written.rec->crystalSystem, by_hand.rec->crystalSystem) << c.name;
        // The same lines; their intensities within the last digits that a
        // mean and the value written for it by hand may differ in.
        ASSERT_EQ(written.rec->lineCount, by_hand.rec->lineCount) << c.name;
        for (int i = 0; i < written.rec->lineCount; ++i) {
            EXPECT_EQ(written.rec->h[i], by_hand.rec->h[i]) << c.name << " " << i;
            EXPECT_EQ(written.rec->k[i], by_hand.rec->k[i]) << c.name << " " << i;
            EXPECT_EQ(written.rec->l[i], by_hand.rec->l[i]) << c.name << " " << i;
            EXPECT_NEAR(written.rec->intensityScaled[i], by_hand.rec->intensityScaled[i], 1e-3f) << c.name << " " << i;
        }
    }
}

// A cell off its group by more than real refinements keep is refused naming
// the parameter, whatever esd or few digits the file writes: each of these
// gave a card computed with the written value, or a refusal naming none.
TEST(CardSymmetry, CellBeyondWhatRefinementsKeepIsRefused) {
    const char* fluorite = "CaF2_fluorite_9009005.cif";
    const char* zno = "ZnO_zincite_9008877.cif";
    const struct {
        const char* name;
        std::string text;
        const char* fault;
    } cases[] = {
        {"fluorite_b", with_cell(fluorite, {{"length_b", "5.5"}, {"volume", ""}}), "b = 5.5 A departs from"},
        {"fluorite_b5", with_cell(fluorite, {{"length_b", "5"}, {"volume", ""}}), "b = 5 A departs from"},
        {"fluorite_gamma", with_cell(fluorite, {{"angle_gamma", "120(10)"}}),
         "gamma = 120(10) degrees departs from the 90 degrees that the group asks"},
        {"fluorite_alpha", with_cell(fluorite, {{"angle_alpha", "95(999999999)"}}),
         "alpha = 95(999999999) degrees departs from the 90 degrees that the group asks"},
        {"zno_gamma3", with_cell(zno, {{"angle_gamma", "120.3(2)"}}), "gamma = 120.3(2) degrees departs from the 120"},
        {"zno_gamma5", with_cell(zno, {{"angle_gamma", "120.5(2)"}}), "gamma = 120.5(2) degrees departs from the 120"},
        {"zno_gamma121", with_cell(zno, {{"angle_gamma", "121(1)"}}), "gamma = 121(1) degrees departs from the 120"},
        {"zno_alpha", with_cell(zno, {{"angle_alpha", "90.5(3)"}}), "alpha = 90.5(3) degrees departs from the 90"},
        {"zno_b26", with_cell(zno, {{"length_b", "3.26(1)"}}), "a = 3.24950 A and b = 3.26(1) A differ"},
        {"zno_b30", with_cell(zno, {{"length_b", "3.30(2)"}}), "a = 3.24950 A and b = 3.30(2) A differ"},
        {"rutile_b", with_cell("TiO2_rutile_9009083.cif", {{"length_b", "4.6050(40)"}}),
         "a = 4.59373 A and b = 4.6050(40) A differ"},
        {"vo2_alpha", with_cell("VO2_9009089.cif", {{"angle_alpha", "90.31(15)"}}),
         "alpha = 90.31(15) degrees departs from the 90 degrees"},
        {"corundum_a", with_cell("Al2O3_corundum_1010914.cif", {{"length_a", "5.15(1)"}, {"volume", ""}}),
         "a = 5.15(1) A departs from b = c = 5.12(1) A"},
    };
    for (const auto& c : cases) {
        const Card card = card_of(write_cif(std::string(c.name) + ".cif", c.text));
        EXPECT_EQ(card.status, cardmod::kCardCellMismatch) << c.name << ": " << card.reason;
        EXPECT_NE(card.reason.find(c.fault), std::string::npos) << c.name << ": " << card.reason;
    }
}

// A cell whose axes are the other setting's than the one the file names
// takes that setting and says so in one line; a symbol that names no
// setting is completed in silence.
TEST(CardSymmetry, ChangedTrigonalSettingIsSaid) {
    load_calc_tables();
    const auto corundum = [](const char* symbol, const char* cell) {
        return std::string("data_r\n_symmetry_space_group_name_H-M '") + symbol + "'\n" + cell +
               "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
               "_atom_site_fract_z\nAl1 Al 0.352 0.352 0.352\nO1 O 0.556 0.944 0.25\n";
    };
    const char* rhombohedral =
        "_cell_length_a 5.128\n_cell_length_b 5.128\n_cell_length_c 5.128\n"
        "_cell_angle_alpha 55.28\n_cell_angle_beta 55.28\n_cell_angle_gamma 55.28\n";
    const char* hexagonal =
        "_cell_length_a 4.759\n_cell_length_b 4.759\n_cell_length_c 12.99\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n";
    const struct {
        const char* name;
        std::string text;
        const char* warning;  // nullptr: no line about the setting
    } cases[] = {
        {"r_as_h.cif", corundum("R -3 c :H", rhombohedral),
         "The cell a=5.128 b=5.128 c=5.128 alpha=55.28 beta=55.28 gamma=55.28 of data_r has rhombohedral axes: space "
         "group R -3 c :R is used, not the R -3 c :H that the file names"},
        {"h_as_r.cif", corundum("R -3 c :R", hexagonal),
         "The cell a=4.759 b=4.759 c=12.99 alpha=90 beta=90 gamma=120 of data_r has hexagonal axes: space group "
         "R -3 c :H is used, not the R -3 c :R that the file names"},
        {"r_plain.cif", corundum("R -3 c", rhombohedral), nullptr},
        {"h_plain.cif", corundum("R -3 c", hexagonal), nullptr},
    };
    expect_read_warnings(cases, "axes: space group");
}

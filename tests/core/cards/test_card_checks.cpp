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

// A cell within its stated precision that the card completes or ties to
// its group (from a, the least precise length) is held against the stated
// volume again as the card takes it.
TEST(CardSymmetry, CellAsTiedIsHeldAgainstTheStatedVolume) {
    load_calc_tables();
    const std::string cod = std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/cif/cod-sample/9012705.cif";
    const struct {
        const char* name;
        std::string text;
        const char* warning;  // nullptr: none about the volume
    } cases[] = {
        {"calcite.cif", read_file(kReference + "CaCO3_calcite_9009668.cif"), nullptr},
        // Completed on hexagonal axes from a: b = a = 5.0.
        {"calcite_a.cif",
         replaced(read_file(kReference + "CaCO3_calcite_9009668.cif"), "_cell_length_a                   4.9920",
                  "_cell_length_a 5.0"),
         "alpha=90 beta=90 gamma=120 of data_9009668, as its group ties it, gives a volume of 369.6 A^3, 0.3 % more "
         "than its _cell_volume 368.373 A^3"},
        // Tied on rhombohedral axes to a = 3.63 by the card.
        {"rhombohedral_a.cif", replaced(read_file(cod), "_cell_length_a                   3.635", "_cell_length_a 3.63"),
         "of data_9012705, as its group ties it, gives a volume of 17.4 A^3, 0.4 % less than its _cell_volume 17.485"},
    };
    for (const auto& c : cases) {
        cardmod::CardPhase phase;
        std::string name, mineral;
        errormod::ERROR_TYPE err;
        std::vector<std::string> warnings;
        ASSERT_TRUE(cifcard::read_structure_for_card(write_cif(c.name, c.text), phase, name, mineral, err, nullptr,
                                                     &warnings))
            << c.name << ": " << err.message;
        std::string all;
        for (const std::string& w : warnings) all += w + "\n";
        if (!c.warning) EXPECT_EQ(all.find("_cell_volume"), std::string::npos) << c.name << ": " << all;
        else EXPECT_NE(all.find(c.warning), std::string::npos) << c.name << ": " << all;
    }
}

// Structures of CIF blocks: atoms, displacements, cell and symmetry texts.
#include "core/formats/cif_structure.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/core/temp_folder.hpp"

using namespace cif_frm;
using namespace cif_lex;
namespace fs = std::filesystem;

namespace {

// Reads CIF blocks from files and from short texts and checks the atoms, cell, symmetry and names
// that each block holds. The corpus test compares whole files with a table of gemmi's results; the
// later tests each feed a small text that brings out one rule of the reader. A block carries its
// faults with it: status(strict) puts them into one record, where strict turns a missing space
// group from a warning into an error. The last test takes the blocks of one text through
// cif_choose_block, which uses the same distinction to pick a structure.
const fs::path kCorpus = fs::path(VELMO_SOURCE_DIR) / "tests/data/formats/cif";

// The oracle's columns are separated by blanks, so a symbol has to be one word there: 'P 1'
// becomes P_1, and an empty text becomes "-" so that the columns after it do not shift.
std::string underscored(std::string s) {
    for (char& c : s)
        if (c == ' ') c = '_';
    return s.empty() ? "-" : s;
}

}  // namespace

TEST(CifStructureCorpus, EveryFileLoadsOrIsRefusedAndMatchesGemmi) {
    // The oracle's structures by file and block.
    std::map<std::string, std::string> oracle;
    std::ifstream in(kCorpus / "structures.txt");
    ASSERT_TRUE(in);
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string kind, file, block;
        ls >> kind >> file >> block;
        // The key is the file's path below the corpus folder, with a forward slash, and the
        // block's name. rel is put together in the same way below, since any difference would
        // leave the block uncompared.
        oracle[file + " " + block] = line;
    }
    int files = 0, compared = 0;
    for (const auto& dir : {"cod-sample", "reference", "variants"}) {
        for (const auto& entry : fs::directory_iterator(kCorpus / dir)) {
            if (entry.path().extension() != ".cif") continue;
            ++files;
            const std::string rel = std::string(dir) + "/" + entry.path().filename().string();
            const auto blocks = read_cif_blocks(entry.path().string());
            // Even a file that cannot be read gives one block, which carries the error, so an
            // empty list is a failure for every file.
            ASSERT_FALSE(blocks.empty()) << rel;
            for (const auto& b : blocks) {
                const auto st = b.status(true);
                // Refused blocks say why.
                if (st.error) {
                    EXPECT_FALSE(st.message.empty()) << rel;
                }
                const auto it = oracle.find(rel + " " + b.block_name);
                // A block the oracle does not list is not compared; for it the test asks only that
                // a refusal comes with a message.
                if (it == oracle.end()) continue;
                std::istringstream ls(it->second);
                std::string kind, file, block, hm, hall, it_number, formula;
                std::array<double, 6> cell;
                std::size_t sites = 0;
                ls >> kind >> file >> block;
                for (double& v : cell) ls >> v;
                ls >> hm >> hall >> it_number >> sites >> formula;
                ++compared;
                // The tolerance is relative: an axis of 10 may differ by 0.002, an angle of 90 by
                // 0.018.
                for (int k = 0; k < 6; ++k)
                    EXPECT_NEAR(b.cell[static_cast<std::size_t>(k)], cell[static_cast<std::size_t>(k)], 2e-4 * cell[static_cast<std::size_t>(k)])
                        << rel << " cell " << k;
                EXPECT_EQ(b.atoms.size(), sites) << rel;
                EXPECT_EQ(underscored(b.formula_sum), formula) << rel;
                EXPECT_EQ(underscored(b.hall_symbol), hall) << rel;
                // A plain symbol beside the same one with its setting reads
                // as the latter (Si 2104737: 'F d -3 m' and 'F d -3 m :1').
                const std::string read = underscored(b.hm_symbol);
                // The longer reading is accepted only where the oracle's symbol has no setting
                // itself: F_d_-3_m matches F_d_-3_m_:1, but an oracle symbol that ends in :2 has
                // to be met exactly.
                EXPECT_TRUE(read == hm || (hm.find(':') == std::string::npos && read.rfind(hm + "_:", 0) == 0))
                    << rel << ": " << read << " for " << hm;
            }
        }
    }
    // These floors keep the test from passing with nothing done, as it would if the folders held
    // few files or the keys no longer matched the oracle's.
    EXPECT_GT(files, 200);
    EXPECT_GT(compared, 200);
}

namespace {

// Four atom rows, of which O1 falls out for its unknown z, so Fe1, O2 and H1 end up at indices 0,
// 1 and 2. The anisotropic rows cover a label in other case, an incomplete row and a label without
// an atom.
const char* kAtoms =
    "data_s\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
    "_symmetry_space_group_name_H-M 'P 1'\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_adp_type\n_atom_site_occupancy\n"
    "_atom_site_disorder_group\n_atom_site_calc_flag\n"
    "Fe1 Fe3+ 0.1 0.2 0.3 0.0127 Biso 0.5 . d\n"
    "O1 O2- 0.4 0.5 ? 0.02 Uiso 1 . d\n"          // z unknown: left out
    "O2 O2- 0.6 0.7 0.8 ? Uani ? 2 d\n"
    "H1 H 0.1 0.1 0.1 0.05 Uiso 1 1 dum\n"
    "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
    "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n"
    "fe1 0.01 0.02 0.03 0 0 0.001\n"
    "O2 0.01 0.02 0.03 0 0 ?\n"                    // incomplete: no aniso terms
    "X9 0.01 0.02 0.03 0 0 0\n";                   // no such atom

}  // namespace

TEST(CifStructure, AtomRowsDisplacementsAndAniso) {
    CifReadOptions opt;
    opt.dummy_atoms = true;
    const auto blocks = read_cif_blocks_text(kAtoms, "t.cif", opt);
    ASSERT_EQ(blocks.size(), 1u);
    const auto& s = blocks[0];
    ASSERT_EQ(s.atoms.size(), 3u);
    // Fe1 has U = 0.0127 beside the type Biso. The value is still converted, B = 8 pi^2 U = 78.957
    // * 0.0127 = 1.00275, because the column's name decides and not the type.
    const auto& fe = s.atoms[0];
    EXPECT_EQ(fe.label, "Fe1");
    EXPECT_EQ(fe.type_symbol, "Fe3+");
    EXPECT_FLOAT_EQ(fe.z, 0.3f);
    // A U column holds U whatever the ADP type says.
    EXPECT_NEAR(fe.b_iso, 1.00275, 1e-4);
    EXPECT_FLOAT_EQ(fe.occupancy, 0.5f);
    // A disorder group given as "." counts as group 1.
    EXPECT_EQ(fe.disorder_group, 1);
    EXPECT_TRUE(fe.has_aniso);  // label matched without regard to case
    // The terms are stored in the order 11, 22, 33, 12, 13, 23, so index 5 is U_23.
    EXPECT_FLOAT_EQ(fe.u_aniso[5], 0.001f);
    const auto& o2 = s.atoms[1];
    EXPECT_EQ(o2.label, "O2");
    // An unknown U stays marked as undefined instead of becoming 0, whereas an unknown occupancy
    // is taken as 1.
    EXPECT_EQ(o2.b_iso, kUndefined);
    EXPECT_FLOAT_EQ(o2.occupancy, 1.0f);
    EXPECT_EQ(o2.disorder_group, 2);  // group 2: the atom's own number
    EXPECT_FALSE(o2.has_aniso);
    EXPECT_TRUE(s.atoms[2].dummy);
    EXPECT_FALSE(fe.dummy);
    const auto st = s.status(true);
    EXPECT_TRUE(st.warning);
    EXPECT_NE(st.message.find("1 atom of data_s with a coordinate given as ? or . left out: O1"),
              std::string::npos)
        << st.message;

    // Without the dummy-atom option the flag is not looked at.
    EXPECT_FALSE(read_cif_blocks_text(kAtoms, "t.cif")[0].atoms[2].dummy);
}

TEST(CifStructure, BColumnsAndCartesianCoordinates) {
    // The block is copied out of the temporary list, which is gone after this statement.
    // Anisotropic B terms are stored as U: 7.895684 / (8 pi^2) = 0.1. No cell item is present, so
    // cell_given is 0.
    const auto s = read_cif_blocks_text(
        "data_b\n_symmetry_space_group_name_Hall 'P 1'\n"
        "loop_ _atom_site_label _atom_site_Cartn_x _atom_site_Cartn_y _atom_site_Cartn_z\n"
        "_atom_site_B_iso_or_equiv _atom_site_adp_type\n C1 1 2 3 1.5 Uiso\n"
        "loop_ _atom_site_aniso_label _atom_site_aniso_B_11 _atom_site_aniso_B_22\n"
        "_atom_site_aniso_B_33 _atom_site_aniso_B_12 _atom_site_aniso_B_13 _atom_site_aniso_B_23\n"
        " C1 7.895684 0 0 0 0 0\n",
        "b.cif")[0];
    ASSERT_EQ(s.atoms.size(), 1u);
    EXPECT_TRUE(s.cartesian);
    EXPECT_FLOAT_EQ(s.atoms[0].b_iso, 1.5f);  // a B column holds B
    EXPECT_NEAR(s.atoms[0].u_aniso[0], 0.1, 1e-6);
    EXPECT_EQ(s.cell_given(), 0);
}

TEST(CifStructure, SymmetryTextsAndCellParameters) {
    struct Case {
        const char* body;
        // The number of cell items with a usable value: "?" and "." do not count, so the first
        // case has 1 of its 3, while 4.1(3) counts in spite of its uncertainty.
        std::size_t operators;
        int given;
        int code;  // code of the block's warning
    } cases[] = {
        // A single operator item is one operator (P 1).
        {"_symmetry_equiv_pos_as_xyz x,y,z\n_cell_length_a 4\n_cell_length_b ?\n_cell_angle_gamma .\n", 1, 1, 0},
        {"loop_ _space_group_symop_operation_xyz 'x, y, z' '-x, -y, -z'\n", 2, 0, 0},
        {"_cell_length_a 4.1(3)\n", 0, 1, 1001},
    };
    for (const auto& c : cases) {
        const auto s = read_cif_blocks_text(std::string("data_c\n") + c.body, "c.cif")[0];
        EXPECT_EQ(s.symop_texts.size(), c.operators) << c.body;
        EXPECT_EQ(s.cell_given(), c.given) << c.body;
        EXPECT_EQ(s.status(false).code, c.code) << c.body;
    }
    std::string many = "data_m\nloop_ _symmetry_equiv_pos_as_xyz\n";
    // No space group has more than 192 operations per cell, so 193 is the smallest list that is
    // too long. It is dropped as a whole rather than cut, which leaves the block without symmetry.
    for (int i = 0; i < 193; ++i) many += " x,y,z\n";
    const auto m = read_cif_blocks_text(many, "m.cif")[0];
    EXPECT_TRUE(m.symop_texts.empty());
    const auto st = m.status(true);
    EXPECT_TRUE(st.error);  // no operators left and no symbol: missing group, strict
    EXPECT_EQ(st.code, 1001);
    EXPECT_NE(st.message.find("193 symmetry operators"), std::string::npos);
    EXPECT_NE(st.message.find("Missing space group!"), std::string::npos);
}

// The names in data_pub must not reach the blocks after it, so the mineral name of data_one stays
// empty. Where a block has both a systematic and a common name, compound_name gives the systematic
// one.
TEST(CifStructure, NamesStayWithTheirBlock) {
    const auto b = read_cif_blocks_text(
        "data_pub\n_chemical_name_common 'publication'\n_chemical_name_mineral Pubite\n"
        "data_one\n_chemical_name_systematic 'calcium carbonate'\n_chemical_name_common calcite\n"
        "_chemical_formula_sum 'C Ca O3'\n"
        "data_two\n_chemical_name_common aragonite\n",
        "n.cif");
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1].compound_name(), "calcium carbonate");
    EXPECT_EQ(b[1].name_mineral, "");
    EXPECT_EQ(b[1].formula_sum, "C Ca O3");
    EXPECT_EQ(b[2].compound_name(), "aragonite");
    EXPECT_EQ(b[0].name_mineral, "Pubite");
}

TEST(CifStructure, UnreadableFileAndRaggedAtomLoop) {
    const auto none = read_cif_blocks("/nonexistent/x.cif");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].error.error);
    EXPECT_EQ(none[0].error.message.rfind("Cannot open: /nonexistent/x.cif\nMessage: ", 0), 0u)
        << none[0].error.message;

    // Seven values do not fill rows of four columns. The complete row of A is given up too, since
    // the reader cannot tell where a value was lost, and the error stands even when status is not
    // strict.
    const auto r = read_cif_blocks_text("data_r\n_symmetry_space_group_name_H-M 'P 1'\n"
                                        "loop_ _atom_site_label _atom_site_fract_x _atom_site_fract_y\n"
                                        "_atom_site_fract_z\nA 0 0 0\nB 0.5 0.5\n",
                                        "r.cif")[0];
    EXPECT_TRUE(r.atoms.empty());
    EXPECT_TRUE(r.status(false).error);
    EXPECT_NE(r.status(false).message.find("has values missing or in excess"), std::string::npos);
}

// The check has to come before any read: /dev/zero never ends, and opening a pipe that has no
// writer would normally block, so the test would hang instead of failing.
TEST(CifStructure, ThingsThatAreNoRegularFileAreRefusedBeforeReading) {
    const testfiles::TempFolder folder("cif_input");
    const fs::path dir = folder.path();
    const std::string fifo = (dir / "pipe.cif").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (dir / "big.cif").string();
    {
        std::ofstream(big) << "data_big\n";
        // One byte above the limit is the smallest size that must be refused. The stream of the
        // line before is a temporary and already closed, so nothing is written after the resize.
        fs::resize_file(big, kMaxCifFileBytes + 1);  // sparse: no disk used
    }
    const struct {
        std::string path;
        const char* fault;
    } cases[] = {{"/dev/zero", "/dev/zero is not a regular file"},
                 {fifo, "pipe.cif is not a regular file"},
                 {big, "128 MiB"}};
    for (const auto& c : cases) {
        const auto blocks = read_cif_blocks(c.path);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_TRUE(blocks[0].error.error) << c.path;
        EXPECT_NE(blocks[0].error.message.find(c.fault), std::string::npos) << blocks[0].error.message;
    }
}

TEST(CifStructure, BlockChoice) {
    auto blocks = read_cif_blocks_text(
        "data_global\n_publ_section_title 'two phases'\n"
        "data_bad\nloop_ _atom_site_label _atom_site_fract_x _atom_site_fract_y _atom_site_fract_z\n"
        "A 0 0 0\n"                                          // atoms but no symmetry: strict error
        "data_p1\n_symmetry_space_group_name_H-M 'P 1'\n"
        "loop_ _atom_site_label _atom_site_fract_x _atom_site_fract_y _atom_site_fract_z\nB 0 0 0\n"
        "data_p2\n_symmetry_space_group_name_H-M 'P -1'\n"
        "loop_ _atom_site_label _atom_site_fract_x _atom_site_fract_y _atom_site_fract_z\nC 0 0 0\n",
        "k.cif");
    ASSERT_EQ(blocks.size(), 4u);
    int asked = 0;
    std::vector<std::vector<std::string>> shown;
    std::string prompt;
    auto chooser = [&](int answer) {
        // answer is captured by value because it is a parameter of the outer lambda and is gone
        // when the inner one is called; the variables captured by reference belong to the test and
        // live on.
        return [&, answer](const std::string& title, const std::string& p,
                           const std::vector<std::string>& heads,
                           const std::vector<std::vector<std::string>>& cells, int selected) {
            ++asked;
            EXPECT_EQ(title, "CIF File");
            EXPECT_EQ(heads, (std::vector<std::string>{"Data block name", "Space group"}));
            EXPECT_EQ(selected, 1);
            prompt = p;
            shown = cells;
            return answer;
        };
    };
    // Strict: the block without symmetry is no candidate although it has atoms.
    EXPECT_EQ(cif_choose_block(blocks, true, false, chooser(2)), 2);
    EXPECT_EQ(asked, 0);
    // The answer counts the candidates shown, from 1, while the result is an index into blocks:
    // candidate 2 is data_p2 at index 3. An answer of 0 gives -1.
    EXPECT_EQ(cif_choose_block(blocks, true, true, chooser(2)), 3);
    EXPECT_EQ(prompt, "2 crystal structures. Select one of them.");
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"data_p1", "P 1"}, {"data_p2", "P -1"}}));
    EXPECT_EQ(cif_choose_block(blocks, true, true, chooser(0)), -1);  // cancelled
    // Not strict: the first block with atoms wins.
    EXPECT_EQ(cif_choose_block(blocks, false, false, nullptr), 1);
    // Only one candidate: no question.
    blocks.erase(blocks.begin() + 3);
    // The two questions above were counted, so the counter starts afresh to show that a single
    // candidate is taken without asking.
    asked = 0;
    EXPECT_EQ(cif_choose_block(blocks, true, true, chooser(1)), 2);
    EXPECT_EQ(asked, 0);
}

// Block reader over the tag tables: single items, loops, blocks.
#include "core/cif/cif_words.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/core/temp_folder.hpp"

using namespace cif_lex;
using namespace cif_words;

namespace {

// Holds what one reader call gave: a copy of the filled table, the block's name as written in its
// heading, and the messages. A true stop means that another heading was met, so a further call is
// due.
struct Block {
    CifWordTable table;
    std::string name;
    bool stop = false;
    errormod::ERROR_TYPE err;
};

// Reads every block of a text with the structure-and-powder table.
std::vector<Block> read_blocks(const std::string& text, bool reflections = false) {
    // One lexer serves all the calls, so each call goes on where the one before stopped. The loop
    // tests stop only after a read, so even a text without a heading gives one entry and the tests
    // may use b[0].
    CifLexer lx(text, "t.cif");
    std::vector<Block> out;
    CifWordTable table;
    if (reflections) cif_init_refln_words(table);
    else cif_init_words(table);
    int lines = 0;
    do {
        Block b;
        cif_read_loop(table, lx, b.stop, lines, b.name, b.err);
        // A copy and not a move: the next call needs the same table with its tag names still in
        // place, and it replaces the values found for this block.
        b.table = table;
        out.push_back(std::move(b));
    } while (out.back().stop);
    return out;
}

// The k... constants are positions in the table, and each belongs to one table only: the kRefln...
// ones fit a table filled by cif_init_refln_words, the others one filled by cif_init_words.
const CIFWORD_TYPE& w(const Block& b, int pos) { return b.table[pos]; }

}  // namespace

TEST(CifTagTable, LookupByEitherNameAnyCaseAndDotForm) {
    CifWordTable t;
    cif_init_words(t);
    ASSERT_EQ(t.size(), static_cast<std::size_t>(kCifWordCount));
    EXPECT_EQ(t[kSymmetryEquivPosAsXyz].name, "_symmetry_equiv_pos_as_xyz");
    EXPECT_EQ(cif_find_tag("_CELL_LENGTH_A", t), kCellLengthA);
    // A word has two names and each may be written with a dot after the category, yet all
    // spellings lead to one position, so callers need to look at one entry only.
    EXPECT_EQ(cif_find_tag("_space_group_symop_operation_xyz", t), kSymmetryEquivPosAsXyz);
    EXPECT_EQ(cif_find_tag("_space_group_symop.operation_xyz", t), kSymmetryEquivPosAsXyz);
    EXPECT_EQ(cif_find_tag("_atom_site.fract_x", t), kAtomSiteFractX);
    EXPECT_EQ(cif_find_tag("_space_group_IT_number", t), kSymmetryIntTablesNumber);
    // The beginning of a known tag is no match; -1 says that the table has no such word.
    EXPECT_EQ(cif_find_tag("_cell_length", t), -1);
    EXPECT_EQ(t[kAtomSiteLabel].kind, kCifText);
    EXPECT_EQ(t[kAtomSiteDisorderGroup].kind, kCifNumeric);

    CifWordTable r;
    cif_init_refln_words(r);
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(cif_find_tag("_refln_F_squared_meas", r), kReflnFSquaredMeas);
    EXPECT_EQ(r[kReflnObservedStatus].kind, kCifText);
}

TEST(CifBlockReader, SingleItems) {
    const auto b = read_blocks(
        "data_x\n"
        "_cell_length_a 5.4307(2)\n"
        "_cell_length_a 6.0\n"            // the first occurrence wins
        "_cell_length_b\n  7.25\n"         // value on the next line
        "_cell_length_c ?\n"               // unknown: absent
        "_cell_angle_alpha .\n"            // inapplicable: absent
        "_cell_angle_beta abc\n"           // not a number: absent, reported
        "_symmetry_space_group_name_H-M\n 'P 1 21/c 1' # comment\n"
        "_chemical_name_systematic\n;\n first line\n\n   second line\n;\n"
        "_symmetry_Int_Tables_number\n;\n 14\n;\n"   // a number in a text field
        "_unknown_tag\n;\n skipped _cell_length_c 3\n;\n");
    ASSERT_EQ(b.size(), 1u);
    const Block& k = b[0];
    EXPECT_EQ(k.name, "data_x");
    EXPECT_FALSE(k.stop);
    ASSERT_TRUE(w(k, kCellLengthA).found);
    // The uncertainty in parentheses is cut off before the number is stored, so 5.4307(2) gives
    // 5.4307.
    EXPECT_FLOAT_EQ(w(k, kCellLengthA).values[0], 5.4307f);
    // A single item is marked by found with a count of 0, though its value stands at index 0. Only
    // loops count rows, and so cif_column_defined is false here: code that accepts both forms has
    // to test found.
    EXPECT_EQ(w(k, kCellLengthA).count, 0);
    EXPECT_FALSE(cif_column_defined(w(k, kCellLengthA)));
    EXPECT_FLOAT_EQ(w(k, kCellLengthB).values.at(0), 7.25f);
    // This fails too if the text field of _unknown_tag is not skipped as one value, because that
    // field contains the words _cell_length_c 3.
    EXPECT_FALSE(w(k, kCellLengthC).found);
    EXPECT_FALSE(w(k, kCellAngleAlpha).found);
    EXPECT_FALSE(w(k, kCellAngleBeta).found);
    EXPECT_EQ(w(k, kSymmetrySpaceGroupNameHM).texts.at(0), "P 1 21/c 1");
    // The lines of a text field are trimmed and joined with one blank, and the empty line between
    // them leaves no second blank.
    EXPECT_EQ(w(k, kChemicalNameSystematic).texts.at(0), "first line second line");
    EXPECT_FLOAT_EQ(w(k, kSymmetryIntTablesNumber).values.at(0), 14.0f);
    EXPECT_TRUE(k.err.warning);  // the value abc
    EXPECT_NE(k.err.message.find("line 8"), std::string::npos) << k.err.message;
}

TEST(CifBlockReader, LoopsAndColumns) {
    // The first loop has four names and twelve values, hence three rows, however the lines are
    // broken. The column _other is not in the table, but its values must still be counted or the
    // later ones would slip into wrong columns.
    const auto b = read_blocks(
        "data_x\n"
        "loop_ _atom_site_label _atom_site_fract_x\n"
        "_atom_site_fract_y _other\n"
        "O1 0.25(3) ? a\n"
        "O2 . 1e-3 b O3\n"                 // a row over two lines
        "abc 0.5 c # end of a row\n"
        "loop_\n_atom_site_aniso_label\n"   // no rows
        "loop_\n_symmetry_equiv_pos_as_xyz\n 'x, y, z'\n \"-x, y+1/2, -z\"\n"
        ";\n-x, -y,\n -z\n;\n"              // a text field is one value
        "loop_ _atom_site_occupancy 1 2\n"
        "loop_ _atom_site_occupancy 3\n");   // the last loop wins
    const Block& k = b[0];
    const auto& label = w(k, kAtomSiteLabel);
    const auto& x = w(k, kAtomSiteFractX);
    const auto& y = w(k, kAtomSiteFractY);
    ASSERT_EQ(label.count, 3);
    EXPECT_EQ(label.texts, (std::vector<std::string>{"O1", "O2", "O3"}));
    ASSERT_EQ(x.count, 3);
    EXPECT_FLOAT_EQ(x.values[0], 0.25f);
    // A missing value keeps its row as kCifUndefined, so the same index means the same atom in
    // every column of the loop.
    EXPECT_EQ(x.values[1], kCifUndefined);
    EXPECT_EQ(x.values[2], kCifUndefined);  // "abc" is no number
    EXPECT_FLOAT_EQ(y.values[1], 0.001f);
    EXPECT_FALSE(cif_column_defined(x));
    // One undefined value among three is enough to make the column count as not defined, although
    // 0.001 and 0.5 were read.
    EXPECT_FALSE(cif_column_defined(y));  // "?"
    EXPECT_FALSE(x.ragged);
    EXPECT_FALSE(w(k, kAtomSiteAnisoLabel).found);  // a loop without rows stores nothing
    const auto& ops = w(k, kSymmetryEquivPosAsXyz);
    EXPECT_EQ(ops.texts, (std::vector<std::string>{"x, y, z", "-x, y+1/2, -z", "-x, -y, -z"}));
    const auto& occ = w(k, kAtomSiteOccupancy);
    // The later loop replaces the earlier one as a whole: one row remains, not the 3 followed by
    // the old 2.
    ASSERT_EQ(occ.count, 1);
    EXPECT_FLOAT_EQ(occ.values[0], 3.0f);
    EXPECT_TRUE(cif_column_defined(occ));
    // The "abc" inside the loop raises no warning, whereas the same word as a single item does in
    // the test above.
    EXPECT_FALSE(k.err.warning) << k.err.message;
}

TEST(CifBlockReader, RaggedLoopIsFlaggedAndReported) {
    // A, 0.1 and B are three values for two names, so the second row lacks its coordinate. The
    // single item after the loop checks that reading goes on normally.
    const auto b = read_blocks("data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\nA 0.1\nB\n"
                               "_cell_length_a 3\n");
    const Block& k = b[0];
    // Both columns carry the flag, also the label column, which has a value in each row: the fault
    // belongs to the loop and not to one column.
    EXPECT_TRUE(w(k, kAtomSiteLabel).ragged);
    EXPECT_TRUE(w(k, kAtomSiteFractX).ragged);
    EXPECT_TRUE(w(k, kCellLengthA).found);
    EXPECT_TRUE(k.err.warning);
    EXPECT_NE(k.err.message.find("3 values for 2 data names"), std::string::npos) << k.err.message;
}

TEST(CifBlockReader, SyntaxErrorsAreReportedNotFatal) {
    // A stray value after a quoted item; an unquoted symbol with blanks is
    // taken whole; a name without value.
    const auto b = read_blocks("data_x\n_symmetry_space_group_name_H-M  'R 3' ccc\n"
                               "_symmetry_space_group_name_Hall -P 2ybc\n"
                               "_cell_length_a\n_cell_length_b 4\n");
    const Block& k = b[0];
    EXPECT_EQ(w(k, kSymmetrySpaceGroupNameHM).texts.at(0), "R 3");
    EXPECT_EQ(w(k, kSymmetrySpaceGroupNameHall).texts.at(0), "-P 2ybc");
    // The name that follows is not taken as the missing value; otherwise _cell_length_b would be
    // lost as well.
    EXPECT_FALSE(w(k, kCellLengthA).found);
    EXPECT_TRUE(w(k, kCellLengthB).found);
    EXPECT_TRUE(k.err.warning);
    EXPECT_NE(k.err.message.find("line 2: value 'ccc'"), std::string::npos) << k.err.message;
    // The message words the first problem and counts the others. The one more is _cell_length_a
    // without a value; the unquoted Hall symbol is not counted.
    EXPECT_NE(k.err.message.find("(and 1 more)"), std::string::npos) << k.err.message;
}

// A loop_ keyword with no data names after it is passed over: the loop
// that follows is read, and the warning names the keyword's line.
TEST(CifBlockReader, ALoopWithoutDataNamesIsPassedOverWithAWarning) {
    const auto b = read_blocks("data_x\n_cell_length_a 3\nloop_\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                               "A 0.1\nB 0.2\n_cell_length_b 4\n");
    const Block& k = b[0];
    EXPECT_EQ(w(k, kAtomSiteLabel).count, 2);
    EXPECT_TRUE(w(k, kCellLengthA).found);
    EXPECT_TRUE(w(k, kCellLengthB).found);
    EXPECT_TRUE(k.err.warning);
    // The text is compared whole, so a second warning, which would add a count at the end, also
    // fails the test.
    EXPECT_EQ(k.err.message, "CIF syntax warning in t.cif, line 3: loop_ without data names is ignored");
}

TEST(CifBlockReader, BlocksOneCallEach) {
    const auto b = read_blocks("# header\n_cell_length_a 1\ndata_one\n_cell_length_b 2\n"
                               "DATA_two\n_cell_length_c 3\n_cell_length_a 9\n");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].name, "data_one");  // text before the first heading belongs to it
    // The first call ends at the second heading. Its keyword is recognised in capitals, and the
    // name keeps them.
    EXPECT_TRUE(b[0].stop);
    EXPECT_FLOAT_EQ(w(b[0], kCellLengthA).values[0], 1.0f);
    EXPECT_TRUE(w(b[0], kCellLengthB).found);
    EXPECT_EQ(b[1].name, "DATA_two");
    EXPECT_FALSE(b[1].stop);
    EXPECT_FALSE(w(b[1], kCellLengthB).found);  // nothing carries over
    // The rule that the first single item wins holds within one block: the 1.0 read for data_one
    // does not keep the 9 out of the next.
    EXPECT_FLOAT_EQ(w(b[1], kCellLengthA).values[0], 9.0f);

    const auto none = read_blocks("_cell_length_a 1\n");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].name, "");
    EXPECT_TRUE(w(none[0], kCellLengthA).found);
}

TEST(CifBlockReader, ReflectionTable) {
    // Two rows of five values, the second with an unknown intensity, so the index columns are
    // complete while the intensity column is not.
    const auto b = read_blocks("data_r\nloop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n"
                               "_refln_F_squared_meas\n_refln_observed_status\n1 0 0 12.5(3) o\n"
                               "0 1 1 ? <\n",
                               true);
    const Block& k = b[0];
    EXPECT_EQ(w(k, kReflnIndexH).count, 2);
    EXPECT_TRUE(cif_column_defined(w(k, kReflnIndexL)));
    EXPECT_FALSE(cif_column_defined(w(k, kReflnFSquaredMeas)));
    // The sign < is an ordinary text value, unlike the ? before it, which means that no value is
    // known.
    EXPECT_EQ(w(k, kReflnObservedStatus).texts[1], "<");
}

TEST(CifBlockReader, FileHasReflections) {
    const std::string dir = std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/cif/";
    EXPECT_FALSE(cif_file_has_reflections(dir + "reference/NaCl_halite_9008678.cif"));
    // A file that can't be opened gives the answer false, not an exception.
    EXPECT_FALSE(cif_file_has_reflections("/nonexistent/file.cif"));
    const testfiles::TempFolder folder("cif_words");
    const std::string path = folder / "refln_probe.cif";
    {
        // The braces around the stream matter: it is closed at their end, so the text is on disk
        // before the file is read again.
        std::ofstream out(path);
        // The tag stands here only in a comment and in a quoted value. Searching the raw text for
        // it would wrongly answer true.
        out << "data_r\n# _refln_index_h in a comment\n_title '_refln_index_h'\n";
    }
    EXPECT_FALSE(cif_file_has_reflections(path));
    {
        // Appending keeps the comment and the quoted value, so the loop alone turns the answer to
        // true.
        std::ofstream out(path, std::ios::app);
        out << "loop_ _refln_index_h _refln_index_k 1 0\n";
    }
    EXPECT_TRUE(cif_file_has_reflections(path));
}

// A data name given again in a block: the first single item, or the last
// loop, is read, and every other occurrence with other values is worded
// with its line and the value read; none is dropped without a word.
TEST(CifBlockReader, RepeatedDataNamesAreNamedWithTheValueRead) {
    const std::string head = "data_x\n";
    // Values that agree are not told: 5.64(2) and 5.640 are the same number, ? is no value, and
    // symbols or operators may differ in case or blanks. A message uses the name of the first
    // occurrence and adds "as ..." where another one is spelled differently.
    const struct {
        std::string text;
        int word;
        const char* told;  // "": nothing to tell
    } cases[] = {
        {head + "_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_a 5.66\n", kCellLengthA,
         "data_x gives two values for _cell_length_a: '5.64' (line 2) and '5.66' (line 4); the first, '5.64', is read"},
        {head + "_cell_length_a 5.64(2)\n_cell_length_a 5.640\n_cell_length_a ?\n", kCellLengthA, ""},
        {head + "_symmetry_space_group_name_H-M 'P 21/c'\n_space_group_name_H-M_alt 'p 21/C'\n",
         kSymmetrySpaceGroupNameHM, ""},
        {head + "_symmetry_space_group_name_H-M 'P 21/c'\n_space_group_name_H-M_alt 'P 1 21/n 1'\n",
         kSymmetrySpaceGroupNameHM,
         "data_x gives two values for _symmetry_space_group_name_H-M: 'P 21/c' (line 2) and 'P 1 21/n 1' (line 3, as "
         "_space_group_name_H-M_alt); the first, 'P 21/c', is read"},
        {head + "_atom_site_fract_x 0.25\n_atom_site_fract_x 0.5\n_atom_site_fract_x 0.75\n", kAtomSiteFractX,
         "data_x gives 3 values for _atom_site_fract_x: '0.25' (line 2), '0.5' (line 3) and '0.75' (line 4); the "
         "first, '0.25', is read"},
        // A pair beside a loop of the name: the loop is read, in either order.
        {head + "_symmetry_equiv_pos_as_xyz 'x,y,z'\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\n",
         kSymmetryEquivPosAsXyz,
         "data_x gives two values for _symmetry_equiv_pos_as_xyz: 'x,y,z' (line 2) and a loop of 2 values (line 4); "
         "the loop of line 4 is read"},
        {head + "loop_\n_space_group_symop_operation_xyz\nx,y,z\n-x,-y,-z\n_symmetry_equiv_pos_as_xyz '-x,y,z'\n",
         kSymmetryEquivPosAsXyz,
         "data_x gives two values for _space_group_symop_operation_xyz: a loop of 2 values (line 3) and '-x,y,z' "
         "(line 6, as _symmetry_equiv_pos_as_xyz); the loop of line 3 is read"},
        {head + "_symmetry_equiv_pos_as_xyz 'x, y, z'\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n",
         kSymmetryEquivPosAsXyz, ""},
        // Two loops: the last is read.
        {head + "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\nloop_\n_space_group_symop_operation_xyz\nx,y,z\n-x,-y,-z\n",
         kSymmetryEquivPosAsXyz,
         "data_x gives two values for _symmetry_equiv_pos_as_xyz: a loop of 1 value (line 3) and a loop of 2 values "
         "(line 6, as _space_group_symop_operation_xyz); the loop of line 6 is read"},
        {head + "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\nloop_\n_space_group_symop_operation_xyz\n"
                "'x, y, z'\n'-x, -y, -z'\n",
         kSymmetryEquivPosAsXyz, ""},
    };
    for (const auto& c : cases) {
        const auto b = read_blocks(c.text);
        // The block's name is passed in because the text begins with it; the table entry alone
        // supplies the values, lines and spellings.
        EXPECT_EQ(cif_repeat_text(w(b[0], c.word), "data_x"), c.told) << c.text;
    }
    // The first value stays.
    const auto b = read_blocks(cases[0].text);
    EXPECT_FLOAT_EQ(w(b[0], kCellLengthA).values[0], 5.64f);
}

// A value quoted in a message as written: letters beyond ASCII kept, other
// bytes shown so that a console prints them.  "5.64\xC3\x85" was quoted as
// '5.64', the byte refused dropped.
TEST(CifBlockReader, ValuesAreQuotedAsWritten) {
    const struct {
        const char* text;
        const char* written;
        // In these cases the first byte beyond ASCII, or 0 where the value has none, as with nan.
        // The complete sequence C3 85 is kept as a letter, while a lone C5 is written out as the
        // four characters \xC5. The literal with the dash is split in two because a hex escape
        // would take in the digit 5 after it.
        unsigned char byte;
    } cases[] = {
        {"_cell_length_a 5.64\xC3\x85\n", "5.64\xC3\x85", 0xC3},
        {"_cell_length_a 5.64\xC5\n", "5.64\\xC5", 0xC5},
        {"_cell_length_a \xE2\x80\x93" "5.64\n", "\xE2\x80\x93" "5.64", 0xE2},
        {"_cell_length_a nan\n", "nan", 0},
    };
    for (const auto& c : cases) {
        const auto b = read_blocks(std::string("data_x\n") + c.text);
        const CIFWORD_TYPE& a = w(b[0], kCellLengthA);
        // The refused value is kept in the table entry itself, once per value, so a later message
        // can quote it.
        ASSERT_EQ(a.not_numbers.size(), 1u) << c.text;
        EXPECT_EQ(a.not_numbers[0].text, c.written) << c.text;
        EXPECT_EQ(a.not_numbers[0].byte, c.byte) << c.text;
    }
}

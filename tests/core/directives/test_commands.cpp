// Command records, lists and the command-file reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/directives/commands.hpp"
#include "test_support.hpp"

using namespace commandsmod;

namespace {

// Reduces a list to its codes, so that one vector comparison checks both the number and the order
// of the commands.
std::vector<int> codes_of(const CommandList& list) {
    std::vector<int> c;
    for (const COMMAND_TYPE& cmd : list) c.push_back(cmd.code);
    return c;
}

// Gives each command one line that names its own code. After an edit the tests can thus see
// whether the lines moved together with the code.
CommandList list_of(const std::vector<int>& codes) {
    CommandList list(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // The code has to be set before the line is added, because setting a valid code empties
        // the record.
        command_set_code(list[i], codes[i]);
        command_add_directive(list[i], "line of " + std::to_string(codes[i]));
    }
    return list;
}

}  // namespace

// The record starts as code 45 with one line, so a word that is not known must actively reset it
// to code 0 without lines. "pd" is too short and "endx" too long to match; letter case and a
// trailing blank do not matter.
TEST(CommandRecord, SetByNameTakesWholeWordsOnly) {
    struct Case {
        const char* word;
        int code;
    } cases[] = {{"PDF", 45}, {"pd", 0}, {"calculate_xpd ", 42}, {"Structure", 28}, {"", 0}, {"endx", 0}};
    for (const Case& c : cases) {
        COMMAND_TYPE cmd;
        command_set_code(cmd, 45);
        command_add_directive(cmd, "rmax 5");
        command_set_by_name(cmd, c.word);
        EXPECT_EQ(cmd.code, c.code) << c.word;
        EXPECT_EQ(cmd.ndirectives, 0) << c.word;
    }
}

// 21 lines give a capacity of 40, so room is added in blocks rather than line by line.
TEST(CommandRecord, LinesGrowInChunksAndAreCut) {
    COMMAND_TYPE cmd;
    for (int i = 0; i < 21; ++i) command_add_directive(cmd, "x" + std::to_string(i));
    // A blank line is not stored. The count stays at 21, and the 900-character line added below
    // therefore becomes number 22, cut to kDirectiveLength.
    command_add_directive(cmd, "    ");
    EXPECT_EQ(cmd.ndirectives, 21);
    EXPECT_EQ(cmd.capacity, 40);
    command_add_directive(cmd, std::string(900, 'a'));
    EXPECT_EQ(command_directive(cmd, 22).size(), kDirectiveLength);
    // Lines are numbered from 1. With 22 lines held, 0 and 23 both lie outside and give a single
    // blank instead of an error.
    EXPECT_EQ(command_directive(cmd, 0), " ");
    EXPECT_EQ(command_directive(cmd, 23), " ");

    COMMAND_TYPE q;
    command_add_directive(q, "qmax    12.5");
    command_add_directive(q, "single");
    // The text is what follows the first word, with the blanks between them skipped; a line of one
    // word gives a single blank.
    EXPECT_EQ(command_text(q, 1), "12.5");
    EXPECT_EQ(command_text(q, 2), " ");
    command_set_code(q, 0);
    command_set_code(q, 49);
    EXPECT_EQ(q.ndirectives, 2);  // invalid codes change nothing
    // A valid code starts the record afresh: the two lines that survived the refused codes 0 and
    // 49 are dropped.
    command_set_code(q, 12);
    EXPECT_EQ(q.code, 12);
    EXPECT_EQ(q.ndirectives, 0);
}

// A command without lines is listed with the text "default". Otherwise the first line shares the
// row of the command word, and later lines are indented by 27 blanks to stand under it: 11 blanks,
// 4 characters of "%pdf" and 12 blanks of padding.
TEST(CommandRecord, ListingFormat) {
    COMMAND_TYPE none;
    command_set_code(none, 12);
    std::ostringstream a;
    print_command(none, a);
    EXPECT_EQ(a.str(), std::string(11, ' ') + "%end            default\n");

    COMMAND_TYPE two;
    command_set_code(two, 45);
    command_add_directive(two, "rmax 10");
    command_add_directive(two, "qmax 20");
    std::ostringstream b;
    print_command(two, b);
    EXPECT_EQ(b.str(), std::string(11, ' ') + "%pdf            rmax 10\n" + std::string(27, ' ') + "qmax 20\n");
}

TEST(CommandList, Editing) {
    CommandList l = list_of({4, 12});
    // Positions count from 1 and the new commands go behind the given one, so 6 and 8 land between
    // 4 and 12. The old second command is then l[3], with its line intact.
    command_list_insert(l, 1, {6, 8});
    EXPECT_EQ(codes_of(l), (std::vector<int>{4, 6, 8, 12}));
    EXPECT_EQ(command_directive(l[3]), "line of 12");

    l = list_of({4, 9, 10, 12});
    // The command at position 1 gives way to three new ones, which moves the rest up by two: code
    // 10 goes from index 2 to index 4 and keeps its line.
    command_list_replace(l, 1, {5, 6, 8});
    EXPECT_EQ(codes_of(l), (std::vector<int>{5, 6, 8, 9, 10, 12}));
    EXPECT_EQ(command_directive(l[4]), "line of 10");

    l = list_of({6, 4, 6, 12});
    // Removing by code takes out both 6s, while command_list_remove below takes a position: its 2
    // means the second command, not code 2.
    command_list_remove_code(l, 6);
    EXPECT_EQ(codes_of(l), (std::vector<int>{4, 12}));
    l = list_of({4, 6, 12});
    command_list_remove(l, 2);
    EXPECT_EQ(codes_of(l), (std::vector<int>{4, 12}));

    l = list_of({4, 6, 38});
    // The first two commands stay, the 38 behind them is discarded, and the chain is filled up to
    // 12. With 2 as the last argument, as in the next call, 46 is put in ahead of 6.
    command_list_complete_chain(l, 2, 1);
    EXPECT_EQ(codes_of(l), (std::vector<int>{4, 6, 8, 9, 10, 11, 12}));
    l = list_of({4});
    command_list_complete_chain(l, 1, 2);
    EXPECT_EQ(codes_of(l), (std::vector<int>{4, 46, 6, 8, 9, 10, 11, 12}));

    l = list_of({1, 2, 3});
    l[0] = COMMAND_TYPE{};
    command_set_code(l[0], 45);
    command_add_directive(l[0], "rmax 5");
    // Growing from three to five commands must keep the existing records and their lines; the last
    // of the added ones has code 0.
    command_list_resize(l, 5);
    EXPECT_EQ(command_directive(l[0]), "rmax 5");
    EXPECT_EQ(l[4].code, 0);
}

// In table form each command is a row of code and line count, and the lines of all commands stand
// in one flat vector. The counts alone assign the lines: {45, 2} takes both and {12, 0} none, so
// rows and lines must stay in the same order.
TEST(CommandList, TableRoundTrip) {
    CommandList l;
    command_list_from_table(l, 2, {{45, 2}, {12, 0}}, {"rmax 12", "qmax 20"});
    ASSERT_EQ(codes_of(l), (std::vector<int>{45, 12}));
    EXPECT_EQ(l[0].ndirectives, 2);
    int n = 0;
    std::vector<std::array<int, 2>> rows;
    std::vector<std::string> lines;
    command_list_to_table(l, n, rows, lines);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(rows, (std::vector<std::array<int, 2>>{{45, 2}, {12, 0}}));
    EXPECT_EQ(lines, (std::vector<std::string>{"rmax 12", "qmax 20"}));
}

TEST(CommandList, Queries) {
    const CommandList l = list_of({4, 6, 12});
    int which = -1;
    // The result is a position in the list and `which` a position among the wanted codes, both
    // counted from 1. The 6 at position 2 matches too, but the answer is the 12 at position 3, the
    // second wanted code.
    EXPECT_EQ(command_list_find_any_code(l, {6, 12}, &which), 3);
    EXPECT_EQ(which, 2);
    EXPECT_EQ(command_list_find_any_code(l, {6}, &which, 2, 3), 2);
    // The 38 stands at position 3, behind the %end command (code 12), and is not found; 0 means no
    // match.
    EXPECT_EQ(command_list_find_code_after(list_of({4, 12, 38}), 38, 1), 0);
    EXPECT_EQ(command_list_next_code(l, 3), 0);
    EXPECT_TRUE(command_list_normal_before_crystal(list_of({4, 24, 26})));
    EXPECT_FALSE(command_list_normal_before_crystal(list_of({26, 6})));

    const CommandList pdfs = list_of({4, 12, 45, 45});
    EXPECT_EQ(command_list_find_word(pdfs, "PDF"), 3);
    // With two pdf commands, the flag switches the answer from the first (3) to the last (4).
    EXPECT_EQ(command_list_find_word(pdfs, "PDF", true), 4);
    EXPECT_EQ(command_list_find_word(list_of({4, 12, 45}), "pdf", false, 4, 0), 0);

    CommandList data = list_of({4, 38});
    // The codes 4 and 38 alone do not decide this; the findspace line added to the first command
    // turns the answer to true.
    EXPECT_FALSE(command_list_needs_extraction(data));
    command_add_directive(data[0], "findspace 1");
    EXPECT_TRUE(command_list_needs_extraction(data));

    CommandList p = list_of({45});
    command_add_directive(p[0], "rmax   12.0");
    EXPECT_EQ(command_list_directive_value(p, "rmax"), "12.0");
    EXPECT_EQ(command_list_directive_value(p, "qmax"), " ");
}

// The calls run while the table is built and the loop only compares. Positions outside the list
// give false for words, and behind the last command the next code counts as 0, which is why asking
// for 0 there, or in an empty list, is true.
TEST(CommandList, PositionTests) {
    const CommandList l = list_of({4, 45, 12});
    const CommandList empty;
    struct Case {
        const char* what;
        bool got, expected;
    } cases[] = {
        {"word at 2 is PDF", command_list_word_at_is(l, 2, "PDF"), true},
        {"word at 2 is pd", command_list_word_at_is(l, 2, "pd"), false},
        {"word at 4 (beyond)", command_list_word_at_is(l, 4, "end"), false},
        {"word at 0", command_list_word_at_is(l, 0, "data"), false},
        {"next word after 1 is pdf", command_list_next_word_is(l, 1, "pdf "), true},
        {"next word after 3 (the last)", command_list_next_word_is(l, 3, "end"), false},
        {"next word after 0 is data", command_list_next_word_is(l, 0, "data"), true},
        {"next code after 2 is 12", command_list_next_code_is(l, 2, 12), true},
        {"next code after the last is 0", command_list_next_code_is(l, 3, 0), true},
        {"next code after the last is 12", command_list_next_code_is(l, 3, 12), false},
        {"next code of an empty list is 0", command_list_next_code_is(empty, 0, 0), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    CommandList d = list_of({4, 45, 12});          // one line each
    command_add_directive(d[1], "qmax 20");        // the pdf command holds two
    EXPECT_EQ(command_list_directives_before(d, 0), 0);
    EXPECT_EQ(command_list_directives_before(d, 1), 0);
    EXPECT_EQ(command_list_directives_before(d, 2), 1);
    // The commands hold 1, 2 and 1 lines, so 1 + 2 = 3 lines stand before the third. A position
    // past the end, such as 9, gives the total of 4.
    EXPECT_EQ(command_list_directives_before(d, 3), 3);
    EXPECT_EQ(command_list_directives_before(d, 9), 4);  // every command of the list
    EXPECT_EQ(command_list_directives_before(empty, 3), 0);
}

TEST(CommandList, DirectiveLineQueries) {
    CommandList l = list_of({4, 45, 28, 45});
    command_add_directive(l[1], "rmax   12.0");
    command_add_directive(l[2], "cell 5 5 5 90 90 90");
    command_add_directive(l[3], "RMAX 4");
    // Receives the position of the command and the line within it; the return value is that line
    // again. Starting from -1 shows that a miss really writes {0, 0}.
    std::array<int, 2> found{-1, -1};
    EXPECT_EQ(command_list_find_directive(l, "rmax", found), 2);
    EXPECT_EQ(found, (std::array<int, 2>{2, 2}));
    EXPECT_EQ(command_list_find_directive(l, "ce", found), 2);  // prefix either way
    EXPECT_EQ(found, (std::array<int, 2>{3, 2}));
    EXPECT_EQ(command_list_find_directive(l, "qmax", found), 0);
    EXPECT_EQ(found, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(command_list_find_directive(CommandList{}, "rmax", found), 0);

    EXPECT_TRUE(command_list_has_directive(l, "cellular"));
    EXPECT_FALSE(command_list_has_directive(l, "spacegroup"));

    EXPECT_TRUE(command_list_command_has_directive(l, "pdf", "rmax"));
    EXPECT_FALSE(command_list_command_has_directive(l, "PDF", "cell"));  // only the first pdf command is asked
    EXPECT_TRUE(command_list_command_has_directive(l, "structure", "cell"));
    EXPECT_FALSE(command_list_command_has_directive(l, "end", "cell"));  // no such command

    int position = -1;
    EXPECT_EQ(command_list_first_directive(l, "pdf", &position), "line of 45");
    EXPECT_EQ(position, 2);
    EXPECT_EQ(command_list_first_directive(l, "end", &position), " ");
    EXPECT_EQ(position, 0);
    CommandList bare(1);
    command_set_code(bare[0], 12);
    // The text is a single blank both for a missing command and for one without lines. Only the
    // position tells them apart: 0 for missing, 1 here.
    EXPECT_EQ(command_list_first_directive(bare, "end", &position), " ");
    EXPECT_EQ(position, 1);
}

TEST(CommandList, SortDirectivesKeepsUnselectedLines) {
    COMMAND_TYPE c;
    for (const char* s : {"a 1", "b 1", "c", "a 2"}) command_add_directive(c, s);
    // The order of the words given, not the alphabet, decides: "b 1" moves ahead of "a 1". The
    // line "c" is not selected and stays third, and the two "a" lines keep their order.
    command_sort_directives(c, {"b", "a"});
    EXPECT_EQ(c.directives, (std::vector<std::string>{"b 1", "a 1", "c", "a 2"}));
}

// The position counts from 1 and the span runs from the keyword through the closing bracket: six
// characters precede "rot" in the first text, giving 7, and "rot(1 2 3)" is 10 long. An unclosed
// bracket or other letter case is a miss.
TEST(CommandList, KeywordBracketValue) {
    struct Case {
        const char* text;
        int position, span;
        const char* value;
    } cases[] = {
        {"atoms rot(1 2 3) fix", 7, 10, "1 2 3"},
        {"rot()", 1, 5, " "},
        {"rot(1 2", 0, 0, ""},
        {"ROT(1)", 0, 0, ""},
    };
    for (const Case& c : cases) {
        std::string value;
        int position = -1, span = -1;
        keyword_bracket_value(c.text, "rot", value, position, span);
        EXPECT_EQ(position, c.position) << c.text;
        // On a miss only the position 0 is checked; span and value are left open.
        if (c.position > 0) {
            EXPECT_EQ(span, c.span) << c.text;
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(CommandFile, ReadsCommandsLinesAndInlineText) {
    testfiles::TempFolder dir;
    // The ignored "%en" does not close the %data command, so the wavelength line after it still
    // belongs there. Comment lines, the leading tab and the "!" remark are dropped.
    const std::string f = dir.file("job.inp",
                                   "# a job\n"
                                   "%data\n"
                                   "\tcell 5 6 7   ! the cell\n"
                                   "! a comment\n"
                                   "> another\n"
                                   "%en\n"
                                   "wavelength 1.54\n"
                                   "%PDF out.xy\n"
                                   "rmax 12\n"
                                   "%normalization\n"
                                   "%sann\n"
                                   "%sannel\n");
    CommandList list;
    errormod::ERROR_TYPE err;
    read_command_file(f, list, err);
    EXPECT_FALSE(err.error) << err.message;
    EXPECT_TRUE(err.warning);
    EXPECT_EQ(err.message, "Line %en will be ignored");
    ASSERT_EQ(codes_of(list), (std::vector<int>{4, 45, 6, 27, 39}));
    EXPECT_EQ(list[0].directives, (std::vector<std::string>{"cell 5 6 7", "wavelength 1.54"}));
    EXPECT_FALSE(list[0].inline_directive);
    // Line numbers are those of the file, with comment lines counted.
    EXPECT_EQ(list[0].source_lines, (std::vector<int>{3, 7}));
    // Text behind the command word becomes its first directive, and the flag records that it stood
    // on the same line.
    EXPECT_TRUE(list[1].inline_directive);
    EXPECT_EQ(list[1].directives, (std::vector<std::string>{"out.xy", "rmax 12"}));
}

TEST(CommandFile, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
        int line;
    } cases[] = {
        {"# x\ncell 5 6 7\n%data\n", " no command specified for directive cell 5 6 7", 2},
        {"%data\n% data\n", "Wrong command on line: \n% data", 2},
        {"%data\n\n%bogus 1\n", "Wrong command on line: \n%bogus 1", 3},
    };
    for (const Case& c : cases) {
        testfiles::TempFolder dir;
        CommandList list;
        errormod::ERROR_TYPE err;
        int line = -1;
        read_command_file(dir.file("bad.inp", c.text), list, err, &line);
        EXPECT_TRUE(err.error) << c.text;
        EXPECT_EQ(err.message, c.message);
        EXPECT_EQ(line, c.line) << c.text;
    }
}

// The list and the error record are shared by all the reads, so each call must clear what the one
// before left: the last read succeeds after several failures.
TEST(CommandFile, EmptyMissingAndLongFiles) {
    testfiles::TempFolder dir;
    CommandList list;
    errormod::ERROR_TYPE err;
    read_command_file(dir.file("empty.inp", ""), list, err);
    EXPECT_FALSE(err.error);
    EXPECT_TRUE(list.empty());

    read_command_file(dir / "absent.inp", list, err);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message.rfind("Cannot open: " + (dir / "absent.inp") + "\n Message: ", 0), 0u) << err.message;

    // A pipe or a folder is no job file: refused at once, never waited on.
    const std::string fifo = dir / "job.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    // The wait lasts at most 100 x 50 ms, about 5 seconds. Opening the pipe for both reading and
    // writing lets a blocked reader go on, so a failing test ends instead of hanging.
    std::thread guard([&] {  // should the reader wait for a writer, end its wait
        for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) ::close(::open(fifo.c_str(), O_RDWR));
    });
    for (const std::string& path : {fifo, dir.path().string()}) {
        read_command_file(path, list, err);
        EXPECT_TRUE(err.error) << path;
        EXPECT_EQ(err.message, "Cannot open: " + path + "\n Message: " + path + " is not a regular file");
    }
    // Must be set before the join, which would otherwise last the full 5 seconds. The join itself
    // is required: destroying a running std::thread terminates the program, so no ASSERT that can
    // return early should stand between its start and here.
    done = true;
    guard.join();

    std::string many;
    // Repeated %end commands do not stop the reading; all 130 are kept.
    for (int i = 0; i < 130; ++i) many += "%end\n";
    read_command_file(dir.file("many.inp", many), list, err);
    EXPECT_FALSE(err.error);
    EXPECT_EQ(list.size(), 130u);
}

/*
 * Runs the unit-based file functions against real files on disk, and the path and process helpers
 * beside them. A fixture owns a temporary folder; a test writes bytes there, opens a FILE_HANDLE
 * on the returned path and hands the handle's unit number to the line, byte and search functions.
 * The position in the file belongs to the unit, so successive reads in a test build on each other
 * until a rewind or a close. Failures come back as handle states, status numbers or unchanged
 * variables, and many tests preset a variable to show whether a call wrote to it.
 */
#include "core/util/fileutil.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/numerics/nrerror.hpp"
#include "core/util/units.hpp"
#include "tests/core/temp_folder.hpp"

using namespace fileutil;
namespace fs = std::filesystem;

namespace {

// Each test in a folder of its own.
class InTempFolder : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) { return folder_.file(name, bytes); }
    std::string path(const std::string& name) const { return folder_ / name; }

    testfiles::TempFolder folder_{"fileutil"};
    // Members are initialised in the order they are declared, so folder_ has to stay above this
    // line, which reads it.
    const fs::path dir_ = folder_.path();
};

using FileHandles = InTempFolder;
using LineReading = InTempFolder;

}  // namespace

// The six handles stay open together on one file, so each open has to find another unit: the
// lowest free one, passing over 5 and 6.
TEST_F(FileHandles, UnitsAreHandedOutSkippingReservedOnes) {
    const std::string f = write("a.txt", "x\n");
    std::vector<FILE_HANDLE> open(6);
    std::vector<int> units;
    for (auto& fh : open) {
        file_open(fh, f);
        ASSERT_TRUE(file_ok(fh)) << file_message(fh);
        EXPECT_EQ(file_message(fh), "");
        units.push_back(file_unit(fh));
    }
    EXPECT_EQ(units, (std::vector<int>{1, 2, 3, 4, 7, 8}));
    file_close(open[0]);
    // Closing does not turn a good handle into a failed one.
    EXPECT_TRUE(file_ok(open[0]));
    FILE_HANDLE again;
    // Units from 10 up are free as well, but the search starts from the bottom, so the number just
    // released comes back first.
    file_open(again, f);
    EXPECT_EQ(file_unit(again), 1);
    file_close(again);
    // Starts at 1 because open[0] was closed above and its unit has since been used and released
    // by again.
    for (std::size_t k = 1; k < open.size(); ++k) file_close(open[k]);
}

// One handle goes through failed and successful opens in turn, so each open has to replace the
// state the last one left.
TEST_F(FileHandles, ModesAndFailedOpens) {
    FILE_HANDLE fh;
    file_open(fh, path("missing.txt"));
    EXPECT_TRUE(file_failed(fh));
    // The system's reason, whole, at any length of the path; the caller
    // names the file.
    const struct {
        std::string path;
        // The 172 letters and two characters of two bytes make a folder name of 176 bytes, short
        // enough to be looked up and found missing. The 40000 letters are beyond what the system
        // takes as a name, hence the other reason. An empty name has a text of its own.
        const char* reason;
    } failed[] = {
        {path("missing.txt"), "No such file or directory"},
        {path(std::string(172, 'a') + "\xc3\xa9\xc3\xa9/x.xy"), "No such file or directory"},
        {path(std::string(40000, 'a') + ".xy"), "File name too long"},
        {"", "no file name given"},
    };
    for (const auto& c : failed) {
        file_open(fh, c.path);
        // Prints the length of the path, since the path itself may run to 40000 letters.
        EXPECT_TRUE(file_failed(fh)) << c.path.size();
        EXPECT_EQ(file_message(fh), c.reason) << c.path.size();
    }
    EXPECT_FALSE(unit_connected(fh.unit));  // the tried unit stays free

    // Has to come before the lower-case open: once new.txt exists, opening it for reading would
    // succeed.
    file_open(fh, path("new.txt") + "   ", "W");  // upper case: read, so it fails
    EXPECT_TRUE(file_failed(fh));
    file_open(fh, path("new.txt") + "   ", "w");  // trailing blanks are no part of the name
    ASSERT_TRUE(file_ok(fh));
    unit_write_line(file_unit(fh), "hello");
    file_close(fh);
    EXPECT_TRUE(file_exists(path("new.txt")));

    file_open(fh, path("bin.dat"), "wb");
    ASSERT_TRUE(file_ok(fh));
    // The length 3 is given because a string built from the literal alone would stop at the zero
    // byte and hold just "a".
    EXPECT_EQ(unit_write_bytes(fh.unit, std::string("a\0b", 3)), 0);
    file_close(fh);
    file_open(fh, path("bin.dat"), "b");
    std::string back;
    EXPECT_EQ(unit_read_bytes(fh.unit, back), 0);
    EXPECT_EQ(back, std::string("a\0b", 3));
    // The end is not reported together with the last data: the first read returned 0 with all
    // three bytes, and the next one, with nothing left, returns the end status.
    EXPECT_EQ(unit_read_bytes(fh.unit, back), kIostatEnd);
    file_close(fh);

    // True means that the file cannot be opened for reading, so false is the good answer here.
    EXPECT_FALSE(read_open_fails(path("new.txt")));
    EXPECT_TRUE(read_open_fails(path("nothing")));
    delete_file(path("new.txt"));
    EXPECT_FALSE(file_exists(path("new.txt")));
    delete_file(path("new.txt"));  // nothing to delete: no error
}

TEST_F(FileHandles, AllUnitsBusyFailsWithMessage) {
    const std::string f = write("a.txt", "x\n");
    std::vector<FILE_HANDLE> open;
    for (;;) {
        // A fresh handle for each round; the copy put into the list is enough to close the unit
        // later.
        FILE_HANDLE fh;
        file_open(fh, f);
        if (file_failed(fh)) {
            // Units start at 1, so 0 in a failed handle cannot be mistaken for an open one.
            // free_unit uses the same 0 for "none left".
            EXPECT_EQ(fh.unit, 0);
            EXPECT_EQ(file_message(fh), "No free unit is left to open a file on");
            break;
        }
        open.push_back(fh);
        // Ends the loop if units were handed out without limit; otherwise a missing failure would
        // keep the test running.
        ASSERT_LE(open.size(), 100u);
    }
    EXPECT_EQ(open.size(), 95u);  // 1..99 without 5, 6, 9 and the listing unit 70
    EXPECT_EQ(free_unit(), 0);
    for (auto& fh : open) file_close(fh);
    // With all the copies closed, the lowest unit is free again, so no unit was leaked by the full
    // round.
    EXPECT_EQ(free_unit(), 1);
}

// The probe must undo what it did: a file it had to create is gone afterwards, and one that was
// there keeps its content. A missing parent folder is not created but counts as not writable.
TEST_F(FileHandles, WriteProbeLeavesNothingBehind) {
    EXPECT_TRUE(can_write_file(path("probe.txt")));
    EXPECT_FALSE(fs::exists(path("probe.txt")));
    EXPECT_FALSE(can_write_file(path("no/such/folder/x.txt")));
    const std::string existing = write("keep.txt", "data");
    EXPECT_TRUE(can_write_file(existing));
    // Read with a plain stream, so that the check does not depend on the functions under test.
    std::ifstream in(existing);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "data");
}

TEST_F(LineReading, CrLfLongLinesAndExactPieces) {
    const std::string longLine(10000, 'x');
    // With exactly 4096 characters before the line end, a reader working in pieces could leave the
    // carriage return in the text or report an empty line too many. The empty line expected after
    // it is the real one in the file.
    const std::string exact(4096, 'y');
    const std::string f = write("crlf.txt", "first\r\n" + longLine + "\r\n" + exact + "\r\n\r\nlast");
    FILE_HANDLE fh;
    file_open(fh, f);
    ASSERT_TRUE(file_ok(fh));
    std::string line = "unchanged";
    ASSERT_TRUE(read_text_line(fh.unit, line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(read_text_line(fh.unit, line));
    EXPECT_EQ(line, longLine);
    ASSERT_TRUE(read_text_line(fh.unit, line));
    EXPECT_EQ(line, exact);
    ASSERT_TRUE(read_text_line(fh.unit, line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(read_text_line(fh.unit, line));  // last line without a line end
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(read_text_line(fh.unit, line));
    // A failed read at the end leaves the caller's string alone, so the text of the last good line
    // is still there; callers must go by the result, not by the string.
    EXPECT_EQ(line, "last");
    file_close(fh);
}

// The whole text of a file, whatever its size against the 64 kB read
// steps, and where the unit stood in it; the unit stays there.
TEST_F(LineReading, WholeFileAtAnySize) {
    // 65535, 65536 and 65537 lie just below, on and just above one read step; 200001 needs several
    // steps and ends inside one.
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(65535), std::size_t(65536),
                                   std::size_t(65537), std::size_t(200001)}) {
        std::string bytes = "head\n";
        for (std::size_t i = 0; bytes.size() < size; ++i) bytes += char('a' + i % 26);
        // Shortens the text for the two smallest sizes: 0 leaves nothing and 1 leaves "h". For the
        // larger ones the loop has already stopped at the exact size.
        bytes.resize(size);
        FILE_HANDLE fh;
        file_open(fh, write("whole.txt", bytes));
        ASSERT_TRUE(file_ok(fh));
        std::string line;
        // Moves the unit off the start, so that reading the whole file has a position to keep. It
        // fails for the empty file.
        const bool headed = read_text_line(fh.unit, line);
        std::string text = "stale";
        std::size_t position = 99;
        EXPECT_EQ(unit_read_all(fh.unit, text, position), 0) << size;
        EXPECT_EQ(text, bytes) << size;
        // The first line takes 5 bytes with its line end. The one-byte file has been read to its
        // end, giving 1, and the empty file gives 0.
        EXPECT_EQ(position, headed && size > 5 ? 5u : size) << size;
        if (size > 5) {
            // The text after the first line holds no line end, so one read has to return all of it
            // from byte 5 on, which proves that the unit was put back.
            ASSERT_TRUE(read_text_line(fh.unit, line));
            EXPECT_EQ(line, bytes.substr(5)) << size;
        }
        file_close(fh);
    }
}

TEST_F(LineReading, AdjustTabsAndSkipping) {
    const std::string f = write("t.txt", "   a  b  \na\tb\nskip me\nnext\n");
    FILE_HANDLE fh;
    file_open(fh, f);
    std::string line;
    // The first flag strips blanks at both ends and leaves the two between a and b.
    read_text_line(fh.unit, line, true);
    EXPECT_EQ(line, "a  b");
    // The second flag turns the tab into one blank.
    read_text_line(fh.unit, line, false, true);
    EXPECT_EQ(line, "a b");
    // A null string skips a line: "skip me" is passed over and "next" follows.
    EXPECT_TRUE(read_text_line(fh.unit, nullptr));
    read_text_line(fh.unit, line);
    EXPECT_EQ(line, "next");
    file_rewind(fh);
    read_text_line(fh.unit, line);
    // Without flags the blanks at both ends are kept.
    EXPECT_EQ(line, "   a  b  ");
    file_close(fh);
}

TEST_F(LineReading, SearchesCountersAndStatuses) {
    const std::string f = write("s.txt", "one\ntwo\n_cell_length_a 5.4\nfour\nfive\n");
    FILE_HANDLE fh;
    file_open(fh, f);
    int counter = 10, status = 99;
    std::string line;
    find_line_containing(fh.unit, "_cell", counter, line, status);
    // Three lines were read up to the match, so 10 becomes 13.
    EXPECT_EQ(counter, 13);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(line, "_cell_length_a 5.4");
    find_line_containing(fh.unit, "absent", counter, line, status);
    // Lines four and five were read without a match, yet the counter stays at 13: a failed search
    // does not change it.
    EXPECT_EQ(counter, 13);
    EXPECT_EQ(status, kIostatEnd);

    file_rewind(fh);
    counter = 0;
    std::string found;
    seek_keyword(fh.unit, "absent", counter, found, status);
    // Unlike find_line_containing, this search counts the failing read too: five lines and the
    // attempt at the end make 6. The text found becomes one blank.
    EXPECT_EQ(counter, 6);
    EXPECT_EQ(found, " ");
    EXPECT_LT(status, 0);

    file_rewind(fh);
    int failed = 0;
    EXPECT_EQ(skip_lines(fh.unit, 3, &failed), 0);
    // After the first three lines two are left, so the third skip of this call hits the end, and
    // failed names that one, counted from 1.
    EXPECT_EQ(skip_lines(fh.unit, 3, &failed), kIostatEnd);
    EXPECT_EQ(failed, 3);
    rewind_and_skip(fh.unit, 4);
    read_text_line(fh.unit, line);
    EXPECT_EQ(line, "five");
    // The file has five lines; running out of lines here is a fatal stop, not a status as in
    // skip_lines.
    EXPECT_THROW(rewind_and_skip(fh.unit, 9), numutil::FatalStop);
    file_close(fh);

    const std::string g = write("n.txt", "title\n-1.5 header\n 12 3\n4\n");
    file_open(fh, g);
    // False means that a line was found. "-1.5 header" starts with a number but is passed over
    // because of the word after it.
    EXPECT_FALSE(skip_to_numeric_line(fh.unit));
    read_text_line(fh.unit, line);
    // The unit is left in front of the line found, so the next read returns it.
    EXPECT_EQ(line, " 12 3");
    file_close(fh);
    const std::string h = write("w.txt", "words\nonly\n");
    file_open(fh, h);
    EXPECT_TRUE(skip_to_numeric_line(fh.unit));
    file_close(fh);
}

TEST_F(LineReading, ReadErrorEndsTheInput) {
    // A folder is refused with a clear message.
    FILE_HANDLE fh;
    file_open(fh, dir_.string());
    EXPECT_TRUE(file_failed(fh));
    EXPECT_EQ(file_message(fh), "Is a directory");
    // This file opens but every read of it fails: the readers must stop.
    file_open(fh, "/proc/self/mem");
    // Systems without this file, or that refuse to open it, skip the rest of the test.
    if (file_failed(fh)) GTEST_SKIP() << "no unreadable file to test with";
    std::string line = "kept";
    EXPECT_FALSE(read_text_line(fh.unit, line));
    EXPECT_EQ(line, "kept");
    int counter = 3, status = 0;
    find_line_containing(fh.unit, "x", counter, line, status);
    EXPECT_EQ(status, kIostatReadError);
    // The failed read is not counted, and its status differs from the one for the end, so a caller
    // can tell a broken file from a short one.
    EXPECT_EQ(counter, 3);
    file_close(fh);
}

TEST_F(LineReading, CommentsAndRecordTypes) {
    EXPECT_TRUE(is_comment_line("# x"));
    EXPECT_TRUE(is_comment_line("!x"));
    // The mark has to stand in the first column.
    EXPECT_FALSE(is_comment_line(" # x"));
    EXPECT_FALSE(is_comment_line(""));
    // A list given by the caller replaces the default marks, so "#x" is no comment below. Blanks
    // after a mark are dropped before comparing.
    EXPECT_TRUE(is_comment_line("//x", {"//  ", ";"}));
    EXPECT_FALSE(is_comment_line("#x", {"//", ";"}));

    // The answer is 11 characters wide, filled with blanks. A file without a line end and a
    // missing file both give 11 blanks, so the two cannot be told apart here.
    EXPECT_EQ(detect_record_type(write("a", "x\r\ny")), "STREAM_CRLF");
    EXPECT_EQ(detect_record_type(write("b", "x\ry")), "STREAM_CR  ");
    EXPECT_EQ(detect_record_type(write("c", "x\ny")), "STREAM_LF  ");
    EXPECT_EQ(detect_record_type(write("d", "xy")), std::string(11, ' '));
    EXPECT_EQ(detect_record_type(path("none")), std::string(11, ' '));
}

TEST(Paths, BothSeparatorsAndLastComponentOnly) {
    const struct {
        const char* path;
        // A single blank stands for "no extension". The dot in the folder v1.2 does not count, and
        // of x.tar.gz just the last part is taken. The longer xrdml is reported as an extension
        // but not stripped, so a new one is added behind it: run.xrdml.out.
        const char* ext;
        const char* file;
        const char* base;
        const char* stripped;
        const char* out;
    } cases[] = {
        {"/data/v1.2/scan", " ", "scan", "scan", "/data/v1.2/scan", "/data/v1.2/scan.out"},
        {"C:\\data\\v1.2\\scan.xy", "xy", "scan.xy", "scan", "C:\\data\\v1.2\\scan", "C:\\data\\v1.2\\scan.out"},
        {"/data/run.xrdml", "xrdml", "run.xrdml", "run.xrdml", "/data/run.xrdml", "/data/run.xrdml.out"},
        {"d/x.tar.gz  ", "gz", "x.tar.gz", "x.tar", "d/x.tar", "d/x.tar.out"},
        {"name.", " ", "name.", "name", "name", "name.out"},
        {".xy", "xy", ".xy", "", "", ".out"},
        {"/data/", " ", " ", " ", "/data/", "/data/.out"},
        {"mixed/a\\b.cif", "cif", "b.cif", "b", "mixed/a\\b", "mixed/a\\b.out"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_extension(c.path), c.ext) << c.path;
        EXPECT_EQ(path_file_name(c.path), c.file) << c.path;
        EXPECT_EQ(file_base_name(c.path), c.base) << c.path;
        EXPECT_EQ(strip_extension(c.path), c.stripped) << c.path;
        EXPECT_EQ(change_extension(c.path, "out  "), c.out) << c.path;
    }
    EXPECT_TRUE(has_extension("scan.XY", "xy  "));
    EXPECT_FALSE(has_extension("v1.xy/scan", "xy"));
    // Looks at the whole path, folders included, where has_extension looks at the last component.
    EXPECT_TRUE(has_dot("v1.xy/scan"));
    // The file name is overwritten with blanks, not cut off: the 10 characters without the
    // trailing blanks give the 5 of "/a/b/" and 5 blanks.
    EXPECT_EQ(path_head("/a/b/c.txt  "), "/a/b/     ");
    EXPECT_EQ(path_head("c.txt"), "     ");
    EXPECT_EQ(replace_file_name("C:\\a\\old.xy", "new.xy "), "C:\\a\\new.xy");
    EXPECT_EQ(replace_file_name("old.xy", "new.xy"), "new.xy");
    EXPECT_EQ(path_separator(), "/");
}

// A result of 0 or more is the program's own exit status; -1 means that none was started, for a
// missing program as for an empty list. The file test answers 1 because no such file exists; a
// shell would have gone on to the exit and given 7.
TEST(SystemServices, ProgramsRunWithoutAShell) {
    EXPECT_EQ(run_system_command({"true"}), 0);
    EXPECT_EQ(run_system_command({"sh", "-c", "exit 3"}), 3);
    // A file name with shell syntax is one argument, never a command.
    EXPECT_EQ(run_system_command({"test", "-e", "x; exit 7"}), 1);
    EXPECT_EQ(run_system_command({"/no/such/program"}), -1);
    EXPECT_EQ(run_system_command({}), -1);
    EXPECT_FALSE(current_directory().empty());
    EXPECT_FALSE(home_directory().empty());
}

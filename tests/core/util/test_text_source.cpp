/*
 * Checks that text held in memory reads like a file. Small inputs go through the TEXT_SOURCE
 * constructors (borrow, own, from_stream), are read record by record, and the results are compared
 * with fixed strings or with what the unit functions give for the same bytes. A status of 0 means
 * a record was read, and a nonzero one ends the reading. A source keeps its own position, so the
 * order of the reads within a test matters.
 */
#include "core/util/text_source.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/util/fileutil.hpp"
#include "tests/core/temp_folder.hpp"

using namespace fileutil;
namespace fs = std::filesystem;

namespace {

std::string tempFile(const std::string& name, const std::string& bytes) {
    // Being static, the folder is made on the first call and shared by later ones, so tests must
    // use different file names.
    static const testfiles::TempFolder folder("source");
    return folder.file(name, bytes);
}

std::vector<std::string> sourceRecords(TEXT_SOURCE& s) {
    std::vector<std::string> out;
    // The loop stops at any nonzero status, so an error looks like a plain end here, and whatever
    // r holds at that point is not collected.
    for (std::string r; s.read_record(r) == 0;) out.push_back(r);
    return out;
}

std::vector<std::string> unitRecords(int unit) {
    std::vector<std::string> out;
    for (std::string r; unit_read_record(unit, r) == 0;) out.push_back(r);
    return out;
}

}  // namespace

// The records of a text in memory are those the unit reader gives for the
// same bytes in a file: the readers must not see a difference.
TEST(TextSource, RecordsAsTheUnitsReadThem) {
    // The text with a NUL needs its length of 5, because a string built from the bare literal
    // would end at the NUL.
    const std::string texts[] = {"",          "\n",          "a",           "a\nb",        "a\nb\n",
                                 "a\r\nb\r\n", "a\rb\n",      "a\r",         "a\r\r\nb",    "\n\n x \n",
                                 std::string("n\0ul\n", 5),  std::string(9000, 'w') + "\nend"};
    for (const std::string& text : texts) {
        TEXT_SOURCE s = TEXT_SOURCE::borrow(text);
        const std::string path = tempFile("records", text);
        FILE_HANDLE fh;
        file_open(fh, path);
        ASSERT_TRUE(file_ok(fh));
        EXPECT_EQ(sourceRecords(s), unitRecords(fh.unit)) << testing::PrintToString(text);
        file_close(fh);
        fs::remove(path);
        // The filled r shows that a read at the end empties the record instead of leaving the old
        // one.
        std::string r = "kept";
        EXPECT_EQ(s.read_record(r), kIostatEnd);
        EXPECT_TRUE(r.empty());
    }
}

TEST(TextSource, OwnedCopiedAndStreamedTextsStayValid) {
    // So short a text usually lies inside the string object itself, so copying or moving it
    // changes the address of its bytes. A source still pointing at the old place would fail below.
    TEXT_SOURCE a = TEXT_SOURCE::own("short\nx", "a.txt");  // fits the small-string buffer
    TEXT_SOURCE b = a;
    TEXT_SOURCE c = std::move(a);
    std::string r;
    ASSERT_EQ(b.read_record(r), 0);
    EXPECT_EQ(r, "short");
    // The copy has already read its first record, yet c starts at the beginning: the two positions
    // are independent.
    ASSERT_EQ(c.read_record(r), 0);
    EXPECT_EQ(r, "short");
    EXPECT_EQ(c.name(), "a.txt");

    std::istringstream in("one\r\ntwo");
    TEXT_SOURCE s = TEXT_SOURCE::from_stream(in, "stdin");
    EXPECT_EQ(sourceRecords(s), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(s.read_failed());
    std::istringstream bad("lost");
    // The stream is broken before the source is made, and the reader then reports a read error
    // rather than an end, so lost input is not taken for empty input.
    bad.setstate(std::ios::badbit);
    TEXT_SOURCE f = TEXT_SOURCE::from_stream(bad);
    EXPECT_TRUE(f.read_failed());
    EXPECT_EQ(f.read_record(r), kIostatReadError);
}

TEST(TextSource, UnformattedRecordsAndShortOnes) {
    const std::string path = tempFile("records.bin", "");
    FILE_HANDLE fh;
    file_open(fh, path, "wb");
    unit_write_bytes(fh.unit, "abc");
    unit_write_bytes(fh.unit, "");
    // 70000 is more than 16 bits can count, so a length cut to that size would show.
    unit_write_bytes(fh.unit, std::string(70000, 'z'));
    file_close(fh);
    std::ifstream in(path, std::ios::binary);
    TEXT_SOURCE s = TEXT_SOURCE::from_stream(in);
    std::string bytes;
    ASSERT_EQ(s.read_bytes(bytes), 0);
    EXPECT_EQ(bytes, "abc");
    ASSERT_EQ(s.read_bytes(bytes), 0);
    EXPECT_TRUE(bytes.empty());
    ASSERT_EQ(s.read_bytes(bytes), 0);
    EXPECT_EQ(bytes.size(), 70000u);
    EXPECT_EQ(s.read_bytes(bytes), kIostatEnd);

    // A length that promises more than there is, a tail that disagrees, a
    // length cut short: errors, never a read past the text.
    const std::string bad[] = {std::string("\xff\xff\xff\x7f" "ab", 6), std::string("\x01\0\0\0" "a" "\x02\0\0\0", 9),
                               std::string("\x01\0", 2)};
    // The first text announces far more than its two bytes, the second has 1 in front and 2
    // behind, the third holds two of the four length bytes. They give EIO, while kIostatEnd stands
    // for a text that ends between records.
    for (const std::string& t : bad) {
        TEXT_SOURCE b = TEXT_SOURCE::borrow(t);
        EXPECT_EQ(b.read_bytes(bytes), EIO);
    }
    fs::remove(path);
}

// The unit form of a reader: the source starts where the unit stands,
// rewinds to the file's start, and the unit goes on where the source stopped.
TEST(TextSource, UnitTextFollowsTheUnit) {
    const std::string path = tempFile("unit.txt", "h1\nh2\nd1\nd2\n");
    FILE_HANDLE fh;
    file_open(fh, path);
    std::string line;
    ASSERT_TRUE(read_text_line(fh.unit, line));
    // A failing ASSERT inside the lambda leaves the lambda, not the test.
    with_unit_source(fh.unit, "unit.txt", [&](TEXT_SOURCE& s) {
        EXPECT_EQ(s.name(), "unit.txt");
        ASSERT_TRUE(read_text_line(s, line));
        EXPECT_EQ(line, "h2");
        s.rewind();
        ASSERT_TRUE(read_text_line(s, line));
        EXPECT_EQ(line, "h1");
        // The rewind and the read of h1 put the source before h2, so skipping one line leaves d1
        // for the unit.
        ASSERT_EQ(skip_lines(s, 1), 0);
    });
    ASSERT_TRUE(read_text_line(fh.unit, line));
    EXPECT_EQ(line, "d1");
    file_close(fh);
    fs::remove(path);
}

TEST(TextSource, LineHelpersOnASource) {
    const std::string text = "title\n\tkey: one\n  # x\n 12 13\nSCANDATA tail\n5\n";
    TEXT_SOURCE s = TEXT_SOURCE::borrow(text);
    std::string line;
    ASSERT_TRUE(read_text_line(s, &line, true, true));
    EXPECT_EQ(line, "title");
    ASSERT_TRUE(read_text_line(s, &line, true, true));
    EXPECT_EQ(line, "key: one");
    // False means that a numeric line was found. The search passes the "# x" line and stops before
    // " 12 13".
    EXPECT_FALSE(skip_to_numeric_line(s));
    ASSERT_TRUE(read_text_line(s, line));
    EXPECT_EQ(line, " 12 13");  // the numeric line is read next, whole
    int counter = 0, status = 0;
    find_line_containing(s, "SCANDATA", counter, line, status, 8);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(line, "SCANDATA");  // cut to the width
    EXPECT_EQ(counter, 1);
    find_line_containing(s, "none", counter, line, status);
    EXPECT_EQ(status, kIostatEnd);
    EXPECT_EQ(counter, 1);
    s.rewind();
    int failed = 0;
    EXPECT_EQ(skip_lines(s, 9, &failed), kIostatEnd);
    // The text has six lines, so the seventh is the first that cannot be skipped.
    EXPECT_EQ(failed, 7);
    EXPECT_TRUE(skip_to_numeric_line(s));

    EXPECT_EQ(detect_record_type(TEXT_SOURCE::borrow("a\r\nb")), "STREAM_CRLF");
    EXPECT_EQ(detect_record_type(TEXT_SOURCE::borrow("a\rb")), "STREAM_CR  ");
    // A carriage return that comes only after 600 characters gives a blank answer, still 11
    // characters wide like the named types.
    EXPECT_EQ(detect_record_type(TEXT_SOURCE::borrow(std::string(600, 'a') + "\r")), std::string(11, ' '));
}

/*
 * Checks what a run writes for its user: boxed messages, table rows, dates, format strings, and
 * the listing file with its warnings. Output goes to a numbered fileutil unit, and most tests read
 * it back from disk. An error passes from error_set into an ERROR_TYPE, and error_report copies it
 * to the listing and, in window mode outside automatic runs, to the report sink. The listing file,
 * both sinks and the report mode outlive a single call, so a test that sets them has to reset them
 * before it ends.
 */
#include "core/util/errormod.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/listing.hpp"
#include "core/util/listing_warning.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"
#include "tests/core/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace textutil;
namespace fs = std::filesystem;

namespace {

// Builds the expected line: two blanks, a star, 72 characters of centred text and a star, 76 in
// all, as wide as the frame below.
std::string box(std::string_view text) { return "  *" + center_text(text, 72) + "*"; }
const std::string kFrame = "  " + std::string(74, '*');

// Captures what a routine writes to a unit through a scratch file.
class UnitCapture {
public:
    UnitCapture() { fileutil::file_open(fh_, path_.string(), "w"); }
    // Also runs after lines() has closed the unit, so file_close has to accept a closed handle. It
    // comes before the folder member is destroyed.
    ~UnitCapture() { fileutil::file_close(fh_); }
    int unit() const { return fh_.unit; }
    std::vector<std::string> lines() {
        // Closing first makes sure that everything written is on disk before it is read. Nothing
        // more can be captured after this call.
        fileutil::file_close(fh_);
        std::ifstream in(path_);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

private:
    // The order of the members matters: the path is built from the folder, and the constructor
    // opens the file at that path.
    testfiles::TempFolder folder_{"listing"};
    fs::path path_ = folder_.path() / "capture.txt";
    fileutil::FILE_HANDLE fh_;
};

std::vector<std::string> readLines(const fs::path& p) {
    // A file that is missing gives an empty list, just as an empty file does, so callers compare
    // sizes before they index.
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(BoxedMessage, ExampleLayoutAndWrapping) {
    const auto lines = listingmod::boxed_message_lines("ERROR", "File not found");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], kFrame);
    // Five letters in 72 columns leave 67 blanks; the odd one goes to the right, 33 against 34.
    EXPECT_EQ(lines[1], "  *" + std::string(33, ' ') + "ERROR" + std::string(34, ' ') + "*");
    EXPECT_EQ(lines[2], "  *" + std::string(29, ' ') + "File not found" + std::string(29, ' ') + "*");
    EXPECT_EQ(lines[3], kFrame);
    for (const auto& l : lines) EXPECT_EQ(l.size(), 76u);

    // With both title and message blank there is no box at all, not even the frame. A title alone
    // is enough for one, and the empty message then still takes a line.
    EXPECT_TRUE(listingmod::boxed_message_lines("  ", "   ").empty());
    EXPECT_EQ(listingmod::boxed_message_lines("T", "", 0),
              (std::vector<std::string>{kFrame, box("T"), box(""), kFrame}));

    // Text may fill 70 of the 72 inner columns, so 70 characters still make one line between the
    // two frame lines.
    const std::string exact(70, 'a');
    EXPECT_EQ(listingmod::boxed_message_lines("", exact).size(), 3u);
    // The blank at the break is dropped, so the second line starts with the first b.
    const std::string words = std::string(40, 'a') + " " + std::string(30, 'b');  // 71 characters
    EXPECT_EQ(listingmod::boxed_message_lines("", words),
              (std::vector<std::string>{kFrame, box(std::string(40, 'a')), box(std::string(30, 'b')), kFrame}));
    const std::string longWord(100, 'x');  // cut at the width
    EXPECT_EQ(listingmod::boxed_message_lines("", longWord),
              (std::vector<std::string>{kFrame, box(std::string(70, 'x')), box(std::string(30, 'x')), kFrame}));
    // A rest that fits is one piece, its line feeds blanked; a longer one
    // breaks at its first line feed, and a run of line feeds gives no empty line.
    EXPECT_EQ(listingmod::boxed_message_lines("", "one\ntwo"), (std::vector<std::string>{kFrame, box("one two"), kFrame}));
    // The two line feeds bring this to 82 characters, too long for one piece, so it breaks at the
    // first feed.
    const std::string twoFeeds = std::string(60, 'a') + "\n\n" + std::string(20, 'b');
    EXPECT_EQ(listingmod::boxed_message_lines("", twoFeeds),
              (std::vector<std::string>{kFrame, box(std::string(60, 'a')), box(std::string(20, 'b')), kFrame}));
    // A line feed just behind a full line is swallowed with that line and adds no blank one.
    const std::string fullThenLf = std::string(70, 'c') + "\nd";
    EXPECT_EQ(listingmod::boxed_message_lines("", fullThenLf),
              (std::vector<std::string>{kFrame, box(std::string(70, 'c')), box("d"), kFrame}));
}

// Every line whole UTF-8: each byte of 128 or above is part of a sequence.
bool wholeUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = textutil::utf8_char_length(s.substr(i));
        // A length of 0 means that no whole sequence starts here. Leaving at once also keeps the
        // loop from standing still.
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// A message in UTF-8 (a folder "données") is framed as it shows: every line
// whole UTF-8 and 76 characters wide, wrapped between characters, and the
// pieces put together give the message back.  Texts cut to a width (table
// fields, centred titles, the error record) are cut between characters.
TEST(BoxedMessage, WrapsAndCutsBetweenCharacters) {
    std::string path = "/home/anne/données/";
    // The folder names mix accented letters with single-byte ones, so a cut counted in bytes would
    // soon fall inside a character.
    for (int k = 0; k < 12; ++k) path += "échantillon_été_" + std::to_string(k) + "/";
    const std::string message = "Cannot open " + path + "scan.xy";
    const std::string unbroken = "Å" + std::string(40, 'e') + std::string(20, 'x') + "éééééééééééééééé";  // 77 chars
    for (const std::string& text : {message, unbroken}) {
        const auto lines = listingmod::boxed_message_lines("ERREUR é", text);
        ASSERT_GE(lines.size(), 4u);
        std::string joined;  // the pieces' characters, blanks left out
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_TRUE(wholeUtf8(lines[k])) << lines[k];
            EXPECT_EQ(textutil::char_count(lines[k]), 76u) << lines[k];
            // The first two lines are frame and title and the last is frame. From the others, the
            // two blanks and star in front and the star at the end are cut off by bytes, which
            // works because these are single-byte characters.
            if (k >= 2 && k + 1 < lines.size())
                for (char c : lines[k].substr(3, lines[k].size() - 4)) joined += c == ' ' ? "" : std::string(1, c);
        }
        std::string expected = text;
        // Wrapping drops blanks and centring adds them, so both sides are compared without any.
        std::erase(expected, ' ');
        EXPECT_EQ(joined, expected);
    }
    // Seven characters in ten columns leave three blanks, one before and two after. Counted in
    // bytes the word would have eight, and the padding would come out wrong.
    EXPECT_EQ(center_text("données", 10), " données  ");
    EXPECT_EQ(center_text("ééé", 2), "éé");

    UnitCapture cap;
    // Code 3 marks a text column, ten characters wide. The eleven-letter name loses its last
    // letter, and the single é is filled up with nine blanks.
    listingmod::write_table_row({1, 1}, {3, 3}, nullptr, nullptr, {"Ångströmite", "é"}, false, cap.unit());
    EXPECT_EQ(cap.lines().at(0), "Ångströmité" + std::string(9, ' '));

    errormod::ERROR_TYPE e;
    errormod::error_set(e, std::string(499, 'a') + "éé");
    // The record keeps 500 characters, not bytes: 499 letters and one é, which takes two bytes.
    EXPECT_EQ(e.message, std::string(499, 'a') + "é");
}

TEST(ErrorReport, FramedCopyToListingAndBoxOnlyWithWindow) {
    const testfiles::TempFolder folder("error_report");
    const fs::path listing = folder.path() / "err.out";
    fs::remove(listing);
    int boxes = 0;
    std::string boxMessage;
    // Stands in for the window and counts the boxes. It refers to local variables, so it has to be
    // removed before the test ends.
    errormod::set_report_sink([&](const std::string&, const std::string& m, errormod::BoxKind kind) {
        ++boxes;
        boxMessage = m;
        EXPECT_EQ(kind, errormod::BoxKind::Warning);
        return errormod::BoxAnswer::None;
    });
    errormod::ERROR_TYPE e;
    errormod::error_set(e, "lost before the listing is named");
    errormod::error_report(e);  // nowhere to write yet, and no box in console mode
    EXPECT_FALSE(fs::exists(listing));
    EXPECT_EQ(boxes, 0);

    ASSERT_TRUE(fileutil::set_listing_file(listing.string()));
    errormod::error_set(e, "File not found");
    errormod::error_report(e);
    errormod::set_report_mode(true, true);  // automatic: no box
    errormod::error_report(e);
    EXPECT_EQ(boxes, 0);
    // Window mode without the automatic flag is the one setting here that shows a box.
    errormod::set_report_mode(true, false);
    const std::string longText(300, 'm');
    errormod::error_set(e, longText);
    errormod::error_report(e);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(boxMessage.substr(0, 300), longText);  // the box gets the whole message
    // Back to console mode, with no sink and no listing file, so that later tests do not inherit
    // this state.
    errormod::set_report_mode(false, false);
    errormod::set_report_sink(nullptr);
    fileutil::set_listing_file("");

    const auto lines = readLines(listing);
    const std::vector<std::string> one = {kFrame, box("ERROR"), box("File not found"), kFrame};
    // The short message was reported twice, four lines each. The long one needs at least its
    // frame, a title and more than one line of text.
    ASSERT_GE(lines.size(), 8u + 6u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), one);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 8), one);
    // The listing copy of a long message holds it whole, over 5 lines of 70 at most.
    std::size_t ms = 0;
    // Counts the letter m in all lines after the first two boxes. The title is in capitals, so
    // only the message adds to it: 300 letters, or four lines of 70 and one of 20.
    for (std::size_t k = 8; k < lines.size(); ++k)
        for (char c : lines[k]) ms += c == 'm';
    EXPECT_EQ(ms, 300u);

    // Naming the same file again later in the run appends to it.
    ASSERT_TRUE(fileutil::set_listing_file(listing.string()));
    errormod::error_clear(e);
    errormod::error_set_warning(e, "careful");
    errormod::error_report(e);
    fileutil::set_listing_file("");
    const auto more = readLines(listing);
    // The warning adds frame, title, text and frame, so its title is the second new line.
    EXPECT_EQ(more.size(), lines.size() + 4);
    EXPECT_EQ(more[lines.size() + 1], box("WARNING"));
    fs::remove(listing);
    EXPECT_FALSE(fileutil::set_listing_file("/no/such/folder/x.out"));

    // The listing never writes over the data file it belongs to, nor cuts an existing file.
    const fs::path data = folder.path() / "scan.out";
    std::ofstream(data) << "10.0 123\n";
    // The second argument names the data file. When both are the same path the listing is refused,
    // and the report that follows leaves the file alone.
    EXPECT_FALSE(fileutil::set_listing_file(data.string(), data.string()));
    errormod::error_report(e);
    // Without the data file's name the same path is accepted, but the report goes behind what is
    // there: one data line and four lines of box make five.
    ASSERT_TRUE(fileutil::set_listing_file(data.string()));
    errormod::error_report(e);
    fileutil::set_listing_file("");
    const auto kept = readLines(data);
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept[0], "10.0 123");
    fs::remove(data);
}

TEST(Listing, TableRowsItemListsAndBanner) {
    UnitCapture cap;
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int.
    const std::vector<int> ints = {42, 0, 0, 2147483647, -2147483647 - 1};
    const std::vector<float> reals = {0, 12.3f, 0, 0, 0};
    const std::vector<std::string> texts = {"", "", "Quartz-alpha-low", "", ""};
    // The first list selects the columns and the second gives their kind: 1 an integer, 20 a real
    // without decimals, 3 a text. Each field is ten characters wide and left-aligned, and the true
    // argument puts a # in front.
    listingmod::write_table_row({1, 1, 1, 0, 0}, {1, 20, 3, 1, 1}, &ints, &reals, texts, true, cap.unit());
    listingmod::write_table_row({0, 0, 0, 1, 1}, {1, 20, 3, 1, 1}, &ints, &reals, texts, false, cap.unit());
    // With no column selected nothing is written, not even the #. The next call selects one
    // column, but code 2 prints nothing either, so neither row appears in the captured lines.
    listingmod::write_table_row({0, 0, 0, 0, 0}, {1, 20, 3, 1, 1}, &ints, &reals, texts, true, cap.unit());
    listingmod::write_table_row({1, 0, 0, 0, 0}, {2, 20, 3, 1, 1}, &ints, &reals, texts, false, cap.unit());
    // Here the formats are given: i4 turns 42 into two blanks and 42, and f6.2 turns 12.3 into a
    // blank and 12.30.
    listingmod::write_table_row_fmt({1, 1}, {1, 21}, &ints, &reals, texts, false, cap.unit(), {"(i4)", "(f6.2)"});
    listingmod::write_item_list({"C1 ", "C2", "O1"}, 3, cap.unit(), "Atoms: ");
    listingmod::write_item_list({"C1", "C2"}, 2, cap.unit());
    listingmod::write_item_list({"C1"}, 1, cap.unit(), "One: ");
    // A count of 0 writes no line at all, although the list has an entry.
    listingmod::write_item_list({"C1"}, 0, cap.unit());
    const std::vector<std::string> align = {"c", "l"};
    listingmod::write_banner(cap.unit(), {"Title", "left"}, &align);
    listingmod::write_table_row({1, 1}, {1, 22}, nullptr, nullptr, {}, false, cap.unit());  // values not given
    const auto lines = cap.lines();
    // Two table rows, one formatted row, three item lists, six banner lines and the row without
    // values. A call that began or stopped writing a line would shift the indexes below.
    ASSERT_EQ(lines.size(), 13u);
    // Columns whose values are not given are still printed, as ten blanks each.
    EXPECT_EQ(lines[12], std::string(20, ' '));
    EXPECT_EQ(lines[0], "#42        12.       Quartz-alp");
    EXPECT_EQ(lines[1], "2147483647**********");  // an 11-character integer is not cut
    EXPECT_EQ(lines[2], "  42 12.30");
    EXPECT_EQ(lines[3], "Atoms: C1,C2,O1");
    EXPECT_EQ(lines[4], "C1,C2");
    EXPECT_EQ(lines[5], "One: C1");
    EXPECT_EQ(lines[6], " " + std::string(78, '+'));
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], std::string(36, ' ') + "Title");
    EXPECT_EQ(lines[9], " left");
}

TEST(Listing, DatesAndDays) {
    // The day functions take day, month, year, while format_date_of takes year, month, day. The
    // numbers are easy to swap, since all of them are plain integers.
    EXPECT_EQ(listingmod::day_of_week(5, 3, 2024), 2);
    EXPECT_EQ(listingmod::day_name(5, 3, 2024), "Tue");
    EXPECT_EQ(listingmod::day_name(1, 1, 2000), "Sat");
    EXPECT_EQ(listingmod::day_name(29, 2, 2024), "Thu");
    auto trimmed = [](std::string s) { return std::string(trim_right(s)); };
    EXPECT_EQ(trimmed(listingmod::format_date_of(2024, 3, 5, 14, 7, 9)), "Tue 5 March 2024 at  2:07:09 PM");
    // Noon is written only for 12:00:00 exactly; one second later it is PM. The hour after
    // midnight is shown as 0, not 12.
    EXPECT_EQ(trimmed(listingmod::format_date_of(2024, 3, 5, 12, 0, 0)), "Tue 5 March 2024 at 12:00:00 Noon");
    EXPECT_EQ(trimmed(listingmod::format_date_of(2024, 3, 5, 12, 0, 1)), "Tue 5 March 2024 at 12:00:01 PM");
    EXPECT_EQ(trimmed(listingmod::format_date_of(2024, 3, 5, 0, 30, 0)), "Tue 5 March 2024 at  0:30:00 AM");
    // The text is padded to a fixed length, which is why the comparisons above trim it.
    EXPECT_EQ(listingmod::format_date().size(), 42u);
    EXPECT_EQ(listingmod::time_text().size(), 8u);
}

TEST(Listing, UnformattedLinesAndFormatBuilders) {
    const testfiles::TempFolder folder("lines");
    const fs::path p = folder.path() / "lines.bin";
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, p.string(), "wb");
    listingmod::write_line(fh.unit, "hello   ");
    listingmod::write_line(fh.unit, "    ");
    fileutil::file_close(fh);
    fileutil::file_open(fh, p.string(), "b");
    std::string t;
    listingmod::read_line(fh.unit, t);
    // Trailing blanks do not survive the way through the file. A blank line comes back as one
    // blank, which keeps it apart from the empty text returned once both lines have been read.
    EXPECT_EQ(t, "hello");
    listingmod::read_line(fh.unit, t);
    EXPECT_EQ(t, " ");
    listingmod::read_line(fh.unit, t);
    EXPECT_EQ(t, "");
    fileutil::file_close(fh);
    fs::remove(p);

    // The second argument is the number of blanks in front. The field is just as wide as the
    // number, sign included, so -123 takes i4.
    EXPECT_EQ(listingmod::int_format(5, 2), "(2x,i1)");
    EXPECT_EQ(listingmod::int_format(-123, 2), "(2x,i4)");
    EXPECT_EQ(listingmod::int_format(7, 0), "(i1)");
    // The widest element sets the width for all: -40 needs three characters.
    EXPECT_EQ(listingmod::int_array_format({3, -40, 7}, 0), "(i3)");
    // Three decimals make 12.500, which is six characters wide.
    EXPECT_EQ(listingmod::real_format(12.5f, 0, 3), "(F6.3)");
    // Written out, -1234567.00 takes 11 characters; the format keeps that width but changes to
    // exponent form.
    EXPECT_EQ(listingmod::real_format(-1234567.0f, 1, 2), "(1x,E11.2)");
    EXPECT_EQ(listingmod::real_array_format({1.0f, -250.0f}, 0, 1), "(F6.1)");
    EXPECT_EQ(listingmod::text_format("abcd", 3), "(3x,a4)");
    EXPECT_EQ(listingmod::text_array_format({"ab", "cd"}, 0), "(a2)");
}

namespace {

// A folder of its own per test, removed afterwards, after the listing file
// and the warning sink are reset.
struct ListingFolder {
    testfiles::TempFolder folder{"listing_file"};
    // Has to stay below the folder member, from which it is initialised.
    const fs::path path = folder.path();
    ~ListingFolder() {
        // This body runs before the folder member is destroyed, so the listing file is released
        // before its folder goes. The sinks set by the tests refer to their local variables and
        // must not outlive them.
        fileutil::set_listing_file("");
        fileutil::set_warning_sink(nullptr);
    }
    std::string text(const fs::path& p) {
        std::ifstream in(p);
        // The whole file is read as one string, so line feeds are compared too. A file that is
        // missing reads as empty.
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

int noticesAbout(const std::vector<std::string>& texts, const std::string& path) {
    return int(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
        // Searching backwards from position 0 makes this a test for the start of the text. It ends
        // at the open bracket, so a notice counts whatever its reason is.
        return t.rfind("The listing file " + path + " cannot be written (", 0) == 0;
    }));
}

}  // namespace

TEST(ListingFile, CreatedAtItsFirstWriteAndAppendedTo) {
    ListingFolder dir;
    std::vector<std::string> seen;
    fileutil::set_warning_sink([&](const std::string& t) { seen.push_back(t); });
    const fs::path out = dir.path / "scan.out";
    std::ofstream(out) << "earlier run\n";
    fs::remove(out);
    // The name is accepted here, but the file is only made by the first warning further down.
    ASSERT_TRUE(fileutil::set_listing_file(out.string()));
    EXPECT_FALSE(fs::exists(out));  // nothing to list: no file
    fileutil::listing_warning("first");
    fileutil::listing_warning("second");
    EXPECT_EQ(dir.text(out), "first\nsecond\n");
    // Each warning goes two ways, to the listing and to the sink.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    // Named again (the next pattern of a run): appended, never cut.
    fileutil::set_listing_file("");
    ASSERT_TRUE(fileutil::set_listing_file(out.string()));
    fileutil::listing_warning("third");
    EXPECT_EQ(dir.text(out), "first\nsecond\nthird\n");
}

// A collector that keeps its warnings gets them and the listing still
// lists them, but the sink hears nothing; a collector inside it that
// passes them on does, and when it ends the outer one keeps again.
TEST(ListingFile, ACollectorThatKeepsItsWarningsKeepsThemFromTheSink) {
    ListingFolder dir;
    std::vector<std::string> seen;
    fileutil::set_warning_sink([&](const std::string& t) { seen.push_back(t); });
    const fs::path out = dir.path / "kept.out";
    ASSERT_TRUE(fileutil::set_listing_file(out.string()));
    std::vector<std::string> kept, passed;
    {
        // The collector works for as long as the object lives, so it needs a name and a block of
        // its own; a nameless one would end with its statement.
        const fileutil::WarningCollector keep(kept, fileutil::WarningCollector::Keep);
        fileutil::listing_warning("kept one");
        {
            // Until its block ends this one takes the place of the outer collector, which does not
            // get "passed on" at all.
            const fileutil::WarningCollector pass(passed);
            fileutil::listing_warning("passed on");
        }
        fileutil::listing_warning("kept two");
    }
    fileutil::listing_warning("after");
    EXPECT_EQ(kept, (std::vector<std::string>{"kept one", "kept two"}));
    EXPECT_EQ(passed, (std::vector<std::string>{"passed on"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"passed on", "after"}));
    // All four warnings are listed in the order they came, whichever collector was active.
    EXPECT_EQ(dir.text(out), "kept one\npassed on\nkept two\nafter\n");
}

// Whatever stands at the listing's name that is not a regular file of its
// own is left as it is; the user is told once, and the run goes on.
TEST(ListingFile, WrittenOnlyAsARegularFileOfItsOwn) {
    ListingFolder dir;
    const fs::path elsewhere = dir.path / "elsewhere.txt", pattern = dir.path / "other.xy";
    // Both files have known contents, compared at the end to show that nothing was written through
    // a link.
    std::ofstream(elsewhere) << "keep\n";
    std::ofstream(pattern) << "10.0 1\n10.1 2\n";
    // Each case puts something other than a plain file of its own at the listing's name, and gives
    // the reason that the notice has to state.
    struct Case {
        const char* what;
        std::function<bool(const fs::path&)> make;  // false: not possible here
        const char* reason;
    } cases[] = {
        {"link to a file elsewhere", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); return true; },
         "it is a symbolic link, not a regular file"},
        {"dangling link", [&](const fs::path& p) { fs::create_symlink(dir.path / "made.txt", p); return true; },
         "it is a symbolic link, not a regular file"},
        {"link to another pattern", [&](const fs::path& p) { fs::create_symlink(pattern, p); return true; },
         "it is a symbolic link, not a regular file"},
        {"hard link to another pattern", [&](const fs::path& p) { fs::create_hard_link(pattern, p); return true; },
         "it has other names (hard links)"},
        {"pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         "it is a pipe, not a regular file"},
        {"device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "it is a device, not a regular file"},
        {"folder", [](const fs::path& p) { return fs::create_directory(p); }, "it is a folder, not a regular file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The number goes up even when a case is skipped, so case2.out is the dangling link
        // checked after the loop.
        const fs::path out = dir.path / ("case" + std::to_string(++n) + ".out");
        if (!c.make(out)) continue;  // a device needs root
        // Shared by the test and the guard thread, hence atomic. The guard looks at it every 50
        // ms, 100 times, so it waits about five seconds at most.
        std::atomic<bool> done{false};
        std::thread guard([&] {  // a pipe opened for writing would wait for a reader: end the wait
            for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Opening the read end lets a blocked writer go on. Without O_NONBLOCK this open could
            // itself wait for a writer.
            if (!done && fs::is_fifo(out)) ::close(::open(out.c_str(), O_RDONLY | O_NONBLOCK));
        });
        std::vector<std::string> seen;
        fileutil::set_warning_sink([&](const std::string& t) { seen.push_back(t); });
        // The name is refused as soon as it is set, before anything is written.
        EXPECT_FALSE(fileutil::set_listing_file(out.string())) << c.what;
        // An error report, a warning and a plain line each try to reach the listing, and none of
        // them may repeat the notice.
        errormod::ERROR_TYPE e;
        errormod::error_set(e, "a message");
        errormod::error_report(e);
        fileutil::listing_warning("a warning");
        fileutil::unit_write_line(fileutil::kListingUnit, "a line");
        // Set before the join, or the test would wait until the guard has run through all its
        // rounds.
        done = true;
        guard.join();
        EXPECT_EQ(noticesAbout(seen, out.string()), 1) << c.what;
        EXPECT_EQ(seen.front(), "The listing file " + out.string() + " cannot be written (" + c.reason +
                                    "); the run goes on without it.");
        // The warning still reaches the sink when there is no listing to take it.
        EXPECT_EQ(seen.back(), "a warning") << c.what;
        fileutil::set_listing_file("");
    }
    EXPECT_EQ(dir.text(elsewhere), "keep\n");
    EXPECT_EQ(dir.text(pattern), "10.0 1\n10.1 2\n");
    // The dangling link was not followed, so its target was not created, and the link itself was
    // not replaced by a file.
    EXPECT_FALSE(fs::exists(dir.path / "made.txt"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "case2.out"));
}

TEST(ListingFile, ANameThatCannotBeCreatedIsSaidOnce) {
    ListingFolder dir;
    // The reasons are the system's own error texts. A name of more than 300 characters is over the
    // usual limit of 255 for one path component, and the second path lies in a folder that does
    // not exist.
    struct Case {
        fs::path path;
        const char* reason;
    } cases[] = {
        {dir.path / (std::string(300, 'n') + ".out"), "File name too long"},
        {dir.path / "absent" / "x.out", "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        fileutil::set_warning_sink([&](const std::string& t) { seen.push_back(t); });
        EXPECT_FALSE(fileutil::set_listing_file(c.path.string()));
        // Two more tries after the refusal must not add a second notice.
        fileutil::unit_write_line(fileutil::kListingUnit, "one");
        fileutil::unit_write_line(fileutil::kListingUnit, "two");
        // Stops the test if there is no notice, since the next line reads the first one.
        ASSERT_EQ(seen.size(), 1u) << c.path;
        EXPECT_NE(seen[0].find(c.reason), std::string::npos) << seen[0];
        EXPECT_EQ(noticesAbout(seen, c.path.string()), 1);
    }
}

// A write that fails (the disk full, a size limit) is said once and stops
// the listing; the run goes on.
[[noreturn]] void writeBeyondTheFileSizeLimit(const fs::path& out) {
    int notices = 0;
    fileutil::set_warning_sink([&](const std::string& t) {
        // Other texts are not counted, so the exit code speaks only about this notice.
        if (t.find("cannot be written (File too large)") != std::string::npos) ++notices;
    });
    // By default this signal ends the process when a write goes beyond the limit. Ignored, it lets
    // the write fail with the error "File too large" instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // The line written below has 21 characters, so the very first write goes past 16 bytes. The
    // hard limit is lowered as well and cannot be raised again without privileges, so this belongs
    // in a process of its own.
    const rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    fileutil::set_listing_file(out.string());
    for (int i = 0; i < 5; ++i) fileutil::unit_write_line(fileutil::kListingUnit, "a line of the listing");
    // Leaves without running destructors or exit handlers, so the child does not remove the folder
    // that the parent still owns. The code tells how often the notice came: 0 for once, 10 for not
    // at all, 12 for twice.
    std::_Exit(notices == 1 ? 0 : 10 + notices);
}

// GoogleTest runs suites whose name ends in DeathTest before the others, so the child process is
// started before other tests have created threads.
TEST(ListingFileDeathTest, AFailedWriteIsSaidOnce) {
    ListingFolder dir;
    // The call runs in a child process, so the file size limit, the ignored signal and the sink do
    // not reach the other tests.
    EXPECT_EXIT(writeBeyondTheFileSizeLimit(dir.path / "full.out"), ::testing::ExitedWithCode(0), "");
}

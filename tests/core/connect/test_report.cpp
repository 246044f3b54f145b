/*
 * Checks the text of the connectivity report, which is assembled from whichever parts the caller
 * points to: pairs, neighbours, bonds or angles. Parts are held as pointers, so the lists must
 * outlive the call. Most checks compare exact spacing, because the columns have fixed widths. The
 * last test sends the same report to a named file and compares it with the stream output, then
 * tries paths that cannot be opened.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/connect/report.hpp"
#include "tests/core/temp_folder.hpp"

using namespace connect_mod;

TEST(ConnectivityReport, Tables) {
    const std::vector<std::string> names{"C1", "O1", "H1", "N1", "ABCDEFGHIJKL"};
    // The second bond names atom 7 although there are only five names. It must give a message line
    // instead of a lookup past the end of the names.
    const BondList bonds{{1, 2, 1.2341f, 0.3f, 1}, {1, 7, 1.0f, 0.3f, 1}};
    NeighbourLists lists(5);
    lists[0] = {{2, 5}, 2};
    ReportParts parts;
    parts.bonds = &bonds;
    parts.neighbours = &lists;
    std::ostringstream out;
    write_connectivity_report(names, parts, out);
    const std::string t = out.str();
    // Each column is padded to ten characters, and 1.2341 is written with three decimals.
    EXPECT_NE(t.find("\n1         C1        O1        1.234     \n"), std::string::npos) << t;
    EXPECT_NE(t.find("Wrong bond between atom 1 and 7  N. of atoms: 5\n"), std::string::npos);
    EXPECT_NE(t.find("    C1(1)            2          O1(2),ABCDEFGHIJKL(5)\n"), std::string::npos);
    // An atom without neighbours keeps its row, with count 0 and nothing after the padding.
    EXPECT_NE(t.find("    H1(3)            0          \n"), std::string::npos);

    // One switch for each column of the bond table. The 0 drops Atom 1, which leaves three columns
    // of ten characters and the line end: 31 characters.
    const std::vector<int> columns{1, 0, 1, 1};
    ReportParts only;
    only.bonds = &bonds;
    only.columns = &columns;
    std::ostringstream cut;
    write_connectivity_report(names, only, cut);
    EXPECT_EQ(cut.str().substr(0, 31), "Number    Atom 2    Distance  \n");

    const BondList none;
    ReportParts empty;
    empty.bonds = &none;
    std::ostringstream nothing;
    write_connectivity_report(names, empty, nothing);
    // An empty bond list writes nothing at all, not even a header, unlike the empty angle list
    // below, which still gets its header line.
    EXPECT_TRUE(nothing.str().empty());

    const AngleList no_angles;
    ReportParts angles;
    angles.angles = &no_angles;
    std::ostringstream head;
    write_connectivity_report(names, angles, head);
    EXPECT_EQ(head.str(), "Number    Atom 1    Atom 2    Atom 3    Angle     \n");

    const BondList long_name{{5, 1, 1.5f, 0.3f, 1}};
    ReportParts semi;
    semi.bonds = &long_name;
    // In this form fields are parted by semicolons without padding, the tag comes first, and the
    // name of twelve characters is written whole.
    semi.semicolons = true;
    semi.tag = "T";
    std::ostringstream s;
    write_connectivity_report(names, semi, s);
    EXPECT_EQ(s.str().substr(0, 21), ";T;ABCDEFGHIJKL;C1;1.");
}

TEST(ConnectivityReport, PairListComesFirstWithItsFlagsFromColumn40) {
    const std::vector<std::string> names{"C1", "O1", "N1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"};
    // Three pairs, one disabled; the count says 3 though the list holds room for 4.
    const PairList pairs{3, 1, 2, 0, 2, 3, -1, 4, 1, 12, 9, 9, 9};
    const BondList bonds{{1, 2, 1.2341f, 0.3f, 1}};
    NeighbourLists lists(1);
    lists[0] = {{2}, 1};
    ReportParts parts;
    parts.pairs = &pairs;
    parts.bonds = &bonds;
    parts.neighbours = &lists;
    std::ostringstream out;
    write_connectivity_report(names, parts, out);
    // The expected header is spelled out in full, since its length is used below to find where the
    // rows begin. The number in ICONN(3) is the count of pairs.
    const std::string rule = "  " + std::string(50, '-') + "\n";
    const std::string head = "\n" + rule + std::string(25, ' ') + "ICONN table\n\n" +
                             "    bond                    ICONN(3)\n" + rule;
    const std::string t = out.str();
    ASSERT_EQ(t.substr(0, head.size()), head) << t;
    std::istringstream lines(t.substr(head.size()));
    std::string line;
    // Holds the start of a row and the position, counted from 0, where its flag must begin.
    struct Row { const char* text; std::size_t flag_at; };
    // Short pair texts are padded to 39 characters, so the flag stands in column 40 counted from
    // 1. The long name makes a text of 4 + 34 + 1 + 5 = 44 characters, and its flag follows at
    // once.
    for (const Row& r : {Row{"    C1(1)-O1(2)", 39}, Row{"    O1(2)-N1(3)", 39},
                         Row{"    ABCDEFGHIJKLMNOPQRSTUVWXYZ01234(4)-C1(1)", 44}}) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.substr(0, std::string(r.text).size()), r.text);
        EXPECT_EQ(line.find_first_not_of(' ', std::string(r.text).size()), r.flag_at) << line;
    }
    // The text is 15 characters long, and 24 spaces bring it to 39. Being found at head.size()
    // also proves that this row comes first.
    EXPECT_EQ(t.find("    C1(1)-O1(2)" + std::string(24, ' ') + "0\n"), head.size());
    // The disabled pair is listed as well, with its flag of -1.
    EXPECT_NE(t.find("    O1(2)-N1(3)" + std::string(24, ' ') + "-1\n"), std::string::npos);
    EXPECT_NE(t.find("(4)-C1(1)12\n"), std::string::npos) << "a long pair text pushes the flag on, whole";
    // then the table of connectivity, then the bonds
    const std::size_t connectivity = t.find("Table of connectivity");
    ASSERT_NE(connectivity, std::string::npos);
    EXPECT_LT(t.find("ICONN table"), connectivity);
    EXPECT_LT(connectivity, t.find("Number  Atom 1"));

    // A count beyond the list's room is cut to the pairs it holds; count 0 gives the headers alone.
    const PairList overstated{5, 1, 2, 0};
    const PairList empty{0};
    for (const PairList* p : {&overstated, &empty}) {
        ReportParts only;
        only.pairs = p;
        std::ostringstream o;
        write_connectivity_report(names, only, o);
        // The header was built for a count of 3, but any count of one digit gives the same length,
        // so its size cuts off this header too.
        const std::string body = o.str().substr(head.size());
        EXPECT_EQ(body, p == &empty ? "" : "    C1(1)-O1(2)" + std::string(24, ' ') + "0\n");
    }
}

TEST(ConnectivityReport, FileNameWritesTheSameReportAndReplacesAnOldFile) {
    const std::vector<std::string> names{"C1", "O1"};
    const PairList pairs{1, 1, 2, 0};
    const BondList bonds{{1, 2, 1.2341f, 0.3f, 1}};
    ReportParts parts;
    parts.pairs = &pairs;
    parts.bonds = &bonds;
    std::ostringstream expected;
    write_connectivity_report(names, parts, expected);

    const testfiles::TempFolder folder("connectivity_report");
    const std::string path = folder / "connectivity_report.txt";
    {
        // The old file is longer than the report, so writing without truncation would leave a tail
        // of x behind and fail the comparison. The inner block closes the stream before the report
        // is written.
        std::ofstream old(path);
        old << std::string(5000, 'x') << '\n';
    }
    errormod::ERROR_TYPE err;
    ASSERT_EQ(write_connectivity_report(names, parts, path, err), 0) << err.message;
    EXPECT_FALSE(err.error);
    // Binary mode compares the bytes as they are on disk, without line end conversion.
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), expected.str());

    // A path in a folder that does not exist and a path that is itself a folder are among those
    // that cannot be opened. Failure gives status 1, the error flag and a message starting with
    // the same words.
    for (const std::string& bad : {folder / "no_such_folder/report.txt", folder.path().string(), std::string()}) {
        errormod::ERROR_TYPE e;
        EXPECT_EQ(write_connectivity_report(names, parts, bad, e), 1) << bad;
        EXPECT_TRUE(e.error);
        EXPECT_EQ(e.message.rfind("Cannot open: ", 0), 0u) << e.message;
    }
}

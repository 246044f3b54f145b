// PDF-2 road: card-image records written from the record layout, read into
// cards and stored as database rows.
#include "app/dbbuild/dbbuilder.hpp"
#include "app/dbbuild/pdf2populator.hpp"
#include "app/dbbuild/pdf2reader.hpp"
#include "app/search/appstate.hpp"
#include "sqlhelpers.hpp"
#include "cardimage.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace {

// Both cards in file order, as pairs of column and text within a record. The positions matter to
// the tests: the record with the blank card number is the 16th and still counts, so card 010002
// starts at record 18. Inserting or removing a record before it changes the firstRecord and nrec
// values expected below.
QList<QByteArray> sampleRecords() {
    return {
        rec("010001", '1', {{1, "5.4309"}, {79, "C"}}),
        rec("010001", '3', {{1, "Fd3m"}, {31, "2.329"}, {39, "2.33"}, {61, "160.19"}}),
        rec("010001", '4', {{23, "8"}, {39, "148.0"}}),
        rec("010001", '5', {{1, "IM"}, {6, "AB"}, {10, "Mi"}}),
        rec("010001", '6', {{1, "Silicon"}}),
        rec("010001", '6', {{1, "Silicon, syn"}, {69, "M"}}),
        rec("010001", '7', {{1, "Fe2 (S"}, {70, "C"}}),
        rec("010001", '7', {{1, " O4)3"}}),
        rec("010001", '9', {{1, "OTHER1"}, {70, "2"}}),
        rec("010001", '9', {{1, "JACSAT"}, {7, "12"}, {11, "345"}, {17, "1990"}, {21, "Smith, J."}}),
        rec("010001", '9', {{1, "ZEKRDZ"}, {7, "99"}}),
        rec("010001", 'B', {{1, "Colorless, white."}, {68, "CL"}}),
        rec("010001", 'G', {{5, "4.70"}, {25, "*"}}),
        rec("010001", 'I', {{1, " 3.1355"}, {8, "100"}, {47, " 1.9201"}, {54, " 55"}}),
        rec("010001", 'I', {{1, " 1.6375"}, {8, " 30"}, {24, " 1.6375"}, {31, " 30"}, {47, " 2.0000"}}),
        rec("", '1', {{1, "9.9"}}),  // blank card number: ignored
        rec("010001", 'K', {}),
        rec("010002", '1', {{1, "7.1"}, {10, "8.2"}, {19, "9.3"}, {28, "90.0"}, {36, "100.5"}, {44, "90.0"}, {79, "M"}}),
        rec("010002", '3', {{1, "P21/c"}}),
        rec("010002", 'G', {{25, "I"}, {72, "D"}}),
    };
}

// A journal table entry: the code stands at column 1 and the full title at column 8. The record
// carries no card number.
QByteArray codens() { return rec("", ' ', {{1, "JACSAT"}, {8, "J. Am. Chem. Soc."}}); }

struct Pdf2Fixture : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // ASSERT_TRUE needs a void function and leaves just this helper on failure, so the calling
    // test runs on. Opening with WriteOnly truncates, so a second write under one name replaces
    // the first. The bytes are flushed when f goes out of scope.
    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Collects the cards through the signal, which calls the lambda directly while readFile runs,
    // so the list is complete when it returns. Cards delivered before a failure are returned too;
    // pass ok to tell a full read from a broken one.
    QList<Pdf2Card> read(const QString& name, bool* ok = nullptr) const {
        Pdf2Reader reader;
        QList<Pdf2Card> cards;
        QObject::connect(&reader, &Pdf2Reader::cardReady, [&](const Pdf2Card& c) { cards << c; });
        const bool result = reader.readFile(path(name));
        if (ok) *ok = result;
        return cards;
    }
};

TEST_F(Pdf2Fixture, ReaderAssemblesCardsFromTheRecordLayout) {
    // The seven trailing bytes do not fill an 80-column record. The read must still succeed with
    // two cards, so such a tail is neither an error nor a card.
    write("pdf2.dat", sampleRecords().join() + QByteArray("partial"));
    // The reader is given just the path of pdf2.dat; it finds codens.dat by its name in the same
    // folder.
    write("codens.dat", codens());
    bool ok = false;
    const QList<Pdf2Card> cards = read("pdf2.dat", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(cards.size(), 2);
    const Pdf2Card& c = cards[0];
    EXPECT_EQ(c.id, "010001");
    EXPECT_EQ(c.firstRecord, 1);
    EXPECT_DOUBLE_EQ(c.a, 5.4309);
    // Card 010001 gives no b, and a missing cell length reads as -1 here. In the info table the
    // same b is stored as 0.
    EXPECT_EQ(c.b, -1);
    EXPECT_EQ(c.crystalSystemName(), "Cubic");
    EXPECT_EQ(c.spaceGroup, "Fd3m");
    EXPECT_FLOAT_EQ(c.calculatedDensity, 2.329f);
    EXPECT_FLOAT_EQ(c.measuredDensity, 2.33f);
    EXPECT_FLOAT_EQ(c.volume, 160.19f);
    EXPECT_EQ(c.z, 8);
    EXPECT_FLOAT_EQ(c.mu, 148.0f);
    // The first field, "IM", is split into one-letter codes, while "AB" stays whole as a
    // two-letter code. "Mi" from column 10 does not appear among the codes.
    EXPECT_EQ(c.subfileCodes, QStringList({"I", "M", "AB"}));
    EXPECT_EQ(c.name, "Silicon");
    EXPECT_EQ(c.mineralName, "Silicon, syn");
    EXPECT_EQ(c.formula, "Fe2 (S O4)3");  // joined as written, no blank added
    // Three reference records compete. The one with "2" in column 70 is passed over although it
    // comes first, and the later ZEKRDZ does not replace JACSAT, whose code is then looked up in
    // codens.dat.
    EXPECT_EQ(c.journal, "J. Am. Chem. Soc.");
    EXPECT_EQ(c.journalVolume, "12");
    EXPECT_EQ(c.page, "345");
    EXPECT_EQ(c.journalYear, "1990");
    EXPECT_EQ(c.authors, "Smith, J.");
    EXPECT_EQ(c.color, "Colorless, white.");
    EXPECT_EQ(c.qualityMark, QChar('*'));
    EXPECT_FLOAT_EQ(c.rir, 4.7f);
    // Descending d; the blank middle slot is skipped; the absent intensity is 0.
    ASSERT_EQ(c.lines.size(), 5);
    EXPECT_FLOAT_EQ(c.lines[0].first, 3.1355f);
    EXPECT_FLOAT_EQ(c.lines[1].first, 2.0f);
    EXPECT_FLOAT_EQ(c.lines[1].second, 0.0f);
    // The d value 1.6375 occurs twice in the input and both lines stay in the card, giving 3.1355,
    // 2.0, 1.9201, 1.6375, 1.6375. The repeat is dropped later, when the id row is written.
    EXPECT_FLOAT_EQ(c.lines[4].first, 1.6375f);

    const Pdf2Card& m = cards[1];
    EXPECT_EQ(m.id, "010002");
    EXPECT_EQ(m.firstRecord, 18);
    // The G record holds "I" in column 25 and "D" in column 72; column 72 wins. Card 010001 leaves
    // column 72 blank, so its mark comes from column 25.
    EXPECT_EQ(m.qualityMark, QChar('D'));
    EXPECT_EQ(m.crystalSystemName(), "Monoclinic");
    EXPECT_TRUE(m.lines.isEmpty());
}

TEST_F(Pdf2Fixture, JournalsKeepTheirCodesWithoutCodens) {
    write("pdf2.dat", sampleRecords().join());
    const QList<Pdf2Card> cards = read("pdf2.dat");
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(cards[0].journal, "JACSAT");
}

TEST_F(Pdf2Fixture, RecordsWithLineEndsAreReadAsLinesAndLongLinesRefused) {
    const QList<QByteArray> records = sampleRecords();
    // With "\r\n" a line holds 81 bytes before the newline, so the carriage return must not count
    // towards the 80-column limit.
    for (const char* end : {"\n", "\r\n"}) {
        write("lines.dat", records.join(end) + end);
        bool ok = false;
        const QList<Pdf2Card> cards = read("lines.dat", &ok);
        EXPECT_TRUE(ok) << end;
        ASSERT_EQ(cards.size(), 2) << end;
        EXPECT_EQ(cards[0].formula, "Fe2 (S O4)3");
        EXPECT_EQ(cards[0].lines.size(), 5);
        EXPECT_EQ(cards[1].firstRecord, 18);
    }
    // 81 columns: not a card image; refused rather than read shifted.
    write("long.dat", records.join(" \n"));
    // Starts as true so that the check below proves the reader reported the failure.
    bool ok = true;
    read("long.dat", &ok);
    EXPECT_FALSE(ok);
}

TEST_F(Pdf2Fixture, ProgressEveryTenThousandCards) {
    QByteArray bytes;
    // Every record has a different card number, so each one is a card of its own.
    for (int i = 1; i <= 25000; ++i) bytes += rec(QByteArray::number(100000 + i).constData(), '1', {{1, "1.0"}});
    write("many.dat", bytes);
    Pdf2Reader reader;
    QList<int> reports;
    int total = -1;
    QObject::connect(&reader, &Pdf2Reader::progress, [&](int n, qint64 readBytes, qint64 size) {
        reports << n;
        // A card is complete once a record with another number arrives. At 10000 cards, 10001
        // records have been read, which is 800080 bytes.
        EXPECT_EQ(readBytes, qint64(n + 1) * 80);  // the record that ended the card is read
        EXPECT_EQ(size, 25000 * 80);
    });
    QObject::connect(&reader, &Pdf2Reader::finished, [&](int n) { total = n; });
    EXPECT_TRUE(reader.readFile(path("many.dat")));
    EXPECT_EQ(reports, QList<int>({10000, 20000}));
    // The last card has no following record to end it; it is closed by the end of the file and
    // must still be counted.
    EXPECT_EQ(total, 25000);
}

TEST(FormulaElements, TokensOfTheFormulaText) {
    // Elements come in order of first appearance and without repeats, so the second Mn adds
    // nothing. Lower-case subscripts are no elements: "Nax" gives Na, and the n after "(H2 O)" is
    // dropped.
    const std::pair<const char*, QStringList> cases[] = {
        {"Fe2 O3", {"Fe", "O"}},
        {"Ca C O3", {"Ca", "C", "O"}},
        {"(H2 O)n", {"H", "O"}},
        {"Mn Zn Sn O4 Mn", {"Mn", "Zn", "Sn", "O"}},
        {"K0.5 Nax Al [Si3 O8]!", {"K", "Na", "Al", "Si", "O"}},
    };
    for (const auto& [formula, expected] : cases) EXPECT_EQ(formulaElements(formula), expected) << formula;
}

TEST_F(Pdf2Fixture, BuildWritesTheRowsOfEveryTable) {
    write("pdf2.dat", sampleRecords().join());
    write("codens.dat", codens());
    // The base name has no extension; the build appends .sq, .sq.search, .sq.info and .sq.infostat
    // to it.
    const QString base = path("pdf");
    ASSERT_TRUE(buildPdf2Database(base, path("pdf2.dat"), {}));
    const QString sq = base + ".sq";
    // The date varies from run to run, so the query checks just that one is set.
    EXPECT_EQ(rows(sq, "SELECT id, date IS NOT NULL, ncard, type, source FROM infodb"),
              QStringList({"0|1|2|PDF2|you"}));
    // Ids are numbers here, so 010001 becomes 10001, and missing values are NULL. The five lines
    // shrink to nd = 4 because the repeated 1.6375 is merged. The long rir is 4.7 held as a float
    // and widened to double.
    EXPECT_EQ(rows(sq, "SELECT id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, dvalue, "
                       "intensita, nd, bestdval, n FROM id ORDER BY n"),
              QStringList({"10001|Silicon|Silicon, syn|Fe2 (S O4)3|Fd3m|*|4.699999809265137|1|3.135500,2.000000,1.920100,1.637500,|"
                           "100.000000,0.000000,55.000000,30.000000,|4|3.135500,2.000000,1.920100,1.637500,|1",
                           "10002|<null>|<null>|<null>|P21/c|D|<null>|18|<null>|<null>|0|<null>|2"}));
    EXPECT_EQ(rows(sq, "SELECT id, chemical_element FROM chemical ORDER BY rowid"),
              QStringList({"10001|Fe", "10001|S", "10001|O"}));
    EXPECT_EQ(rows(sq, "SELECT subfile FROM subfiles ORDER BY rowid"), QStringList({"I", "M", "AB"}));
    // Unlike the id table, info keeps the id as text with its leading zero and stores missing
    // texts as empty strings, not NULL. Its type column holds the quality mark, crystal_density
    // the measured density (2.33) and density the calculated one (2.329).
    EXPECT_EQ(rows(sq, "SELECT id, authors, journal, journal_year, journal_volume, journal_issue, page_start, "
                       "color, crystal_density, z, spacegroup, type, volume, density, \"mu(CuKa)\", a, b, rir, "
                       "length(h), hex(mul) FROM info ORDER BY id"),
              QStringList({"010001|Smith, J.|J. Am. Chem. Soc.|1990|12||345|Colorless, white.|2.3300|8|Fd3m|*|"
                           "160.1900|2.3290|148.0000|5.4309|0|4.7000|1|00",
                           "010002||||||||||P21/c|D||||7.1|8.2||1|00"}));
    // The line at 2.0 has intensity 0 and is left out, so three of the four distinct d values
    // remain. A card without lines still gets a row, with n = 0.
    EXPECT_EQ(rows(base + ".sq.search", "SELECT id, n, dval FROM top ORDER BY id"),
              QStringList({"10001|3|3.135500,1.920100,1.637500", "10002|0|"}));

    const QString st = base + ".sq.infostat";
    EXPECT_EQ(rows(st, "SELECT val, ids, n FROM stat_a ORDER BY val"), QStringList({"5.4309|010001|1", "7.1|010002|1"}));
    // The cubic card states just a; its c is filled in from a, so 5.4309 is listed under c as
    // well.
    EXPECT_EQ(rows(st, "SELECT val, ids FROM stat_c ORDER BY val"), QStringList({"5.4309|010001", "9.3|010002"}));
    EXPECT_EQ(rows(st, "SELECT val FROM stat_beta"), QStringList({"100.5"}));
    EXPECT_TRUE(rows(st, "SELECT val FROM stat_alpha").isEmpty());  // monoclinic: no α, γ
    // The color text is split into words, and each is stored with a trailing blank. The brackets
    // make that blank visible in the comparison.
    EXPECT_EQ(rows(st, "SELECT '[' || val || ']' FROM stat_color ORDER BY val"),
              QStringList({"[Colorless ]", "[white ]"}));
    EXPECT_EQ(rows(st, "SELECT val, ids FROM stat_vol"), QStringList({"160.19|010001"}));
    EXPECT_EQ(rows(st, "SELECT val, ids FROM stat_cdens"), QStringList({"2.3289999961853027|010001"}));
    EXPECT_EQ(rows(st, "SELECT val, ids FROM stat_type ORDER BY val"),
              QStringList({"Cubic|010001", "Monoclinic|010002"}));
    // Here type is the crystal system, not the quality mark that info keeps under the same column
    // name.
    EXPECT_EQ(rows(base + ".sq.info", "SELECT spacegroup, type, ids, n FROM spgrstat ORDER BY spacegroup"),
              QStringList({"Fd3m|Cubic|010001|1", "P21/c|Monoclinic|010002|1"}));
    EXPECT_EQ(readDatabaseType(base), "PDF2");
    EXPECT_EQ(readDatabaseCardCount(base), 2);
}

TEST_F(Pdf2Fixture, FailedBuildKeepsTheExistingDatabase) {
    write("pdf2.dat", sampleRecords().join());
    const QString base = path("kept");
    ASSERT_TRUE(buildPdf2Database(base, path("pdf2.dat"), {}));
    // Two failures follow a good build: a source that does not exist, then one whose lines are 81
    // columns wide. The count of 2 afterwards shows that the first database is still readable.
    EXPECT_FALSE(buildPdf2Database(base, path("missing.dat"), {}));
    write("long.dat", sampleRecords().join(" \n"));
    EXPECT_FALSE(buildPdf2Database(base, path("long.dat"), {}));
    EXPECT_EQ(readDatabaseCardCount(base), 2);
    EXPECT_FALSE(QFile::exists(base + ".sq.part"));
    // This base ends in a slash, so it names no file, and its folder was never created.
    EXPECT_FALSE(buildPdf2Database(path("sub/"), path("pdf2.dat"), {}));
}

// 80 columns of text, as a CIF or a listing has them, reach the card-number
// columns without being card records.
QByteArray eightyColumns(const QByteArray& text) { return text.leftJustified(80, '.', true); }

TEST_F(Pdf2Fixture, AFileWithoutCardsFailsAndKeepsTheExistingDatabase) {
    write("pdf2.dat", sampleRecords().join());
    const QString base = path("kept");
    ASSERT_TRUE(buildPdf2Database(base, path("pdf2.dat"), {}));
    // Sorted by name so that the listings taken after each failed build can be compared directly
    // with this one.
    const QStringList before = QDir(dir.path()).entryList({"kept*"}, QDir::Files | QDir::Hidden, QDir::Name);

    QByteArray cif = "#------ a comment block first, as COD files have it\n#\ndata_1000041\n";
    for (int i = 0; i < 20; ++i) cif += eightyColumns("_publ_section_title 'A long title of line " + QByteArray::number(i)) + "\n";
    // 70 lines, more than the 64 records that the expected message says were examined.
    QByteArray listing;
    for (int i = 0; i < 70; ++i) listing += eightyColumns("Line of a report") + "\n";
    // The blanks contain no line ends, so the file is cut into 80-byte records throughout: 8000 +
    // 10 * 81 = 8810 bytes make 110 records and a tail of 10 bytes. The text starts at record 101,
    // beyond the first 64.
    QByteArray lateText = QByteArray(100 * 80, ' ');  // blank records, then text
    for (int i = 0; i < 10; ++i) lateText += eightyColumns("Some words") + "\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* why;
        // True where notCardImageReason alone already gives a reason; false where it returns an
        // empty text and the build itself finds that there is no card.
        bool refusedBeforeWriting;
    } cases[] = {
        {"empty.dat", {}, "holds no PDF-2 card", false},
        {"blank.dat", QByteArray(800, ' '), "holds no PDF-2 card", false},  // records without card numbers
        {"text.dat", "just some words\nof a text file\n", "is not a PDF-2 card-image file: none of its first 2 records", true},
        {"structure.cif", cif, "is not a PDF-2 card-image file: it is a CIF file", true},
        {"report.txt", listing, "is not a PDF-2 card-image file: none of its first 64 records", true},
        {"lines.dat", QByteArray(100, 'x') + "\n", "line 1 is longer than 80 columns", true},
        {"late-lines.dat", "short\nshort\n" + QByteArray(81, 'x') + "\n", "line 3 is longer than 80 columns", true},
        {"blank-then-text.dat", lateText, "holds no PDF-2 card: none of its 110 records carries a card number", false},
    };
    for (const Case& c : cases) {
        write(c.name, c.bytes);
        QString why;
        EXPECT_FALSE(buildPdf2Database(base, path(c.name), {}, &why)) << c.name;
        EXPECT_TRUE(why.contains(c.why)) << c.name << ": " << why.toStdString();
        EXPECT_TRUE(why.contains(path(c.name))) << c.name;
        EXPECT_EQ(Pdf2Reader::notCardImageReason(path(c.name)).isEmpty(), !c.refusedBeforeWriting) << c.name;
        EXPECT_EQ(readDatabaseCardCount(base), 2) << c.name;
        // The four files and nothing else (no lock, no files of a build).
        EXPECT_EQ(QDir(dir.path()).entryList({"kept*"}, QDir::Files | QDir::Hidden, QDir::Name), before) << c.name;
    }
    // Guards the comparisons above: had the listing been empty from the start, they would prove
    // nothing.
    EXPECT_EQ(before.size(), 4);

    // A card record among the first records lets the file through; the text
    // around it is passed over.
    write("mixed.dat", sampleRecords().join() + listing);
    Pdf2Reader reader;
    int cards = 0;
    QObject::connect(&reader, &Pdf2Reader::cardReady, [&](const Pdf2Card&) { ++cards; });
    EXPECT_TRUE(Pdf2Reader::notCardImageReason(path("mixed.dat")).isEmpty());
    EXPECT_TRUE(reader.readFile(path("mixed.dat")));
    EXPECT_EQ(cards, 2);
    // The sample has no line ends, so the listing is cut at 80 bytes too: 70 * 81 = 5670 bytes
    // give 70 whole records and a 70-byte tail. The sample's record with a blank card number is
    // not counted as foreign.
    EXPECT_EQ(reader.foreignRecords(), 70);
}

TEST(Pdf2Records, ACardRecordHasADigitCardNumberAndARecordType) {
    EXPECT_TRUE(Pdf2Reader::isCardRecord(rec("010001", 'I', {})));
    // Leading blanks in the card number are accepted, and so is the dash in the next case, but a
    // wholly blank number is not.
    EXPECT_TRUE(Pdf2Reader::isCardRecord(rec("  1234", '7', {})));
    EXPECT_TRUE(Pdf2Reader::isCardRecord(rec("01-001", 'K', {})));
    EXPECT_FALSE(Pdf2Reader::isCardRecord(rec("010001", ' ', {})));
    EXPECT_FALSE(Pdf2Reader::isCardRecord(rec("010001", 'i', {})));
    EXPECT_FALSE(Pdf2Reader::isCardRecord(rec("title'", 'A', {})));
    EXPECT_FALSE(Pdf2Reader::isCardRecord(rec("", '1', {})));
    // All digits, but one byte short of a record: the length is checked as well as the content.
    EXPECT_FALSE(Pdf2Reader::isCardRecord(QByteArray(79, '1')));
}

}  // namespace

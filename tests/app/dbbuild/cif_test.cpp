// CIF road with the card computation replaced by a table of cards: folder
// scan, card ids, card rows, statistics, counts and the old database kept
// when a build fails.
#include "app/dbbuild/cardids.hpp"
#include "tests/app/rawfilename.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/cifreader.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/dbbuild/statistics.hpp"
#include "app/search/appstate.hpp"
#include "sqlhelpers.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdexcept>
#include <vector>

namespace {

// The tests here run folder scans, card id assignment and whole database builds on small files
// written to a temporary folder. What card a file gives is decided by fakeCard from words in its
// name, while the text written into it matters to the card ids, which look for a
// _cod_database_code there. CifFixture installs that function before each of its tests and removes
// it afterwards. Builds are then judged by their CifBuildCounts and by SQL queries on the files
// they wrote. The tests of statistics keys and card texts need no files and call their functions
// directly.
void put(char* buf, std::size_t n, const char* text) {
    std::memset(buf, 0, n);
    // At most n - 1 bytes are copied over the zeros, so the buffer keeps its end mark even when
    // the text is cut: a 3-byte element field takes "Na" and a NUL.
    std::memcpy(buf, text, std::min(std::strlen(text), n - 1));
}

// Card of a fake computation: two lines (strongest first 1.5, then 3.0).
CifCrystalInfo sampleCard(const char* name) {
    CifCrystalInfo c;
    c.atomCount = 2;
    c.z = 4;
    c.reflectionCount = 7;
    c.lineCount = 2;
    // b and c are left at 0, as for a cubic cell given by its a alone. The statistics are expected
    // to fill them in: 5.4309 must turn up under stat_b too.
    const float cell[6] = {5.4309f, 0, 0, 90, 90, 90};
    std::memcpy(c.cell, cell, sizeof cell);
    c.volume = 160.126f;
    c.density = 2.5f;
    // Neither value is usable, and neither may reach the database as a number: rir reads back as
    // null from the id table, and both columns are blank in info.
    c.mu = -1;
    c.rir = 0;
    put(c.formula, sizeof c.formula, "Na Cl");
    put(c.compoundClass, sizeof c.compoundClass, "inorganic");
    put(c.spaceGroup, sizeof c.spaceGroup, "P 21 21 21");
    put(c.crystalSystem, sizeof c.crystalSystem, "Cubic");
    // The stronger line has the smaller d, so the two orders can be told apart: the id and info
    // rows must list d falling (3.0, 1.5, with h as 1,2,), the search file's top row 1.5 first.
    c.h[0] = 2, c.k[0] = 0, c.l[0] = 0, c.multiplicity[0] = 6, c.d[0] = 1.5f, c.intensityScaled[0] = 1000;
    c.h[1] = 1, c.k[1] = 1, c.l[1] = 1, c.multiplicity[1] = 8, c.d[1] = 3.0f, c.intensityScaled[1] = 400;
    // Na is given twice on purpose; the chemical table must hold it once.
    c.elementCount = 3;
    put(c.elements[0], 3, "Na");
    put(c.elements[1], 3, "Cl");
    put(c.elements[2], 3, "Na");
    put(c.name, sizeof c.name, name);
    return c;
}

// The fake computation: "bad" files are unreadable, "organic" files are
// rejected by the inorganic filter, "nolines" files give a card without lines.
int fakeCard(const QString& path, bool inorganicOnly, CifCrystalInfo& info) {
    // Just the file name counts, not its folders, and the words are matched by case. One name can
    // hold several of them: blank_nolines.cif gives a card with neither name nor lines.
    const QString base = QFileInfo(path).fileName();
    // The result sorts the file into the build's counts: -1 is an error, 1 a skipped file, 0 a
    // card. On -1 and 1 info stays untouched.
    if (base.contains("bad")) return -1;
    // An exception in the computation must cost this one file, not the build; it is counted with
    // the errors.
    if (base.contains("crash")) throw std::runtime_error("fatal stop in the core");
    if (base.contains("organic") && inorganicOnly) return 1;
    info = sampleCard(base.contains("blank") ? "   " : "Halite");
    // The line arrays stay filled, so a build that went by them and not by lineCount would store
    // two lines here.
    if (base.contains("nolines")) info.lineCount = 0;
    if (base.contains("hex")) {
        // b and gamma are 0 in a cell with hexagonal axes: the statistics are expected to take b
        // from a (4.9) and gamma as 120.
        const float cell[6] = {4.9f, 0, 5.4f, 90, 90, 0};
        std::memcpy(info.cell, cell, sizeof cell);
        put(info.crystalSystem, sizeof info.crystalSystem, "Trigonal (hexagonal axes)");
        put(info.spaceGroup, sizeof info.spaceGroup, "P 21 21 2");
    }
    return 0;
}

// The card function is set outside the fixture object, so it would outlive the test; TearDown puts
// back an empty one, with which a build fails.
struct CifFixture : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override { setCifCardFunction(fakeCard); }
    void TearDown() override { setCifCardFunction({}); }
    // Creates the folders on the way and replaces a file of the same name, so a test may write one
    // path several times. The file is closed on return, before the caller reads it. The default
    // text is a data block without a COD code, which leaves the number to the file name.
    QString file(const QString& relative, const QByteArray& text = "data_x\n") const {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
};

TEST_F(CifFixture, ScanListsCifFilesAndStopsOnRequest) {
    file("src/a.cif");
    file("src/B.CIF");
    file("src/c.cif.bak");
    file("src/sub/deep/d.cif");
    CifReader reader;
    QStringList found;
    int total = -1;
    // The connections last as long as the reader, so these two go on collecting through the later
    // scans, also beside the stopping one added below.
    QObject::connect(&reader, &CifReader::cifFound, [&](const QString& p) { found << QFileInfo(p).fileName(); });
    QObject::connect(&reader, &CifReader::finished, [&](int n) { total = n; });
    reader.stop();  // a stop before the scan has no effect
    reader.scanFolder(dir.filePath("src"), false);
    // A folder lists its files in no fixed order. Sorting goes by character code, which puts the
    // capital B before a.
    found.sort();
    EXPECT_EQ(found, QStringList({"B.CIF", "a.cif"}));
    EXPECT_EQ(total, 2);
    found.clear();
    // The third file is the one two folders down; c.cif.bak is still left out, since .cif is not
    // the end of its name.
    reader.scanFolder(dir.filePath("src"), true);
    EXPECT_EQ(total, 3);
    EXPECT_TRUE(found.contains("d.cif"));

    // Stopping from inside the signal ends the scan after the file just reported, so the total is
    // 1 of 3, and finished is still emitted.
    QObject::connect(&reader, &CifReader::cifFound, [&](const QString&) { reader.stop(); });
    reader.scanFolder(dir.filePath("src"), true);
    EXPECT_EQ(total, 1);
    // The total stood at 1, so the 0 shows that finished is emitted for a folder that does not
    // exist.
    reader.scanFolder(dir.filePath("missing"), true);
    EXPECT_EQ(total, 0);
}

TEST_F(CifFixture, CardIdsAreUniqueCodNumbersOrRunningNumbers) {
    const QString numeric = file("ids/1000041.cif");
    const QString named = file("ids/NaCl_halite_9008678.cif");
    const QString coded = file("ids/quartz.cif", "data_q\n_cod_database_code 5000035\n");
    const QString plain = file("ids/mine.cif");
    // The data name quoted inside a text field is no data item.
    const QString quoted = file("ids/quoted.cif", "data_q\n_publ_section_comment\n;\n_cod_database_code 4242\n;\n");
    const QString again = file("ids/other/1000041.cif");
    EXPECT_EQ(CardIdAssigner::codNumber(numeric), 1000041);
    EXPECT_EQ(CardIdAssigner::codNumber(named), 9008678);
    // A dot before the number: the trailing number of the whole name.
    EXPECT_EQ(CardIdAssigner::codNumber(file("ids/quartz_1.5GPa_9000001.cif")), 9000001);
    // A name that begins with a number and a dot is no number of its own.
    EXPECT_EQ(CardIdAssigner::codNumber(file("ids/1.5GPa_5000035.cif")), 5000035);
    EXPECT_EQ(CardIdAssigner::nameNumber(file("ids/1.5GPa_5000035.cif")), 5000035);
    EXPECT_EQ(CardIdAssigner::codNumber(coded), 5000035);
    // Data names are case-insensitive.
    int k = 0;
    for (const char* name : {"_COD_DATABASE_CODE", "_Cod_Database_Code", "_cod_Database_code"}) {
        const QString mixed = file(QStringLiteral("ids/mixed%1.cif").arg(++k), QByteArray("data_q\n") + name + " 5555555\n");
        EXPECT_EQ(CardIdAssigner::codNumber(mixed), 5555555) << name;
    }
    EXPECT_FALSE(CardIdAssigner::codNumber(plain).has_value());
    EXPECT_FALSE(CardIdAssigner::codNumber(quoted).has_value());
    // A code that is no whole number is none (its leading digits gave 90, 9
    // and 900), and the file name's trailing number serves as without one.
    for (const QByteArray& code :
         {QByteArray("'90\xB0'"), QByteArray("9OO9005"), QByteArray("'900 9005'"), QByteArray("90\xB0")}) {
        // The same path is written anew for each code. Its name holds no number, so nothing can
        // stand in for the damaged code, unlike the fluorite file below.
        const QString damaged = file("ids/damaged.cif", "data_q\n_cod_database_code " + code + "\n");
        EXPECT_FALSE(CardIdAssigner::codNumber(damaged).has_value()) << code.toStdString();
        const QString named_too = file("ids/CaF2_fluorite_9009005.cif", "data_q\n_cod_database_code " + code + "\n");
        EXPECT_EQ(CardIdAssigner::codNumber(named_too), 9009005) << code.toStdString();
    }
    // Blanks inside the quotes do not spoil the number.
    EXPECT_EQ(CardIdAssigner::codNumber(file("ids/spaced.cif", "data_q\n_cod_database_code ' 9009005 '\n")), 9009005);
    CardIdAssigner ids;
    // Reserving lifts the start of the running numbers above 9008678 without giving that number
    // away: the file without one gets 9008679, and the file named 9008678 still gets its own
    // number later.
    ids.reserve(9008678);
    EXPECT_EQ(ids.assign(plain), 9008679);
    EXPECT_EQ(ids.assign(numeric), 1000041);
    EXPECT_EQ(ids.assign(again), 9008680);  // the same number twice: a running number
    EXPECT_EQ(ids.assign(named), 9008678);
    EXPECT_EQ(ids.assign(coded), 5000035);

    // A number no card id can be is said as such, not as none.
    {
        CardIdAssigner large;
        // The first number is one above 2147483647, the largest a 32-bit int holds. The last file
        // shows that value counts, not length: 13 digits with leading zeros are still 9008678.
        const QString whole = file("ids/large/2147483648.cif"), trailing = file("ids/large/quartz_12345678901.cif"),
                      code = file("ids/large/coded.cif", "data_q\n_cod_database_code 99999999999999\n"),
                      zeros = file("ids/large/0000009008678.cif");
        for (const QString& path : {whole, trailing, code}) EXPECT_FALSE(CardIdAssigner::codNumber(path)) << path.toStdString();
        EXPECT_EQ(CardIdAssigner::codNumber(zeros), 9008678);
        // With nothing reserved the running numbers start at 1, and a number too large to use does
        // not push them up.
        EXPECT_EQ(large.assign(whole), 1);
        EXPECT_EQ(large.assign(trailing), 2);
        EXPECT_EQ(large.assign(code), 3);
        EXPECT_EQ(large.assign(plain), 4);
        // One line for each file that got a running number, in the order of the assign calls, with
        // the reason; the two kinds of reason must stay distinct.
        EXPECT_EQ(large.renumbered(),
                  QStringList({whole + ": COD number 2147483648 is too large for a card id, card 1",
                               trailing + ": COD number 12345678901 is too large for a card id, card 2",
                               code + ": COD number 99999999999999 is too large for a card id, card 3",
                               plain + ": no COD number, card 4"}));
    }

    // At the top of the integer range running numbers come from below.
    const QString top = file("ids/2147483647.cif");
    // After 2147483647 is given, counting on from the highest id would overflow an int.
    CardIdAssigner high;
    EXPECT_EQ(high.assign(top), 2147483647);
    const QString one = file("ids/1.cif");
    QSet<int> given{2147483647};
    // Which ids come out is left open; they must just differ. The file 1.cif may find its number
    // already used as a running one, and plain and top are asked for twice, so a repeated path
    // needs a new id as well.
    for (const QString& path : {plain, coded, one, plain, top}) {
        const int id = high.assign(path);
        EXPECT_FALSE(given.contains(id)) << id;
        given.insert(id);
    }
}

// Of a file with several data blocks, the code of the block that gave the
// card: another block's code names another structure.
TEST_F(CifFixture, CardIdOfASeveralBlockFileIsThatOfItsCardsBlock) {
    // Blocks are counted from 1 in the cases below, with the number of blocks after them; 0, 0
    // asks for the file as a whole.
    const QString two = file("blocks/two.cif", "# written by hand\ndata_a\n_cod_database_code 1010914\n"
                                               "data_b\n_cell_length_a 4.05\n_cod_database_code 9008460\n");
    // The second block has no code and the file name no number, so the first block's code must not
    // be borrowed for it.
    const QString second = file("blocks/second.cif", "data_a\n_cod_database_code 1010914\ndata_b\n_cell_length_a 4\n");
    // The data_b line lies between the semicolons of a text field. The second block is therefore
    // data_c with code 77, and 1010914 still belongs to data_a.
    const QString quoted = file("blocks/quoted.cif", "data_a\n_publ_section_comment\n;\ndata_b\n;\n"
                                                     "_cod_database_code 1010914\ndata_c\n_cod_database_code 77\n");
    // Named by the first block's number; the second block gave the card.
    const QString named = file("blocks/1010914.cif", "data_1010914\n_cod_database_code 1010914\n"
                                                     "data_9008460\n_cod_database_code '9008460'\n");
    const QString commented = file("blocks/commented.cif", "# converted from data_original\ndata_a\n"
                                                           "_cod_database_code 1010914\ndata_b\n"
                                                           "_cod_database_code 9008460\n");
    const QString quotedValue = file("blocks/value.cif", "data_a\n_cod_database_code 1010914\n"
                                                         "_journal_name_full 'see data_b'\n"
                                                         "_publ_section_title \"data_c  data_d\"\n"
                                                         "data_e\n_cod_database_code 9008460\n");
    // The name's number is the other block's code: it names that structure.
    const QString namedOther = file("blocks/1010915.cif", "data_a\n_cod_database_code 1010915\n"
                                                          "data_b\n_cell_length_a 4\n");
    // Here no block claims the number of the file name, so it serves the second block. In
    // 1010915.cif above, the first block has that number as its code, and the second gets none.
    const QString namedAlone = file("blocks/1010916.cif", "data_a\n_cell_length_a 4\ndata_b\n_cell_length_a 4\n");
    const struct {
        QString path;
        int block, count;
        std::optional<int> id;
    } cases[] = {
        {two, 0, 0, 1010914},  // the file as a whole: its first code
        {two, 1, 2, 1010914}, {two, 2, 2, 9008460}, {second, 2, 2, std::nullopt},
        // A heading inside a text field opens no block.
        {quoted, 1, 2, 1010914}, {quoted, 2, 2, 77},
        // The block's own code before the number of the file name.
        {named, 1, 2, 1010914}, {named, 2, 2, 9008460}, {named, 0, 0, 1010914},
        // A data_ word in a comment or a quoted value opens no block.
        {commented, 1, 2, 1010914}, {commented, 2, 2, 9008460}, {commented, 0, 0, 1010914},
        {quotedValue, 1, 2, 1010914}, {quotedValue, 2, 2, 9008460},
        {namedOther, 1, 2, 1010915}, {namedOther, 2, 2, std::nullopt}, {namedAlone, 2, 2, 1010916},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CardIdAssigner::codNumber(c.path, c.block, c.count), c.id)
            << c.path.toStdString() << " block " << c.block;
    CardIdAssigner ids;
    EXPECT_EQ(ids.assign(second, 2, 2), 1);  // no number of its own: a running number
    EXPECT_EQ(ids.assign(two, 2, 2), 9008460);
}

// Files given running numbers are named in one log message of the build,
// each with its number, under the line that says why; nothing else is
// logged of them, also at debug level.
TEST_F(CifFixture, RunningCardNumbersAreNamedInOneLogMessage) {
    file("run/5.cif");
    file("run/mine.cif");
    file("run/yours.cif");
    file("run/sub/5.cif");
    struct Logged {
        QtMsgType type;
        QString text;
    };
    // The message handler is a plain function pointer, so its lambda cannot capture a local; a
    // static is reachable without capture. It keeps its content between runs in one process, hence
    // the clear.
    static std::vector<Logged> logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context,
                                                                const QString& text) {
        if (QByteArray(context.category) == "velmo.dbbuild") logged.push_back({type, text});
    });
    // Debug output is switched on so that a message about a single file would be caught and fail
    // the last check.
    QLoggingCategory::setFilterRules("velmo.dbbuild.debug=true");
    CifBuildCounts counts;
    const bool built = buildCifDatabase(dir.filePath("run-db"), dir.filePath("run"), true, false, {}, &counts);
    // Handler and filter rules hold for the whole process, so both are put back before the first
    // ASSERT, which would leave the test on failure.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules("velmo.search.info=false\nvelmo.dbbuild.info=false");
    ASSERT_TRUE(built);
    ASSERT_EQ(counts.renumbered.size(), 3) << counts.renumbered.join('\n').toStdString();
    QStringList named;
    // Each line reads path, colon, reason; the part before the first colon and blank is the path.
    for (const QString& line : counts.renumbered) named << line.section(": ", 0, 0);
    named.sort();
    EXPECT_EQ(named, QStringList({dir.filePath("run/mine.cif"), dir.filePath("run/sub/5.cif"),
                                  dir.filePath("run/yours.cif")}));
    // The highest number among the names is 5, so running numbers start at 6. The two files
    // without a number take 6 and 7 in either order, and the second 5.cif, found later in the
    // subfolder, gets 8.
    EXPECT_TRUE(counts.renumbered.contains(dir.filePath("run/sub/5.cif") + ": card id 5 is taken already, card 8"))
        << counts.renumbered.join('\n').toStdString();
    QStringList info, others;
    for (const Logged& l : logged) (l.type == QtInfoMsg ? info : others) << l.text;
    EXPECT_EQ(info, QStringList({"3 files had no COD number, or one an earlier file has, and got a running card "
                                 "number:\n  " + counts.renumbered.join("\n  ")}));
    for (const QString& path : named) EXPECT_TRUE(others.filter(path).isEmpty()) << others.join('\n').toStdString();
}

TEST_F(CifFixture, BuildWritesCardRowsAndStatistics) {
    file("cif/123.cif");
    file("cif/blank_nolines.cif");
    file("cif/bad.cif");
    file("cif/hex_77.cif");
    const QString base = dir.filePath("db");
    CifBuildCounts counts;
    int calls = 0;
    // The progress function is called for refused files too: three cards and one error make four
    // calls.
    ASSERT_TRUE(buildCifDatabase(base, dir.filePath("cif"), false, false,
                                 [&](int, int, int, const QString&) { ++calls; }, &counts));
    EXPECT_EQ(counts.ok, 3);
    EXPECT_EQ(counts.errors, 1);
    EXPECT_EQ(calls, 4);
    ASSERT_EQ(counts.refused.size(), 1);
    EXPECT_TRUE(counts.refused[0].contains("bad.cif"));

    const QString sq = base + ".sq";
    EXPECT_EQ(rows(sq, "SELECT id, type, ncard, source FROM infodb"), QStringList({"0|COD|3|you"}));
    // The id looks like a number but must be stored as text.
    EXPECT_EQ(rows(sq, "SELECT typeof(id) FROM infodb"), QStringList({"text"}));
    // The file without a number gets an id above every number of the folder.
    EXPECT_EQ(rows(sq, "SELECT id, name, quality, rir, nd, dvalue, intensita FROM id ORDER BY id"),
              QStringList({"77|Halite|C|<null>|2|3.000000,1.500000,|400.000000,1000.000000,",
                           "123|Halite|C|<null>|2|3.000000,1.500000,|400.000000,1000.000000,",
                           "124|<null>|C|<null>|0|<null>|<null>"}));
    // The repeated Na of the sample card is gone and the order of first appearance kept.
    EXPECT_EQ(rows(sq, "SELECT chemical_element FROM chemical WHERE id = 123 ORDER BY rowid"),
              QStringList({"Na", "Cl"}));
    EXPECT_EQ(rows(sq, "SELECT subfile FROM subfiles WHERE id = 123"), QStringList({"inorganic"}));
    // 123 sorts before 77 here because this table's ids compare as text; in the id table above, 77
    // comes first.
    EXPECT_EQ(rows(base + ".sq.info", "SELECT id, z, type, \"mu(CuKa)\", rir, h, k, l, mul FROM info ORDER BY id"),
              QStringList({"123|4|Cubic|||1,2,|1,0,|1,0,|8,6,", "124|4|Cubic||||||",
                           "77|4|Trigonal (hexagonal axes)|||1,2,|1,0,|1,0,|8,6,"}));
    EXPECT_EQ(rows(base + ".sq.search", "SELECT id, n, dval FROM top ORDER BY id"),
              QStringList({"77|2|1.500000,3.000000", "123|2|1.500000,3.000000", "124|0|"}));

    const QString st = base + ".sq.infostat";
    // Ids come in scan order, which the file system decides.
    auto idsOf = [](QStringList r) {
        for (QString& row : r) {
            QStringList cols = row.split('|');
            QStringList ids = cols[1].split(',');
            ids.sort();
            cols[1] = ids.join(',');
            row = cols.join('|');
        }
        return r;
    };
    // The keys are the card's float values widened to double without rounding, which is why 4.9
    // reads 4.900000095367432.
    EXPECT_EQ(idsOf(rows(st, "SELECT val, ids, n FROM stat_a")),
              QStringList({"4.900000095367432|77|1", "5.4309000968933105|123,124|2"}));
    EXPECT_EQ(idsOf(rows(st, "SELECT val, ids FROM stat_b ORDER BY val")),
              QStringList({"4.900000095367432|77", "5.4309000968933105|123,124"}));
    // Right angles are not recorded: the two cubic cards are missing here, and stat_alpha is
    // empty.
    EXPECT_EQ(rows(st, "SELECT val, ids FROM stat_gamma"), QStringList({"120|77"}));
    EXPECT_TRUE(rows(st, "SELECT val FROM stat_alpha").isEmpty());
    // 160.126 is rounded to two decimals; all three cards share the volume.
    EXPECT_EQ(rows(st, "SELECT val, n FROM stat_vol"), QStringList({"160.13|3"}));
    // Whole symbols: P 21 21 21 and P 21 21 2 stay apart.
    EXPECT_EQ(idsOf(rows(st, "SELECT val, ids FROM stat_spgr ORDER BY val")),
              QStringList({"P21212|77", "P212121|123,124"}));
    EXPECT_TRUE(rows(st, "SELECT val FROM stat_color").isEmpty());
    EXPECT_EQ(idsOf(rows(base + ".sq.info", "SELECT spacegroup, ids, type FROM spgrstat ORDER BY spacegroup")),
              QStringList({"P 21 21 2|77|Trigonal (hexagonal axes)", "P 21 21 21|123,124|Cubic"}));
    EXPECT_EQ(readDatabaseType(base), "COD");
    EXPECT_EQ(readDatabaseCardCount(base), 3);
}

TEST_F(CifFixture, InorganicOnlyCountsSkippedFiles) {
    file("mix/1.cif");
    file("mix/organic_2.cif");
    file("mix/bad_3.cif");
    file("mix/crash_4.cif");
    CifBuildCounts counts;
    ASSERT_TRUE(buildCifDatabase(dir.filePath("mix-db"), dir.filePath("mix"), false, true, {}, &counts));
    EXPECT_EQ(counts.ok, 1);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(counts.errors, 2);
    // The refused list holds skipped files as well as errors: 1 + 2.
    EXPECT_EQ(counts.refused.size(), 3);
}

TEST_F(CifFixture, FailedBuildsLeaveTheOldDatabaseAndProbesCreateNothing) {
    file("one/5.cif");
    const QString base = dir.filePath("keep");
    ASSERT_TRUE(buildCifDatabase(base, dir.filePath("one"), false, false, {}, nullptr));
    // Three failures follow, each from a different cause: no source folder, no folder to write
    // into, and no card function.
    EXPECT_FALSE(buildCifDatabase(base, dir.filePath("nowhere"), false, false, {}, nullptr));
    EXPECT_FALSE(buildCifDatabase(dir.filePath("no/such/folder/db"), dir.filePath("one"), false, false, {}, nullptr));
    setCifCardFunction({});
    EXPECT_FALSE(buildCifDatabase(base, dir.filePath("one"), false, false, {}, nullptr));
    EXPECT_EQ(readDatabaseCardCount(base), 1);
    // Four is the full set of a database's files; a fifth name beginning with keep would be a
    // leftover of a failed build.
    EXPECT_EQ(QDir(dir.path()).entryList({"keep*"}).size(), 4);

    EXPECT_EQ(readDatabaseType(dir.filePath("absent")), "");
    EXPECT_EQ(readDatabaseCardCount(dir.filePath("absent")), -1);
    // Opening an SQLite database by name can create an empty file, so asking for type and count
    // must not leave one behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("absent.sq")));
}

TEST_F(CifFixture, AFolderThatGivesNoCardFailsAndKeepsTheOldDatabase) {
    file("one/5.cif");
    const QString base = dir.filePath("keep");
    ASSERT_TRUE(buildCifDatabase(base, dir.filePath("one"), false, false, {}, nullptr));
    QDir().mkpath(dir.filePath("empty"));
    file("refused/bad_1.cif");
    file("refused/bad_2.cif");
    struct Case { const char* folder; const char* why; } cases[] = {
        {"empty", "no CIF files in"},
        {"refused", "none of the 2 CIF files"},
    };
    for (const Case& c : cases) {
        // The counts start at 9 so that the 0 below proves the build resets them even when it
        // fails.
        CifBuildCounts counts{9, 9, 9, {}};
        QString why;
        EXPECT_FALSE(buildCifDatabase(base, dir.filePath(c.folder), true, false, {}, &counts, &why)) << c.folder;
        EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
        EXPECT_EQ(counts.ok, 0);
        EXPECT_EQ(readDatabaseCardCount(base), 1) << c.folder;
    }
}

TEST_F(CifFixture, EntriesTheScanCannotReadAreNamedAndCounted) {
    file("tree/a.cif");
    file("tree/sub/b.cif");
    ASSERT_EQ(symlink(dir.filePath("nowhere.cif").toLocal8Bit().constData(),
                      dir.filePath("tree/sub/gone.cif").toLocal8Bit().constData()), 0);
    // Opening a pipe for reading waits for a writer, so the scan has to tell by the file's type,
    // without opening it.
    ASSERT_EQ(mkfifo(dir.filePath("tree/pipe.cif").toLocal8Bit().constData(), 0600), 0);
    // A name that is not valid in the UTF-8 file-name encoding.
    const RawFileName raw(QFile::encodeName(dir.filePath("tree/sub")) + "/bad\xff.cif");
    // The file is made with the system call from raw bytes, since a QString cannot carry the byte
    // 0xff through the UTF-8 encoding.
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    CifReader reader;
    QStringList found, skipped;
    QObject::connect(&reader, &CifReader::cifFound, [&](const QString& p) { found << QFileInfo(p).fileName(); });
    QObject::connect(&reader, &CifReader::skipped, [&](const QString& p, const QString& why) {
        // Three letters are enough to tell the entries apart and leave the unreadable byte out of
        // the comparison; sorted, they come as bad, gon, pip.
        skipped << QFileInfo(p).fileName().left(3) + ": " + why;
    });
    reader.scanFolder(dir.filePath("tree"), true);
    found.sort();
    skipped.sort();
    EXPECT_EQ(found, QStringList({"a.cif", "b.cif"}));
    ASSERT_EQ(skipped.size(), 3) << skipped.join('\n').toStdString();
    EXPECT_TRUE(skipped[0].startsWith("bad: the file name cannot be read")) << skipped[0].toStdString();
    EXPECT_EQ(skipped[1], "gon: a link to a file that does not exist");
    EXPECT_EQ(skipped[2], "pip: not a regular file");

    CifBuildCounts counts;
    ASSERT_TRUE(buildCifDatabase(dir.filePath("db"), dir.filePath("tree"), true, false, {}, &counts));
    EXPECT_EQ(counts.ok, 2);
    // Entries the scan passes over count as errors of the build, which still succeeds with the two
    // readable files.
    EXPECT_EQ(counts.errors, 3);
    EXPECT_EQ(counts.refused.size(), 3);
}

TEST(StatisticsKeys, ColourSpaceGroupAndVolume) {
    // A key is the first word of each part between punctuation marks, with one blank after it. So
    // "pale green" gives "pale ", and parts without a word give nothing.
    EXPECT_EQ(colourKeys("Colorless, white."), QStringList({"Colorless ", "white "}));
    EXPECT_EQ(colourKeys(" pale green;, . ,red!:"), QStringList({"pale ", "red "}));
    EXPECT_EQ(spaceGroupKey(" P 63/m m c "), "P63/mmc");
    EXPECT_EQ(spaceGroupKey("P 63/m"), "P63/m");
    EXPECT_DOUBLE_EQ(volumeKey(160.126f), 160.13);
    // 2.125 is exact in binary and so a true tie; rounding half to even would give 2.12.
    EXPECT_DOUBLE_EQ(volumeKey(2.125f), 2.13);  // half away from zero

    StatisticsSet s(false);
    // Rhombohedral axes need just a and alpha: b and c are taken from a, and gamma from alpha,
    // 55.3.
    double rhombo[6] = {5.1, 0, 0, 55.3, 0, 0};
    s.addCell("1", rhombo, crystalKindsFromText("Trigonal (rhombohedral axes)"), false);
    // A missing a is not recorded, so the a table keeps its single entry, while b keeps its own
    // 3.0. Of the angles, 90.0001 is recorded and exactly 90 is not, which leaves alpha with the
    // 55.3 of the first cell.
    double noA[6] = {0, 3.0, 4.0, 90, 90.0001, 90};
    s.addCell("2", noA, crystalKindsFromText("cubic"), false);
    EXPECT_EQ(s.a.size(), 1u);
    EXPECT_EQ(s.b.at(5.1), QStringList({"1"}));
    EXPECT_EQ(s.c.at(5.1), QStringList({"1"}));
    EXPECT_EQ(s.b.at(3.0), QStringList({"2"}));
    EXPECT_EQ(s.gamma.at(55.3), QStringList({"1"}));
    EXPECT_EQ(s.beta.at(90.0001), QStringList({"2"}));
    EXPECT_EQ(s.alpha.size(), 1u);
}

}  // namespace

#include "app/dbbuild/catalogue.hpp"
#include "app/dbfiles/dbfiles.hpp"

#include <QSettings>

namespace {

TEST_F(CifFixture, CatalogueRegistersRenamesAndRemovesDatabases) {
    file("cat/7.cif");
    const QString base1 = dir.filePath("one"), base2 = dir.filePath("two");
    ASSERT_TRUE(buildCifDatabase(base1, dir.filePath("cat"), false, false, {}, nullptr));
    ASSERT_TRUE(buildCifDatabase(base2, dir.filePath("cat"), false, false, {}, nullptr));

    DatabaseCatalogue cat;
    // The returned text says why a file was not added; empty means it was.
    EXPECT_FALSE(cat.addDatabaseFile(base1 + ".sq.info", "x").isEmpty());  // not a .sq file
    QFile::copy(base1 + ".sq", dir.filePath("lonely.sq"));
    EXPECT_TRUE(cat.addDatabaseFile(dir.filePath("lonely.sq"), "x").contains("companion files are missing"));
    // The first database registered becomes the one in use, and the blanks around its name are
    // dropped. The second joins without taking over.
    EXPECT_TRUE(cat.addDatabaseFile(base1 + ".sq", " First ").isEmpty());
    cat.addBuiltDatabase(base2, "Second");
    ASSERT_EQ(cat.databases().size(), 2);
    EXPECT_EQ(cat.inUseRow(), 0);
    EXPECT_EQ(cat.databases()[0].name, "First");
    EXPECT_EQ(cat.databases()[0].contentType, "COD");
    EXPECT_EQ(cat.databases()[1].cardCount, 1);
    EXPECT_FALSE(cat.databases()[1].inUse);

    cat.setInUse(0, false);  // the one in use stays in use
    EXPECT_EQ(cat.inUseRow(), 0);
    // One database is in use at a time: choosing the second releases the first.
    cat.setInUse(1, true);
    EXPECT_EQ(cat.inUseRow(), 1);
    EXPECT_FALSE(cat.databases()[0].inUse);

    // A blank name and the name the entry already has change nothing and return false.
    EXPECT_FALSE(cat.renameEntry(0, "   "));
    EXPECT_FALSE(cat.renameEntry(0, "First"));
    EXPECT_TRUE(cat.renameEntry(0, " Renamed "));
    // The new name is read back from the stored list, so renaming saves at once.
    EXPECT_EQ(loadDatabaseList()[0].name, "Renamed");

    // Removing the entry in use hands that role to the one left; with no entry left the row is -1.
    EXPECT_TRUE(cat.removeEntry(1, true).isEmpty());  // the one in use, with its files
    EXPECT_EQ(cat.inUseRow(), 0);
    EXPECT_TRUE(cat.databases()[0].inUse);
    EXPECT_FALSE(QFile::exists(base2 + ".sq"));
    EXPECT_FALSE(QFile::exists(base2 + ".sq.search"));
    EXPECT_EQ(QSettings().value("databases/count").toInt(), 1);
    cat.removeEntry(0, false);
    EXPECT_EQ(cat.inUseRow(), -1);
    EXPECT_TRUE(QFile::exists(base1 + ".sq"));
    EXPECT_TRUE(loadDatabaseList().isEmpty());
}

// Deleting a database's files deletes only those velmo built: a user's file
// put at one of the names since stays as it is, named with why, and the
// files that went are said in one line.
TEST_F(CifFixture, DeletingADatabaseLeavesAFileVelmoDidNotBuild) {
    file("cat/7.cif");
    const QString base = dir.filePath("mine");
    ASSERT_TRUE(buildCifDatabase(base, dir.filePath("cat"), false, false, {}, nullptr));
    {
        // Overwriting the file makes it the user's own under a name that belongs to the database.
        QFile notes(base + ".sq.info");
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly | QIODevice::Truncate));
        notes.write("my notes\n");
    }
    QStringList said;
    setDatabaseFilesNotice([&](const QString& line) { said << line; });
    DatabaseCatalogue cat;
    cat.addBuiltDatabase(base, "Mine");
    const QStringList kept = cat.removeEntry(0, true).kept;
    // The notice function refers to the local list, so it is taken out before an ASSERT can leave
    // the test.
    setDatabaseFilesNotice({});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith(base + ".sq.info (")) << kept[0].toStdString();
    EXPECT_TRUE(kept[0].contains("velmo deletes only the files of a database it built"));
    QFile notes(base + ".sq.info");
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("my notes\n"));
    EXPECT_FALSE(QFile::exists(base + ".sq"));
    EXPECT_FALSE(QFile::exists(base + ".sq.search"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0], "Deleted mine.sq, mine.sq.infostat, mine.sq.search from " + QFileInfo(base).absolutePath());
}

}  // namespace

namespace {

TEST_F(CifFixture, CardsAcrossTransactionBoundariesAreAllStored) {
    // 1001 cards leave one over after full batches of 10, 100, 500 or 1000, so a last, partly
    // filled transaction that was never committed would show as a missing row.
    for (int i = 1; i <= 1001; ++i) file(QStringLiteral("many/%1.cif").arg(i));
    CifBuildCounts counts;
    ASSERT_TRUE(buildCifDatabase(dir.filePath("many-db"), dir.filePath("many"), false, false, {}, &counts));
    EXPECT_EQ(counts.ok, 1001);
    const QString base = dir.filePath("many-db");
    // The ids are all different, and the row counter n runs on to 1001 without starting again.
    EXPECT_EQ(rows(base + ".sq", "SELECT count(*), count(DISTINCT id), max(n) FROM id"), QStringList({"1001|1001|1001"}));
    EXPECT_EQ(rows(base + ".sq.info", "SELECT count(*) FROM info"), QStringList({"1001"}));
    EXPECT_EQ(rows(base + ".sq.search", "SELECT count(*) FROM top"), QStringList({"1001"}));
    EXPECT_EQ(readDatabaseCardCount(base), 1001);
}

TEST(CardText, Utf8WithLatin1Fallback) {
    const char utf8[8] = "\xc3\x85ngstr";  // "Å" in UTF-8
    // The byte 0xc5 opens a two-byte sequence in UTF-8, but the n after it cannot continue one, so
    // the text is invalid there and must be read as Latin-1.
    const char latin1[9] = " \xc5ngstr ";  // "Å" in Latin-1, blanks around
    EXPECT_EQ(cardText(utf8, 8), QString::fromUtf8("\xc3\x85ngstr"));
    EXPECT_EQ(cardText(latin1, 9), QString::fromUtf8("\xc3\x85ngstr"));
    const char full[3] = {'N', 'a', 'X'};  // no NUL: the whole buffer
    // The size passed is 2, so the X behind it must not be read although no NUL comes before it.
    EXPECT_EQ(cardText(full, 2), "Na");
}

}  // namespace

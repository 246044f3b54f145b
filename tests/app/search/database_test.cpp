// Schema creation, the database manager's searches and restraint queries,
// card loading, search options and the database catalogue.
#include "app/search/appstate.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dbcreator.hpp"
#include "app/search/searchsteps.hpp"
#include "app/search/rowdecoding.hpp"
#include "app/search/searchscan.hpp"
#include "app/search/searchoptions.hpp"
#include "app/text/numbertext.hpp"
#include "tests/app/plantedfiles.hpp"
#include "tests/app/search/changingscorer.hpp"
#include "tests/app/search/earlierscoring.hpp"
#include "tests/app/search/fakecore.hpp"
#include "tests/app/search/pagecache.hpp"
#include "tests/app/search/testdb.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <numeric>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

QStringList columns(const QSqlDatabase& db, const QString& table) {
    QStringList names;
    const QSqlRecord r = db.record(table);
    for (int i = 0; i < r.count(); ++i) names << r.fieldName(i);
    return names;
}

// A value the SQL layer got from a column stored as text.
bool storedAsText(const QVariant& v) { return v.metaType() == QMetaType::fromType<QString>() && !v.isNull(); }

// A stored number list read item by item with from_chars: blanks and a "+"
// dropped, a finite number filling the item kept.
QList<double> fromCharsItems(const QByteArray& bytes) {
    QList<double> want;
    for (const QByteArray& item : bytes.split(',')) {
        QByteArray x = item.trimmed();
        if (x.startsWith('+')) x = x.mid(1);
        double v = 0;
        const auto [ptr, ec] = std::from_chars(x.constData(), x.constData() + x.size(), v);
        if (!x.isEmpty() && ec == std::errc() && ptr == x.constData() + x.size() && std::isfinite(v)) want.append(v);
    }
    return want;
}

// A writable database `file` in `dir` holding one table made by `create`.
bool tableDatabase(const QTemporaryDir& dir, const char* file, const char* create, QString& name) {
    return testdb::openWritable(name, dir.filePath(file)) && QSqlQuery(connectionDatabase(name)).exec(create);
}

// The row reading of a list gives exactly those values, sign of zero too.
void expectRowValues(const QByteArray& bytes, const QList<double>& want) {
    std::vector<double> got{99.0};  // reused between rows: cleared first
    rowdecode::numberBytes(bytes.constData(), int(bytes.size()), got);
    ASSERT_EQ(got.size(), size_t(want.size())) << bytes.toStdString();
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == want[qsizetype(i)] && std::signbit(got[i]) == std::signbit(want[qsizetype(i)]))
            << i << " of " << bytes.toStdString();
}

QSet<QString> ids(const QList<CardType>& cards) {
    QSet<QString> s;
    for (const CardType& c : cards) s.insert(c.id());
    return s;
}

// The texts the ids stand for.
QStringList texts(const CandidateIds& ids) {
    if (ids.asText()) return ids.texts();
    QStringList out;
    for (qint64 id : ids.numbers()) out << QString::number(id);
    return out;
}

int cardRows(const QString& base) {
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "test_count");
        db.setDatabaseName(base + ".sq");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("SELECT COUNT(*) FROM id") && q.next()) n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("test_count");
    return n;
}


// Counts the cards it scores, on every thread.
class CountingScorer : public CardScorer {
public:
    CountingScorer(const DbQueryBuilder& b, const ObservedPeakSet& o, const fommod::PatternView& p,
                   std::atomic<int>& scored)
        : CardScorer(b, o, p), scored_(scored) {}
    bool score(const std::vector<double>& d, const std::vector<double>& in, CardScore& out) override {
        ++scored_;
        return CardScorer::score(d, in, out);
    }

private:
    std::atomic<int>& scored_;
};

CardScorerFactory countingScoring(std::atomic<int>& scored) {
    return [&scored](const DbQueryBuilder& builder, const ObservedPeakSet& observed,
                     const fommod::PatternView& pattern) {
        return std::unique_ptr<CardScorer>(std::make_unique<CountingScorer>(builder, observed, pattern, scored));
    };
}

}  // namespace

TEST(DbCreator, TablesFollowTheKindOfSource) {
    QTemporaryDir dir;
    VelmoDbCreator cif, pdf;
    ASSERT_TRUE(cif.createDatabase(dir.filePath("cif"), VelmoDbCreator::Cif));
    ASSERT_TRUE(pdf.createDatabase(dir.filePath("pdf"), VelmoDbCreator::Pdf2));
    EXPECT_NE(cif.mainDatabase().connectionName(), pdf.mainDatabase().connectionName());

    EXPECT_FALSE(cif.mainDatabase().tables().contains("info"));
    EXPECT_TRUE(cif.mainDatabase().tables().contains("warningcif"));
    EXPECT_TRUE(columns(cif.mainDatabase(), "id").contains("natoms"));
    EXPECT_FALSE(columns(cif.mainDatabase(), "id").contains("bestdval"));
    EXPECT_TRUE(columns(cif.infoDatabase(), "info").contains("nreflections"));

    EXPECT_TRUE(pdf.mainDatabase().tables().contains("info"));
    EXPECT_TRUE(columns(pdf.mainDatabase(), "id").contains("bestdval"));
    EXPECT_FALSE(columns(pdf.mainDatabase(), "info").contains("natoms"));
    EXPECT_EQ(pdf.infoDatabase().tables(), (QStringList{"build", "spgrstat"}));  // the identifier first

    QStringList stats = cif.infoStatDatabase().tables();
    stats.sort();
    EXPECT_EQ(stats.size(), 13);  // twelve statistics tables and the build identifier
    // One build identifier in each of the four files.
    for (const QSqlDatabase& db : {cif.mainDatabase(), cif.infoDatabase(), cif.infoStatDatabase(), cif.searchDatabase()})
        EXPECT_EQ(readBuildId(db), cif.buildId());
    EXPECT_NE(cif.buildId(), pdf.buildId());
    EXPECT_TRUE(stats.contains("stat_cdens") && stats.contains("stat_type"));
    EXPECT_EQ(columns(cif.searchDatabase(), "top"), (QStringList{"id", "n", "dval"}));
    EXPECT_EQ(columns(cif.mainDatabase(), "id").last(), "n");
    // The main file's rows are read in pages of 64 KiB (a page size set
    // after the first table would be ignored without a word).
    for (VelmoDbCreator* c : {&cif, &pdf}) {
        QSqlQuery q(c->mainDatabase());
        ASSERT_TRUE(q.exec("PRAGMA page_size") && q.next());
        EXPECT_EQ(q.value(0).toInt(), VelmoDbCreator::kMainPageSize);
        QSqlQuery other(c->searchDatabase());
        ASSERT_TRUE(other.exec("PRAGMA page_size") && other.next());
        EXPECT_EQ(other.value(0).toInt(), 4096);
    }
}

TEST(DbCreator, AFailedBuildLeavesTheOldDatabaseAndACommitReplacesIt) {
    QTemporaryDir dir;
    const QString base = dir.filePath("db");
    testdb::makeStandardDatabase(base);
    ASSERT_EQ(cardRows(base), 10);
    {
        VelmoDbCreator abandoned;  // e.g. the source file turned out unreadable
        ASSERT_TRUE(abandoned.createDatabase(base, VelmoDbCreator::Cif));
    }
    EXPECT_EQ(cardRows(base), 10);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.part"}, QDir::Files), QStringList{});

    VelmoDbCreator fresh;
    ASSERT_TRUE(fresh.createDatabase(base, VelmoDbCreator::Cif));
    testdb::writeCards(fresh, {testdb::standardCards()[0]}, VelmoDbCreator::Cif);
    ASSERT_TRUE(fresh.commitDatabase(AppState::openedDatabase()));
    EXPECT_EQ(cardRows(base), 1);  // the old rows did not survive

    VelmoDbCreator unwritable;
    EXPECT_FALSE(unwritable.createDatabase(dir.filePath("missing/folder/db"), VelmoDbCreator::Cif));
}

TEST(DbCreator, RebuildingTheOpenDatabaseReopensIt) {
    QTemporaryDir dir;
    const QString base = dir.filePath("active");
    testdb::makeStandardDatabase(base);
    AppState::setDatabases({DatabaseEntry{true, "active", 10, "COD", base}});
    ASSERT_TRUE(AppState::dbManager().isOpen());

    VelmoDbCreator creator;
    ASSERT_TRUE(creator.createDatabase(base, VelmoDbCreator::Cif));
    testdb::writeCards(creator, {testdb::standardCards()[1]}, VelmoDbCreator::Cif);
    ASSERT_TRUE(AppState::dbManager().isOpen());  // still the old files while building
    ASSERT_TRUE(creator.commitDatabase(AppState::openedDatabase()));
    ASSERT_TRUE(AppState::dbManager().isOpen());
    EXPECT_EQ(AppState::dbManager().loadCard("1002").name, "Sodium chloride");
    EXPECT_FALSE(AppState::dbManager().loadCard("1001").found);
    AppState::setDatabases({});
    EXPECT_FALSE(AppState::dbManager().isOpen());
}

TEST(Connections, NamesAndSmallCases) {
    QTemporaryDir dir;
    testdb::makeStandardDatabase(dir.filePath("cod"));
    VelmoDbManager m;
    m.closeDatabases();  // closing a closed manager is harmless
    ASSERT_TRUE(m.openDatabases(dir.filePath("cod")));
    EXPECT_EQ(m.mainConnection(), "cod.sq");
    EXPECT_EQ(m.infoConnection(), "cod.sq.info");
    EXPECT_EQ(m.statConnection(), "cod.sq.infostat");
    EXPECT_EQ(m.searchConnection(), "cod.sq.search");
    EXPECT_FALSE(isSqliteConnectionOpen(""));
    EXPECT_EQ(countQueryRows(m.mainConnection(), {}), -1);
    EXPECT_EQ(countQueryRows(m.mainConnection(), {"select id from id where quality = ?", {"C"}}), 8);
    int n = 0;
    QString type;
    m.readDatabaseInfo(m.mainConnection(), n, type);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(type, "COD");
    m.closeDatabases();
    EXPECT_TRUE(m.mainConnection().isEmpty());

    QStringList reports;
    setDatabaseErrorReporter([&](const QString& title, const QString& text) { reports << title + ": " + text; });
    QString name;
    EXPECT_FALSE(openSqliteConnection(name, dir.filePath("no/such/folder/x.sq")));
    EXPECT_TRUE(name.isEmpty());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith("Database Error: "));
    EXPECT_FALSE(m.openDatabases(dir.filePath("no/such/folder/x")));
    setDatabaseErrorReporter({});
}

// SQLite expands a view that reads another view one stack frame per link:
// a database whose card table is a chain of 30 000 views ended the program
// at the first query.  A file that holds a view is refused as it opens.
TEST(Connections, ADatabaseThatHoldsAViewIsRefused) {
    QTemporaryDir dir;
    testdb::makeStandardDatabase(dir.filePath("cod"));
    {
        QString name;
        ASSERT_TRUE(testdb::openWritable(name, dir.filePath("cod.sq")));
        QSqlDatabase db = connectionDatabase(name);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("ALTER TABLE id RENAME TO id_rows"));
        ASSERT_TRUE(q.exec("PRAGMA writable_schema = ON"));
        ASSERT_TRUE(db.transaction());
        constexpr int kLinks = 30000;
        ASSERT_TRUE(q.prepare("INSERT INTO sqlite_master VALUES ('view', ?, ?, 0, ?)"));
        for (int k = 0; k <= kLinks; ++k) {
            const QString view = k == kLinks ? QStringLiteral("id") : QStringLiteral("v%1").arg(k);
            const QString from = k == 0 ? QStringLiteral("id_rows") : QStringLiteral("v%1").arg(k - 1);
            q.addBindValue(view);
            q.addBindValue(view);
            q.addBindValue(QStringLiteral("CREATE VIEW %1 AS SELECT * FROM %2").arg(view, from));
            ASSERT_TRUE(q.exec()) << k;
        }
        ASSERT_TRUE(db.commit());
        q = QSqlQuery();
        db = QSqlDatabase();
        closeSqliteConnection(name);
    }
    QStringList reports;
    setDatabaseErrorReporter([&](const QString& title, const QString& text) { reports << title + ": " + text; });
    VelmoDbManager m;
    const bool opened = m.openDatabases(dir.filePath("cod"));
    if (opened) countQueryRows(m.mainConnection(), {"select id from id", {}});
    EXPECT_FALSE(opened);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(reports[0].contains("cod.sq is damaged: it holds the view 'v0', where a database of velmo's holds "
                                    "tables only"))
        << reports[0].toStdString();
    setDatabaseErrorReporter({});
}

TEST(StrongestLines, BinarySearchOverDescendingPeaks) {
    const QList<double> d{4.0, 3.0, 2.5, 2.0, 1.5}, tol{0.01, 0.01, 0.01, 0.01, 0.01};
    struct Case { QList<double> card; bool pass; } cases[] = {
        {{3.01}, true},            // the tolerance includes equality
        {{3.0101}, false},
        {{4.0, 1.5, 2.0}, true},   // all of them on peaks
        {{4.0, 1.7}, false},
        {{}, true},                // no stored strongest line
        {{4.0, 3.0, 2.5, 2.0, 1.5, 1.0}, false},  // more lines than peaks
    };
    for (const Case& c : cases) EXPECT_EQ(strongestLinesMatch(d, tol, c.card), c.pass) << c.card.size();
    EXPECT_FALSE(strongestLinesMatch(d, {0.01}, {4.0}));

    EXPECT_EQ(parseStrongestDValues("3.1,2.2,x,1.5,1.0", 5, 3), (QList<double>{3.1, 2.2}));
    EXPECT_EQ(parseStrongestDValues("3.1,,2.2", 2, 3), (QList<double>{3.1, 2.2}));
    EXPECT_EQ(parseStrongestDValues("3.1,2.2", 0, 3), QList<double>{});
    EXPECT_EQ(decodeNumberList("1.500000,2.25,,abc,3, 4.5 ,nan,1e400,"), (QList<double>{1.5, 2.25, 3, 4.5}));
    EXPECT_EQ(decodeIntList("1,,2,x,"), (QList<int>{1, 2, 0}));
    EXPECT_EQ(embeddedIdList({"101", " 102", "1) or (1=1", ""}), "'101','102'");
    // Every id as its number reads it, whether copied or rewritten.
    const QStringList odd{"007", "0", "-5", "+12", " 9 ", "1e3", "123456789012345678", "1234567890123456789",
                          "99999999999999999999", "12a", "٣", ""};
    QStringList expected;
    for (const QString& id : odd) {
        bool ok = false;
        const qlonglong v = id.trimmed().toLongLong(&ok);
        if (ok) expected << "'" + QString::number(v) + "'";
    }
    EXPECT_EQ(embeddedIdList(odd), expected.join(','));
    EXPECT_EQ(embeddedIdList({}), QString());
}

// The long loops read rows through the SQLite handle; every storage class
// must come out as the SQL layer's QSqlQuery::value gives it.
TEST(Connections, RowsReadInPlaceMatchTheSqlLayer) {
    QTemporaryDir dir;
    QString name;
    ASSERT_TRUE(tableDatabase(dir, "rows.sq", "CREATE TABLE t (k INTEGER, v)", name));
    QSqlQuery q(connectionDatabase(name));
    const QVariantList values{QVariant(qlonglong(9000000001)), 0.1 + 0.2, 1e300, -0.0,
                              QString::fromUtf8("3.1,\u00e9,\U0001F600"), QByteArray("1.5,\xff,", 7),
                              QByteArray(1, '\0'), QVariant(), QString(""), QString("x\u0000y")};
    for (int i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(q.prepare("INSERT INTO t VALUES (?, ?)"));
        q.addBindValue(i);
        q.addBindValue(values[i]);
        ASSERT_TRUE(q.exec());
    }
    ASSERT_TRUE(q.exec("INSERT INTO t VALUES (10, '12'), (11, 12), (12, 'abc')"));
    const QString select = "SELECT v, k FROM t ORDER BY k";
    SqliteRows rows(name, select);
    ASSERT_TRUE(rows.isValid());
    QSqlQuery ref(connectionDatabase(name));
    ASSERT_TRUE(ref.exec(select));
    int count = 0;
    while (ref.next()) {
        ASSERT_TRUE(rows.next());
        for (int c = 0; c < 2; ++c) {
            const QVariant got = rows.value(c), want = ref.value(c);
            EXPECT_EQ(got.metaType(), want.metaType()) << count;
            EXPECT_EQ(got.isNull(), want.isNull()) << count;
            EXPECT_EQ(got.toString(), want.toString()) << count;
            EXPECT_EQ(got.toByteArray(), want.toByteArray()) << count;
            EXPECT_EQ(got.toInt(), want.toInt()) << count;
        }
        int bytes = -1;
        const char* text = rows.text(0, bytes);
        if (storedAsText(ref.value(0))) {
            ASSERT_NE(text, nullptr) << count;
            EXPECT_EQ(QString::fromUtf8(text, bytes), ref.value(0).toString()) << count;
        } else {
            EXPECT_EQ(text, nullptr) << count;
        }
        ++count;
    }
    EXPECT_FALSE(rows.next());
    EXPECT_EQ(count, 13);

    // Failures carry the SQL layer's text; a closed connection fails too.
    SqliteRows missing(name, "SELECT id FROM nosuchtable");
    EXPECT_FALSE(missing.isValid());
    EXPECT_FALSE(missing.next());
    QSqlQuery refMissing(connectionDatabase(name));
    EXPECT_FALSE(refMissing.exec("SELECT id FROM nosuchtable"));
    EXPECT_EQ(missing.errorText(), refMissing.lastError().text());
    EXPECT_TRUE(missing.errorText().contains("nosuchtable"));
    closeSqliteConnection(name);
    SqliteRows closed(name, select);
    EXPECT_FALSE(closed.isValid());
    EXPECT_FALSE(closed.errorText().isEmpty());
}

// A card's two line lists are read side by side; each must come out as it
// does read alone, whatever the other holds and wherever either leaves the
// builders' form.
TEST(Connections, LineListsReadSideBySideAsEachAlone) {
    QTemporaryDir dir;
    QString name;
    ASSERT_TRUE(tableDatabase(dir, "lines.sq", "CREATE TABLE t (k INTEGER, d BLOB, i BLOB)", name));
    QSqlQuery q(connectionDatabase(name));
    auto fixed = [](int n, double scale) {
        QByteArray list;
        for (int k = 0; k < n; ++k) list += QString::asprintf("%f,", scale / (1.0 + 0.37 * k)).toLatin1();
        return list;
    };
    const QVariantList lists{fixed(300, 9.5), fixed(300, 1000.0), fixed(40, 12.0), fixed(0, 1.0), fixed(1, 1.0),
                             fixed(120, 3.0) + "1.5e3,2.250000, 7.000000," + fixed(80, 999.0),
                             fixed(60, 5.0) + QString::fromUtf8("3.5,\u00e9,") + fixed(60, 5.0),
                             QByteArray("2.500000,\xff,") + fixed(30, 2.0), QVariant(qlonglong(12)), QVariant(),
                             QString(fixed(200, 50.0) + "4.000000")};
    int k = 0;
    for (const QVariant& d : lists)
        for (const QVariant& i : lists) {
            ASSERT_TRUE(q.prepare("INSERT INTO t VALUES (?, ?, ?)"));
            q.addBindValue(k++);
            q.addBindValue(d);
            q.addBindValue(i);
            ASSERT_TRUE(q.exec());
        }
    SqliteRows rows(name, "SELECT k, d, i FROM t ORDER BY k");
    ASSERT_TRUE(rows.isValid());
    std::vector<double> d{1.0}, in{2.0}, aloneD, aloneIn, copiedD, copiedIn;
    rowdecode::ColumnCopy copyD, copyIn;
    int count = 0;
    while (rows.next()) {
        rowdecode::numberColumn(rows, 1, aloneD);
        rowdecode::numberColumn(rows, 2, aloneIn);
        rowdecode::numberColumns(rows, 1, d, 2, in);
        copyD.copyFrom(rows, 1);
        copyIn.copyFrom(rows, 2);
        rowdecode::numberColumns(copyD, copiedD, copyIn, copiedIn);
        EXPECT_EQ(d, aloneD) << count;
        EXPECT_EQ(in, aloneIn) << count;
        EXPECT_EQ(copiedD, aloneD) << count;
        EXPECT_EQ(copiedIn, aloneIn) << count;
        ++count;
    }
    EXPECT_EQ(count, lists.size() * lists.size());
    EXPECT_FALSE(aloneD.empty());  // the last row: a list read through its text

    // Lists that are parts of longer texts: nothing past their ends is read.
    const QByteArray text = fixed(90, 7.0) + fixed(90, 800.0) + fixed(90, 3.0);
    const int from = int(text.indexOf(',', 700)) + 1;  // an item of the second run
    for (int cut : {0, 9, 16, 17, 100, 300, 900}) {
        const QByteArray first = text.left(cut), second = text.mid(from, cut + 40);
        rowdecode::numberBytes(text.constData(), cut, d, text.constData() + from, cut + 40, in);
        rowdecode::numberBytes(first.constData(), int(first.size()), aloneD);
        rowdecode::numberBytes(second.constData(), int(second.size()), aloneIn);
        EXPECT_EQ(d, aloneD) << cut;
        EXPECT_EQ(in, aloneIn) << cut;
        EXPECT_EQ(QList<double>(d.begin(), d.end()), fromCharsItems(first)) << cut;
    }
}

// Closing a connection ends the readers still open on it; their statements
// would otherwise keep the SQLite handle open after the SQL layer let it go.
TEST(Connections, ClosingEndsTheReadersStillOpen) {
    QTemporaryDir dir;
    QString name;
    ASSERT_TRUE(testdb::openWritable(name, dir.filePath("live.sq")));
    QSqlQuery q(connectionDatabase(name));
    ASSERT_TRUE(q.exec("CREATE TABLE t (k INTEGER)"));
    ASSERT_TRUE(q.exec("INSERT INTO t VALUES (1), (2), (3)"));
    q.finish();
    SqliteRows rows(name, "SELECT k FROM t");
    ASSERT_TRUE(rows.next());
    QString keep = name;
    closeSqliteConnection(name);
    EXPECT_FALSE(isSqliteConnectionOpen(keep));
    EXPECT_FALSE(rows.next());
    EXPECT_FALSE(rows.isValid());
}

// The strongest lines are read with a shortcut for plain decimals; every
// item must come out as QString::toDouble reads it, the shortcut or not.
TEST(StrongestLines, ReadAsTheTextConversionReadsThem) {
    auto reference = [](const QString& dval, int n) {
        const QStringList items = dval.split(',', Qt::SkipEmptyParts);
        QList<double> out;
        for (qsizetype i = 0; i < std::min<qsizetype>({qsizetype(n), 3, items.size()}); ++i) {
            bool ok = false;
            const double v = items[i].trimmed().toDouble(&ok);
            if (ok) out.append(v);
        }
        return out;
    };
    QStringList texts;
    for (int i = 0; i < 3000; ++i) {  // "%f" values over the range of d
        const double d = 0.3 + std::pow(1.0021, i) * 1e-3 * (i % 7 + 1);
        texts << QString::asprintf("%f,%f,%f", d, d / 1.7, d / 3.1) << numbertext::significant(d, 17)
              << QString::asprintf("%.9f,-%.12f,%.0f,%.15g", d * 1e3, d / 7, d * 1e6, d * 1e9);
    }
    texts << " 3.5,3.5 ,+3.5" << "-0.000000,-2.5,.5" << "5.,1e3,1.2.3" << "-,--1,3-" << QString("1").repeated(400)
          << "0000000000000000000000000000000000000000000001.5,0.1000000000000000055511151231257827"
          << "123456789012345,1234567890123456,12345678.9012345,-.25,-,1.,,2.000000,"
          << "12345678,123456789.1234567,0.00000001,99999999.9999999,10.000001,7.1234567890,1.5"
          << QString::fromUtf8("\uff13.5,3.5\u00a0,\u20093.5") << "inf,nan,0x10" << "3.5e-2,2.0E1,9" << "x,y,z,1"
          // Near misses of the six-decimal form, each followed by enough bytes.
          << "1.23456a,2.000000,3" << "1.234567.,1.000000,2" << "1.2345678,1.000000,2" << "1.23456,7.000000,8"
          << "123456789.123456,1.000000,2" << "1234567890.123456,1.000000,2" << "-1.234567,-0.000001,-9"
          << "1.23456:,1.2345/6,1.234567;2,3" << "0.999999,9999.999999,0.000000," << ".123456,5.";
    // Number lists take a shortcut for short decimals; each must read as
    // from_chars reads it.
    for (const QString& t : texts) {
        const QByteArray bytes = t.toUtf8();
        const QList<double> want = fromCharsItems(bytes);
        const QList<double> got = decodeNumberList(bytes);
        ASSERT_EQ(got.size(), want.size()) << t.toStdString();
        for (qsizetype i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == want[i] && std::signbit(got[i]) == std::signbit(want[i])) << t.toStdString();
        // The one-pass reading of the card rows gives the values of the
        // item-by-item one (ASCII; other text goes through the text's own
        // conversion).
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            expectRowValues(bytes, want);
    }
    for (const QString& t : texts)
        for (int n : {0, 2, 3, 5}) {
            const QList<double> got = parseStrongestDValues(t, n, 3), want = reference(t, n);
            ASSERT_EQ(got.size(), want.size()) << t.toStdString();
            for (qsizetype i = 0; i < got.size(); ++i)
                EXPECT_TRUE(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i]))) << t.toStdString();
        }
}

// Runs of the builders' "%f," items are read many at a time; every item
// that leaves that form, wherever it falls in a run and however few bytes
// follow it, is read as from_chars reads it, and the run goes on after it.
TEST(StrongestLines, LineListRunsReadAsFromCharsAroundEveryOtherForm) {
    // "%f," of d-values and intensities, integer parts of 1 to 7 digits.
    const QByteArray plain[] = {"0.797466,", "4.411650,", "10.190681,", "351.915009,", "1000.000000,",
                                "0.000392,", "98765.432109,", "1234567.123456,", "0.000000,"};
    const QByteArray others[] = {
        "-1.500000,",       "-0.000000,",        "1.50000,",           "1.5000000,",      "1.50000a,",
        ".500000,",         "1.,",               "12345678.123456,",   "123456789.123456,", "0000001.000000,",
        "1.500000 ,",       " 1.500000,",        "+1.500000,",         "1e3,",            "inf,",
        "nan,",             ",",                 "1.500000000000,",    "1.5,",            "1.234567.,",
        "1..234567,",       "1.23456:,",         "1/234567,",          "1.2345678,",      "12.34567,",
        "1234567.1234567,", "9999999.999999,",   "1.5e-2,",            "0x10,",           "--1.000000,",
        "1.000000"};        // the last item without its ","
    QList<QByteArray> lists;
    for (const QByteArray& other : others)
        for (int before = 0; before < 4; ++before)
            for (int after = 0; after < 4; ++after) {
                QByteArray list;
                for (int i = 0; i < before; ++i) list += plain[(i * 5 + before) % std::size(plain)];
                list += other;
                for (int i = 0; i < after; ++i) list += plain[(i * 7 + after) % std::size(plain)];
                lists << list;
            }
    // A list of the plain form alone, cut after every byte.
    QByteArray whole;
    for (int i = 0; i < 40; ++i) whole += plain[(i * 4) % std::size(plain)];
    for (qsizetype n = 0; n <= whole.size(); ++n) lists << whole.left(n);
    for (const QByteArray& list : lists) expectRowValues(list, fromCharsItems(list));
}

namespace {

// A committed standard database opened in a manager, and a core holding
// the peaks of silicon.
class SearchDb : public ::testing::Test {
protected:
    void SetUp() override {
        testdb::makeStandardDatabase(dir.filePath("std"));
        ASSERT_TRUE(m.openDatabases(dir.filePath("std")));
        const testdb::Card si = testdb::standardCards()[0];
        core.peaksFromLines(si.d, si.intensity);
        setPatternCore(&core);
        QSettings().remove("SearchOptions");
        ASSERT_EQ(passObservedPeaks(), 5);  // 88° lies beyond the pattern
    }
    void TearDown() override {
        setPatternCore(nullptr);
        AppState::observedPeaks().clear();
    }
    DbQueryBuilder searchBuilder(bool checkDeleted = true) {
        DbQueryBuilder b;
        fillQueryFromOptions(b, AppState::observedPeaks());
        b.setCheckDeleted(checkDeleted);
        return b;
    }
    // The strongest-line search, on the caller's thread alone (table top
    // and the card rows read by their statements row after row) or on the
    // worker threads.
    QList<CardType> strongestSearch(const DbQueryBuilder& b, bool oneThread, const ResultCut& cut) {
        m.setScoringThreads(oneThread ? 1 : 0);
        QList<CardType> found;
        workSearch(m).makeQueryStrongest(b, found, {}, cut);
        EXPECT_FALSE(m.hasQueryError()) << m.queryError().toStdString();
        m.setScoringThreads(0);
        return found;
    }
    // The database at `base` with the strongest lines of 600 copies of its
    // cards, opened, and a search built for it in `b`.
    bool openCopiesForSearch(const QString& base, DbQueryBuilder& b, int copies = 600) {
        if (!addStrongestOfCopies(base, copies) || !m.openDatabases(base)) return false;
        b = searchBuilder();
        b.buildQueries();
        return true;
    }
    // A copy of the ten cards at the end of table id, their ids + offset,
    // followed by `fillers` cards no search finds (ids offset + 5001 on).
    static bool appendCopy(QSqlQuery& q, int offset, int fillers = 0) {
        return q.exec(QStringLiteral("INSERT INTO id (id, name, mineralname, chemical_formula, spacegroup, quality, "
                                     "rir, nrec, nd, dvalue, intensita) SELECT id + %1, name, mineralname, "
                                     "chemical_formula, spacegroup, quality, rir, nrec, nd, dvalue, intensita "
                                     "FROM id WHERE id BETWEEN 1001 AND 1010")
                          .arg(offset)) &&
               (fillers == 0 ||
                q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                      "INSERT INTO id (id, name, dvalue, intensita) SELECT %2 + i, 'filler', "
                                      "dvalue, intensita FROM n, id WHERE id.id = 1010")
                           .arg(fillers)
                           .arg(offset + 5000)));
    }
    // Strongest lines of silicon for copies 1..copies of the ten cards (ids
    // + k * 10000), so that every copy of a silicon card is a candidate.
    static bool addStrongestOfCopies(const QString& base, int copies) {
        return testdb::modify(base + ".sq.search", [copies](QSqlQuery& q) {
            return q.exec(
                QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1), "
                               "c(j) AS (SELECT 1001 UNION ALL SELECT j + 1 FROM c WHERE j < 1010) "
                               "INSERT INTO top SELECT j + i * 10000, '3', '3.135500,1.920100,1.637500' "
                               "FROM k, c ORDER BY i, j")
                    .arg(copies));
        });
    }
    static void expectSameCards(const QList<CardType>& x, const QList<CardType>& y) {
        ASSERT_EQ(x.size(), y.size());
        for (qsizetype i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i].id(), y[i].id()) << i;
            EXPECT_EQ(x[i].name(), y[i].name()) << i;
            EXPECT_EQ(std::bit_cast<quint64>(x[i].fom()), std::bit_cast<quint64>(y[i].fom())) << i;
            EXPECT_EQ(x[i].dValues(), y[i].dValues()) << i;
            EXPECT_EQ(x[i].twoThetaValues(), y[i].twoThetaValues()) << i;
            EXPECT_EQ(x[i].intensities(), y[i].intensities()) << i;
        }
    }

    QTemporaryDir dir;
    VelmoDbManager m;
    FakeCore core;
};

}  // namespace

TEST_F(SearchDb, StrongestSearchFindsSiliconAndKeepsUnmarkedCards) {
    DbQueryBuilder b = searchBuilder();
    b.buildQueries();
    QList<CardType> found;
    int calls = 0, lastDone = 0, lastTotal = 0;
    workSearch(m).makeQueryStrongest(b, found, [&](int done, int total) { ++calls; lastDone = done; lastTotal = total; });
    EXPECT_FALSE(m.hasQueryError());
    EXPECT_EQ(ids(found), (QSet<QString>{"1001", "1009"}));  // 1008 is marked deleted
    for (const CardType& c : found) {
        EXPECT_GT(c.fom(), 0.35);
        EXPECT_GT(c.scale(), 0);
        EXPECT_TRUE(c.isFomCalculated());
    }
    // The total counts the candidates before deleted cards are left out.
    EXPECT_EQ(lastTotal, 3);
    EXPECT_EQ(lastDone, 2);
    EXPECT_EQ(calls, 2);

    DbQueryBuilder all = searchBuilder(false);
    all.buildQueries();
    found.clear();
    workSearch(m).makeQueryStrongest(all, found, {});
    EXPECT_EQ(ids(found), (QSet<QString>{"1001", "1008", "1009"}));
}

TEST_F(SearchDb, SearchWithoutStrongestScoresEveryCardAndHonoursRestraints) {
    DbQueryBuilder b = searchBuilder();
    b.buildQueries();
    QList<CardType> found;
    workSearch(m).makeQueryWithoutStrongest(b, found, {});
    EXPECT_EQ(ids(found), (QSet<QString>{"1001", "1009"}));

    b.setComposition("Si");
    b.setEntryIds({"1001", "1008"});
    b.buildQueries();
    found.clear();
    workSearch(m).makeQueryWithoutStrongest(b, found, {});
    EXPECT_EQ(ids(found), QSet<QString>{"1001"});

    DbQueryBuilder minOne = searchBuilder();
    minOne.setMinFom(1.0);  // nothing can exceed 1
    minOne.buildQueries();
    found.clear();
    workSearch(m).makeQueryWithoutStrongest(minOne, found, {});
    EXPECT_TRUE(found.isEmpty());
    EXPECT_FALSE(m.hasQueryError());
}

// The builders store the lists as text, the fixture as bytes; the search
// reads both as the card page does.
TEST_F(SearchDb, LineListsStoredAsTextDecodeAsTheBytesDo) {
    const QString messy = QString::fromUtf8("3.135500, 1.920100 ,,abc,+1.637500,\uff11.3577,1.357700,nan,1e400,"
                                            "1.245900,\t1.108600\n,");
    ASSERT_TRUE(testdb::modify(dir.filePath("std.sq"), [&](QSqlQuery& q) {
        q.prepare("UPDATE id SET dvalue = ? WHERE id = 1001");
        q.addBindValue(messy);
        return q.exec();
    }));
    {
        QSqlQuery q(connectionDatabase(m.mainConnection()));
        ASSERT_TRUE(q.exec("SELECT typeof(dvalue), typeof(intensita) FROM id WHERE id = 1001") && q.next());
        EXPECT_EQ(q.value(0).toString(), "text");
        EXPECT_EQ(q.value(1).toString(), "blob");
    }
    const QList<double> expected{3.1355, 1.9201, 1.6375, 1.3577, 1.2459, 1.1086};
    ASSERT_EQ(decodeNumberList(messy.toUtf8()), expected);
    DbQueryBuilder b = searchBuilder();
    b.buildQueries();
    QList<CardType> found;
    workSearch(m).makeQueryStrongest(b, found, {});
    ASSERT_EQ(ids(found), (QSet<QString>{"1001", "1009"}));
    const CardType& si = found[0].id() == "1001" ? found[0] : found[1];
    EXPECT_EQ(si.dValues(), expected);
    EXPECT_EQ(si.intensities(), (QList<double>{1000, 550, 300, 60, 110, 120}));
    EXPECT_EQ(m.loadCard("1001").dValues, expected);
}

// The row loops read on the SQLite handle; a database closed by the events
// a progress report processes ends the loop instead of reading on.
TEST_F(SearchDb, ADatabaseClosedDuringTheLoadingEndsIt) {
    DbQueryBuilder b = searchBuilder(false);
    b.buildQueries();
    QList<CardType> found;
    workSearch(m).makeQueryWithoutStrongest(b, found, [&](int, int) { m.closeDatabases(); });
    EXPECT_LE(found.size(), 1);
    EXPECT_FALSE(m.isOpen());
    ASSERT_TRUE(m.openDatabases(dir.filePath("std")));
    found.clear();
    workSearch(m).makeQueryWithoutStrongest(b, found, {});
    EXPECT_EQ(found.size(), 3);
}

TEST_F(SearchDb, CancelStopsTheLoadingAndTheNextSearchStartsAfresh) {
    DbQueryBuilder b = searchBuilder(false);
    b.buildQueries();
    QList<CardType> found;
    workSearch(m).makeQueryWithoutStrongest(b, found, [&](int, int) { m.requestCancel(); });
    EXPECT_LE(found.size(), 1);
    EXPECT_TRUE(m.isCancelRequested());  // not cleared when a search ends
    found.clear();
    workSearch(m).makeQueryWithoutStrongest(b, found, {});
    EXPECT_EQ(found.size(), 3);
}

// The cancel action reaches every search running through the manager: the
// one that asked, and the one it runs inside; a search started afterwards
// runs whole.
TEST_F(SearchDb, ACancelStopsEverySearchRunningThroughTheManager) {
    DbQueryBuilder b = searchBuilder(false);
    b.buildQueries();
    const ObservedPeakSet& peaks = AppState::observedPeaks();
    CardSearch outer(m, peaks, core.currentPattern()), inner(m, peaks, core.currentPattern());
    QList<CardType> outerFound, innerFound;
    int reports = 0;
    outer.makeQueryWithoutStrongest(b, outerFound, [&](int, int) {
        if (reports++ == 0) inner.makeQueryWithoutStrongest(b, innerFound, [&](int, int) { m.requestCancel(); });
    });
    EXPECT_TRUE(inner.isCancelled());
    EXPECT_TRUE(outer.isCancelled());
    EXPECT_LE(innerFound.size(), 1);
    EXPECT_LE(outerFound.size(), 1);
    EXPECT_TRUE(m.isCancelRequested());

    CardSearch after(m, peaks, core.currentPattern());
    QList<CardType> found;
    after.makeQueryWithoutStrongest(b, found, {});
    EXPECT_FALSE(after.isCancelled());
    EXPECT_EQ(found.size(), 3);
}

// A search reads only the peaks and the pattern it is built from: two
// searches of two patterns on one connection, the second run inside the
// first's progress report, find what each finds alone, with no peaks or
// pattern left in the process-wide state; a failure of one is not the
// other's.
TEST_F(SearchDb, TwoSearchesOfTwoPatternsRunSideBySideThroughOneConnection) {
    const testdb::Card salt = testdb::standardCards()[1];
    FakeCore saltCore(10.f, 80.f, 35.f);
    saltCore.peaksFromLines(salt.d, salt.intensity);
    const ObservedPeakSet siPeaks = AppState::observedPeaks();
    setPatternCore(&saltCore);
    const ObservedPeakSet saltPeaks = corePeakSet();
    setPatternCore(nullptr);
    AppState::observedPeaks().clear();
    auto queryOf = [](const ObservedPeakSet& peaks) {
        DbQueryBuilder b;
        fillSearchMatchQuery(b, peaks);
        b.buildQueries();
        return b;
    };
    const DbQueryBuilder siQuery = queryOf(siPeaks), saltQuery = queryOf(saltPeaks);
    auto alone = [&](const ObservedPeakSet& peaks, FakeCore& pattern, const DbQueryBuilder& b) {
        CardSearch search(m, peaks, pattern.currentPattern());
        QList<CardType> found;
        search.makeQueryStrongest(b, found, {});
        EXPECT_FALSE(search.hasQueryError()) << search.queryError().toStdString();
        return found;
    };
    const QList<CardType> siAlone = alone(siPeaks, core, siQuery), saltAlone = alone(saltPeaks, saltCore, saltQuery);
    EXPECT_EQ(ids(siAlone), (QSet<QString>{"1001", "1009"}));
    EXPECT_EQ(ids(saltAlone), QSet<QString>{"1002"});

    CardSearch siSearch(m, siPeaks, core.currentPattern()), saltSearch(m, saltPeaks, saltCore.currentPattern());
    CardSearch unscored(m, saltPeaks, std::nullopt);
    QList<CardType> siFound, saltFound, unscoredFound;
    int reports = 0;
    siSearch.makeQueryStrongest(siQuery, siFound, [&](int, int) {
        if (reports++ > 0) return;
        saltSearch.makeQueryStrongest(saltQuery, saltFound, {});
        unscored.makeQueryStrongest(saltQuery, unscoredFound, {});
    });
    ASSERT_GT(reports, 0);
    expectSameCards(siFound, siAlone);
    expectSameCards(saltFound, saltAlone);
    EXPECT_FALSE(siSearch.hasQueryError()) << siSearch.queryError().toStdString();
    EXPECT_FALSE(saltSearch.hasQueryError());
    EXPECT_TRUE(unscored.hasQueryError());  // no pattern to score against
    EXPECT_TRUE(unscoredFound.isEmpty());
    EXPECT_FALSE(m.hasQueryError());  // the outcome of the search that ended last
}

// The threaded strongest-line scan steps the rows of table top as one scan
// of the statement does: the same rows, in the same order, the same passes,
// whatever the range size and the number of threads, with gaps in the row
// numbers and texts that need the slow parse.
TEST(StrongestLines, RangesOnThreadsGiveTheRowsOfOneScan) {
    QTemporaryDir dir;
    const QString file = dir.filePath("top.sq.search");
    ASSERT_TRUE(testdb::modify(file, [](QSqlQuery& q) {
        if (!q.exec("CREATE TABLE top (id INTEGER NOT NULL DEFAULT 0, n VARCHAR(5) NOT NULL DEFAULT '', "
                    "dval VARCHAR(50) NOT NULL DEFAULT '', PRIMARY KEY (\"id\"))") ||
            !q.exec("BEGIN"))
            return false;
        const char* dvals[] = {"3.135500,1.920100,1.637500", "3.135500,9.000000", " 1.9201,,3.1355", "",
                               "1.637500,abc,3.135500", "2.5,2.6,2.7", "3.135500"};
        for (int i = 0; i < 60; ++i) {
            q.prepare("INSERT INTO top VALUES (?, ?, ?)");
            q.addBindValue(i < 30 ? 7 + 3 * i : 1000 + i * i);  // sparse row numbers
            q.addBindValue(QString::number(i % 4));
            q.addBindValue(QString::fromLatin1(dvals[i % 7]));
            if (!q.exec()) return false;
        }
        return q.exec("COMMIT");
    }));
    const QList<double> obsD{3.1355, 1.9201, 1.6375}, obsTol{0.001, 0.001, 0.001};
    QStringList want;
    int wantRows = 0;
    qint64 first = 0, last = 0;
    {
        QString name;
        ASSERT_TRUE(openSqliteConnection(name, file));
        SqliteRows q(name, "SELECT id, n, dval FROM top");
        QList<double> cardD;
        for (; q.next(); ++wantRows) {
            rowdecode::strongestOfRow(q, cardD);
            if (strongestLinesMatch(obsD, obsTol, cardD)) want << q.value(0).toString();
        }
        QSqlQuery r(connectionDatabase(name));
        ASSERT_TRUE(r.exec("SELECT min(rowid), max(rowid) FROM top") && r.next());
        first = r.value(0).toLongLong();
        last = r.value(1).toLongLong();
        closeSqliteConnection(name);
    }
    ASSERT_EQ(wantRows, 60);
    ASSERT_GT(want.size(), 10);
    for (int threads : {1, 2, 5})
        for (qint64 rowsPerRange : {1, 3, 64, 100000}) {
            StrongestScan scan(file, obsD, obsTol, first, last, threads, rowsPerRange);
            CandidateIds got;
            int rows = 0;
            // Taken a few rows at a time, across the ranges' ends.
            for (int taken = 0; (taken = scan.take(1 + rows % 7, got)) > 0;) rows += taken;
            EXPECT_FALSE(scan.stepFailed());
            EXPECT_EQ(rows, wantRows) << threads << " threads, ranges of " << rowsPerRange;
            EXPECT_EQ(texts(got), want) << threads << " threads, ranges of " << rowsPerRange;
        }

    // Ranges sought row by row hold rows however sparse the numbers: the
    // same rows again, and never more ranges than asked.
    {
        QString name;
        ASSERT_TRUE(openSqliteConnection(name, file));
        for (qint64 rowsPerRange : {1, 3, 64, 100000}) {
            std::vector<RowSpan> spans;
            ASSERT_TRUE(seekRowSpans(name, "top", rowsPerRange, 1000, spans));
            ASSERT_FALSE(spans.empty());
            EXPECT_EQ(spans.front().first, first);
            EXPECT_EQ(spans.back().last, last);
            for (size_t i = 0; i + 1 < spans.size(); ++i) EXPECT_LT(spans[i].last, spans[i + 1].first);
            StrongestScan scan(file, obsD, obsTol, spans, 3);
            CandidateIds got;
            const int rows = scan.take(1000, got);
            EXPECT_EQ(rows, wantRows) << "ranges of " << rowsPerRange;
            EXPECT_EQ(texts(got), want) << "ranges of " << rowsPerRange;
        }
        std::vector<RowSpan> spans;
        EXPECT_FALSE(seekRowSpans(name, "top", 1, 10, spans));  // 60 ranges
        EXPECT_TRUE(spans.empty());
        closeSqliteConnection(name);
    }

    // A file that cannot be read is a failed scan, not an empty one.
    StrongestScan missing(dir.filePath("none.sq.search"), obsD, obsTol, first, last, 2, 8);
    CandidateIds none;
    EXPECT_EQ(missing.take(10, none), 0);
    EXPECT_TRUE(missing.stepFailed());
    EXPECT_FALSE(missing.errorText().isEmpty());
}

TEST(StrongestLines, RangeCountsStayWithinSixtyFourBits) {
    const qint64 lowest = std::numeric_limits<qint64>::min(), highest = std::numeric_limits<qint64>::max();
    struct Case {
        qint64 first, last, perRange;
        int ranges;
    } cases[] = {
        {1, 0, 10, 0},         {5, 5, 10, 1},           {1, 10, 10, 1},          {1, 11, 10, 2},
        {-20, 20, 10, 5},      {1, 1 << 20, 16, 65536}, {1, 1 << 21, 16, -1},    {lowest, highest, 4096, -1},
        {highest - 3, highest, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RangeWorkers::rangesFor(c.first, c.last, c.perRange), c.ranges) << c.first << ".." << c.last;
}

TEST(StrongestLines, RowNumbersSortWithThePlacesTheyHad) {
    const qint64 lowest = std::numeric_limits<qint64>::min(), highest = std::numeric_limits<qint64>::max();
    std::vector<qint64> shuffled(5000);
    std::iota(shuffled.begin(), shuffled.end(), qint64(-17));
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    std::vector<qint64> spread;  // a span far wider than their number
    for (int i = 0; i < 300; ++i) spread.push_back((i * 7919) % 300 * 1000003);
    // Nearly in order, as a table filled mostly in id order gives them: a
    // few rows each some places early or late, some of them twice.
    std::vector<qint64> nearly(6000), nearlyTwice;
    std::iota(nearly.begin(), nearly.end(), qint64(100));
    for (size_t i = 50; i + 40 < nearly.size(); i += 997) std::swap(nearly[i], nearly[i + 37]);
    nearlyTwice = nearly;
    for (size_t i = 7; i < nearlyTwice.size(); i += 501) nearlyTwice[i] = nearlyTwice[i + 3];
    // Falling, with every row twice: far too many moves to sort in place.
    std::vector<qint64> fallingTwice;
    for (int i = 3000; i > 0; --i) fallingTwice.insert(fallingTwice.end(), {i * 3, i * 3});
    const std::vector<std::vector<qint64>> cases = {
        {},       {5},    {3, 1, 2}, {4, 4, 1, 4}, {highest, lowest, 0, -1}, {highest - 1, highest, highest - 5},
        shuffled, spread, nearly,    nearlyTwice,  fallingTwice,
    };
    for (const std::vector<qint64>& rows : cases) {
        std::vector<qint64> sorted = rows, expected = rows;
        std::vector<int> before;
        sortRowNumbers(sorted, &before);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << rows.size() << " rows";
        ASSERT_EQ(before.size(), rows.size());
        std::vector<int> places = before;
        std::sort(places.begin(), places.end());
        for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(places[k], int(k));  // each place once
            EXPECT_EQ(rows[size_t(before[k])], sorted[k]) << k;
            // Equal rows in the order they had.
            if (k > 0 && sorted[k] == sorted[k - 1]) {
                EXPECT_LT(before[k - 1], before[k]) << k;
            }
        }
        std::vector<qint64> alone = rows;
        sortRowNumbers(alone);
        EXPECT_EQ(alone, expected);
    }
}

namespace {

// The standard database with many more rows in table top (cards that are
// not in table id): every third passes silicon's strongest lines.
void addTopRows(const QString& base, int rows) {
    ASSERT_TRUE(testdb::modify(base + ".sq.search", [&](QSqlQuery& q) {
        if (!q.exec("BEGIN")) return false;
        for (int i = 0; i < rows; ++i) {
            q.prepare("INSERT INTO top VALUES (?, '3', ?)");
            q.addBindValue(200000 + i);
            q.addBindValue(i % 3 == 0 ? "3.135500,1.920100,1.637500" : "4.100000,2.200000,1.100000");
            if (!q.exec()) return false;
        }
        return q.exec("COMMIT");
    }));
}

}  // namespace

// On the caller's thread or on workers, the strongest-line scan finds the
// same candidates and the search the same cards; a cancel during the scan
// keeps the candidates found before it, as in one scan.
TEST_F(SearchDb, ThreadedStrongestScanMatchesOneThreadAndCancels) {
    m.closeDatabases();
    addTopRows(dir.filePath("std"), 1500);
    ASSERT_TRUE(m.openDatabases(dir.filePath("std")));
    m.setStrongestRangeRows(64);
    DbQueryBuilder b = searchBuilder();
    b.buildQueries();
    struct Outcome {
        QList<CardType> found;
        SearchStepTimes times;
    };
    auto search = [&](int threads, bool cancelAtFirstEvents) {
        m.setScoringThreads(threads);
        if (cancelAtFirstEvents) QTimer::singleShot(0, [&] { m.requestCancel(); });
        Outcome o;
        workSearch(m).makeQueryStrongest(b, o.found, {});
        o.times = m.lastStepTimes();
        EXPECT_FALSE(m.hasQueryError());
        return o;
    };
    const Outcome one = search(1, false);
    EXPECT_EQ(one.times.scanned, 10 + 1500);
    EXPECT_EQ(one.times.candidates, 3 + 500);  // 1001, 1008 and 1009 pass
    EXPECT_EQ(ids(one.found), (QSet<QString>{"1001", "1009"}));  // 1008 is marked deleted
    for (int threads : {0, 3}) {
        const Outcome many = search(threads, false);
        EXPECT_EQ(many.times.scanned, one.times.scanned);
        EXPECT_EQ(many.times.candidates, one.times.candidates);
        ASSERT_EQ(many.found.size(), one.found.size());
        for (qsizetype i = 0; i < one.found.size(); ++i) {
            EXPECT_EQ(many.found[i].id(), one.found[i].id());
            EXPECT_EQ(std::bit_cast<quint64>(many.found[i].fom()), std::bit_cast<quint64>(one.found[i].fom()));
        }
    }
    // The events turn after row 500: the scan stops there, and the loading
    // that follows at its first row.
    for (int threads : {1, 3}) {
        const Outcome cancelled = search(threads, true);
        EXPECT_TRUE(m.isCancelRequested());
        EXPECT_EQ(cancelled.times.scanned, 500) << threads;
        EXPECT_EQ(cancelled.times.candidates, 3 + 164) << threads;  // rows 10, 13, ..., 499
        EXPECT_TRUE(cancelled.found.isEmpty()) << threads;
    }
    m.setScoringThreads(0);
    EXPECT_EQ(search(0, false).times.candidates, one.times.candidates);  // the next search starts afresh
    // How table top is read is found again for a database opened anew:
    // rows added past the last range are scanned too.
    m.closeDatabases();
    ASSERT_TRUE(testdb::modify(dir.filePath("std") + ".sq.search", [](QSqlQuery& q) {
        for (int i = 0; i < 300; ++i)
            if (!q.exec(QStringLiteral("INSERT INTO top VALUES (%1, '3', '3.135500,1.920100,1.637500')").arg(900000 + i)))
                return false;
        return true;
    }));
    ASSERT_TRUE(m.openDatabases(dir.filePath("std")));
    m.setStrongestRangeRows(64);
    const Outcome grown = search(3, false);
    EXPECT_EQ(grown.times.scanned, 10 + 1500 + 300);
    EXPECT_EQ(grown.times.candidates, 3 + 500 + 300);
}

// A candidate list long enough for SQLite to scan the whole card table:
// only the candidates' rows are read, found through the index on id, and
// the search gives what reading every row gives (the same cards in the same
// order, every figure to the last bit), with the index or without it.
TEST_F(SearchDb, LongCandidateListsReadOnlyTheirRowsAndScoreAsEveryRowRead) {
    m.closeDatabases();
    const QString base = dir.filePath("std");
    ASSERT_TRUE(testdb::modify(base + ".sq", [](QSqlQuery& q) {
        if (!q.exec("BEGIN")) return false;
        // 600 copies of the ten cards with new ids; one id twice, one id
        // stored as text.
        for (int k = 1; k <= 600; ++k)
            if (!appendCopy(q, k * 10000)) return false;
        return q.exec("INSERT INTO id (id, name, dvalue, intensita) SELECT id, 'twin', dvalue, intensita "
                      "FROM id WHERE id = 51001") &&
               q.exec("UPDATE id SET id = 'x71001' WHERE id = 71001") && q.exec("COMMIT");
    }));
    DbQueryBuilder b;
    ASSERT_TRUE(openCopiesForSearch(base, b));
    // The reference: everything on the caller's thread.
    auto search = [&](bool oneThread, const ResultCut& cut) { return strongestSearch(b, oneThread, cut); };
    const ResultCut cut{ResultCut::RankAndCut, 50};
    const QList<CardType> everyRow = search(true, {});
    const SearchStepTimes everyRowTimes = m.lastStepTimes();
    const QList<CardType> sought = search(false, {});
    EXPECT_EQ(m.lastStepTimes().loaded, everyRowTimes.loaded);
    // Every copy of the three silicon cards but the deleted one, the twin
    // and not the copy whose id became text.
    EXPECT_EQ(everyRow.size(), 2 * 601 - 1 + 1);
    EXPECT_EQ(std::count_if(sought.begin(), sought.end(), [](const CardType& c) { return c.id() == "51001"; }), 2);
    EXPECT_FALSE(ids(sought).contains("x71001"));
    expectSameCards(sought, everyRow);
    expectSameCards(search(false, cut), search(true, cut));
    // Scored as the plain scoring scores (every line converted,
    // the plain figure of merit) on the scoring threads: the same cards.
    m.setCardScorerFactory(search_test::earlierScoring());
    const QList<CardType> plainScored = search(false, {}), plainCut = search(false, cut);
    m.setCardScorerFactory({});
    expectSameCards(plainScored, sought);
    expectSameCards(plainCut, search(false, cut));
    // A cut that keeps a good part of the candidates: each card is built as
    // it is scored, every row scored once (not the kept ones again), and the
    // cut leaves the same cards, the twin after its id's first row.
    for (const int kept : {2500, 5000}) {
        const ResultCut wide{ResultCut::RankAndCut, kept};
        QList<CardType> ranked = everyRow;
        rankAndCut(ranked, wide.maxEntries);
        std::atomic<int> scored{0};
        m.setCardScorerFactory(countingScoring(scored));
        const QList<CardType> wideCut = search(false, wide);
        m.setCardScorerFactory({});
        expectSameCards(wideCut, ranked);
        EXPECT_EQ(scored, m.lastStepTimes().loaded) << kept;
    }

    // The row ranges on the workers: the rows sought through the index are
    // those a whole-table read finds, in the same order, scored alike.
    const QString path = base + ".sq";
    std::vector<qint64> candidates{5};  // 5: no such card
    for (int k = 0; k <= 600; ++k)
        for (int c = 1001; c <= 1010; ++c) candidates.push_back(c + k * 10000);
    std::sort(candidates.begin(), candidates.end());
    const QString lookup = "SELECT id, rowid FROM id INDEXED BY id_id_ WHERE id BETWEEN ? AND ?";
    bool cancel = false;
    QString error;
    CardRows listed;
    listed.seek = true;
    ASSERT_TRUE(candidateRowNumbers(path, lookup, candidates, 3, cancel, listed.listed, error))
        << error.toStdString();
    EXPECT_EQ(listed.listed.size(), size_t(6010 + 1 - 1));  // with the twin, without the text id
    EXPECT_TRUE(std::is_sorted(listed.listed.begin(), listed.listed.end()));
    auto scoreRows = [&](CardRows rows, RangeScoring::Building building = RangeScoring::Building::AtBar) {
        RangeScoring scoring(b, AppState::observedPeaks(), patternCore()->currentPattern(), path,
                             searchsql::cardsInRowRange(true), candidates, std::move(rows), 3, {}, building);
        std::vector<std::pair<bool, quint64>> scores;
        QStringList built;
        for (int k = 0; k < scoring.ranges(); ++k) {
            RangeScoring::Range& range = scoring.take(k);
            EXPECT_TRUE(range.error.isEmpty()) << range.error.toStdString();
            for (ScoredCard& card : range.rows) {
                scores.emplace_back(card.kept, std::bit_cast<quint64>(card.fom));
                if (card.card) built << card.card->id() + card.card->name();
            }
        }
        return std::pair(scores, built);
    };
    CardRows whole;
    whole.first = 1;
    whole.last = 7000;
    const auto wholeScores = scoreRows(whole);
    EXPECT_EQ(wholeScores.first.size(), size_t(6010 + 1 - 1 - 601));  // deleted cards left out
    EXPECT_EQ(scoreRows(listed), wholeScores);
    // Figures only (the rows read without their texts): the same figures,
    // no card built.
    for (const CardRows& rows : {whole, listed})
        EXPECT_EQ(scoreRows(rows, RangeScoring::Building::None), std::pair(wholeScores.first, QStringList()));
    // A cancel ends the look-up without an error; a failed statement says why.
    cancel = true;
    EXPECT_FALSE(candidateRowNumbers(path, lookup, candidates, 2, cancel, listed.listed, error));
    EXPECT_TRUE(error.isEmpty());
    cancel = false;
    EXPECT_FALSE(candidateRowNumbers(path, "SELECT id, rowid FROM id INDEXED BY nothing WHERE id BETWEEN ? AND ?",
                                     candidates, 2, cancel, listed.listed, error));
    EXPECT_FALSE(error.isEmpty());

    // Without an index on id every row is read: the same outcome.
    m.closeDatabases();
    ASSERT_TRUE(testdb::modify(base + ".sq", [](QSqlQuery& q) { return q.exec("DROP INDEX id_id_"); }));
    ASSERT_TRUE(m.openDatabases(base));
    const QList<CardType> withoutIndex = search(false, {});
    EXPECT_EQ(withoutIndex.size(), everyRow.size());
    expectSameCards(withoutIndex, search(true, {}));
    // Under a cut the rows are read twice, their figures first and the kept
    // cards' rows whole after: the cards the cut leaves of all.
    QList<CardType> ranked = withoutIndex;
    rankAndCut(ranked, cut.maxEntries);
    expectSameCards(search(false, cut), ranked);

    // A cancel during the strongest-line scan loads nothing.
    QTimer::singleShot(0, [&] { m.requestCancel(); });
    EXPECT_TRUE(search(false, {}).isEmpty());
    EXPECT_TRUE(m.isCancelRequested());
}

TEST_F(SearchDb, CandidatesSoughtThroughTheIdIndexComeInItsOrder) {
    m.closeDatabases();
    const QString base = dir.filePath("std");
    ASSERT_TRUE(testdb::modify(base + ".sq", [](QSqlQuery& q) {
        if (!q.exec("BEGIN")) return false;
        // Copies of the ten cards whose ids fall as their row numbers rise,
        // one id twice, among rows no search finds, so that the candidates'
        // rows lie scattered over the file; more candidates than are read
        // on the caller's thread.
        for (int k = 600; k >= 1; --k)
            if (!appendCopy(q, k * 10000, 40)) return false;
        return q.exec("INSERT INTO id (id, name, dvalue, intensita) SELECT id, 'twin', dvalue, intensita "
                      "FROM id WHERE id = 2001001") &&
               q.exec("COMMIT");
    }));
    DbQueryBuilder b;
    ASSERT_TRUE(openCopiesForSearch(base, b));
    auto search = [&](bool oneThread, const ResultCut& cut) { return strongestSearch(b, oneThread, cut); };
    // The copies of one card score alike: which of them a cut keeps, and
    // their order, follow the order the rows come in.
    const QList<CardType> everyRow = search(true, {});
    EXPECT_EQ(everyRow.size(), 2 * 601 + 1);
    const QList<CardType> sought = search(false, {});
    expectSameCards(sought, everyRow);
    EXPECT_TRUE(std::is_sorted(sought.begin(), sought.end(), [](const CardType& x, const CardType& y) {
        return x.id().toLongLong() < y.id().toLongLong();
    }));
    for (int most : {1, 7, 50, 500}) {
        const ResultCut cut{ResultCut::RankAndCut, most};
        expectSameCards(search(false, cut), search(true, cut));
    }
}

namespace {

// The pages of the file at `path` let go of by the page cache: false where
// the cache keeps them (a file system in memory).
bool dropCachedPages(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool none = pagecache::dropped(fd, std::size_t(sysconf(_SC_PAGESIZE)));
    ::close(fd);
    return none;
}

}  // namespace

// Candidates scattered over the file, one row in ten, read from the disk
// (their pages dropped from the page cache: fewer readers, each asking
// further ahead) and from the cache: the same cards, with and without a
// cut, as on the caller's thread alone.
TEST_F(SearchDb, ScatteredCandidatesReadFromTheDiskScoreAsFromTheCache) {
    m.closeDatabases();
    const QString base = dir.filePath("std");
    ASSERT_TRUE(testdb::modify(base + ".sq", [](QSqlQuery& q) {
        if (!q.exec("BEGIN")) return false;
        for (int k = 1; k <= 150; ++k)
            if (!appendCopy(q, k * 10000, 90)) return false;
        return q.exec("COMMIT");
    }));
    DbQueryBuilder b;
    ASSERT_TRUE(openCopiesForSearch(base, b, 150));
    auto search = [&](bool oneThread, const ResultCut& cut) { return strongestSearch(b, oneThread, cut); };
    const ResultCut cut{ResultCut::RankAndCut, 50};
    const QList<CardType> everyRow = search(true, {}), everyRowCut = search(true, cut);
    EXPECT_EQ(everyRowCut.size(), 50);
    expectSameCards(search(false, {}), everyRow);
    expectSameCards(search(false, cut), everyRowCut);
    for (const ResultCut& c : {ResultCut{}, cut}) {
        if (!dropCachedPages(base + ".sq")) GTEST_SKIP() << "the page cache keeps the files of " << dir.path().toStdString();
        expectSameCards(search(false, c), c.maxEntries > 0 ? everyRowCut : everyRow);
    }
}

namespace {

using planted::fileBytes;

// Writes `bytes` over the file in place, as `cp other file` does.
bool writeInPlace(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

// A main file cut short, copied over in place or replaced under its name
// while the search reads its cards (on the caller's thread, or on worker
// threads whose rows come from a map of the file) ends the search with
// the reason and no cards; the file stays as the change left it, and the
// next search over the whole file finds every card again.
TEST_F(SearchDb, AFileChangedUnderTheSearchEndsItWithTheReason) {
    m.closeDatabases();
    const QString base = dir.filePath("std"), main = base + ".sq";
    // Copies of the ten cards among rows no search finds: the candidates'
    // rows lie scattered over the file.
    ASSERT_TRUE(testdb::modify(main, [](QSqlQuery& q) {
        return q.exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 600), "
                      "f(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM f WHERE j < 80) "
                      "INSERT INTO id (id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, nd, "
                      "dvalue, intensita) SELECT id + i * 10000, name, mineralname, chemical_formula, spacegroup, "
                      "quality, rir, nrec, nd, dvalue, intensita FROM k, id WHERE id BETWEEN 1001 AND 1010 "
                      "UNION ALL SELECT i * 10000 + 5000 + j, 'filler', NULL, '', '', 'C', NULL, 0, 0, dvalue, "
                      "intensita FROM k, f, id WHERE id.id = 1010 ORDER BY 1");
    }));
    DbQueryBuilder b;
    ASSERT_TRUE(openCopiesForSearch(base, b));
    const QList<CardType> everyCard = strongestSearch(b, true, {});
    ASSERT_EQ(everyCard.size(), 2 * 601);
    m.closeDatabases();
    const QByteArray whole = fileBytes(main), other = fileBytes(main).left(whole.size() / 3);
    // Another database of the same kind, larger than the file.
    const QByteArray larger = testdb::standardMainWithMoreCards(dir.filePath("other"), 80000);
    ASSERT_GT(larger.size(), whole.size());

    struct Change {
        const char* name;
        std::function<void()> run;
        QByteArray left;  // the file after it
    };
    const QString moved = dir.filePath("moved.sq");
    const std::vector<Change> changes = {
        {"cut short", [&] { ASSERT_EQ(::truncate(QFile::encodeName(main).constData(), 8192), 0); }, whole.left(8192)},
        {"copied over by a smaller file", [&] { ASSERT_TRUE(writeInPlace(main, other)); }, other},
        {"copied over by a larger database", [&] { ASSERT_TRUE(writeInPlace(main, larger)); }, larger},
        {"replaced under its name",
         [&] {
             ASSERT_TRUE(writeInPlace(moved, larger));
             ASSERT_EQ(std::rename(QFile::encodeName(moved).constData(), QFile::encodeName(main).constData()), 0);
         },
         larger},
    };
    for (const Change& change : changes)
        for (bool oneThread : {true, false}) {
            const std::string what = std::string(change.name) + (oneThread ? ", one thread" : ", worker threads");
            ASSERT_TRUE(writeInPlace(main, whole));
            ASSERT_TRUE(m.openDatabases(base)) << what;
            std::atomic<bool> done{false};
            m.setCardScorerFactory(search_test::changingScoring(done, change.run));
            m.setScoringThreads(oneThread ? 1 : 0);
            QList<CardType> found;
            workSearch(m).makeQueryStrongest(b, found, {});
            m.setCardScorerFactory({});
            m.setScoringThreads(0);
            EXPECT_TRUE(done) << what;
            EXPECT_TRUE(found.isEmpty()) << what << ": " << found.size() << " cards";
            EXPECT_EQ(m.queryError(), QStringLiteral("The database file %1 changed while the search read it, so the "
                                                     "search lists no cards. Search again once nothing is writing "
                                                     "the file.")
                                          .arg(main))
                << what;
            EXPECT_TRUE(fileBytes(main) == change.left) << what << ": the search changed the file";
            m.closeDatabases();
        }
    ASSERT_TRUE(writeInPlace(main, whole));
    ASSERT_TRUE(m.openDatabases(base));
    expectSameCards(strongestSearch(b, false, {}), everyCard);
}

TEST_F(SearchDb, ListsLongEnoughToScanKeepTheTablesOrder) {
    // Copies whose ids fall as their row numbers rise, so many that SQLite
    // reads the card statement's list by a scan of the whole table, which
    // gives the rows in the table's order and not the index's (a list of a
    // few thousand is sought through the index).  56 010 candidates lie
    // beyond where a list of their length begins to be scanned, 66 010
    // beyond a length whose plan is kept for longer ones.
    for (int copies : {5600, 6600}) {
        m.closeDatabases();
        const QString base = dir.filePath(QStringLiteral("copies%1").arg(copies));
        testdb::makeStandardDatabase(base);
        ASSERT_TRUE(testdb::modify(base + ".sq", [copies](QSqlQuery& q) {
            return q.exec(
                QStringLiteral("WITH RECURSIVE k(i) AS (SELECT %1 UNION ALL SELECT i - 1 FROM k WHERE i > 1) "
                               "INSERT INTO id (id, name, mineralname, chemical_formula, spacegroup, quality, rir, "
                               "nrec, nd, dvalue, intensita) SELECT id + i * 10000, name, mineralname, "
                               "chemical_formula, spacegroup, quality, rir, nrec, nd, dvalue, intensita "
                               "FROM k, id WHERE id BETWEEN 1001 AND 1010 ORDER BY i DESC, id")
                    .arg(copies));
        }));
        DbQueryBuilder b;
        ASSERT_TRUE(openCopiesForSearch(base, b, copies));
        // The copies of one card score alike, so the rows' order decides
        // which a cut keeps, in a first search and in a second.
        for (int most : {1, 50, 5000, 20000}) {
            const ResultCut cut{ResultCut::RankAndCut, most};
            const QList<CardType> threaded = strongestSearch(b, false, cut);
            EXPECT_EQ(threaded.size(), std::min(most, 2 * (copies + 1))) << most;
            expectSameCards(threaded, strongestSearch(b, true, cut));
            expectSameCards(strongestSearch(b, false, cut), threaded);
        }
        EXPECT_GE(m.lastStepTimes().candidates, 10 * copies);
    }
}

TEST_F(SearchDb, RestraintsFilterTheCandidates) {
    QList<CardType> found;
    DbQueryBuilder cell = searchBuilder();
    cell.setCellRange(0, 5.0, 5.5);  // a of Si
    cell.buildQueries();
    workSearch(m).makeQueryStrongest(cell, found, {});
    EXPECT_EQ(ids(found), (QSet<QString>{"1001", "1009"}));

    DbQueryBuilder none = searchBuilder();
    none.setCellRange(0, 1.0, 2.0);  // no card
    none.setComposition("Si");
    none.buildQueries();
    found.clear();
    workSearch(m).makeQueryStrongest(none, found, {});
    EXPECT_TRUE(found.isEmpty());
    EXPECT_FALSE(m.hasQueryError());

    DbQueryBuilder sg = searchBuilder();
    sg.setSpaceGroups({"Fd-3m"});  // as the statistics list it, without blanks
    sg.buildQueries();
    found.clear();
    workSearch(m).makeQueryStrongest(sg, found, {});
    EXPECT_EQ(ids(found), (QSet<QString>{"1001", "1009"}));
}

// The ids of table top as the SQL layer hands them over: whole numbers
// stored as integers are carried as numbers, any other value as the text
// it reads as, which the restraints' id lists compare as text and the card
// statement reads as a number where it is a plain one.  Each case stores
// one odd value in place of 1009's id in table top, beside the ids -1009
// and 2^63 - 1, a second row of 1001 and 6000 ids of no card, so that the
// list is long (cards -1009, 0, -2^63 and 2^63 - 1 added); the searches,
// with the strongest lines read on one thread and the card rows by the
// statement, or both on the workers, give these candidates and cards.
TEST_F(SearchDb, OddIdsInTableTopGiveTheCandidatesTheirTextsGive) {
    struct Case {
        const char* stored;  // SQL literal of the id in place of 1009
        // Per search (none, cell of Si, cell of odd texts, composition Si):
        // the candidate count after the restraints, then the cards by rank.
        const char* want;
    };
    const QList<Case> cases = {
        {"1009",
         "6006 -1009 1001 9223372036854775807 1009 | 4 1001 1009 | 2 -1009 9223372036854775807 | 3 1001 1009"},
        {"'1009'",
         "6006 -1009 1001 9223372036854775807 1009 | 4 1001 1009 | 2 -1009 9223372036854775807 | 3 1001 1009"},
        {"'01009'",
         "6006 -1009 1001 9223372036854775807 1009 | 3 1001 | 2 -1009 9223372036854775807 | 3 1001 1009"},
        {"' 1009'",
         "6006 -1009 1001 9223372036854775807 1009 | 3 1001 | 3 -1009 9223372036854775807 1009 | 3 1001 1009"},
        {"'+1009'",
         "6006 -1009 1001 9223372036854775807 1009 | 3 1001 | 3 -1009 9223372036854775807 1009 | 3 1001 1009"},
        {"'1009.0'",
         "6006 -1009 1001 9223372036854775807 | 3 1001 | 3 -1009 9223372036854775807 | 2 1001"},
        {"1009.0",
         "6006 -1009 1001 9223372036854775807 1009 | 4 1001 1009 | 2 -1009 9223372036854775807 | 3 1001 1009"},
        {"'abc'",
         "6006 -1009 1001 9223372036854775807 | 3 1001 | 3 -1009 9223372036854775807 | 2 1001"},
        {"NULL",
         "6006 -1009 1001 9223372036854775807 | 3 1001 | 2 -1009 9223372036854775807 | 2 1001"},
        {"1e20",
         "6006 -1009 1001 9223372036854775807 | 3 1001 | 2 -1009 9223372036854775807 | 2 1001"},
        {"'9223372036854775808'",
         "6006 -1009 1001 9223372036854775807 | 3 1001 | 2 -1009 9223372036854775807 | 2 1001"},
        {"-9223372036854775808",
         "6006 -9223372036854775808 -1009 1001 9223372036854775807 | 3 1001 | 3 -9223372036854775808 -1009 9223372036854775807 | 2 1001"},
        {"1001",
         "6006 -1009 1001 9223372036854775807 | 4 1001 | 2 -1009 9223372036854775807 | 2 1001"},
    };
    m.closeDatabases();
    for (const Case& c : cases) {
        const QString base = dir.filePath(QStringLiteral("odd%1").arg(&c - cases.data()));
        testdb::makeStandardDatabase(base);
        ASSERT_TRUE(testdb::modify(base + ".sq.search", [&](QSqlQuery& q) {
            return q.exec("CREATE TABLE t (id, n, dval)") && q.exec("INSERT INTO t SELECT * FROM top") &&
                   q.exec("DROP TABLE top") && q.exec("ALTER TABLE t RENAME TO top") &&
                   q.exec("INSERT INTO top SELECT i, n, dval FROM top, (SELECT 1001 AS i UNION ALL SELECT -1009 "
                          "UNION ALL SELECT 9223372036854775807) WHERE id = 1001") &&
                   q.exec(QStringLiteral("UPDATE top SET id = %1 WHERE id = 1009").arg(c.stored));
        }));
        ASSERT_TRUE(addStrongestOfCopies(base, 600));
        ASSERT_TRUE(testdb::modify(base + ".sq", [](QSqlQuery& q) {
            for (const char* id : {"-1009", "9223372036854775807", "-9223372036854775808", "0"})
                if (!q.exec(QStringLiteral("INSERT INTO id (id, name, mineralname, chemical_formula, spacegroup, "
                                           "quality, rir, nrec, nd, dvalue, intensita) SELECT %1, name, mineralname, "
                                           "chemical_formula, spacegroup, quality, rir, nrec, nd, dvalue, intensita "
                                           "FROM id WHERE id = 1001")
                                .arg(id)))
                    return false;
            return true;
        }));
        ASSERT_TRUE(testdb::modify(base + ".sq.infostat", [](QSqlQuery& q) {
            return q.exec("INSERT INTO stat_a VALUES (9.0, '01001, 1009,+1009,1009.0,abc,-1009,"
                          "9223372036854775807,-9223372036854775808,0,', 8)");
        }));
        ASSERT_TRUE(m.openDatabases(base));
        m.setStrongestRangeRows(2);
        QStringList got;
        for (int restraint = 0; restraint < 4; ++restraint) {
            DbQueryBuilder b = searchBuilder();
            if (restraint == 1) b.setCellRange(0, 5.0, 5.5);
            if (restraint == 2) b.setCellRange(0, 8.5, 9.5);
            if (restraint == 3) b.setComposition("Si");
            b.buildQueries();
            QString outcome[2];
            for (int threads : {1, 0}) {
                QList<CardType> found = strongestSearch(b, threads == 1, {});
                orderBestFirst(found);
                QStringList ranked{QString::number(m.lastStepTimes().candidates)};
                for (const CardType& card : found) ranked << card.id();
                outcome[threads] = ranked.join(' ');
            }
            EXPECT_EQ(outcome[0], outcome[1]) << c.stored << " restraint " << restraint;
            got << outcome[1];
        }
        m.closeDatabases();
        EXPECT_EQ(got.join(" | ").toStdString(), c.want) << c.stored;
    }
}

TEST_F(SearchDb, AFailingRestraintGivesNoCardsAndAnError) {
    // Statistics tables gone: the cell restraint cannot be applied.
    ASSERT_TRUE(testdb::modify(dir.filePath("std.sq.infostat"), [](QSqlQuery& q) { return q.exec("DROP TABLE stat_a"); }));
    DbQueryBuilder b = searchBuilder();
    b.setCellRange(0, 5.0, 5.5);
    b.buildQueries();
    QList<CardType> found;
    workSearch(m).makeQueryStrongest(b, found, {});
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(m.hasQueryError());

    // Table chemical gone: the composition restraint fails, it is not dropped.
    ASSERT_TRUE(testdb::modify(dir.filePath("std.sq"), [](QSqlQuery& q) { return q.exec("DROP TABLE chemical"); }));
    DbQueryBuilder c = searchBuilder();
    c.setComposition("Si");
    c.buildQueries();
    found.clear();
    workSearch(m).makeQueryStrongest(c, found, {});
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(m.hasQueryError());

    DbQueryBuilder plain = searchBuilder();
    plain.buildQueries();
    found.clear();
    workSearch(m).makeQueryStrongest(plain, found, {});  // the error flag starts afresh
    EXPECT_FALSE(m.hasQueryError());
    EXPECT_EQ(found.size(), 2);
}

TEST_F(SearchDb, CraftedIdListsInADatabaseDoNotReachTheSql) {
    ASSERT_TRUE(testdb::modify(dir.filePath("std.sq.infostat"), [](QSqlQuery& q) {
        return q.exec("INSERT INTO stat_a VALUES (9.0, '1001'') or 1=1 or (''', 1)") &&
               q.exec("INSERT INTO stat_a VALUES (9.1, '1002', 1)");
    }));
    DbQueryBuilder b;
    b.setCellRange(0, 8.5, 9.5);
    b.buildQueries();
    const QList<CardType> cards = workSearch(m).makeQueryRestraints(b, {});
    EXPECT_EQ(ids(cards), QSet<QString>{"1002"});
    EXPECT_EQ(cardRows(dir.filePath("std")), 10);
}

// The progress of a restraint query counts to the number of rows the
// statement gives.
TEST_F(SearchDb, RestraintQueryProgressCountsItsRows) {
    DbQueryBuilder b;
    b.setComposition("O");
    b.buildQueries();
    int total = -1;
    const QList<CardType> cards = workSearch(m).makeQueryRestraints(b, [&](int, int t) { total = t; });
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(total, int(cards.size()));
}

TEST_F(SearchDb, RestraintOnlyQueries) {
    auto query = [&](auto setup) {
        DbQueryBuilder b;
        b.setCheckDeleted(true);
        setup(b);
        b.buildQueries();
        return ids(workSearch(m).makeQueryRestraints(b, {}));
    };
    EXPECT_EQ(query([](DbQueryBuilder& b) { b.setComposition("Na AND Cl"); }), QSet<QString>{"1002"});
    EXPECT_EQ(query([](DbQueryBuilder&) {}), QSet<QString>{});
    // a of NaCl and b of calcite: disjoint.
    EXPECT_EQ(query([](DbQueryBuilder& b) {
                  b.setCellRange(0, 5.6, 5.7);
                  b.setCellRange(1, 4.9, 5.0);
              }),
              QSet<QString>{});
    EXPECT_EQ(query([](DbQueryBuilder& b) {
                  b.setEntryIds({"1002", "1003", "1004"});
                  b.setColors({"colorless"});
              }),
              (QSet<QString>{"1002", "1004"}));
    // A card without element rows still comes back with statistics and SQL restraints.
    EXPECT_EQ(query([](DbQueryBuilder& b) {
                  b.setEntryIds({"1010"});
                  b.setColors({"black"});
              }),
              QSet<QString>{"1010"});
    EXPECT_EQ(query([](DbQueryBuilder& b) { b.setCrystalSystems({"Cubic"}); b.setComposition("Si"); }),
              (QSet<QString>{"1001", "1009"}));
    EXPECT_FALSE(m.hasQueryError());
}

TEST_F(SearchDb, CardsLoadByIdWithTheirDetails) {
    const CardDetails si = m.loadCard("1001");
    EXPECT_TRUE(si.found);
    EXPECT_EQ(si.name, "Silicon");
    EXPECT_EQ(si.dValues.size(), 6);
    EXPECT_DOUBLE_EQ(si.a, 5.43);
    EXPECT_EQ(si.h, (QList<int>{1, 2, 2}));
    EXPECT_EQ(si.mu, 12.3456);
    EXPECT_FALSE(m.loadCard("1001' or '1'='1").found);

    QTemporaryDir pdfDir;
    testdb::makeStandardDatabase(pdfDir.filePath("pdf"), VelmoDbCreator::Pdf2);
    VelmoDbManager pdf;
    ASSERT_TRUE(pdf.openDatabases(pdfDir.filePath("pdf")));
    const CardDetails nacl = pdf.loadCard("1002");
    EXPECT_TRUE(nacl.found);
    EXPECT_EQ(nacl.z, 4);
    EXPECT_EQ(nacl.h, QList<int>{0});  // one zero byte
    EXPECT_DOUBLE_EQ(nacl.volume, 100.0);

    const StatisticsList colors = m.colorStatistics();
    ASSERT_EQ(colors.size(), 3);
    EXPECT_EQ(colors[0].second, 2);
    EXPECT_EQ(m.spaceGroupStatistics().first(), (QPair<QString, int>{"Fm-3m", 4}));
    EXPECT_TRUE(VelmoDbManager().colorStatistics().isEmpty());
}

TEST_F(SearchDb, NoOpenDatabaseMeansAFailureNotAnEmptyResult) {
    VelmoDbManager closed;
    DbQueryBuilder b = searchBuilder();
    b.buildQueries();
    QList<CardType> found;
    workSearch(closed).makeQueryStrongest(b, found, {});
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(closed.hasQueryError());
    workSearch(closed).makeQueryWithoutStrongest(b, found, {});
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(closed.hasQueryError());
}

TEST(SearchSteps, PreparePatternSearchesPeaksOnlyWhenThereAreNone) {
    FakeCore core;
    core.peaksAfterSearch = {{28.44, 1000, 0.1}};
    setPatternCore(&core);
    EXPECT_EQ(preparePattern(), 1);
    EXPECT_EQ(core.peakSearchCalls, 1);
    EXPECT_EQ(preparePattern(), 1);
    EXPECT_EQ(core.peakSearchCalls, 1);
    EXPECT_EQ(core.backgroundCalls, 2);
    core.peaks.clear();
    core.peaksAfterSearch.clear();
    EXPECT_EQ(preparePattern(), 0);
    EXPECT_EQ(passObservedPeaks(), 0);
    EXPECT_FALSE(AppState::observedPeaks().valid);
    EXPECT_EQ(AppState::observedPeaks().wavelength, 0);
    setPatternCore(nullptr);
}

TEST(SearchSteps, RankAndCutSortsOnlyLongListsAndKeepsEqualOnesInOrder) {
    QList<CardType> cards;
    for (int i = 0; i < 3001; ++i) {
        CardType c;
        c.setId(QString::number(i));
        c.setFom(i == 3000 ? 0.0 : 0.1 + (i * 37 % 50) / 100.0);  // 60 cards of each figure
        cards.append(c);
    }
    QList<CardType> exact = cards.mid(0, 3000);
    rankAndCut(exact, 3000);
    EXPECT_EQ(exact.first().id(), "0");  // left as delivered
    rankAndCut(cards, 3000);
    ASSERT_EQ(cards.size(), 3000);
    for (int i = 1; i < cards.size(); ++i) {
        ASSERT_GE(cards[i - 1].fom(), cards[i].fom());
        if (cards[i - 1].fom() == cards[i].fom()) {  // as delivered
            ASSERT_LT(cards[i - 1].id().toInt(), cards[i].id().toInt()) << i;
        }
    }
    EXPECT_NE(cards.last().fom(), 0.0);  // the worst one was cut

    orderBestFirst(exact);
    for (int i = 1; i < exact.size(); ++i)
        ASSERT_TRUE(exact[i - 1].fom() > exact[i].fom() ||
                    (exact[i - 1].fom() == exact[i].fom() && exact[i - 1].id().toInt() < exact[i].id().toInt()))
            << i;
}

TEST(SearchOptionsStore, DefaultsAndFallbacks) {
    QSettings().remove("SearchOptions");
    EXPECT_EQ(SearchOptionSettings::minFom(), 0.35);
    EXPECT_EQ(SearchOptionSettings::weightPhases(), 0.5);
    EXPECT_TRUE(SearchOptionSettings::checkStrongest());
    EXPECT_TRUE(SearchOptionSettings::checkDeleted());
    EXPECT_EQ(SearchOptionSettings::maxEntries(), 3000);
    EXPECT_EQ(SearchOptionSettings::delta2theta(), 0.5);  // automatic, no peaks

    FakeCore core;
    core.peaks = {{28.44, 1000, 0.1}};
    setPatternCore(&core);
    EXPECT_EQ(SearchOptionSettings::delta2theta(), 0.13);
    QSettings().setValue("SearchOptions/delta2thetaAuto", false);
    QSettings().setValue("SearchOptions/delta2theta", 0.2);
    EXPECT_EQ(SearchOptionSettings::delta2theta(), 0.2);
    setPatternCore(nullptr);

    struct Case { const char* stored; int expected; } cases[] = {
        {"12", 12}, {"abc", 3000}, {"0", 3000}, {"-5", 3000}, {"", 3000}, {" 40 ", 40}};
    for (const Case& c : cases) {
        QSettings().setValue("SearchOptions/maxEntries", c.stored);
        EXPECT_EQ(SearchOptionSettings::maxEntries(), c.expected) << c.stored;
    }

    // Unusable numbers give the default, with one warning line naming the key
    // however often they are read.
    QSettings().setValue("SearchOptions/delta2thetaAuto", false);
    struct Bad { const char* key; QVariant stored; double (*get)(); double fallback; } bad[] = {
        {"minFom", "abc", &SearchOptionSettings::minFom, 0.35},
        {"minFom", 7.5, &SearchOptionSettings::minFom, 0.35},
        {"weight2thetaD", "nan", &SearchOptionSettings::weight2thetaD, 0.5},
        {"weightIntensity", -1, &SearchOptionSettings::weightIntensity, 0.5},
        {"weightPhases", "1e300", &SearchOptionSettings::weightPhases, 0.5},
        {"delta2theta", "inf", &SearchOptionSettings::delta2theta, 0.08},
        {"delta2theta", 0, &SearchOptionSettings::delta2theta, 0.08},
    };
    for (const Bad& b : bad) {
        QSettings().setValue(QStringLiteral("SearchOptions/") + b.key, b.stored);
        testing::internal::CaptureStderr();
        EXPECT_EQ(b.get(), b.fallback) << b.key;
        EXPECT_EQ(b.get(), b.fallback) << b.key;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(std::string("\"SearchOptions/") + b.key + "\""), std::string::npos) << err;
        QSettings().remove(QStringLiteral("SearchOptions/") + b.key);
    }
    QSettings().setValue("SearchOptions/minFom", "0.6");
    EXPECT_EQ(SearchOptionSettings::minFom(), 0.6);

    QSettings().setValue("SearchOptions/weight2thetaD", 0.0);
    QSettings().setValue("SearchOptions/weightIntensity", 0.0);
    QSettings().setValue("SearchOptions/weightPhases", 0.0);
    EXPECT_FALSE(SearchOptionSettings::weightsUsable());
    QSettings().remove("SearchOptions");
}

TEST(Catalogue, DefaultFolderScanAddsDatabasesAndOpensTheFirst) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub/deeper");
    testdb::makeStandardDatabase(dir.filePath("sub/alpha"));
    testdb::makeStandardDatabase(dir.filePath("sub/deeper/my.old"));
    QSettings().remove("databases");
    QSettings().setValue("databases/defaultDir", dir.path());

    AppState::initDatabases();
    QList<DatabaseEntry> list = AppState::databases();
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].inUse);
    EXPECT_FALSE(list[1].inUse);
    EXPECT_EQ(list[1].name, "my");
    EXPECT_TRUE(list[1].basePath.endsWith("my.old"));
    EXPECT_EQ(list[0].cardCount, 10);
    EXPECT_EQ(list[0].contentType, "COD");
    EXPECT_EQ(AppState::currentDatabasePath(), list[0].basePath);
    EXPECT_EQ(QSettings().value("databases/count").toInt(), 2);

    // A further database in the folder joins without taking over.
    testdb::makeStandardDatabase(dir.filePath("beta"));
    AppState::initDatabases();
    list = AppState::databases();
    ASSERT_EQ(list.size(), 3);
    EXPECT_FALSE(list[2].inUse);
    EXPECT_EQ(AppState::currentDatabasePath(), list[0].basePath);

    // Two entries in use: the first one wins.  A broken entry stays listed.
    list[1].inUse = true;
    list.append(DatabaseEntry{false, "gone", -1, "", dir.filePath("gone")});
    AppState::setDatabases(list);
    EXPECT_EQ(AppState::currentDatabasePath(), list[0].basePath);
    const QList<DatabaseEntry> reloaded = loadDatabaseList();
    ASSERT_EQ(reloaded.size(), 4);
    EXPECT_EQ(reloaded[3].cardCount, -1);
    EXPECT_TRUE(reloaded[3].contentType.isEmpty());

    AppState::setDatabases({});
    EXPECT_TRUE(AppState::currentDatabasePath().isEmpty());
    QSettings().remove("databases");
}

TEST(Catalogue, AnUnusableCountIsReplacedAndNothingLargeIsWrittenBack) {
    QTemporaryDir dir;
    testdb::makeStandardDatabase(dir.filePath("only"));
    for (const char* count : {"100000000", "-3", "many"}) {
        SCOPED_TRACE(count);
        QSettings().remove("databases");
        QSettings().setValue("databases/count", count);
        QSettings().setValue("databases/0/path", dir.filePath("stale"));
        QSettings().setValue("databases/7/path", dir.filePath("stale"));
        QSettings().setValue("databases/defaultDir", dir.path());
        testing::internal::CaptureStderr();
        AppState::initDatabases();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("\"databases/count\""), std::string::npos) << err;
        ASSERT_EQ(AppState::databases().size(), 1);
        EXPECT_EQ(AppState::databases()[0].basePath, dir.filePath("only"));
        QSettings settings;
        EXPECT_EQ(settings.value("databases/count").toInt(), 1);
        settings.beginGroup("databases");
        EXPECT_EQ(settings.childGroups(), QStringList{"0"});  // the stale entry 7 went too
    }
    AppState::setDatabases({});
    QSettings().remove("databases");
}

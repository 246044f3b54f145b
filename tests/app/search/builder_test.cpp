// The SQL parts of the query builder, checked by their text where the text
// is fixed and by the cards they select on a small database otherwise.
#include "app/search/dbconnection.hpp"
#include "app/search/querybuilder.hpp"
#include "tests/app/search/testdb.hpp"

#include <gtest/gtest.h>

#include <QSet>
#include <QSqlError>
#include <QTemporaryDir>

TEST(QueryBuilder, RangePartsNeedBothEndsAndPrintLikePercentG) {
    DbQueryBuilder b;
    b.setCellRange(0, -1, 10);     // not a restraint
    b.setCellRange(1, 0, 10);
    b.setCellRange(5, 89.5, 120.000001);
    b.setDensityRange(2.5, 3.25);
    b.buildQueries();
    const QList<SqlPart> cells = b.cellQueryList();
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0].text, "select ids,n from stat_b where (val >= 0 and val <= 10)");
    EXPECT_EQ(cells[1].text, "select ids,n from stat_gamma where (val >= 89.5 and val <= 120)");
    ASSERT_EQ(b.densityQueryList().size(), 1);
    EXPECT_EQ(b.densityQueryList()[0].text, "select ids,n from stat_dens where (val >= 2.5 and val <= 3.25)");
    EXPECT_TRUE(b.mainQuery().isEmpty());
}

TEST(QueryBuilder, CompositionOperatorsAreNormalisedOnlyWithSingleBlanks) {
    DbQueryBuilder b;
    b.setComposition("Fe AND O Or Si nOt Al");
    EXPECT_EQ(b.composition(), "Fe and O or Si not Al");
    b.setComposition("Fe AND  O");
    b.buildQueries();
    EXPECT_TRUE(b.mainQuery().isEmpty());
    EXPECT_FALSE(b.compositionError().isEmpty());
}

namespace {

class BuilderDb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        testdb::makeStandardDatabase(dir.filePath("std"));
        ASSERT_TRUE(openSqliteConnection(conn, dir.filePath("std.sq")));
    }
    void TearDown() override { closeSqliteConnection(conn); }

    // The ids the main part selects, as a set.
    QSet<int> select(const SqlPart& part) {
        QSqlQuery q(connectionDatabase(conn));
        EXPECT_TRUE(execPart(q, part)) << part.text.toStdString() << " " << q.lastError().text().toStdString();
        QSet<int> ids;
        while (q.next()) ids.insert(q.value(0).toInt());
        return ids;
    }
    QSet<int> composition(const QString& text, int mode = 0) {
        DbQueryBuilder b;
        b.setComposition(text);
        b.setCompositionMode(mode);
        b.buildQueries();
        EXPECT_TRUE(b.compositionError().isEmpty()) << text.toStdString();
        return select(b.mainQuery());
    }

    QTemporaryDir dir;
    QString conn;
};

}  // namespace

// Cards: 1001 Si, 1002 NaCl, 1003 CaO, 1004 CaCO3, 1005 CaF2, 1006 FeO,
// 1007 Fe, 1008/1009 Si (deleted / unmarked).
TEST_F(BuilderDb, BooleanCompositionBindsAndBeforeOrAndNotIsADifference) {
    struct Case { const char* expr; QSet<int> expected; } cases[] = {
        {"Ca", {1003, 1004, 1005}},
        {"Ca AND O", {1003, 1004}},
        {"Ca NOT O", {1005}},
        {"Ca and O not C", {1003}},
        {"Fe or Na", {1002, 1006, 1007}},
        {"Fe and O or Na and Cl", {1002, 1006}},
        {"Na or Ca and F", {1002, 1005}},       // Na ∪ (Ca ∩ F)
        {"Ca and F or Na", {1002, 1005}},
        {"Si or Fe not O", {1001, 1007, 1008, 1009}},
        {"Ti", {}},  // an element no card holds
    };
    for (const Case& c : cases) EXPECT_EQ(composition(c.expr), c.expected) << c.expr;
}

TEST_F(BuilderDb, ExactAndContainsAnyModes) {
    EXPECT_EQ(composition("Ca and O", 1), (QSet<int>{1003}));
    EXPECT_EQ(composition("Fe and O", 1), (QSet<int>{1006}));
    EXPECT_EQ(composition("Fe and O", 2), (QSet<int>{1006, 1007}));
    EXPECT_EQ(composition("Ca and O and C", 2), (QSet<int>{1003, 1004}));
    EXPECT_EQ(composition("Na", 2), (QSet<int>{}));
}

TEST_F(BuilderDb, MalformedCompositionsAreReportedNotIgnored) {
    for (const char* bad : {"Ca NOT", "Ca xor O", "NOT O", "Ca  O"}) {
        DbQueryBuilder b;
        b.setComposition(bad);
        b.buildQueries();
        EXPECT_FALSE(b.compositionError().isEmpty()) << bad;
        EXPECT_TRUE(b.mainQuery().isEmpty()) << bad;
    }
}

TEST_F(BuilderDb, UnknownSymbolsAndOperatorsTheModeCannotUseAreNamed) {
    struct Case { const char* text; int mode; const char* named; } cases[] = {
        {"ti", 0, "\"ti\" is not an element symbol"},
        {"%", 0, "\"%\" is not an element symbol"},
        {"Fe AND Xx", 0, "\"Xx\""},
        {"FE", 1, "\"FE\""},
        {"Fe NOT O", 1, "operator \"not\" cannot be used with exact elements"},
        {"Fe OR O", 1, "operator \"or\" cannot be used with exact elements"},
        {"Fe NOT O", 2, "operator \"not\" cannot be used with contains-any"},
        {"Fe xor O", 2, "operator \"xor\""},
    };
    for (const Case& c : cases) {
        DbQueryBuilder b;
        b.setComposition(c.text);
        b.setCompositionMode(c.mode);
        b.buildQueries();
        EXPECT_TRUE(b.compositionError().contains(c.named)) << c.text << ": " << b.compositionError().toStdString();
        EXPECT_TRUE(b.mainQuery().isEmpty()) << c.text;
    }
    EXPECT_EQ(composition("Fe OR O", 2), (QSet<int>{1006, 1007}));  // a list either way
}

TEST_F(BuilderDb, NameSubfilesAndCompositionIntersect) {
    DbQueryBuilder b;
    b.setChemicalName("calcium  oxide");
    b.buildQueries();
    EXPECT_EQ(select(b.mainQuery()), (QSet<int>{1003}));

    b.setChemicalName("calc");
    b.setComposition("Ca and F or Ca and C");
    b.buildQueries();
    EXPECT_EQ(select(b.mainQuery()), (QSet<int>{1004, 1005}));  // "calc" in Calcium... and in Calcite

    b.setChemicalName("lime");  // mineral name of CaO
    b.setComposition("Ca not F");
    b.buildQueries();
    EXPECT_EQ(select(b.mainQuery()), (QSet<int>{1003}));
}

TEST_F(BuilderDb, UserTextIsBoundNotSpliced) {
    DbQueryBuilder b;
    b.setChemicalName("x') or 1=1 --");
    b.setEntryIds({"1001) or (1=1"});
    b.setComposition("Ca' or '1'='1");
    b.buildQueries();
    EXPECT_TRUE(select(b.mainQuery()).isEmpty());
    EXPECT_TRUE(select(b.entryIdQueryText()).isEmpty());
    b.setEntryIds({"1002", " 1004 "});
    b.setChemicalName("");
    b.setComposition("");
    b.buildQueries();
    EXPECT_TRUE(b.mainQuery().isEmpty());
    EXPECT_EQ(select(b.entryIdQueryText()), (QSet<int>{1002, 1004}));
}

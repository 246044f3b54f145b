// The SQL parts of the query builder, checked by their text where the text
// is fixed and by the cards they select on a small database otherwise.
#include "app/dbfiles/dbconnection.hpp"
#include "app/search/querybuilder.hpp"
#include "tests/app/search/testdb.hpp"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QSqlError>
#include <QTemporaryDir>

// Sets restraints on a DbQueryBuilder, calls buildQueries and then reads the parts it made: one
// per cell or density range, one for the entry ids, and a main part for name and composition.
// Fixed SQL is compared as text; the other parts run on a ten-card database and are judged by the
// ids they select. A composition that cannot be used leaves a message in compositionError and an
// empty main part. For long formulas the expected ids come from Formula, a small model that
// evaluates the same terms on sets of elements.
TEST(QueryBuilder, RangePartsNeedBothEndsAndPrintLikePercentG) {
    DbQueryBuilder b;
    b.setCellRange(0, -1, 10);     // not a restraint
    // A lower end of 0 is a usable bound; it is the -1 above that leaves a range without effect.
    b.setCellRange(1, 0, 10);
    b.setCellRange(5, 89.5, 120.000001);
    b.setDensityRange(2.5, 3.25);
    b.buildQueries();
    const QList<SqlPart> cells = b.cellQueryList();
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0].text, "select ids,n from stat_b where (val >= 0 and val <= 10)");
    // Six significant digits turn 120.000001 into 120.
    EXPECT_EQ(cells[1].text, "select ids,n from stat_gamma where (val >= 89.5 and val <= 120)");
    ASSERT_EQ(b.densityQueryList().size(), 1);
    EXPECT_EQ(b.densityQueryList()[0].text, "select ids,n from stat_dens where (val >= 2.5 and val <= 3.25)");
    // Ranges stay in their own lists and never enter the main part here.
    EXPECT_TRUE(b.mainQuery().isEmpty());
}

TEST(QueryBuilder, CompositionOperatorsAreNormalisedOnlyWithSingleBlanks) {
    DbQueryBuilder b;
    // The normalised text is read back before buildQueries, so setComposition itself must lower
    // the operators' case.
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
    // The connection closes before the member dir is destroyed, which removes the files.
    void TearDown() override { closeSqliteConnection(conn); }

    // The ids the main part selects, as a set.
    QSet<int> select(const SqlPart& part) {
        QSqlQuery q(connectionDatabase(conn));
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed statement is
        // recorded here and the loop below then finds no rows.
        EXPECT_TRUE(execPart(q, part)) << part.text.toStdString() << " " << q.lastError().text().toStdString();
        // A set hides row order and repeated rows; the test of long formulas compares lists to
        // check both.
        QSet<int> ids;
        while (q.next()) ids.insert(q.value(0).toInt());
        return ids;
    }
    // Builds one composition in a fresh builder, so nothing set earlier takes part, and expects no
    // message before running it.
    QSet<int> composition(const QString& text, CompositionMode mode = CompositionMode::BooleanExpression) {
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
    // "Na or Ca and F" gives {1002} plus {1005}; read strictly from left to right it would give
    // 1005 alone. "Si or Fe not O" takes O from Fe only, which drops 1006 and leaves 1007. The
    // deleted card 1008 appears because the composition part does not look at deletion.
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
    // Calcite, 1004, also holds Ca and O but is left out for its C.
    EXPECT_EQ(composition("Ca and O", CompositionMode::ExactElements), (QSet<int>{1003}));
    EXPECT_EQ(composition("Fe and O", CompositionMode::ExactElements), (QSet<int>{1006}));
    // Contains-any wants at least one listed element and no unlisted one: 1007 passes with Fe
    // alone, while 1003 fails on its Ca.
    EXPECT_EQ(composition("Fe and O", CompositionMode::ContainsAny), (QSet<int>{1006, 1007}));
    EXPECT_EQ(composition("Ca and O and C", CompositionMode::ContainsAny), (QSet<int>{1003, 1004}));
    // The only card with Na also holds Cl, which is not listed.
    EXPECT_EQ(composition("Na", CompositionMode::ContainsAny), (QSet<int>{}));
}

TEST_F(BuilderDb, MalformedCompositionsAreReportedNotIgnored) {
    for (const char* bad : {"Ca NOT", "Ca xor O", "NOT O", "Ca  O"}) {
        DbQueryBuilder b;
        b.setComposition(bad);
        b.buildQueries();
        EXPECT_FALSE(b.compositionError().isEmpty()) << bad;
        // An empty main part is also what a builder without restraints gives, so a caller has to
        // read compositionError to tell the two apart.
        EXPECT_TRUE(b.mainQuery().isEmpty()) << bad;
    }
}

TEST_F(BuilderDb, UnknownSymbolsAndOperatorsTheModeCannotUseAreNamed) {
    constexpr auto kBoolean = CompositionMode::BooleanExpression, kExact = CompositionMode::ExactElements,
                   kAny = CompositionMode::ContainsAny;
    // Symbols are matched with their case, so "ti" and "FE" are refused although operators may be
    // written in either case. Which operators pass depends on the mode: "or" is refused with exact
    // elements and accepted with contains-any.
    struct Case { const char* text; CompositionMode mode; const char* named; } cases[] = {
        {"ti", kBoolean, "\"ti\" is not an element symbol"},
        {"%", kBoolean, "\"%\" is not an element symbol"},
        {"Fe AND Xx", kBoolean, "\"Xx\""},
        {"FE", kExact, "\"FE\""},
        {"Fe NOT O", kExact, "operator \"not\" cannot be used with exact elements"},
        {"Fe OR O", kExact, "operator \"or\" cannot be used with exact elements"},
        {"Fe NOT O", kAny, "operator \"not\" cannot be used with contains-any"},
        {"Fe xor O", kAny, "operator \"xor\""},
    };
    for (const Case& c : cases) {
        DbQueryBuilder b;
        b.setComposition(c.text);
        b.setCompositionMode(c.mode);
        b.buildQueries();
        EXPECT_TRUE(b.compositionError().contains(c.named)) << c.text << ": " << b.compositionError().toStdString();
        EXPECT_TRUE(b.mainQuery().isEmpty()) << c.text;
    }
    EXPECT_EQ(composition("Fe OR O", CompositionMode::ContainsAny), (QSet<int>{1006, 1007}));  // a list either way
}

TEST_F(BuilderDb, NameSubfilesAndCompositionIntersect) {
    DbQueryBuilder b;
    // Repeated blanks do no harm in a name, unlike in a composition.
    b.setChemicalName("calcium  oxide");
    b.buildQueries();
    EXPECT_EQ(select(b.mainQuery()), (QSet<int>{1003}));

    b.setChemicalName("calc");
    b.setComposition("Ca and F or Ca and C");
    b.buildQueries();
    EXPECT_EQ(select(b.mainQuery()), (QSet<int>{1004, 1005}));  // "calc" in Calcium... and in Calcite

    b.setChemicalName("lime");  // mineral name of CaO
    // The composition alone would select 1003 and 1004; the name narrows it to 1003. Setters
    // replace the earlier value, and buildQueries must run again before the parts follow.
    b.setComposition("Ca not F");
    b.buildQueries();
    EXPECT_EQ(select(b.mainQuery()), (QSet<int>{1003}));
}

TEST_F(BuilderDb, UserTextIsBoundNotSpliced) {
    DbQueryBuilder b;
    b.setChemicalName("x') or 1=1 --");
    // Pasted into the statement, this text would select every card; bound as a value it selects
    // none, not even 1001.
    b.setEntryIds({"1001) or (1=1"});
    b.setComposition("Ca' or '1'='1");
    b.buildQueries();
    EXPECT_TRUE(select(b.mainQuery()).isEmpty());
    EXPECT_TRUE(select(b.entryIdQueryText()).isEmpty());
    // Blanks around an id are tolerated.
    b.setEntryIds({"1002", " 1004 "});
    b.setChemicalName("");
    b.setComposition("");
    b.buildQueries();
    // Clearing name and composition empties the main part even though ids are set, because those
    // have a part of their own.
    EXPECT_TRUE(b.mainQuery().isEmpty());
    EXPECT_EQ(select(b.entryIdQueryText()), (QSet<int>{1002, 1004}));
}

namespace {

// The cards a boolean, exact or contains-any composition selects, worked
// out from each card's elements as the user reads the formula.
struct Formula {
    // The terms between two "or": a card fits when it holds all of `all` and nothing of `none`.
    struct Alternative {
        QSet<QString> all, none;
    };
    QList<Alternative> alternatives;
    // Each symbol whatever its operator, for the two list modes.
    QSet<QString> symbols;
    QString text;

    // The first term's operator is ignored. An "or" opens a new alternative, and the others extend
    // the last one, which makes them bind tighter: Ca, not O, or Fe becomes "Ca not O or Fe" with
    // alternatives {Ca without O} and {Fe}. Repeats vanish in the sets but stay in the text, so a
    // very long text can have a small meaning.
    void add(const QString& op, const QString& symbol) {
        text += (text.isEmpty() ? "" : " " + op + " ") + symbol;
        symbols.insert(symbol);
        if (alternatives.isEmpty() || op == "or") alternatives.append({{symbol}, {}});
        else if (op == "and") alternatives.last().all.insert(symbol);
        else alternatives.last().none.insert(symbol);
    }
    bool selects(const QSet<QString>& elements, CompositionMode mode) const {
        if (mode == CompositionMode::ExactElements) return elements == symbols;
        if (mode == CompositionMode::ContainsAny) return elements.intersects(symbols) && (elements - symbols).isEmpty();
        for (const Alternative& a : alternatives)
            if (elements.contains(a.all) && !elements.intersects(a.none)) return true;
        return false;
    }
};

// The order matters to the formulas below: the first two are Ca and O, and the first four cover
// all elements of cards 1003 to 1005.
const QStringList& someSymbols() {
    static const QStringList s = QString("Ca O C F Na Cl Fe Si H He Li Be B N Ne Mg Al P S Ar K Sc Ti V Cr Mn Co Ni "
                                         "Cu Zn Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I "
                                         "Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu")
                                     .split(' ');
    return s;
}

}  // namespace

// Formulas far beyond SQLite's limits of one statement (500 selects in a
// compound, 64 tables in a join) select what the formula says, in
// ascending id order; one too long for any statement is refused in words.
TEST_F(BuilderDb, LongCompositionsSelectWhatTheFormulaSays) {
    // The map iterates by ascending id, so the expected list also fixes the order of the rows.
    // Cards without element rows are missing from it.
    QMap<int, QSet<QString>> cards;
    {
        QSqlQuery q(connectionDatabase(conn));
        ASSERT_TRUE(q.exec("select id, chemical_element from chemical"));
        while (q.next()) cards[q.value(0).toInt()].insert(q.value(1).toString());
    }
    ASSERT_GE(cards.size(), 7);
    const QStringList& sym = someSymbols();
    // The formulas index up to sym[69].
    ASSERT_GE(sym.size(), 70);

    std::vector<std::pair<std::string, Formula>> formulas;
    Formula repeats;  // 600 terms, two elements
    for (int i = 0; i < 600; ++i) repeats.add("and", sym[i % 2]);
    formulas.push_back({"repeated and", repeats});
    Formula pairs;  // every pair of the first 40 symbols: 780 alternatives
    for (int i = 0; i < 40; ++i)
        for (int j = i + 1; j < 40; ++j) {
            pairs.add("or", sym[i]);
            pairs.add("and", sym[j]);
        }
    formulas.push_back({"distinct pairs", pairs});
    Formula singles;  // 900 alternatives of one element, most of them repeats
    // 7 and 9 share no factor, so the steps visit all nine first symbols, a hundred times each.
    for (int i = 0; i < 900; ++i) singles.add("or", sym[(i * 7) % 9]);
    formulas.push_back({"repeated or", singles});
    Formula differences;  // Ca less 66 elements, most named twice, then an alternative of 520 terms
    differences.add("and", "Ca");
    // The removed symbols start after Ca, O, C and F, so 1003, 1004 and 1005 all survive this
    // part.
    for (int i = 0; i < 140; ++i) differences.add("not", sym[4 + i % 66]);
    differences.add("or", "Fe");
    // Over the run, O, C, F, Na and Cl are each both demanded and excluded, so this alternative
    // selects no card and must add none.
    for (int i = 0; i < 520; ++i) differences.add(i % 3 == 0 ? "not" : "and", sym[(i % 5) + 1]);
    formulas.push_back({"long differences", differences});
    Formula many;  // 70 distinct elements, for the list modes
    for (int i = 0; i < 140; ++i) many.add("and", sym[i % 70]);
    formulas.push_back({"70 elements", many});
    Formula calciumOxide;
    for (int i = 0; i < 300; ++i) calciumOxide.add("and", sym[i % 2]);
    formulas.push_back({"Ca and O 300 times", calciumOxide});

    for (const auto& [name, f] : formulas)
        for (CompositionMode mode : {CompositionMode::BooleanExpression, CompositionMode::ExactElements,
                                     CompositionMode::ContainsAny}) {
            const bool listMode = mode != CompositionMode::BooleanExpression;
            bool onlyAnd = true;
            for (const auto& a : f.alternatives) onlyAnd = onlyAnd && a.none.isEmpty();
            // The list modes have no notion of alternatives or exclusions, so only formulas of a
            // single "and" chain are run in them.
            if (listMode && !(onlyAnd && f.alternatives.size() == 1)) continue;
            DbQueryBuilder b;
            b.setComposition(f.text);
            b.setCompositionMode(mode);
            b.buildQueries();
            ASSERT_TRUE(b.compositionError().isEmpty()) << name << " mode " << int(mode) << ": "
                                                        << b.compositionError().toStdString();
            QList<int> expected;
            for (auto it = cards.cbegin(); it != cards.cend(); ++it)
                if (f.selects(it.value(), mode)) expected << it.key();
            QSqlQuery q(connectionDatabase(conn));
            ASSERT_TRUE(execPart(q, b.mainQuery())) << name << " mode " << int(mode) << ": " << q.lastError().text().toStdString();
            QList<int> got;
            while (q.next()) got << q.value(0).toInt();
            EXPECT_EQ(got, expected) << name << " mode " << int(mode);
        }
    // Written-out ids check the result without relying on Formula, whose own mistake could
    // otherwise match the builder's.
    EXPECT_EQ(composition(calciumOxide.text, CompositionMode::ExactElements), (QSet<int>{1003}));
    EXPECT_EQ(composition(pairs.text).contains(1002), true);  // Na and Cl among the pairs

    // Triples of 60 elements: more alternatives than one statement can bind.
    Formula triples;
    // The bound is tested in all three loops, so they end together at 11000 alternatives, or 33000
    // terms, while i is 7.
    for (int i = 0; i < 60 && triples.alternatives.size() < 11000; ++i)
        for (int j = i + 1; j < 60 && triples.alternatives.size() < 11000; ++j)
            for (int k = j + 1; k < 60 && triples.alternatives.size() < 11000; ++k) {
                triples.add("or", sym[i]);
                triples.add("and", sym[j]);
                triples.add("and", sym[k]);
            }
    DbQueryBuilder b;
    b.setComposition(triples.text);
    b.buildQueries();
    EXPECT_TRUE(b.compositionError().contains("too long to be searched")) << b.compositionError().toStdString();
    EXPECT_TRUE(b.mainQuery().isEmpty());
}

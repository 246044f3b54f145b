// The comparison of observed peaks with the lines of the accepted phases and
// of the selected card.
#include "app/results/cardcolor.hpp"
#include "app/results/peakcomparewidget.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include <cmath>

namespace {

constexpr double kLambda = 1.54056;

// A card whose lines sit at the given 2θ positions (Cu Kα1).
CardType linesAt(const QString& id, const QList<double>& twoTheta, const QList<double>& intensity, double scale) {
    QList<double> d;
    for (double t : twoTheta) d << kLambda / (2 * std::sin(t * M_PI / 360));
    CardType c;
    c.setId(id);
    c.setDValues(d, kLambda);
    c.setIntensities(intensity);
    c.setScale(scale);
    return c;
}

ObservedPeakSet observed(const QList<double>& twoTheta, const QList<double>& intensity) {
    ObservedPeakSet s;
    s.twoTheta = twoTheta;
    s.workingIntensities = intensity;
    s.intensities = intensity;
    s.wavelength = kLambda;
    s.valid = true;
    return s;
}

QColor background(const PeakCompareWidget& w, int row, int column) {
    const QVariant b = w.model()->index(row, column).data(Qt::BackgroundRole);
    return b.isValid() ? b.value<QBrush>().color() : QColor();
}

QString text(const PeakCompareWidget& w, int row, int column) { return w.model()->index(row, column).data().toString(); }

double number(const PeakCompareWidget& w, int row, int column) {
    double v = std::nan("");
    w.cellNumber(row, column, &v);
    return v;
}

// Observed peaks at 20, 30, 40°.  Phase A explains 20° fully and 30° in
// part; phase B (scale 0.5) the rest of 30°.  The selected card C has a line
// near 40° and one at 60° where nothing was observed.
struct Mixture : ::testing::Test {
    void SetUp() override {
        w.setObservedPeaks(observed({20, 30, 40}, {1000, 500, 300}));
        w.setCurrentCard(c, "7003", 0.1);
        w.addPhase(a);
        w.addPhase(b);
    }
    PeakCompareWidget w;
    CardType a = linesAt("7001", {20.0, 30.05}, {1000, 200}, 1.0);
    CardType b = linesAt("7002", {30.0, 50.0}, {600, 100}, 0.5);
    CardType c = linesAt("7003", {40.02, 60.0}, {300, 50}, 1.0);
};

TEST_F(Mixture, LinesBesideTheirPeaksTintedByScore) {
    ASSERT_EQ(w.model()->columnCount(), 8);
    ASSERT_EQ(w.model()->rowCount(), 4);
    const QStringList headers = [&] {
        QStringList h;
        for (int column = 0; column < 8; ++column) h << w.model()->headerData(column, Qt::Horizontal).toString();
        return h;
    }();
    EXPECT_EQ(headers, QStringList({"2θ exp", "I exp", "2θ [7001]", "I [7001]", "2θ [7002]", "I [7002]",
                                    "2θ [7003]", "I [7003]"}));

    // 20°: A's line, score 1 -> the full card colour; fully explained -> grey
    EXPECT_NEAR(number(w, 0, 2), 20.0, 1e-9);
    EXPECT_DOUBLE_EQ(number(w, 0, 3), 1000);
    const QColor full = background(w, 0, 2);
    EXPECT_NEAR(full.hueF(), cardColor("7001").hueF(), 1e-3);
    EXPECT_NEAR(full.saturationF(), 0.65, 0.01);
    EXPECT_NEAR(full.valueF(), 0.88, 0.01);
    EXPECT_EQ(background(w, 0, 0), QColor(180, 180, 180));
    EXPECT_EQ(background(w, 0, 1), QColor(180, 180, 180));
    EXPECT_EQ(text(w, 0, 4), "-");

    // 30°: A scores (1 - 300/1000)(1 - 0.05/0.1) = 0.35, B (1 - 200/1000) = 0.8;
    // 200 + 300 explain the 500 observed -> grey
    const QColor weak = background(w, 1, 2), strong = background(w, 1, 4);
    EXPECT_NEAR(weak.saturationF(), 0.65 * 0.35, 0.01);
    EXPECT_NEAR(weak.valueF(), 1 - 0.12 * 0.35, 0.01);
    EXPECT_NEAR(strong.saturationF(), 0.65 * 0.8, 0.01);
    EXPECT_DOUBLE_EQ(number(w, 1, 5), 300);  // scaled by 0.5
    EXPECT_EQ(background(w, 1, 0), QColor(180, 180, 180));

    // 40°: no phase line -> not grey; the selected card's line, tinted
    EXPECT_FALSE(background(w, 2, 0).isValid());
    EXPECT_EQ(text(w, 2, 2), "-");
    EXPECT_NEAR(number(w, 2, 6), 40.02, 1e-9);
    EXPECT_NEAR(background(w, 2, 6).saturationF(), 0.65 * 0.8, 0.01);

    // 60°: the selected card's unmatched line as a row of its own
    EXPECT_EQ(text(w, 3, 0), "-");
    EXPECT_NEAR(number(w, 3, 6), 60.0, 1e-9);
    EXPECT_DOUBLE_EQ(number(w, 3, 7), 50);
    EXPECT_FALSE(background(w, 3, 6).isValid());
}

TEST_F(Mixture, NoPhaseNoGreyAndTheSelectedCardGoesAway) {
    w.clearPhases();
    for (int r = 0; r < w.model()->rowCount(); ++r) EXPECT_FALSE(background(w, r, 0).isValid()) << r;
    w.clearCurrentCard();
    EXPECT_EQ(w.model()->columnCount(), 2);
    EXPECT_EQ(w.model()->rowCount(), 3);

    w.removePhase("no such id");  // rebuilds all the same
    EXPECT_EQ(w.model()->rowCount(), 3);
    w.addPhase(linesAt("7004", {}, {}, 1.0));  // no wavelength: no lines to match
    for (int r = 0; r < 3; ++r) EXPECT_EQ(text(w, r, 2), "-") << r;
    w.setObservedPeaks(ObservedPeakSet{});
    EXPECT_EQ(w.model()->rowCount(), 0);
    EXPECT_EQ(w.model()->columnCount(), 4);
}

TEST_F(Mixture, SelectedCellsBecomePlotPoints) {
    QSignalSpy points(&w, &PeakCompareWidget::selectedComparePointsChanged);
    QItemSelectionModel* sel = w.tableView()->selectionModel();
    auto select = [&](QList<QPair<int, int>> cells) {
        sel->clearSelection();
        QItemSelection s;
        for (auto [r, column] : cells) s.select(w.model()->index(r, column), w.model()->index(r, column));
        sel->select(s, QItemSelectionModel::Select);
        return points.back();
    };
    QList<QVariant> p = select({{0, 2}, {0, 3}});  // both cells of one pair: one point
    ASSERT_EQ(p[0].value<QList<double>>().size(), 1);
    EXPECT_NEAR(p[0].value<QList<double>>()[0], 20.0, 1e-9);
    EXPECT_DOUBLE_EQ(p[1].value<QList<double>>()[0], 1000);
    EXPECT_EQ(p[2].value<QList<QColor>>()[0], cardColor("7001"));

    p = select({{2, 2}});  // a "-" cell: no point
    EXPECT_TRUE(p[0].value<QList<double>>().isEmpty());

    p = select({{1, 1}, {3, 7}});  // observed pair, selected card's pair
    ASSERT_EQ(p[2].value<QList<QColor>>().size(), 2);
    EXPECT_FALSE(p[2].value<QList<QColor>>()[0].isValid());
    EXPECT_EQ(p[2].value<QList<QColor>>()[1], cardColor("7003"));

    w.refresh();  // a rebuild drops the points
    EXPECT_TRUE(points.back()[0].value<QList<double>>().isEmpty());
    EXPECT_TRUE(points.back()[2].value<QList<QColor>>().isEmpty());
}

// Every cell of the table: display text, number and background.
QStringList tableContents(const PeakCompareWidget& w) {
    QStringList out;
    const QAbstractItemModel* m = w.model();
    for (int c = 0; c < m->columnCount(); ++c) out << m->headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) {
            const QModelIndex i = m->index(r, c);
            out << QString("%1,%2 %3 %4").arg(r).arg(c).arg(i.data().toString(), background(w, r, c).name());
        }
    return out;
}

// A project's phases added in a row give the table that adding them one at
// a time, each followed by a rebuild, gives; the rebuild runs once, when
// the table is next read or the event loop turns.
TEST(Compare, PhasesAddedInARowGiveTheTableOfOneByOne) {
    QList<double> tth, intensity;
    for (int i = 0; i < 60; ++i) {
        tth << 10 + 1.3 * i;
        intensity << 100 + (i * 37) % 900;
    }
    QList<CardType> phases;
    for (int p = 0; p < 25; ++p) {
        QList<double> lines, li;
        for (int j = 0; j < 8; ++j) {
            lines << 10 + 1.3 * ((p * 5 + j * 7) % 60) + 0.01 * (j % 3);
            li << 1000.0 / (j + 1);
        }
        phases << linesAt(QString::number(8000 + p), lines, li, 0.2 + 0.03 * p);
    }
    PeakCompareWidget oneByOne, inARow, queued;
    for (PeakCompareWidget* w : {&oneByOne, &inARow, &queued}) {
        w->setObservedPeaks(observed(tth, intensity));
        w->setCurrentCard(phases[3], "8003", 0.1);
    }
    for (const CardType& p : phases) {
        oneByOne.addPhase(p);
        oneByOne.refresh();
        inARow.addPhase(p);
        queued.addPhase(p);
    }
    const QStringList expected = tableContents(oneByOne);
    ASSERT_EQ(oneByOne.model()->columnCount(), 2 + 2 * 25 + 2);
    EXPECT_EQ(tableContents(inARow), expected);
    QCoreApplication::processEvents();  // the queued rebuild, without a read first
    EXPECT_EQ(queued.model()->rowCount(), oneByOne.model()->rowCount());
    EXPECT_EQ(tableContents(queued), expected);

    inARow.removePhase("8000");
    inARow.clearCurrentCard();
    oneByOne.removePhase("8000");
    oneByOne.refresh();
    oneByOne.clearCurrentCard();
    oneByOne.refresh();
    EXPECT_EQ(tableContents(inARow), tableContents(oneByOne));
    EXPECT_EQ(inARow.model()->columnCount(), 2 + 2 * 24);
}

TEST(Compare, NegativeScoreTintsWhite) {
    // intensities 1500 apart: score below 0, drawn as 0
    PeakCompareWidget w;
    w.setObservedPeaks(observed({25}, {1600}));
    w.setCurrentCard(linesAt("7005", {25.0}, {100}, 1.0), "7005", 0.2);
    const QColor c = background(w, 0, 2);
    EXPECT_NEAR(c.saturationF(), 0.0, 1e-3);
    EXPECT_NEAR(c.valueF(), 1.0, 1e-3);
}

}  // namespace

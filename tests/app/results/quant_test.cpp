// Weight fractions of the accepted phases in the quantitative panel and its
// pie chart.
#include "app/results/cardcolor.hpp"
#include "app/results/quantwidget.hpp"
#include "app/results/reportwidget.hpp"
#include "tests/app/results/cards.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cmath>

namespace {

CardType phase(const QString& id, const QString& rir, double scale, const QList<double>& intensities) {
    CardType c = testcards::card(id, 0.5, "Phase " + id, rir, scale);
    c.setIntensities(intensities);
    return c;
}

QString shownQuant(const QuantWidget& w, int row) {
    auto* d = qobject_cast<QStyledItemDelegate*>(w.tableView()->itemDelegateForColumn(3));
    return d->displayText(w.model()->index(row, 3).data(), QLocale::c());
}

TEST(Quantities, WeightFractionsFromRir) {
    QuantWidget w;
    w.addPhase(phase("8001", "3.2", 1.0, {100, 40}));
    w.addPhase(phase("8002", "1.0", 0.5, {20, 100}));
    ASSERT_EQ(w.weightPercents().size(), 2);
    EXPECT_EQ(shownQuant(w, 0), "38.46");
    EXPECT_EQ(shownQuant(w, 1), "61.54");
    EXPECT_EQ(w.model()->index(1, 1).data().toString(), "8002");
    ASSERT_EQ(w.pieChart()->slices().size(), 2);
    EXPECT_NEAR(w.pieChart()->slices()[0].percent, 38.4615, 1e-3);
    EXPECT_EQ(w.pieChart()->slices()[0].color, idHueColor("8001"));
}

// One phase without a usable RIR: the percentages cannot be computed, so
// no phase gets one (the others do not share the 100 %), every row shows
// "-" and the pie shows equal slices.
TEST(Quantities, APhaseWithoutUsableRirLeavesEveryPercentageUnknown) {
    for (const char* rir : {"", "0", "-1", "n/a", "nan", "inf"}) {
        QuantWidget w;
        w.addPhase(phase("8001", "3.2", 1.0, {100}));
        w.addPhase(phase("8003", rir, 1.0, {100}));
        w.addPhase(phase("8002", "1.0", 0.5, {100}));
        EXPECT_TRUE(w.weightPercents().isEmpty()) << rir;
        for (int row = 0; row < 3; ++row) EXPECT_EQ(shownQuant(w, row), "-") << rir << " row " << row;
        ASSERT_EQ(w.pieChart()->slices().size(), 3) << rir;
        for (const PieSlice& s : w.pieChart()->slices()) EXPECT_DOUBLE_EQ(s.percent, 100.0 / 3) << rir;
        EXPECT_EQ(w.pieChart()->slices()[1].color, idHueColor("8003"));
    }

    // One phase with an RIR beside one without reads no 100 %; removing the
    // one without gives the other its 100 %.
    QuantWidget w;
    w.addPhase(phase("8001", "3.2", 1.0, {100}));
    w.addPhase(phase("8003", "", 1.0, {100}));
    EXPECT_EQ(shownQuant(w, 0), "-");
    w.tableView()->setCurrentIndex(w.model()->index(1, 1));
    w.removeSelectedPhase();
    EXPECT_EQ(w.weightPercents(), QList<double>{100.0});
    EXPECT_EQ(shownQuant(w, 0), "100.00");
}

TEST(Quantities, NothingToWeighShowsDashesAndEqualSlices) {
    // nothing to weigh: every row "-", equal slices
    QuantWidget w;
    w.addPhase(phase("8003", "", 1.0, {100}));
    w.addPhase(phase("8004", "2", 0.0, {100}));  // no scaled intensity
    EXPECT_TRUE(w.weightPercents().isEmpty());
    EXPECT_EQ(shownQuant(w, 0), "-");
    EXPECT_EQ(shownQuant(w, 1), "-");
    ASSERT_EQ(w.pieChart()->slices().size(), 2);
    EXPECT_DOUBLE_EQ(w.pieChart()->slices()[1].percent, 50);
}

TEST(Quantities, RemovingPhases) {
    QuantWidget w;
    QSignalSpy removed(&w, &QuantWidget::phaseRemoved);
    w.addPhase(phase("8001", "3.2", 1.0, {100}));
    w.addPhase(phase("8002", "1.0", 0.5, {100}));
    w.removeSelectedPhase();  // no current row
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(w.phases().size(), 2);

    w.tableView()->setCurrentIndex(w.model()->index(0, 1));
    w.removeSelectedPhase();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][0].value<CardType>().id(), "8001");
    ASSERT_EQ(w.phases().size(), 1);
    EXPECT_EQ(shownQuant(w, 0), "100.00");

    w.tableView()->setCurrentIndex(w.model()->index(0, 1));
    w.removeSelectedPhase();
    EXPECT_EQ(w.model()->rowCount(), 0);
    EXPECT_TRUE(w.pieChart()->slices().isEmpty());
    EXPECT_TRUE(w.weightPercents().isEmpty());

    w.addPhase(phase("8001", "3.2", 1.0, {100}));
    w.clear();
    EXPECT_TRUE(w.phases().isEmpty());
    EXPECT_EQ(w.model()->rowCount(), 0);
}

TEST(Quantities, PieFromTwelveOClockClockwise) {
    const QColor first(200, 0, 0), second(0, 0, 200);
    const QImage img = ReportWidget::pieChartPixmap({{first, 25}, {second, 75}}, 200).toImage();
    EXPECT_EQ(img.pixelColor(150, 50), first);    // upper right quarter
    EXPECT_EQ(img.pixelColor(50, 50), second);
    EXPECT_EQ(img.pixelColor(150, 150), second);
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::white));  // outside the 8-pixel margin

    PieChartWidget pie;
    pie.resize(200, 200);
    pie.setSlices({{first, 100}});
    const QImage full = pie.grab().toImage();
    EXPECT_EQ(full.pixelColor(100, 100), first);
    EXPECT_EQ(full.pixelColor(110, 16), first);  // the square has edge 180

    pie.setMinimumSize(0, 0);
    pie.resize(20, 200);  // too narrow for a pie
    const QImage none = pie.grab().toImage();
    EXPECT_NE(none.pixelColor(10, 100), first);
}

}  // namespace

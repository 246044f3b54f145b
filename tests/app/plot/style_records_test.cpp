// Plot-style records: series styles and plot settings in the settings
// store, and the abscissa conversions.
#include "app/plot/abscissa.hpp"
#include "app/plot/phaseticks.hpp"
#include "app/plot/plotseries.hpp"
#include "app/plot/plotsettings.hpp"

#include <gtest/gtest.h>

#include <QSettings>

namespace {

// The default QSettings store is emptied before and after each test, so a key written by one test
// is never read by the next as a stored style.
class StyleStore : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
};

// The kind selects the settings group, such as Observed, so it is set before loadStyle is called.
// The colour index counts only when the style is asked for with index -1.
PlotSeries seriesOf(int kind, int colorIndex = 0) {
    PlotSeries s;
    s.setKind(kind);
    s.setColorIndex(colorIndex);
    return s;
}

// QCustomPlot keeps its widget brush protected; a member pointer named
// through a derived class reads it without taking the plot for one.
struct BrushProbe : QCustomPlot {
    static QBrush of(const QCustomPlot* p) { return p->*(&BrushProbe::mBackgroundBrush); }
};

}  // namespace

// With nothing stored, loadStyle falls back on the defaults and writes them out. The index passed
// in becomes the suffix of the keys, here 0.
TEST_F(StyleStore, FirstObservedPatternGetsBlueDefaultsWrittenBack) {
    PlotSeries s = seriesOf(PlotSeries::Observed);
    s.loadStyle(0);
    EXPECT_EQ(s.pen().color(), QColor(Qt::blue));
    EXPECT_EQ(s.pen().widthF(), 1.0);
    EXPECT_EQ(s.scatterStyle().shape(), QCPScatterStyle::ssNone);
    QSettings st;
    ASSERT_TRUE(st.contains("Observed/pen0"));
    EXPECT_EQ(st.value("Observed/pen0").value<QPen>().color(), QColor(Qt::blue));
    EXPECT_EQ(st.value("Observed/scatterPen0").value<QPen>().color(), QColor(Qt::blue));
    EXPECT_EQ(st.value("Observed/scatterStyle0").toInt(), 0);
}

TEST_F(StyleStore, StoredStyleComesBackInANewRecord) {
    QSettings st;
    QPen red(Qt::red);
    red.setWidthF(3);
    st.setValue("Observed/pen2", QVariant::fromValue(red));
    // The marker needs both its pen and its shape in the store; with the shape alone, loadStyle
    // resets it.
    st.setValue("Observed/scatterPen2", QVariant::fromValue(QPen(Qt::darkGreen)));
    st.setValue("Observed/scatterStyle2", int(QCPScatterStyle::ssDiamond));
    st.sync();
    PlotSeries s = seriesOf(PlotSeries::Observed);
    s.loadStyle(2);
    EXPECT_EQ(s.pen().color(), QColor(Qt::red));
    EXPECT_EQ(s.pen().widthF(), 3.0);
    EXPECT_EQ(s.scatterStyle().shape(), QCPScatterStyle::ssDiamond);
    EXPECT_EQ(s.scatterStyle().pen().color(), QColor(Qt::darkGreen));
}

// The shape is stored without scatterPen0, so the marker counts as missing: the stored disc gives
// way to ssNone, and both keys are written afresh.
TEST_F(StyleStore, HalfAMarkerIsRewrittenWithDefaults) {
    QSettings st;
    st.setValue("Observed/scatterStyle0", int(QCPScatterStyle::ssDisc));
    PlotSeries s = seriesOf(PlotSeries::Observed);
    s.loadStyle(0);
    EXPECT_EQ(s.scatterStyle().shape(), QCPScatterStyle::ssNone);
    EXPECT_EQ(QSettings().value("Observed/scatterStyle0").toInt(), 0);
    EXPECT_TRUE(QSettings().contains("Observed/scatterPen0"));
}

// Index -1 leaves the suffix off the key and takes the default colour from the record's own colour
// index. What is written depends on the kind: background points store only a marker, peaks only a
// pen, and smoothing nothing.
TEST_F(StyleStore, KeysByKind) {
    PlotSeries points = seriesOf(PlotSeries::BackgroundPoints, 3);
    points.loadStyle(-1);
    EXPECT_EQ(points.scatterStyle().shape(), QCPScatterStyle::ssCircle);
    EXPECT_EQ(points.scatterStyle().size(), 6.0);
    EXPECT_EQ(points.scatterStyle().pen().color(), QColor(Qt::magenta));
    PlotSeries peaks = seriesOf(PlotSeries::Peaks, 6);
    peaks.loadStyle(-1);
    PlotSeries smoothing = seriesOf(PlotSeries::Smoothing);
    smoothing.loadStyle(-1);
    QStringList keys = QSettings().allKeys();
    // The comparison below depends on order, so the keys are sorted first.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"Background_Points/scatterPen", "Background_Points/scatterStyle", "Peaks/pen"}));
    EXPECT_EQ(peaks.settingsKey("pen", -1), "Peaks/pen");
    EXPECT_EQ(seriesOf(PlotSeries::Reflections).settingsKey("pen", 4), "Reflections/pen4");
}

TEST(PlotSeriesRecord, DefaultColoursWrapAndNamesComeFromTheKind) {
    PlotSeries s = seriesOf(PlotSeries::Observed, 12);
    // Index 10 wraps round to the colour of index 0, so the record's colour index 12 lands on the
    // colour of index 2.
    EXPECT_EQ(s.defaultPen(10).color(), s.defaultPen(0).color());
    EXPECT_EQ(s.defaultPen(-1).color(), QColor(Qt::green));  // colour index 12
    s.setKind(PlotSeries::UnindexedPeaks);
    s.setName(QString());
    EXPECT_EQ(s.name(), "Unindexed_Peaks");
    // A variant that holds no pen gives a default-constructed QPen.
    EXPECT_EQ(PlotSeries::penFromVariant(QVariant("nonsense")), QPen());
}

// The second record plays the restarted program and knows only what the first one saved. The size
// of the offset comes back, but its switch does not, so a stored 250.5 stays out of force until it
// is enabled again. Scale type, tick labels and abscissa also return to their defaults.
TEST_F(StyleStore, PlotSettingsSurviveARestartButTheSessionFieldsDoNot) {
    PlotSettings a;
    a.restorePlotSettings();
    a.backgroundColorType = 5;
    a.backgroundColor1 = Qt::yellow;
    a.layerColor = QColor(10, 20, 30);
    a.yGridPen = QPen(Qt::red, 2, Qt::DashLine);
    a.legendVisible = false;
    a.yOffset = 250.5;
    a.yOffsetEnabled = true;
    a.yScaleType = 1;
    a.xTickLabels = false;
    a.setAbscissa(AbscissaD);
    a.savePlotSettings();

    PlotSettings b;
    b.restorePlotSettings();
    EXPECT_EQ(b.backgroundColorType, 5);
    EXPECT_EQ(b.backgroundColor1, QColor(Qt::yellow));
    EXPECT_EQ(b.layerColor, QColor(10, 20, 30));
    EXPECT_EQ(b.yGridPen, QPen(Qt::red, 2, Qt::DashLine));
    EXPECT_FALSE(b.legendVisible);
    EXPECT_EQ(b.yOffset, 250.5);
    EXPECT_FALSE(b.yOffsetEnabled);
    EXPECT_EQ(b.yScaleType, 0);
    EXPECT_TRUE(b.xTickLabels);
    EXPECT_EQ(b.abscissa(), AbscissaTwoTheta);
    EXPECT_EQ(QSettings().childGroups(), QStringList{"PlotSettings"});
}

TEST_F(StyleStore, FreshSettingsPaintAWhitePlotWithBlackAxesAndDottedGrids) {
    PlotSettings s;
    s.restorePlotSettings();
    QCustomPlot plot;
    s.applyToPlot(&plot);
    EXPECT_EQ(BrushProbe::of(&plot), QBrush(Qt::white, Qt::SolidPattern));
    EXPECT_EQ(plot.axisRect()->backgroundBrush(), QBrush(Qt::white, Qt::SolidPattern));
    EXPECT_EQ(plot.xAxis->basePen().color(), QColor(Qt::black));
    EXPECT_EQ(plot.yAxis->grid()->pen().style(), Qt::DotLine);
    EXPECT_EQ(plot.yAxis->grid()->pen().color(), QColor(Qt::gray));
    EXPECT_TRUE(plot.legend->visible());
    EXPECT_EQ(s.yOffset, 1000.0);
    EXPECT_FALSE(s.yOffsetEnabled);
    EXPECT_EQ(plot.yAxis->label(), "Counts");
    EXPECT_EQ(plot.xAxis->label(), QString("2") + QChar(0x03B8));

    s.yScaleType = 1;
    s.backgroundColorType = 8;  // unknown: brush left as it was
    // Blue tells a brush left alone from the white one that the first applyToPlot painted.
    plot.setBackground(QBrush(Qt::blue));
    s.applyToPlot(&plot);
    EXPECT_EQ(plot.yAxis->label(), "LOG(Counts)");
    EXPECT_EQ(BrushProbe::of(&plot), QBrush(Qt::blue));
}

// In ObjectMode the coordinates run from 0 to 1 over the painted rectangle, so type 6 goes from
// the top right corner (1, 0) to the bottom left (0, 1) at any size.
TEST(PlotSettingsRecord, GradientsRunAcrossThePaintedRectangle) {
    QLinearGradient g;
    makeLinearGradient(g, 6, Qt::red, Qt::blue);
    EXPECT_EQ(g.start(), QPointF(1, 0));
    EXPECT_EQ(g.finalStop(), QPointF(0, 1));
    EXPECT_EQ(g.coordinateMode(), QGradient::ObjectMode);
    ASSERT_EQ(g.stops().size(), 2);
    EXPECT_EQ(g.stops()[0].second, QColor(Qt::red));
    PlotSettings s;
    s.setAbscissa(AbscissaQ);
    s.yOffset = 3;
    s.resetToDefaults();
    EXPECT_EQ(s.abscissa(), AbscissaTwoTheta);
    EXPECT_EQ(s.yOffset, 1000.0);
    EXPECT_EQ(s.groupName, "PlotSettings");
}

TEST(Abscissa, ConversionsRoundTripThroughTwoTheta) {
    const double wl = 1.54056;
    // Bragg's law with half the angle: 1.54056 / (2 sin 10°) = 1.54056 / 0.3473 = 4.4359.
    EXPECT_NEAR(braggD(20, wl), 4.4359, 1e-4);
    for (int kind : {0, 1, 2, 3}) EXPECT_NEAR(toTwoTheta(fromTwoTheta(20, wl, kind), wl, kind), 20, 1e-9) << kind;
    EXPECT_EQ(toTwoTheta(20, wl, 7), braggD(20, wl));
    EXPECT_EQ(abscissaLabel(3), "q");
    EXPECT_TRUE(abscissaLabel(4).isEmpty());
    // For d = 0.5 the sine would be 1.54056 / 1.0, above 1, so that line has no angle and is
    // dropped. For d = 2.0 it is 0.385, which gives 45.30°. The result can thus be shorter than
    // the input, and its indices need not match.
    const QList<double> tt = dToTwoTheta(QList<double>{0.5, 2.0}, wl);
    ASSERT_EQ(tt.size(), 1);
    EXPECT_NEAR(tt[0], 45.30, 0.01);
}

// The spacing d falls as 2θ grows, so converting in place would leave the keys descending. Both
// lists are reversed together, which keeps each y with its x: the point at 30° with y = 3 comes
// first.
TEST(Abscissa, CurvesKeepAscendingKeysInEveryKind) {
    const QList<double> x{10, 20, 30}, y{1, 2, 3};
    QList<double> dx = x, dy = y;
    dSpacingData(dx, dy, 1.54056);
    EXPECT_LT(dx[0], dx[1]);
    EXPECT_EQ(dx[0], braggD(30, 1.54056));
    EXPECT_EQ(dy, (QList<double>{3, 2, 1}));
    for (int kind : {0, 1, 2, 3}) {
        QList<double> kx, ky;
        convertCurve(x, y, 1.54056, kind, kx, ky);
        EXPECT_TRUE(std::is_sorted(kx.begin(), kx.end())) << kind;
        EXPECT_EQ(ky.size(), 3);
    }
}

// The value 15 lies 5 from both 10 and 20 and goes to index 1. An empty row gives -1, which a
// caller must check before using it as an index.
TEST(NearestReflection, TiesGoToTheLaterAndEndsClamp) {
    PhaseTicks row;
    for (double p : {10.0, 20.0, 30.0}) row.reflections.append({0, 0, 0, p});
    EXPECT_EQ(findNearestReflection(row, 15), 1);
    EXPECT_EQ(findNearestReflection(row, 5), 0);
    EXPECT_EQ(findNearestReflection(row, 99), 2);
    EXPECT_EQ(findNearestReflection(row, 30), 2);
    EXPECT_EQ(findNearestReflection(PhaseTicks{}, 3), -1);
    // Here 24 is 4 from 20 and 6 from 30, hence index 1.
    EXPECT_EQ(findNearestIndex({30, 20, 10}, 24), 1);  // descending lists too
}

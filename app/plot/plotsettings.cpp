/*
 * Holds the plot's appearance as current values beside a set of defaults, and moves it between the
 * settings store and a QCustomPlot. Restoring or resetting fills the current values, the apply
 * methods push them into the plot, and saving writes the persistent ones back. Changing a field
 * alone does not alter the plot until an apply method runs. The background and the axis rectangle
 * share one set of colour types, turned into brushes by the same helper.
 */
#include "app/plot/plotsettings.hpp"

#include "app/plot/abscissa.hpp"
#include "app/plot/plotseries.hpp"

#include <qcustomplot.h>

#include <QRadialGradient>
#include <QSettings>

namespace {

QPen solidPen(const QColor& c, Qt::PenStyle style = Qt::SolidLine) {
    QPen p(c);
    p.setWidthF(1);
    p.setStyle(style);
    return p;
}

// Types 0 to 2 fill with the single colour c, 3 to 6 give linear gradients and 7 a radial one from
// c1 to c2. For other types ok becomes false, so that callers can tell the empty brush from a
// wanted one.
QBrush brushFor(int type, const QColor& c, const QColor& c1, const QColor& c2, bool* ok) {
    *ok = true;
    if (type >= 0 && type <= 2) return QBrush(c, Qt::SolidPattern);
    if (type >= 3 && type <= 6) {
        QLinearGradient g;
        makeLinearGradient(g, type, c1, c2);
        return QBrush(g);
    }
    if (type == 7) {
        // In object mode the corners lie about 0.71 from the centre, so with radius 1 the colour
        // there is still a mix and c2 is not fully reached.
        QRadialGradient g(QPointF(0.5, 0.5), 1.0);
        g.setCoordinateMode(QGradient::ObjectMode);
        g.setColorAt(0, c1);
        g.setColorAt(1, c2);
        return QBrush(g);
    }
    *ok = false;
    return QBrush();
}

void setAxisPen(QCPAxis* axis, const QPen& pen) {
    axis->setBasePen(pen);
    axis->setTickPen(pen);
    axis->setSubTickPen(pen);
}

}  // namespace

// With y pointing down, type 3 runs left to right, 4 top to bottom, 5 from the top left to the
// bottom right corner and 6 from top right to bottom left. Object mode makes the points fractions
// of the filled shape, so the gradient follows its size.
void makeLinearGradient(QLinearGradient& g, int type, const QColor& c1, const QColor& c2) {
    QPointF a, b;
    switch (type) {
    case 3: a = {0, 0.5}; b = {1, 0.5}; break;
    case 4: a = {0.5, 0}; b = {0.5, 1}; break;
    case 5: a = {0, 0}; b = {1, 1}; break;
    case 6: a = {1, 0}; b = {0, 1}; break;
    default: return;
    }
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setStart(a);
    g.setFinalStop(b);
    g.setColorAt(0, c1);
    g.setColorAt(1, c2);
}

// Sets only the default colours and pens. The current ones stay default-constructed, so
// restorePlotSettings or resetToDefaults has to run before the settings are applied.
PlotSettings::PlotSettings()
    : defaultBackgroundColor(Qt::white), defaultBackgroundColor1(Qt::white),
      defaultBackgroundColor2(Qt::black), defaultLayerColor(Qt::white), defaultLayerColor1(Qt::white),
      defaultLayerColor2(Qt::black), defaultXAxisPen(solidPen(Qt::black)),
      defaultYAxisPen(solidPen(Qt::black)), defaultXAxis2Pen(solidPen(Qt::black)),
      defaultYAxis2Pen(solidPen(Qt::black)), defaultXGridPen(solidPen(Qt::gray, Qt::DotLine)),
      defaultYGridPen(solidPen(Qt::gray, Qt::DotLine)) {}

// Conversion works on a copy because convert changes the variant in place. A value that cannot be
// converted gives an invalid colour, not the default.
QColor PlotSettings::colorFromVariant(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<QColor>()) return v.value<QColor>();
    QVariant c = v;
    if (c.convert(QMetaType::fromType<QColor>())) return c.value<QColor>();
    return QColor();
}

// A missing key takes the matching default field, whatever the current value is, and nothing is
// written back. The keys must stay the same as in savePlotSettings. The y scale, tick labels,
// abscissa and offset switch are not stored and keep their values.
void PlotSettings::restorePlotSettings() {
    QSettings s;
    s.beginGroup(groupName);
    auto color = [&](const char* key, const QColor& def) {
        return colorFromVariant(s.value(key, QVariant::fromValue(def)));
    };
    auto pen = [&](const char* key, const QPen& def) {
        return PlotSeries::penFromVariant(s.value(key, QVariant::fromValue(def)));
    };
    backgroundColor = color("backgroundcolor", defaultBackgroundColor);
    backgroundColor1 = color("backgroundcolor1", defaultBackgroundColor1);
    backgroundColor2 = color("backgroundcolor2", defaultBackgroundColor2);
    backgroundColorType = s.value("backgroundcolortype", defaultBackgroundColorType).toInt();
    layerColor = color("layercolor", defaultLayerColor);
    layerColor1 = color("layercolor1", defaultLayerColor1);
    layerColor2 = color("layercolor2", defaultLayerColor2);
    layerColorType = s.value("layercolortype", defaultLayerColorType).toInt();
    xAxisPen = pen("xaxispen", defaultXAxisPen);
    yAxisPen = pen("yaxispen", defaultYAxisPen);
    xAxis2Pen = pen("xaxis2pen", defaultXAxis2Pen);
    yAxis2Pen = pen("yaxis2pen", defaultYAxis2Pen);
    xGridPen = pen("xgridpen", defaultXGridPen);
    yGridPen = pen("ygridpen", defaultYGridPen);
    legendVisible = s.value("legendvisible", defaultLegendVisible).toBool();
    yOffset = s.value("yoffset", defaultYOffset).toDouble();
    s.endGroup();
}

void PlotSettings::savePlotSettings() const {
    QSettings s;
    s.beginGroup(groupName);
    s.setValue("backgroundcolor", backgroundColor);
    s.setValue("backgroundcolor1", backgroundColor1);
    s.setValue("backgroundcolor2", backgroundColor2);
    s.setValue("backgroundcolortype", backgroundColorType);
    s.setValue("layercolor", layerColor);
    s.setValue("layercolor1", layerColor1);
    s.setValue("layercolor2", layerColor2);
    s.setValue("layercolortype", layerColorType);
    s.setValue("xaxispen", QVariant::fromValue(xAxisPen));
    s.setValue("yaxispen", QVariant::fromValue(yAxisPen));
    s.setValue("xaxis2pen", QVariant::fromValue(xAxis2Pen));
    s.setValue("yaxis2pen", QVariant::fromValue(yAxis2Pen));
    s.setValue("xgridpen", QVariant::fromValue(xGridPen));
    s.setValue("ygridpen", QVariant::fromValue(yGridPen));
    s.setValue("legendvisible", legendVisible);
    s.setValue("yoffset", yOffset);
    s.endGroup();
}

// Also resets the fields that are not stored. The settings store keeps its old values until
// savePlotSettings is called.
void PlotSettings::resetToDefaults() {
    backgroundColor = defaultBackgroundColor;
    backgroundColor1 = defaultBackgroundColor1;
    backgroundColor2 = defaultBackgroundColor2;
    backgroundColorType = defaultBackgroundColorType;
    layerColor = defaultLayerColor;
    layerColor1 = defaultLayerColor1;
    layerColor2 = defaultLayerColor2;
    layerColorType = defaultLayerColorType;
    xAxisPen = defaultXAxisPen;
    yAxisPen = defaultYAxisPen;
    xAxis2Pen = defaultXAxis2Pen;
    yAxis2Pen = defaultYAxis2Pen;
    xGridPen = defaultXGridPen;
    yGridPen = defaultYGridPen;
    yOffset = defaultYOffset;
    yOffsetEnabled = defaultYOffsetEnabled;
    legendVisible = defaultLegendVisible;
    abscissaKind = AbscissaTwoTheta;
    yScaleType = 0;
    xTickLabels = true;
    yTickLabels = true;
}

QString PlotSettings::yAxisLabel() const {
    return yScaleType == 0 ? QStringLiteral("Counts") : QStringLiteral("LOG(Counts)");
}

void PlotSettings::applyBackground(QCustomPlot* plot) const {
    bool ok = false;
    const QBrush b = brushFor(backgroundColorType, backgroundColor, backgroundColor1, backgroundColor2, &ok);
    // An unknown colour type leaves the plot's present background in place.
    if (ok) plot->setBackground(b);
}

void PlotSettings::applyLayerColor(QCustomPlot* plot) const {
    bool ok = false;
    const QBrush b = brushFor(layerColorType, layerColor, layerColor1, layerColor2, &ok);
    // axisRect(0) is null when the plot layout holds no axis rectangle.
    if (ok && plot->axisRect(0)) plot->axisRect(0)->setBackground(b);
}

// Does not replot, so the caller has to do that to show the changes.
void PlotSettings::applyToPlot(QCustomPlot* plot) const {
    applyBackground(plot);
    applyLayerColor(plot);
    setAxisPen(plot->xAxis, xAxisPen);
    setAxisPen(plot->yAxis, yAxisPen);
    setAxisPen(plot->xAxis2, xAxis2Pen);
    setAxisPen(plot->yAxis2, yAxis2Pen);
    plot->xAxis->grid()->setPen(xGridPen);
    plot->yAxis->grid()->setPen(yGridPen);
    plot->legend->setVisible(legendVisible);
    // Only the label follows the abscissa kind here; the plotted x values are not converted.
    plot->xAxis->setLabel(abscissaLabel(abscissaKind));
    plot->yAxis->setScaleType(QCPAxis::ScaleType(yScaleType));
    plot->yAxis->setLabel(yAxisLabel());
    plot->xAxis->setTickLabels(xTickLabels);
    plot->yAxis->setTickLabels(yTickLabels);
}

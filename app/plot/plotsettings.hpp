// Appearance of the whole pattern plot: background brushes, axis and grid
// pens, legend, stacking offset, y scale, tick labels and abscissa kind.
// Sixteen fields persist in the settings group "PlotSettings".
#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPen>
#include <QString>
#include <QVariant>

class QCustomPlot;

/// Sets the object mode, end points and two colour stops of a linear
/// gradient for colour types 3 to 6; other types leave it unchanged.
void makeLinearGradient(QLinearGradient& gradient, int colorType, const QColor& c1, const QColor& c2);

class PlotSettings {
public:
    PlotSettings();

    void restorePlotSettings();
    void savePlotSettings() const;
    void resetToDefaults();

    void applyToPlot(QCustomPlot* plot) const;
    void applyBackground(QCustomPlot* plot) const;
    void applyLayerColor(QCustomPlot* plot) const;

    int abscissa() const { return abscissaKind; }
    void setAbscissa(int kind) { abscissaKind = kind; }
    QString yAxisLabel() const;

    static QColor colorFromVariant(const QVariant& v);

    // Current values.
    QColor backgroundColor, backgroundColor1, backgroundColor2;
    int backgroundColorType = 1;
    QColor layerColor, layerColor1, layerColor2;
    int layerColorType = 1;
    QPen xAxisPen, yAxisPen, xAxis2Pen, yAxis2Pen, xGridPen, yGridPen;
    double yOffset = 1000.0;
    bool yOffsetEnabled = false;
    bool legendVisible = true;
    int yScaleType = 0;  // QCPAxis::stLinear, 1 logarithmic
    bool xTickLabels = true;
    bool yTickLabels = true;
    QString groupName = QStringLiteral("PlotSettings");

    // Defaults.
    QColor defaultBackgroundColor, defaultBackgroundColor1, defaultBackgroundColor2;
    int defaultBackgroundColorType = 1;
    QColor defaultLayerColor, defaultLayerColor1, defaultLayerColor2;
    int defaultLayerColorType = 1;
    QPen defaultXAxisPen, defaultYAxisPen, defaultXAxis2Pen, defaultYAxis2Pen, defaultXGridPen,
        defaultYGridPen;
    double defaultYOffset = 1000.0;
    bool defaultYOffsetEnabled = false;
    bool defaultLegendVisible = true;

    int abscissaKind = 0;  // a PlotAbscissa, 2θ at first
};

/*
 * Keeps the style and data of one plotted series and loads its pen and marker from the settings
 * store. The kind selects both the name and the settings keys, so it has to be set before setName
 * or loadStyle. The graph is held by a guarded pointer and belongs to the plot.
 */
#include "app/plot/plotseries.hpp"

#include <QSettings>

#include <limits>

// The limits start inverted, so the first finite value compared with them replaces both. setData
// does not update them.
PlotSeries::PlotSeries()
    : yMin_(std::numeric_limits<double>::max()), yMax_(-std::numeric_limits<double>::max()) {}

// The order must match Kind. The texts are also settings prefixes, so changing one cuts off the
// styles stored under it.
const QStringList& PlotSeries::seriesNames() {
    static const QStringList names = {
        "Observed", "Calculated", "Background", "Background_Points", "Difference",
        "Cumulative", "Reflections", "Peaks", "Smoothing", "Unindexed_Peaks",
        "Systematic_Absences", "Selected_Reflections", "Selected_Peaks", "Intervals",
        "Profile_Curves"};
    return names;
}

QColor PlotSeries::defaultColor(int i) {
    static const QList<Qt::GlobalColor> colors = {
        Qt::blue, Qt::red, Qt::green, Qt::magenta, Qt::gray,
        Qt::cyan, Qt::black, Qt::darkRed, Qt::darkBlue, Qt::darkCyan};
    const int n = int(colors.size());
    // The double modulo keeps negative numbers in range: 12 gives entry 2, and -1 gives entry 9.
    return QColor(colors[((i % n) + n) % n]);
}

void PlotSeries::setName(const QString& name) {
    name_ = name.isEmpty() ? seriesNames().value(kind_) : name;
}

void PlotSeries::setScatterStyle(const QCPScatterStyle& s) {
    scatter_ = s;  // size, shape, pen, brush, pixmap, path and the pen-defined flag
}

// Searched on each call, because removing a graph from the plot shifts the indices of those after
// it.
int PlotSeries::graphIndex() const {
    QCPGraph* g = graph_.data();
    if (!g || !g->parentPlot()) return -1;
    QCustomPlot* plot = g->parentPlot();
    for (int i = 0; i < plot->graphCount(); ++i)
        if (plot->graph(i) == g) return i;
    return -1;
}

QPen PlotSeries::defaultPen(int i) const {
    if (i < 0) i = colorIndex_;
    QPen pen(defaultColor(i));
    pen.setWidthF(1);
    return pen;
}

QCPScatterStyle PlotSeries::defaultScatterStyle(int i) const {
    QCPScatterStyle s;
    s.setPen(defaultPen(i));
    s.setShape(kind_ == BackgroundPoints ? QCPScatterStyle::ssCircle : QCPScatterStyle::ssNone);
    return s;
}

QString PlotSeries::settingsKey(const QString& key, int i) const {
    QString k = seriesNames().value(kind_) + "/" + key;
    if (i >= 0) k += QString::number(i);
    return k;
}

// Another stored type is converted if QVariant can do so; otherwise the result is a
// default-constructed QPen.
QPen PlotSeries::penFromVariant(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<QPen>()) return v.value<QPen>();
    QPen pen;
    QVariant c = v;
    if (c.convert(QMetaType::fromType<QPen>())) pen = c.value<QPen>();
    return pen;
}

// Observed and Reflections keep one style per index, as in "Observed/pen2"; the other handled
// kinds share one. If Calculated is first loaded with i = 1, red is stored, and a later i = 3
// reads that red again. Kinds outside the switch keep their current style.
void PlotSeries::loadStyle(int i) {
    if (i < 0) i = colorIndex_;
    QString penKey, shapeKey, markerPenKey;
    switch (kind_) {
    case Observed:
        penKey = settingsKey("pen", i);
        shapeKey = settingsKey("scatterStyle", i);
        markerPenKey = settingsKey("scatterPen", i);
        break;
    case BackgroundPoints:
        shapeKey = settingsKey("scatterStyle", -1);
        markerPenKey = settingsKey("scatterPen", -1);
        break;
    case Reflections: penKey = settingsKey("pen", i); break;
    case Calculated: case Background: case Difference: case Cumulative: case Peaks:
        penKey = settingsKey("pen", -1);
        break;
    default: return;
    }
    QSettings settings;
    if (!penKey.isEmpty()) {
        if (settings.contains(penKey)) {
            pen_ = penFromVariant(settings.value(penKey));
        } else {
            pen_ = defaultPen(i);
            settings.setValue(penKey, QVariant::fromValue(pen_));
        }
    }
    if (!shapeKey.isEmpty()) {
        // Pen and shape count only as a pair: if either is missing, both are overwritten with
        // defaults.
        if (settings.contains(shapeKey) && settings.contains(markerPenKey)) {
            scatter_.setPen(penFromVariant(settings.value(markerPenKey)));
            bool ok = false;
            const int shape = settings.value(shapeKey).toInt(&ok);
            scatter_.setShape(QCPScatterStyle::ScatterShape(ok ? shape : 0));
        } else {
            scatter_ = defaultScatterStyle(i);
            settings.setValue(markerPenKey, QVariant::fromValue(scatter_.pen()));
            settings.setValue(shapeKey, int(scatter_.shape()));
        }
    }
}

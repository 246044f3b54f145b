// One series of the pattern plot: a curve, a marker set or a reflection
// row, with its style, its data (x always in 2θ) and the graph showing it.
#pragma once

#include <qcustomplot.h>

#include <QList>
#include <QPen>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class PlotSeries {
public:
    /// Kinds: indices into seriesNames().
    enum Kind {
        Observed = 0, Calculated = 1, Background = 2, BackgroundPoints = 3, Difference = 4,
        Cumulative = 5, Reflections = 6, Peaks = 7, Smoothing = 8, UnindexedPeaks = 9,
        SystematicAbsences = 10, SelectedReflections = 11, SelectedPeaks = 12, Intervals = 13,
        ProfileCurves = 14
    };

    PlotSeries();

    /// The fifteen kind names: default display names and settings-key prefixes.
    static const QStringList& seriesNames();
    /// Entry i modulo 10 of the default colour list.
    static QColor defaultColor(int i);

    int kind() const { return kind_; }
    void setKind(int kind) { kind_ = kind; }
    QString name() const { return name_; }
    /// An empty name stores the kind's name.
    void setName(const QString& name);

    QPen pen() const { return pen_; }
    void setPen(const QPen& pen) { pen_ = pen; }
    void setPenColor(const QColor& c) { pen_.setColor(c); }
    void setPenStyle(Qt::PenStyle s) { pen_.setStyle(s); }
    void setPenWidth(int w) { pen_.setWidthF(w); }
    QCPScatterStyle scatterStyle() const { return scatter_; }
    void setScatterStyle(const QCPScatterStyle& s);
    int lineStyle() const { return lineStyle_; }
    void setLineStyle(int s) { lineStyle_ = s; }
    int colorIndex() const { return colorIndex_; }
    void setColorIndex(int i) { colorIndex_ = i; }

    /// The graph showing the series; reads as none once the plot deleted it.
    QCPGraph* graph() const { return graph_.data(); }
    void setGraph(QCPGraph* g) { graph_ = g; }
    bool hasGraph() const { return !graph_.isNull(); }
    /// Current index of the graph in its plot, -1 without one.
    int graphIndex() const;

    bool isVisible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }

    /// Wavelength (Å) of the pattern the series belongs to; -1 = none.
    double wavelength() const { return wavelength_; }
    void setWavelength(double w) { wavelength_ = w; }

    /// x in degrees 2θ whatever the plot shows.
    QList<double> x() const { return x_; }
    QList<double> y() const { return y_; }
    int pointCount() const { return int(x_.size()); }
    void setData(const QList<double>& x, const QList<double>& y) { x_ = x; y_ = y; }

    double yMin() const { return yMin_; }
    double yMax() const { return yMax_; }
    void setYMin(double v) { yMin_ = v; }
    void setYMax(double v) { yMax_ = v; }

    double tickBase() const { return tickBase_; }
    void setTickBase(double v) { tickBase_ = v; }
    double tickLength() const { return tickLength_; }
    void setTickLength(double v) { tickLength_ = v; }

    QList<int> selectedIndices() const { return selected_; }
    int selectedCount() const { return int(selected_.size()); }
    void setSelectedIndices(const QList<int>& s) { selected_ = s; }

    /// Default pen: default colour i (the colour index when i < 0), width 1.
    QPen defaultPen(int i) const;
    /// Default marker: circle for background points, no shape otherwise.
    QCPScatterStyle defaultScatterStyle(int i) const;
    /// "<kind name>/<key>" followed by i when i ≥ 0.
    QString settingsKey(const QString& key, int i) const;
    /// Reads the style of the kind from the settings store; missing keys
    /// take the defaults, which are written back.
    void loadStyle(int i);

    static QPen penFromVariant(const QVariant& v);

private:
    double wavelength_ = -1.0;
    int kind_ = 0;
    QString name_;
    QPen pen_;
    QPointer<QCPGraph> graph_;
    double yMin_;
    double yMax_;
    bool visible_ = false;
    QList<double> x_, y_;
    QList<int> selected_;
    double tickBase_ = 0;
    double tickLength_ = 0;
    QCPScatterStyle scatter_;
    int colorIndex_ = 0;
    int lineStyle_ = 1;  // QCPGraph::lsLine
};

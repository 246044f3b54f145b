// QCustomPlot with the mouse handling the pattern plot needs: rubber-band
// zoom in three shapes, pan, point clicks, a draggable legend, a crosshair
// tracer and two draggable range cursors on a layer of their own.
#pragma once

#include <qcustomplot.h>

#include <QPointer>
#include <QRubberBand>
#include <utility>

class CustomPlotZoom : public QCustomPlot {
    Q_OBJECT
public:
    /// What a left press does: 0 nothing (legend drag), 1 rectangle zoom,
    /// 2 vertical band (y only), 3 horizontal band (x only), 4 pan,
    /// 5 point click (addDeletePointAction).
    enum ZoomMode { ZoomNone = 0, ZoomRectangle = 1, ZoomVertical = 2, ZoomHorizontal = 3, ZoomPan = 4,
                    ZoomPoint = 5 };

    explicit CustomPlotZoom(QWidget* parent = nullptr);
    ~CustomPlotZoom() override;

    void setZoomMode(int mode) { zoomMode_ = mode; }
    int zoomMode() const { return zoomMode_; }
    void setLegendDraggable(bool on);
    bool isLegendDraggable() const { return legendDraggable_; }
    /// Top-right corner of the legend at (x, y), fractions of the axis rectangle.
    void moveLegendTo(float x, float y);

    void showTracer(const QColor& color);
    void setTracerGraph(QCPGraph* graph);
    void hideTracer();
    QCPItemTracer* tracer() const { return tracer_.data(); }
    bool isTracerFollowing() const { return tracerFollowing_; }

    /// Two red vertical lines at x = left and x = right on "cursorLayer".
    void setCursors(double left, double right);
    void removeCursors();
    QCPItemStraightLine* leftCursor() const { return leftCursor_.data(); }
    QCPItemStraightLine* rightCursor() const { return rightCursor_.data(); }

    /// (key, value) of the point of graph graphIndex nearest to pixel pos;
    /// (0, 0) without one.
    QPointF nearestDataPoint(const QPoint& pos, int graphIndex) const;
    /// Key of the point of graph graphIndex nearest to x; -1 without one.
    double nearestKey(double x, int graphIndex) const;
    /// Recomputes the x range the data cover; false when it found none.
    bool computeDataRanges();
    std::pair<double, double> dataXRange() const { return {dataXLower_, dataXUpper_}; }

signals:
    void addDeletePointAction(QPoint mousePos);
    void leftCursorPositionChanged(double lpos);
    void rightCursorPositionChanged(double lpos);
    void customPlotResized();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void keepLegendInside();
    int zoomMode_ = 0;
    QRubberBand* rubberBand_;
    QPoint bandOrigin_;
    QPoint bandEnd_;
    double bandBottom_ = 0;
    double bandRight_ = 0;
    bool legendDraggable_ = false;
    bool draggingLegend_ = false;
    double dragOffsetX_ = 0, dragOffsetY_ = 0;
    double dataXLower_ = -1000000.0, dataXUpper_ = 1000000.0;
    QPointer<QCPItemTracer> tracer_;
    bool tracerFollowing_ = false;
    QPointer<QCPItemStraightLine> leftCursor_, rightCursor_;
    QPointer<QCPLayer> cursorLayer_;
    bool draggingLeft_ = false, draggingRight_ = false;
};

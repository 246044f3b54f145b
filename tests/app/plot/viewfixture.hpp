// A pattern view on the offscreen platform, fed the way the computing core
// feeds it (clear, curves, reflection rows, rescale).
#pragma once

#include "app/plot/xpdviewwidget.hpp"

#include <gtest/gtest.h>

#include <QSettings>

#include <memory>
#include <vector>

struct CoreCurve {
    int kind = 0;
    std::vector<float> x, y;
    float wavelength = 1.54056f;
    QString name;
};

struct CoreRow {
    std::vector<float> positions;  // 2θ
    float wavelength = 1.54056f;
};

/// A straight ramp of n points from x0 to x1 with counts from y0 to y1.
inline CoreCurve ramp(int kind, int n, float x0, float x1, float y0, float y1, const QString& name = {}) {
    CoreCurve c;
    c.kind = kind;
    c.name = name;
    for (int i = 0; i < n; ++i) {
        const float t = n > 1 ? float(i) / float(n - 1) : 0.f;
        c.x.push_back(x0 + t * (x1 - x0));
        c.y.push_back(y0 + t * (y1 - y0));
    }
    return c;
}

inline CoreCurve points(int kind, std::vector<float> x, std::vector<float> y) {
    CoreCurve c;
    c.kind = kind;
    c.x = std::move(x);
    c.y = std::move(y);
    return c;
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        view = std::make_unique<XpdViewWidget>();
        view->resize(800, 600);
        view->show();
    }
    void TearDown() override {
        view.reset();
        QSettings().clear();
    }

    /// One redraw as the core's refresh sends it, the view's owner handing
    /// it the current pattern's wavelength (its curve comes first) before
    /// the rescale, as the main window does.
    void redraw(const std::vector<CoreCurve>& curves, const std::vector<CoreRow>& rows = {}) {
        view->clearPlot();
        for (const CoreCurve& c : curves)
            view->plotCurve(c.x.data(), c.y.data(), int(c.x.size()), c.kind, 1, c.wavelength, c.name);
        for (const CoreRow& r : rows) {
            const std::vector<int> hkl(r.positions.size(), 1);
            view->plotReflectionMarks(r.positions.data(), hkl.data(), hkl.data(), hkl.data(),
                                      int(r.positions.size()), 1, r.wavelength);
        }
        const bool pattern = !curves.empty() && curves.front().kind == 0 && curves.front().wavelength > 0;
        view->setWavelength(pattern ? double(curves.front().wavelength) : default_wavelength());
        view->rescalePlot();
        view->replot();
    }

    QList<double> keys(QCPGraph* g) const {
        QList<double> out;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) out.append(it->key);
        return out;
    }
    QList<double> values(QCPGraph* g) const {
        QList<double> out;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) out.append(it->value);
        return out;
    }
    QPoint pixel(double x, double y) const {
        return QPoint(int(std::lround(view->xAxis->coordToPixel(x))), int(std::lround(view->yAxis->coordToPixel(y))));
    }

    std::unique_ptr<XpdViewWidget> view;
};

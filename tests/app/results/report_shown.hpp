// What the browser of the HTML report draws for its peak table, for the
// widget and window tests.
#pragma once

#include "app/results/reportwidget.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QList>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <algorithm>
#include <cmath>

namespace reporttest {

// What the browser's peak-table object draws: a paint engine that keeps the
// texts, where they stand and in which font.
class TextRecorder : public QPaintEngine {
public:
    struct Item {
        QPointF at;
        QString text;
        QFont font;
    };
    QList<Item> items;
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& changed) override {
        if (changed.state() & QPaintEngine::DirtyTransform) transform_ = changed.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        items.append({transform_.map(p), item.text(), item.font()});
    }
    Type type() const override { return QPaintEngine::User; }

private:
    QTransform transform_;
};

class RecordingDevice : public QPaintDevice {
public:
    mutable TextRecorder engine;
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return 4000;
        case PdmHeight: return 100'000'000;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 1000;
        }
    }
};

// The browser's peak table: the object characters of the document between
// the two headings, and the rows the first draws within `clip` (its own
// coordinates; the whole table without), the header row first, each row
// its cells from left to right.
struct ShownTable {
    int objects = 0;
    QSizeF size;
    QList<QStringList> rows;
    bool rightAligned = true;  // the cells of a column end where the column's first cell ends
    QList<bool> bold;          // per row
};

inline ShownTable shownPeakTable(const ReportWidget& w, QRectF clip = {}) {
    ShownTable shown;
    QTextDocument* doc = w.textBrowser()->document();
    const QTextCursor heading = doc->find("Experimental Peaks");
    const QTextCursor end = doc->find("Peak Search Conditions");
    if (heading.isNull() || end.isNull()) return shown;
    int at = -1;
    for (int pos = heading.position(); pos < end.position(); ++pos)
        if (doc->characterAt(pos) == QChar::ObjectReplacementCharacter) {
            ++shown.objects;
            if (at < 0) at = pos;
        }
    if (at < 0) return shown;
    QTextCursor c(doc);
    c.setPosition(at + 1);
    const QTextCharFormat format = c.charFormat();
    if (format.objectType() != ReportWidget::kPeakTableObject) return shown;
    QTextObjectInterface* table = doc->documentLayout()->handlerForObject(format.objectType());
    if (!table) return shown;
    shown.size = table->intrinsicSize(doc, at, format);
    RecordingDevice device;
    {
        QPainter painter(&device);
        if (!clip.isNull()) painter.setClipRect(clip);
        table->drawObject(&painter, QRectF(QPointF(0, 0), shown.size), doc, at, format);
    }
    QList<TextRecorder::Item> items = device.engine.items;
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return std::round(a.at.y()) != std::round(b.at.y()) ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    qreal rowY = -1e9;
    QList<qreal> columnEnds;
    for (const TextRecorder::Item& item : items) {
        if (std::abs(item.at.y() - rowY) > 0.5) {
            shown.rows.append(QStringList());
            shown.bold.append(item.font.bold());
            rowY = item.at.y();
        }
        const qsizetype column = shown.rows.last().size();
        shown.rows.last().append(item.text);
        if (shown.bold.last()) continue;
        const qreal ends = item.at.x() + QFontMetricsF(item.font).horizontalAdvance(item.text);
        if (columnEnds.size() <= column) columnEnds.append(ends);
        else if (std::abs(columnEnds[column] - ends) > 1) shown.rightAligned = false;
    }
    return shown;
}

}  // namespace reporttest

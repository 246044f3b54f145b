#include "app/plot/readouts.hpp"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {

// What the field keeps free beside its text: the frame and the indent.
constexpr int kMargin = 10;

}  // namespace

QString fittedReadout(const QLabel& label, const QString& text) {
    return label.fontMetrics().elidedText(text, Qt::ElideRight, label.width() - kMargin);
}

void showReadout(QLabel* label, const QString& text) {
    if (!label) return;
    if (auto* field = qobject_cast<ReadoutLabel*>(label)) {
        field->setReadout(text);
        return;
    }
    label->setText(fittedReadout(*label, text));
    label->setToolTip(text);
}

void setReadoutLeading(QLabel* label, bool leading) {
    if (auto* field = qobject_cast<ReadoutLabel*>(label)) field->setLeading(leading);
}

// ------------------------------------------------------------------ field

void ReadoutLabel::setReadout(const QString& text) {
    whole_ = text;
    setText(fittedReadout(*this, text));
    setToolTip(text);
    updateGeometry();  // the width it needs changed with the text
}

void ReadoutLabel::setLeading(bool leading) {
    if (leading == leading_) return;
    leading_ = leading;
    updateGeometry();  // the row shares its width anew
}

namespace {

// The width a text needs in the label's font, to the next whole pixel (the
// eliding measures it in fractions of one).
int textWidth(const QLabel& label, const QString& text) {
    return int(std::ceil(QFontMetricsF(label.font()).horizontalAdvance(text))) + 1;
}

}  // namespace

QSize ReadoutLabel::sizeHint() const { return {textWidth(*this, whole_) + kMargin, QLabel::sizeHint().height()}; }

QSize ReadoutLabel::minimumSizeHint() const {
    return {textWidth(*this, QString(QChar(0x2026))) + kMargin, QLabel::minimumSizeHint().height()};
}

void ReadoutLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // A field emptied as a plain label (QLabel::clear) stays empty.
    if (text().isEmpty()) {
        whole_.clear();
        setToolTip({});
        return;
    }
    setText(fittedReadout(*this, whole_));
}

bool ReadoutLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && text().isEmpty()) {
        event->ignore();
        return true;
    }
    return QLabel::event(event);
}

// -------------------------------------------------------------------- row

std::array<int, 3> readoutWidths(int width, const std::array<int, 3>& needs, int floor, int lead) {
    width = std::max(width, 0);
    // The leading field first, then the one of the other two that takes
    // one part of what is shared, then the one that takes two.
    const std::array<int, 3> order = lead == 2 ? std::array<int, 3>{2, 1, 0} : std::array<int, 3>{1, 0, 2};
    const int first = needs[order[0]], second = needs[order[1]], third = needs[order[2]];
    std::array<int, 3> shares{};
    if (first + second + third <= width) {
        const int extra = width - first - second - third;
        shares = {first, second + extra / 3, third + extra - extra / 3};
    } else {
        // The other two keep the least, or a third each of a row narrower
        // than three leasts.
        const int others = std::min(2 * floor, width * 2 / 3);
        const int rest = width - std::min(first, width - others);
        int b = std::min(std::max(rest / 3, std::min(floor, rest / 2)), second);
        const int c = std::min(rest - b, third);
        b = std::min(rest - c, second);
        shares = {width - b - c, b, c};
    }
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i) widths[order[i]] = shares[i];
    return widths;
}

ReadoutRowLayout::~ReadoutRowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ReadoutRowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* ReadoutRowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int ReadoutRowLayout::floor() const {
    int least = 0;
    for (const QLayoutItem* item : items_) least = std::max(least, item->minimumSize().width());
    return least;
}

int ReadoutRowLayout::lead() const {
    for (int i = 0; i < items_.size(); ++i)
        if (const auto* field = qobject_cast<const ReadoutLabel*>(items_[i]->widget()); field && field->isLeading())
            return i;
    return 1;
}

QSize ReadoutRowLayout::minimumSize() const {
    int height = 0;
    for (const QLayoutItem* item : items_) height = std::max(height, item->sizeHint().height());
    const int gaps = std::max(int(items_.size()) - 1, 0) * std::max(spacing(), 0);
    const QMargins m = contentsMargins();
    return {int(items_.size()) * floor() + gaps + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize ReadoutRowLayout::sizeHint() const { return minimumSize(); }

void ReadoutRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    const int gap = std::max(spacing(), 0);
    const int n = int(items_.size());
    if (n == 0) return;
    const int width = area.width() - (n - 1) * gap;
    QList<int> widths;
    if (n == 3) {
        const std::array<int, 3> w = readoutWidths(
            width, {items_[0]->sizeHint().width(), items_[1]->sizeHint().width(), items_[2]->sizeHint().width()},
            floor(), lead());
        widths = {w[0], w[1], w[2]};
    } else {
        for (int i = 0; i < n; ++i) widths.append(width / n + (i < width % n ? 1 : 0));
    }
    int x = area.left();
    for (int i = 0; i < n; ++i) {
        items_[i]->setGeometry(QRect(x, area.top(), std::max(widths[i], 0), area.height()));
        x += widths[i] + gap;
    }
}

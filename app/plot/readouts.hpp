// The pattern view's three read-outs below the plot (where the pointer is,
// the nearest point, the nearest reflection): each field shows its whole
// text, or as much as its width holds cut on the right with "…", and its
// tip holds the whole text; the row gives the read-out of what the pointer
// is over (the point's, or the reflection's over a row of ticks) the width
// its text needs first.
#pragma once

#include <QLabel>
#include <QLayout>
#include <QList>

#include <array>

/// The text as the label shows it: whole when it fits the label's width
/// less 10 pixels, else cut on the right with "…".
QString fittedReadout(const QLabel& label, const QString& text);

/// Shows the text in the label, fitted to its width, with the whole text
/// as its tip; an empty text clears both.  A ReadoutLabel fits it again at
/// each change of its width.
void showReadout(QLabel* label, const QString& text);

/// Makes a ReadoutLabel the leading read-out of its row, or no longer;
/// a plain label has no row to lead.
void setReadoutLeading(QLabel* label, bool leading);

/// A read-out field: one line whose whole text is kept, so that it is cut
/// again (or shown whole) whenever the field's width changes.  Its size
/// hint is the width the whole text needs; its minimum is room for "…".
class ReadoutLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    void setReadout(const QString& text);
    QString readout() const { return whole_; }
    /// The read-out of what the pointer is over: its row gives it the width
    /// its whole text needs before the others.
    void setLeading(bool leading);
    bool isLeading() const { return leading_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// No tip over an empty field, however it was emptied.
    bool event(QEvent* event) override;

private:
    QString whole_;
    bool leading_ = false;
};

/// The widths of the cursor, point and reflection read-outs in a row of
/// `width` pixels (the spacing taken off), from the width each needs for
/// its whole text and the least any field keeps (`floor`, room for "…").
/// The leading read-out (`lead`: 1 the point's, 2 the reflection's) comes
/// first; the other two share one part to two, the cursor's and the
/// reflection's when the point's leads, the point's and the cursor's when
/// the reflection's leads:
/// - all three whole when they fit, what is left going to the other two;
/// - else the leading read-out whole, or as much of it as the row holds
///   while the other two keep `floor` each (a third each of a row narrower
///   than three times `floor`); they share the rest, neither beyond its
///   need.
/// The widths add up to `width`.
std::array<int, 3> readoutWidths(int width, const std::array<int, 3>& needs, int floor, int lead = 1);

/// Lays out three read-out fields (cursor, point, reflection) side by side
/// as readoutWidths gives them, led by the field that is leading (the
/// point's when none is), the least a field keeps being the largest
/// minimum size hint among them.  It asks for no more width than those
/// minimums, so the read-outs never widen the window.
class ReadoutRowLayout : public QLayout {
public:
    ReadoutRowLayout() = default;
    ~ReadoutRowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    int floor() const;
    int lead() const;
    QList<QLayoutItem*> items_;
};

#include "app/widgets/statusline.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The lines kept for the list: far more than a session says at once.
constexpr qsizetype kHistoryLines = 200;

// What the line keeps free beside its text: the frame and the indent.
constexpr int kMargin = 10;

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The text never sets the width: the line takes the room it is given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StatusLine::setMessage(const QString& message, bool passing) {
    QStringList lines;
    for (const QString& line : message.split('\n'))
        if (!line.trimmed().isEmpty() && !lines.contains(line)) lines << line;
    lines_ = lines;
    for (const QString& line : passing ? QStringList() : lines_) {
        history_.removeAll(line);
        history_ << line;
    }
    if (history_.size() > kHistoryLines) history_.remove(0, history_.size() - kHistoryLines);
    setToolTip(message.isEmpty() ? QString() : lines_.join('\n'));
    setCursor(lines_.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    showFitted();
}

void StatusLine::showFitted() {
    if (lines_.isEmpty()) {
        QLabel::setText(QString());
        return;
    }
    const QString more = lines_.size() > 1 ? tr("  (+%1 more)").arg(lines_.size() - 1) : QString();
    const QFontMetrics metrics = fontMetrics();
    const int room = std::max(contentsRect().width() - kMargin - metrics.horizontalAdvance(more), 0);
    QLabel::setText(metrics.elidedText(lines_.front(), Qt::ElideMiddle, room) + more);
}

QSize StatusLine::sizeHint() const { return minimumSizeHint(); }

QSize StatusLine::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int frame = 2 * frameWidth();
    return {metrics.horizontalAdvance(QChar(0x2026)) + kMargin + frame, metrics.height() + frame};
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showFitted();
}

void StatusLine::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) showFitted();
}

void StatusLine::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !history_.isEmpty()) {
        openList();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void StatusLine::openList() {
    if (list_) list_->close();
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setObjectName("statusLines");
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* text = new QPlainTextEdit(frame);
    text->setObjectName("statusLinesText");
    text->setReadOnly(true);
    // A path has no blank to break at: a line is wrapped anywhere, so it
    // is read whole in the width of the screen.
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setPlainText(history_.join('\n'));
    layout->addWidget(text);

    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics metrics = text->fontMetrics();
    int widest = 0;
    for (const QString& line : std::as_const(history_)) widest = std::max(widest, metrics.horizontalAdvance(line));
    const int width = std::clamp(widest + 40, std::min(400, area.width()), area.width() * 4 / 5);
    // As many rows as the lines take wrapped in that width.
    int rows = 1;
    for (const QString& line : std::as_const(history_))
        rows += 1 + metrics.horizontalAdvance(line) / std::max(width - 40, 1);
    const int height = std::clamp(rows * metrics.lineSpacing() + 20, 4 * metrics.lineSpacing(), area.height() / 2);
    frame->resize(width, height);
    QPoint at = mapToGlobal(QPoint(0, 0)) - QPoint(0, height);
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width)));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height)));
    frame->move(at);
    list_ = frame;
    frame->show();
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
}

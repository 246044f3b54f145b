#include "app/widgets/statusline.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHelpEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>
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
    // The tip is wrapped when it is shown (event()): a window says many
    // more messages than are ever hovered.
    setToolTip(this->message());
    setCursor(lines_.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    showFitted();
}

namespace {

// The rows `line` takes in `width`: broken after its last blank that fits,
// or anywhere when none does (a path); nothing is added or dropped, so the
// rows joined are the line.
QStringList wrapped(const QString& line, const QFontMetrics& metrics, int width) {
    QStringList rows;
    qsizetype start = 0, blank = -1;
    int used = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const int w = metrics.horizontalAdvance(line[i]);
        if (used + w > width && i > start) {
            const qsizetype end = blank > start ? blank + 1 : i;
            rows << line.mid(start, end - start);
            start = end;
            blank = -1;
            used = metrics.horizontalAdvance(line.mid(start, i - start));
        }
        if (line[i] == QLatin1Char(' ')) blank = i;
        used += w;
    }
    rows << line.mid(start);
    return rows;
}

}  // namespace

// The tip holds the message's lines from the first, wrapped in the width of
// the screen, as many rows as the screen holds: a tip taller than the screen
// would put its first lines (the advice, the file named) off its top.
QString StatusLine::fittedTip() const {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics metrics(QToolTip::font());
    const int width = std::max(area.width() * 4 / 5, 100);
    const qsizetype rows = std::max<qsizetype>((area.height() * 3 / 4) / std::max(metrics.lineSpacing(), 1), 2);
    QStringList shown;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QStringList parts = wrapped(lines_[i], metrics, width);
        if (shown.size() + parts.size() > rows - (i + 1 < lines_.size() ? 1 : 0)) {
            shown << tr("… and %1 more lines: a click on the line shows them all").arg(lines_.size() - i);
            break;
        }
        shown << parts;
    }
    return shown.join('\n');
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

bool StatusLine::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip || lines_.isEmpty()) return QLabel::event(event);
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), fittedTip(), this, QRect(), toolTipDuration());
    return true;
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
    // The list opens at its end, the message's lines, and its scroll bar
    // says so: the text is laid out in its width first, so that the range
    // is the whole list's.
    QCoreApplication::sendPostedEvents(text);
    text->document()->adjustSize();
    text->moveCursor(QTextCursor::End);
    text->ensureCursorVisible();
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
}

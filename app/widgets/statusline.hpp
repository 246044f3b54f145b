// The status line of a window: it shows one line at a time, cut in the
// middle with "…" (its start and its end stay) to the room it has, so that
// no text widens the window.  A message may hold several lines (one per
// '\n'); the first is shown, followed by how many more there are.  The
// whole of each line is in the tip and in the list a click on the line
// opens, which also holds the lines said before; a line said twice is
// shown once.  The tip is wrapped to the screen when it is shown, not at
// every message.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QStringList>

class QFrame;
class QPlainTextEdit;

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    /// The message, its lines in order, each once (empty lines dropped).
    /// A passing message (a menu entry's tip) is shown but not kept in the
    /// list.
    void setMessage(const QString& message, bool passing = false);
    /// The lines of the message, joined by '\n'.
    QString message() const { return lines_.join('\n'); }
    QStringList lines() const { return lines_; }
    /// The lines said so far, oldest first, each once: the list a click opens.
    QStringList history() const { return history_; }

    /// Opens the list of the lines said, the message's last; it closes on
    /// a click outside it or Escape.
    void openList();
    /// The open list, or null.
    QFrame* list() const { return list_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showFitted();
    QString fittedTip() const;

    QStringList lines_;
    QStringList history_;
    QPointer<QFrame> list_;
};

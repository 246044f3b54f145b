// Texts that must be read whole without widening their window: the status
// line, and the core's units as the window writes them.
#include "app/widgets/statusline.hpp"
#include "app/widgets/unittext.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>

namespace {

// A line as long as the database folder's lines of a start joined: some
// 5 000 pixels, and a file name of 247 bytes without a blank to break at.
const QString kLongLine = "Database files: /home/user/VelmoDB/" + QString(247, 'n') + ".sq is passed over: " +
                          QString("it is no whole database of velmo's; ").repeated(12) + "the advice at the end.";

// The tip a hover on the line shows ("" when none shows).
QString shownTip(StatusLine& line) {
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), line.mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(&line, &hover);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST(StatusLine, ALongLineNeverWidensItsWindow) {
    QMainWindow window;
    auto* line = new StatusLine(&window);
    window.statusBar()->addPermanentWidget(line, 3);
    window.resize(1024, 768);
    window.show();
    QCoreApplication::processEvents();
    line->setMessage(kLongLine);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.width(), 1024);
    EXPECT_LT(window.minimumSizeHint().width(), 1024);
    EXPECT_LT(line->sizeHint().width(), 100);
    // One line, cut to the room it has; the whole of it in the tip.
    EXPECT_EQ(line->message(), kLongLine);
    // Cut in the middle: what happened and the advice at its end stay.
    EXPECT_TRUE(line->text().startsWith("Database files: /home/user/VelmoDB/nnn")) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains(QChar(0x2026))) << line->text().toStdString();
    EXPECT_TRUE(line->text().endsWith("the advice at the end.")) << line->text().toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
    // The tip holds the whole line, wrapped in the width of the screen.
    const QString shown = shownTip(*line);
    QString tip = shown;
    EXPECT_EQ(tip.remove('\n'), kLongLine);
    const QFontMetrics tipMetrics(QToolTip::font());
    for (const QString& row : shown.split('\n'))
        EXPECT_LE(tipMetrics.horizontalAdvance(row), line->screen()->availableGeometry().width());
}

// A message of more lines than the screen holds: the tip keeps its first
// lines (what happened and the advice) within the screen, and says the rest
// is in the list; the list opens at its end, its scroll bar there too.
TEST(StatusLine, TheTipFitsTheScreenAndTheListOpensAtItsEnd) {
    QStringList many{"The journal beside the database: remove it with sqlite3.", "A build was killed."};
    for (int i = 0; i < 300; ++i) many << QString("line %1 of what the start said: %2").arg(i + 1).arg(kLongLine);
    StatusLine line;
    line.resize(600, 20);
    line.show();
    line.setMessage(many.join('\n'));
    const QStringList rows = shownTip(line).split('\n');
    const QRect area = line.screen()->availableGeometry();
    const QFontMetrics tipMetrics(QToolTip::font());
    EXPECT_LE(rows.size() * tipMetrics.lineSpacing(), area.height());
    EXPECT_EQ(rows.value(0), many[0]);
    EXPECT_EQ(rows.value(1), many[1]);
    EXPECT_TRUE(rows.last().startsWith(QString::fromUtf8("… and "))) << rows.last().toStdString();
    EXPECT_TRUE(rows.last().endsWith("more lines: a click on the line shows them all"));

    line.openList();
    ASSERT_NE(line.list(), nullptr);
    auto* text = line.list()->findChild<QPlainTextEdit*>("statusLinesText");
    ASSERT_NE(text, nullptr);
    QCoreApplication::processEvents();
    QScrollBar* bar = text->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(
        text->cursorForPosition(QPoint(4, text->viewport()->height() - 4)).block().text().startsWith("line 300"));
    line.list()->close();
}

TEST(StatusLine, ALineAtATimeEachOnceAndTheWholeInTheList) {
    StatusLine line;
    line.resize(600, 20);
    line.setMessage("first\nsecond\n\nfirst\nthird");
    EXPECT_EQ(line.lines(), (QStringList{"first", "second", "third"}));
    EXPECT_EQ(line.message(), "first\nsecond\nthird");
    EXPECT_EQ(line.text(), "first  (+2 more)");
    EXPECT_EQ(line.toolTip(), "first\nsecond\nthird");
    // A line said again moves to the end of the list, once; a passing
    // message (a menu entry's tip) is shown but not kept.
    line.setMessage("second");
    line.setMessage("Open a project", true);
    EXPECT_EQ(line.text(), "Open a project");
    EXPECT_EQ(line.history(), (QStringList{"first", "third", "second"}));
    line.setMessage(kLongLine);
    line.show();
    line.openList();
    ASSERT_NE(line.list(), nullptr);
    auto* text = line.list()->findChild<QPlainTextEdit*>("statusLinesText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), "first\nthird\nsecond\n" + kLongLine);
    // Wrapped anywhere, within the screen: a name without blanks is read whole.
    EXPECT_EQ(text->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_LE(line.list()->width(), line.screen()->availableGeometry().width());
    line.list()->close();
    line.setMessage(QString());
    EXPECT_TRUE(line.text().isEmpty());
    EXPECT_TRUE(line.toolTip().isEmpty());
}

// The tip is wrapped when it shows: a hover shows the newest message's,
// however many came before it, and none for an empty one.
TEST(StatusLine, AHoverShowsTheNewestMessagesTip) {
    StatusLine line;
    line.resize(600, 20);
    line.show();
    line.setMessage(kLongLine);
    line.setMessage("Found 3 card(s)\nthe second line");
    EXPECT_EQ(line.toolTip(), "Found 3 card(s)\nthe second line");
    EXPECT_EQ(shownTip(line), "Found 3 card(s)\nthe second line");
    line.setMessage(kLongLine, true);
    const QString wrapped = shownTip(line);
    EXPECT_GT(wrapped.count('\n'), 0);
    EXPECT_EQ(QString(wrapped).remove('\n'), kLongLine);
    line.setMessage("Open a project", true);
    EXPECT_EQ(shownTip(line), "Open a project");
    line.setMessage(QString());
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(shownTip(line), "");
}

TEST(WindowUnits, TheCoresAsciiUnitsAreWrittenAsTheWindowWritesThem) {
    struct Case {
        const char* core;
        const char* shown;
    };
    const Case cases[] = {
        {"gives a volume of 160.1 A^3, 2.0 % less than its _cell_volume 163.4(2) A^3 (line 12)",
         "gives a volume of 160.1 Å³, 2.0 % less than its _cell_volume 163.4(2) Å³ (line 12)"},
        {"B = 0 A^2 (U = 0 A^2) lie outside 0 < B <= 100 A^2", "B = 0 Å² (U = 0 Å²) lie outside 0 < B <= 100 Å²"},
        {"(d = 1.23 A), short of", "(d = 1.23 Å), short of"},
        {"The wavelength 25 A is outside 0.01 to 20 A", "The wavelength 25 Å is outside 0.01 to 20 Å"},
        // An A that is no unit stays.
        {"Atoms A1 and 2 Atoms; Class A; 3 AB", "Atoms A1 and 2 Atoms; Class A; 3 AB"},
    };
    for (const Case& c : cases) EXPECT_EQ(windowUnits(QString::fromUtf8(c.core)), QString::fromUtf8(c.shown)) << c.core;
}

}  // namespace

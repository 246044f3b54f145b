/*
 * Gives the core a table of plain functions through which it reaches the Qt front end, and reads
 * the core's pattern header back for the report. registerGuiCallbacks fills the table and hands it
 * over; a call from the core then lands in one of the file-local functions, which turns C strings
 * and integer flags into Qt values and passes them to the main window, its plot view or a dialog.
 * Answers go back through pointers the core supplies. The shared state is the global
 * theMainWindow, and the status, plot and peak list functions do nothing while it is null.
 */
#include "app/shell/guicallbacks.hpp"

#include "app/widgets/prompts.hpp"
#include "app/widgets/tablechooser.hpp"
#include "app/results/reportwidget.hpp"
#include "app/shell/mainwindow.hpp"
#include "app/shell/wavelengthdialog.hpp"
#include "bridge/velmo_core.h"

#include <QApplication>
#include <QCursor>

#include <cstring>
#include <optional>

namespace {

// A wait cursor is lifted while a modal question is open.
class WaitCursorLifted {
public:
    // Takes one cursor off Qt's override stack, and only when the top one is the wait cursor;
    // another override shape stays in place.
    WaitCursorLifted() {
        const QCursor* c = QApplication::overrideCursor();
        lifted_ = c && c->shape() == Qt::WaitCursor;
        if (lifted_) QApplication::restoreOverrideCursor();
    }
    ~WaitCursorLifted() {
        if (lifted_) QApplication::setOverrideCursor(Qt::WaitCursor);
    }

private:
    // Remembers whether the constructor popped a cursor, so that the destructor pushes one back
    // only then and the override stack keeps its depth.
    bool lifted_ = false;
};

// The box of each kind the core shows; nullopt for a kind that shows none.
struct BoxShape {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

// The button set also decides whether messageBox reports an answer: a shape without Cancel or No
// counts as a notice.
std::optional<BoxShape> boxShape(int32_t kind) {
    using B = QMessageBox;
    switch (kind) {
    case VELMO_BOX_INFORMATION: return BoxShape{B::Information, B::Ok, B::Ok};
    case VELMO_BOX_OK_CANCEL: return BoxShape{B::Question, B::Ok | B::Cancel, B::Ok};
    case VELMO_BOX_OK_CANCEL_DEFAULT_CANCEL: return BoxShape{B::Question, B::Ok | B::Cancel, B::Cancel};
    case VELMO_BOX_YES_NO: return BoxShape{B::Question, B::Yes | B::No, B::Yes};
    case VELMO_BOX_YES_NO_DEFAULT_NO: return BoxShape{B::Question, B::Yes | B::No, B::No};
    case VELMO_BOX_WARNING: return BoxShape{B::Warning, B::Ok, B::Ok};
    case VELMO_BOX_CRITICAL:
    case VELMO_BOX_FATAL: return BoxShape{B::Critical, B::Ok, B::Ok};
    default: return std::nullopt;
    }
}

// The answer stays VELMO_ANSWER_NONE for a notice and for a kind boxShape doesn't know, which
// shows no box at all. With VELMO_BOX_YES_NO, Yes gives VELMO_ANSWER_OK_YES and No gives
// VELMO_ANSWER_CANCEL_NO.
void messageBox(const char* title, const char* text, int32_t kind, int32_t* answer) {
    int32_t result = VELMO_ANSWER_NONE;
    if (const auto shape = boxShape(kind)) {
        prompts::Question q;
        q.title = QString::fromUtf8(title ? title : "");
        q.text = QString::fromUtf8(text ? text : "");
        q.icon = shape->icon;
        q.buttons = shape->buttons;
        q.defaultButton = shape->defaultButton;
        // Lives to the end of this block, so the wait cursor is back before the answer is stored.
        WaitCursorLifted lifted;
        const auto b = prompts::ask(theMainWindow, q);
        // Only a question has an answer.
        if (shape->buttons.testAnyFlags(QMessageBox::Cancel | QMessageBox::No)) {
            if (b == QMessageBox::Ok || b == QMessageBox::Yes) result = VELMO_ANSWER_OK_YES;
            else if (b == QMessageBox::Cancel || b == QMessageBox::No) result = VELMO_ANSWER_CANCEL_NO;
        }
    }
    if (answer) *answer = result;
}

void setStatusText(const char* text) {
    if (theMainWindow) theMainWindow->sayCoreText(QString::fromUtf8(text ? text : ""));
}

void resetPlot() {
    if (!theMainWindow) return;
    theMainWindow->xpdView()->clearPlot();
}

void plotCurve(const float* x, const float* y, int32_t n, int32_t kind, int32_t visible, float wavelength,
               const char* name) {
    // A negative count is dropped here; a count of 0 still reaches the view.
    if (theMainWindow && n >= 0)
        theMainWindow->xpdView()->plotCurve(x, y, n, kind, visible != 0, wavelength, QString::fromUtf8(name ? name : ""));
}

void plotReflectionMarks(const float* positions, const int32_t* h, const int32_t* k, const int32_t* l, int32_t n,
                         int32_t visible, float wavelength) {
    if (theMainWindow) theMainWindow->xpdView()->plotReflectionMarks(positions, h, k, l, n, visible != 0, wavelength);
}

void rescalePlot() {
    if (theMainWindow) theMainWindow->finishCoreRedraw();
}

// Any value other than VELMO_PLOT_KEEP_X_RANGE turns rescaling on.
void setPlotFlag(int32_t flag) {
    if (theMainWindow) theMainWindow->xpdView()->setRescaleOnPlot(flag != VELMO_PLOT_KEEP_X_RANGE);
}

void refreshPeakList() {
    if (theMainWindow) theMainWindow->onPeaksChanged();
}

// An action number that enabledActionsSentByCore maps to no group is ignored.
void setEnabledActions(int32_t action, int32_t on) {
    const std::optional<EnabledActions> group = enabledActionsSentByCore(action);
    if (theMainWindow && group) theMainWindow->setEnabledActions(*group, on != 0);
}

void wavelengthDialog(int32_t* radiation, int32_t* count, float* wavelengths, float* ratios) {
    // A rejected dialog answers Cu Kα1: the core never gets a wavelength of 0.
    askRadiation(theMainWindow, radiation, count, wavelengths, ratios);
}


void chooseFromTable(const char* title, const char* prompt, int32_t rows, int32_t columns, int32_t unused,
                     int32_t* row) {
    // Must stand before the call, so that the cursor is lifted for as long as the chooser runs.
    WaitCursorLifted lifted;
    guiChooseFromTable(title, prompt, rows, columns, unused, row);
}

void applicationInfo(char* name, int32_t nameCapacity, int32_t* nameLength, char* version, int32_t versionCapacity,
                     int32_t* versionLength) {
    // Without a usable buffer the length is still set, to 0, so the caller doesn't read a stale
    // one.
    auto copy = [](const QByteArray& text, char* buffer, int32_t capacity, int32_t* length) {
        if (!buffer || capacity <= 0) {
            if (length) *length = 0;
            return;
        }
        // One byte is kept for the terminator: with a capacity of 8, a text of 11 bytes gives n =
        // 7, the zero goes to buffer[7] and the reported length is 7, terminator not counted.
        const int32_t n = std::min<int32_t>(int32_t(text.size()), capacity - 1);
        std::memcpy(buffer, text.constData(), size_t(n));
        buffer[n] = '\0';
        if (length) *length = n;
    };
    copy(QCoreApplication::applicationName().toUtf8(), name, nameCapacity, nameLength);
    copy(QCoreApplication::applicationVersion().toUtf8(), version, versionCapacity, versionLength);
}

}  // namespace

PatternReportInfo corePatternReportInfo() {
    PatternReportInfo info;
    char name[512] = {};
    int32_t points = 0, radiation = VELMO_RADTYPE_XRAY, waves = 0;
    float first = 0, last = 0, step = 0, wave[4] = {}, ratio[4] = {};
    uint8_t subtracted = 0, stripped = 0;
    // The 512 passed here and to pathFromBuffer must match the size of name. Every output starts
    // at a set value, so one the core leaves alone reads as zero, or as X-ray for the radiation.
    get_report_info(name, 512, &points, &first, &last, &step, &subtracted, &stripped, &radiation, &waves, wave, ratio);
    info.path = PatternReportInfo::pathFromBuffer(name, 512);
    info.numberOfPoints = points;
    info.firstTwoTheta = first;
    info.lastTwoTheta = last;
    info.step = step;
    info.backgroundSubtracted = subtracted != 0;
    info.kalpha2Stripped = stripped != 0;
    info.radiation = radiation;
    // Bounds the core's count by 3, within the four-element arrays: 2 waves append two pairs, 5
    // append three, and 0 leaves both lists as they were. Wavelengths and ratios are appended
    // together, so equal indexes belong together.
    for (int i = 0; i < std::min(waves, 3); ++i) {
        info.wavelengths.append(wave[i]);
        info.ratios.append(ratio[i]);
    }
    return info;
}

void registerGuiCallbacks() {
    // Value-initialised, so an entry not assigned below is null rather than indeterminate.
    VelmoCallbacks table{};
    table.guiMessageBox = messageBox;
    table.guiSetStatusText = setStatusText;
    table.guiResetPlot = resetPlot;
    table.guiPlotCurve = plotCurve;
    table.guiPlotReflectionMarks = plotReflectionMarks;
    table.guiRescalePlot = rescalePlot;
    table.guiSetPlotFlag = setPlotFlag;
    table.guiRefreshPeakList = refreshPeakList;
    table.guiSetEnabledActions = setEnabledActions;
    table.guiWavelengthDialog = wavelengthDialog;
    table.guiChooseFromTable = chooseFromTable;
    table.guiGetApplicationInfo = applicationInfo;
    velmo_set_callbacks(&table);
    setPatternReportSource(corePatternReportInfo);
}

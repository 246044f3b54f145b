// Core set-up of the dialog tests: a measured pattern loaded through the
// call interface, callbacks that record what the core draws, and snapshots
// of the core's pattern and peak arrays read through the call interface.
#pragma once

#include "app/shell/dialoghost.hpp"
#include "bridge/bridge.hpp"
#include "bridge/velmo_core.h"
#include "tests/app/gui_test_environment.hpp"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

// Found by argument lookup: PeakRow is a global C record.
inline bool operator==(const PeakRow& a, const PeakRow& b) {
    return a.twotheta == b.twotheta && a.d == b.d && a.intensity == b.intensity && a.fwhm == b.fwhm;
}

namespace dialogtest {

struct Curve {
    std::vector<float> x, y;
};

/// What the core drew last, by curve kind.
inline std::map<int, Curve>& curves() {
    static std::map<int, Curve> c;
    return c;
}

inline void recordCurve(const float* x, const float* y, int32_t n, int32_t kind, int32_t, float, const char*) {
    curves()[kind] = Curve{std::vector<float>(x, x + n), std::vector<float>(y, y + n)};
}

inline std::vector<PeakRow> corePeaks() {
    std::vector<PeakRow> rows(static_cast<std::size_t>(peak_count()));
    if (!rows.empty()) get_peaks(rows.data());
    return rows;
}

/// The core's current pattern and peaks, as the project exchange reads them.
struct CoreSnapshot {
    std::vector<float> twotheta, intensity, background, wavelengths, ratios;
    uint8_t hasBackground = 0, subtracted = 0, stripped = 0;
    float step = 0;
    int32_t radiation = 0;
    std::vector<PeakRow> peaks;
    bool operator==(const CoreSnapshot&) const = default;
};

inline CoreSnapshot snapshot() {
    int32_t n = 0, nb = 0, nw = 0;
    get_dataset_sizes(&n, &nb, &nw);
    CoreSnapshot s;
    s.twotheta.resize(std::max(n, 1));
    s.intensity.resize(std::max(n, 1));
    s.background.resize(std::max(nb, 1));
    s.wavelengths.resize(std::max(nw, 1));
    s.ratios.resize(std::max(nw, 1));
    get_dataset_arrays(s.twotheta.data(), s.intensity.data(), s.background.data(), nb, &s.hasBackground,
                       &s.subtracted, &s.stripped, &s.step, s.wavelengths.data(), s.ratios.data(), nw, &s.radiation);
    s.twotheta.resize(n);
    s.intensity.resize(n);
    s.background.resize(nb);
    s.peaks = corePeaks();
    return s;
}

inline std::string samplePath(const char* name = "TiO2_0p4009-ZnO_0p6010--2min.xrdml") {
    return std::string(VELMO_SOURCE_DIR) + "/samples/patterns/" + name;
}

/// A fresh core running "with a window" (callbacks on, no message boxes)
/// holding one measured pattern.
inline void loadSample(const char* name = "TiO2_0p4009-ZnO_0p6010--2min.xrdml") {
    bridge::reset_core_state();
    curves().clear();
    VelmoCallbacks table{};
    table.guiPlotCurve = recordCurve;
    velmo_set_callbacks(nullptr);
    velmo_set_callbacks(&table);
    bridge::gui_mode() = 1;
    bridge::auto_mode() = 1;
    const std::string path = samplePath(name);
    int32_t error = -1;
    open_pattern_file(path.data(), static_cast<int32_t>(path.size()), "", 0, 0, &error);
    ASSERT_EQ(error, 0) << path;
}

/// A stand-in for the main window that records what the dialogs ask of it.
class FakeHost : public QWidget, public DialogHost {
public:
    QStringList calls;
    void saveActionStates() override { calls << "save"; }
    void restoreActionStates() override { calls << "restore"; }
    void setEnabledActions(EnabledActions action, bool on) override {
        calls << QString("enable %1 %2").arg(static_cast<int>(action)).arg(on);
    }
    void applyPendingMouseAction() override { calls << "pendingMouse"; }
    void saveMouseAction() override { calls << "saveMouse"; }
    void setMouseAction(int action) override { calls << QString("mouse %1").arg(action); }
    void restoreSavedMouseAction() override { calls << "restoreMouse"; }
};

inline QPushButton* button(QDialog& d, QDialogButtonBox::StandardButton which) {
    return d.findChild<QDialogButtonBox*>("buttonBox")->button(which);
}

/// Shows the dialog as the active window, so that focus works as for a user.
inline void showActive(QDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
}

/// Presses OK as a user does: the button takes the focus, then clicks.
inline void clickOk(QDialog& d) {
    QPushButton* ok = button(d, QDialogButtonBox::Ok);
    ok->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(ok, Qt::LeftButton);
}

/// Types a value into a spin box and presses Enter in it.
inline void typeAndEnter(QWidget* box, const QString& text) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

}  // namespace dialogtest

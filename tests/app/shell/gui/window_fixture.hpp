// A main window on the offscreen platform with the core running in window
// mode, modal questions answered by a recorder, and a reference database
// built once per test program from the bundled CIF files.
#pragma once

#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/plot/xpdviewwidget.hpp"
#include "app/results/printdialog.hpp"
#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "app/search/patterncore.hpp"
#include "app/shell/corebridge.hpp"
#include "app/shell/guicallbacks.hpp"
#include "app/shell/mainwindow.hpp"
#include "app/shell/ui_mainwindow.hpp"
#include "app/shell/wavelengthdialog.hpp"
#include "bridge/bridge.hpp"
#include "tests/app/gui_test_environment.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <optional>
#include <numbers>

namespace testwindow {

// 2θ of d at λ by Bragg's law, degrees.
inline double bragg(double d, double lambda) { return 2.0 * std::asin(lambda / (2.0 * d)) * 180.0 / std::numbers::pi; }

// The plot's tick row of an accepted card stands at Bragg's angles for λ.
inline void expectTicksAt(const XpdViewWidget* plot, const CardType& card, double lambda, double tolerance) {
    bool ticked = false;
    for (const PhaseTicks& row : plot->phaseTicks()) {
        if (row.cardId != card.id()) continue;
        ticked = true;
        ASSERT_EQ(row.reflections.size(), card.dValues().size());
        for (qsizetype i = 0; i < row.reflections.size(); ++i)
            EXPECT_NEAR(row.reflections[i].position, bragg(card.dValues()[i], lambda), tolerance) << i;
    }
    EXPECT_TRUE(ticked) << card.id().toStdString();
}

/// A copy of a bundled pattern: the window writes the core's listing beside
/// the pattern it opens, which must not land in the source tree.
inline QString samplePattern(const QString& name) {
    static QTemporaryDir copies;
    const QString copy = copies.filePath(name);
    if (!QFile::exists(copy)) QFile::copy(QStringLiteral(VELMO_SOURCE_DIR "/samples/patterns/") + name, copy);
    return copy;
}
inline const QString kTiO2ZnO = samplePattern("TiO2_0p4009-ZnO_0p6010--2min.xrdml");
inline const QString kNiOBi2O3Li2CO3 = samplePattern("NiO_0p3035-Bi2O3_0p3016-Li2CO3_0p3997--2min.xrdml");

/// A two-column scan from `first` every 0.02° (steps + 1 points): a level
/// of 100 with one Gaussian line; false when the file cannot be written.
inline bool writeScan(const QString& path, double first, int steps, double centre, double height, double width) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    for (int i = 0; i <= steps; ++i) {
        const double t = first + 0.02 * i;
        f.write(QByteArray::number(t, 'f', 2) + " " +
                QByteArray::number(100 + height * std::exp(-std::pow((t - centre) / width, 2)), 'f', 1) + "\n");
    }
    return true;
}

/// Answers the print-area chooser with `area` and the print dialog with a
/// print to the PDF file `pdf`; false for any other dialog.
inline bool answerPrint(QDialog& d, int area, const QString& pdf) {
    if (auto* chooser = qobject_cast<PrintDialog*>(&d)) {
        chooser->listWidget()->setCurrentRow(area);
        return true;
    }
    if (auto* dialog = qobject_cast<QPrintDialog*>(&d)) {
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        return true;
    }
    return false;
}

/// The reference database of samples/cif, built once per process.
struct SampleDatabase {
    QTemporaryDir dir;
    QString base;
    QString failure;
    SampleDatabase() {
        base = dir.filePath("samples");
        installCoreCardFunction();
        CifBuildCounts counts;
        if (!buildCifDatabase(base, VELMO_SOURCE_DIR "/samples/cif", false, false, {}, &counts) || counts.ok < 60)
            failure = QStringLiteral("the sample database was not built (%1 cards)").arg(counts.ok);
    }
    static SampleDatabase& instance() {
        static SampleDatabase db;
        return db;
    }
};

/// Puts the core into window mode with its chemical tables and no pattern,
/// with the program's own callbacks and search conditions: the dialog tests
/// of the same program install callbacks and conditions of their own.
inline void startCore() {
    setPatternCore(bridgePatternCore());
    velmo_set_callbacks(nullptr);
    registerGuiCallbacks();
    bridge::reset_core_state();
    const RunFlags flags{0, 0, 0, -1.0f};
    const QByteArray folder(VELMO_DATA_DIR);
    int32_t status = 0;
    startup_load(&flags, "", 0, folder.constData(), int32_t(folder.size()), &status);
    ASSERT_EQ(status, 0);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        startCore();
        AppState::observedPeaks().clear();
        WaveDialog::setRunner([](WaveDialog&) { return int(QDialog::Rejected); });
        ::prompts::setDialogHandler([this](QDialog& d) { return answerFileDialog(d).value_or(QDialog::Rejected); });
        window = std::make_unique<MainWindow>();
        window->show();
        ui = window->form();
    }
    void TearDown() override {
        window.reset();
        WaveDialog::setRunner({});
        ::prompts::setDialogHandler({});
        AppState::setDatabases({});
    }

    /// The program's save dialogs take their answer from the file queue;
    /// nothing for a dialog that is no file dialog.
    std::optional<int> answerFileDialog(QDialog& d) {
        auto* fd = qobject_cast<QFileDialog*>(&d);
        if (!fd) return std::nullopt;
        prompts.fileAsked.push_back({::prompts::FileChoice::SaveFile, fd->windowTitle(), fd->selectedFiles().value(0),
                                     fd->nameFilters().join(";;")});
        if (prompts.files.empty()) return QDialog::Rejected;
        const ::prompts::FileAnswer a = prompts.files.front();
        prompts.files.pop_front();
        if (a.paths.isEmpty()) return QDialog::Rejected;
        if (!a.selectedFilter.isEmpty()) fd->selectNameFilter(a.selectedFilter);
        fd->selectFile(a.paths.first());
        return QDialog::Accepted;
    }

    void useSampleDatabase() {
        SampleDatabase& db = SampleDatabase::instance();
        ASSERT_TRUE(db.failure.isEmpty()) << db.failure.toStdString();
        AppState::setDatabases({DatabaseEntry{true, "samples", -1, "COD", db.base}});
        ASSERT_TRUE(AppState::dbManager().isOpen());
    }

    /// Imports through the window's own action, the file dialog answered.
    void importThroughAction(const QString& path) {
        prompts.chooseFiles({path});
        ui->actionImportDiffractionPattern->trigger();
    }

    /// Writes `text` into `name` in the test's folder and loads it through
    /// Pattern > Load Peaks as a file of 2θ values, the file dialog answered.
    void loadPeaksFile(const QString& name, const QByteArray& text) {
        const QString file = tmp.filePath(name);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        prompts.chooseFiles({file}, "2 theta values (*.dat *.txt *.pea)");
        ui->actionLoad_Peaks->trigger();
    }

    /// Questions asked so far with this title.
    int askedWithTitle(const QString& title) const {
        int n = 0;
        for (const auto& q : prompts.asked) n += q.title == title;
        return n;
    }

    static int corePoints() {
        int32_t np = 0, nb = 0, nw = 0;
        get_dataset_sizes(&np, &nb, &nw);
        return np;
    }

    PromptRecorder prompts;
    std::unique_ptr<MainWindow> window;
    Ui_MainWindow* ui = nullptr;
    QTemporaryDir tmp;
};

}  // namespace testwindow

// The program started as main starts it, in window mode on the offscreen
// platform: what its start-up connects is checked from inside the running
// event loop, before the window is closed again.
#include "tests/app/shell/startup/window_session.hpp"
#include "app/widgets/prompts.hpp"
#include "app/search/appstate.hpp"
#include "app/widgets/stringlistdialog.hpp"
#include "app/shell/guifrontend.hpp"
#include "app/shell/mainwindow.hpp"
#include "app/shell/runmodes.hpp"
#include "app/plot/xpdviewwidget.hpp"
#include "bridge/velmo_core.h"
#include "core/formats/structure_files.hpp"
#include "core/pattern/background.hpp"
#include "core/pattern/dataset.hpp"
#include "core/structure/crystal_phase.hpp"
#include "tests/app/search/testdb.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QString kPattern = VELMO_SOURCE_DIR "/samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml";

// A fitted Chebyshev background of three coefficients through one anchor
// point, over a curve of 7 everywhere: the next fit has no solution.
void setUnsolvableBackgroundFit(datasetmod::DATASET_TYPE& p) {
    p.background_settings.type = datasetmod::kBackChebyshev;
    p.background_settings.automatic = false;
    p.background_settings.ncoef = 3;
    p.background_coef.assign(36, 0.0f);
    p.background.assign(std::size_t(p.last - p.first + 1), 7.0f);
    p.anchor_points = {{30.0f, 100.0f}};
}

// What one StringListDialog showed, and the answer given to it.
struct ChooserSeen {
    QString title, label;
    QStringList headers;
    std::vector<QStringList> rows;
};

class ProgramStartup : public startup_test::ProgramSession {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramSession::SetUp());
        // "No database found" and every other question: Cancel.
        prompts::setMessageHandler([](const prompts::Question&) { return QMessageBox::Cancel; });
        prompts::setDialogHandler([this](QDialog& d) {
            auto* list = qobject_cast<StringListDialog*>(&d);
            if (!list) return int(QDialog::Rejected);
            ChooserSeen seen;
            seen.title = list->windowTitle();
            if (auto* label = list->findChild<QLabel*>()) seen.label = label->text();
            QTableWidget* t = list->table();
            for (int j = 0; j < t->columnCount(); ++j)
                seen.headers << (t->horizontalHeaderItem(j) ? t->horizontalHeaderItem(j)->text() : QString());
            for (int i = 0; i < t->rowCount(); ++i) {
                QStringList row;
                for (int j = 0; j < t->columnCount(); ++j) row << (t->item(i, j) ? t->item(i, j)->text() : QString());
                seen.rows.push_back(row);
            }
            choosers.push_back(seen);
            if (answerRow < 1) return int(QDialog::Rejected);
            list->setCurrentRow(answerRow - 1);
            return int(QDialog::Accepted);
        });
    }

    QString copyOf(const QString& source) const { return startup_test::copyInto(home, source); }

    // Two crystal structures in one file: corundum, then aluminium.
    QString twoStructureCif() const {
        QByteArray text;
        for (const char* name : {"Al2O3_corundum_1010914.cif", "Al_aluminum_9008460.cif"}) {
            QFile f(QStringLiteral(VELMO_SOURCE_DIR "/samples/cif/") + name);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            text += f.readAll() + "\n";
        }
        const QString path = home.filePath("two.cif");
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return path;
    }

    std::vector<ChooserSeen> choosers;
    int answerRow = 0;
};

TEST_F(ProgramStartup, WindowModeResetsThePhasesAndShowsTheirTickRows) {
    // Phases left from before: the start-up keeps one empty phase.
    crystal_phase::crystal_phases.assign(3, crystal_phase::default_phase());
    crystal_phase::crystal_phases[1].atoms.resize(2);
    bool ran = false;
    const int code = runProgram({copyOf(kPattern)}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        ASSERT_EQ(crystal_phase::phase_array_size(crystal_phase::crystal_phases), 1);
        EXPECT_FALSE(crystal_phase::phase_array_has_atoms(crystal_phase::crystal_phases));
        EXPECT_EQ(theMainWindow->xpdView()->reflectionCount(), 0);

        // Reflections of the core's own phase appear as a tick row at the
        // next refresh, labelled with their indices.
        auto& refl = crystal_phase::crystal_phases[0].reflections;
        refl.resize(2);
        refl[0].h = 1, refl[0].two_theta[0] = 25.3f;
        refl[1].h = 2, refl[1].k = 1, refl[1].two_theta[0] = 48.0f;
        int32_t status = 0;
        plot_edit_at(VELMO_EDIT_DELETE_BACKGROUND_POINT, 30.0, 0.0, &status);  // any edit ends in a refresh
        EXPECT_EQ(theMainWindow->xpdView()->reflectionCount(), 1);
        // A hidden first phase hides every row.
        crystal_phase::crystal_phases[0].style[8] = 0;
        plot_edit_at(VELMO_EDIT_DELETE_BACKGROUND_POINT, 30.0, 0.0, &status);
        EXPECT_EQ(theMainWindow->xpdView()->reflectionCount(), 0);
        refl.clear();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

TEST_F(ProgramStartup, AStructureReadAsksThroughTheWindowsChooser) {
    const QString cif = twoStructureCif();
    const std::string path = cif.toLocal8Bit().toStdString();
    const int code = runProgram({}, [&] {
        structure_files::StructureReadRequest request;
        request.choose = true;
        errormod::ERROR_TYPE err;

        answerRow = 2;
        structure_files::StructureReadResult picked;
        ASSERT_EQ(structure_files::read_structure_file(path, request, picked, err), 0) << err.message;
        ASSERT_EQ(choosers.size(), 1u);
        const ChooserSeen& seen = choosers[0];
        EXPECT_EQ(seen.title, "CIF File");
        EXPECT_EQ(seen.label, "2 crystal structures. Select one of them.");
        EXPECT_EQ(seen.headers, (QStringList{"Data block name", "Space group"}));
        ASSERT_EQ(seen.rows.size(), 2u);
        EXPECT_EQ(seen.rows[0].value(0), "data_1010914");
        EXPECT_EQ(seen.rows[1].value(0), "data_9008460");
        EXPECT_EQ(seen.rows[1].value(1), "F m -3 m");
        EXPECT_FALSE(picked.cancelled);
        EXPECT_EQ(picked.structure.block_name, "data_9008460");

        // Cancelling reads nothing.
        answerRow = 0;
        structure_files::StructureReadResult cancelled;
        ASSERT_EQ(structure_files::read_structure_file(path, request, cancelled, err), 0);
        EXPECT_EQ(choosers.size(), 2u);
        EXPECT_TRUE(cancelled.cancelled);
        EXPECT_TRUE(cancelled.atoms.empty());

        // Without the choose flag nobody is asked: the first structure.
        structure_files::StructureReadResult first;
        ASSERT_EQ(structure_files::read_structure_file(path, {}, first, err), 0);
        EXPECT_EQ(choosers.size(), 2u);
        EXPECT_EQ(first.structure.block_name, "data_1010914");
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ProgramStartup, ABackgroundFitWithoutSolutionIsReportedInTheWindow) {
    const QString pattern = copyOf(kPattern);
    bool ran = false;
    const int code = runProgram({pattern}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
        ASSERT_NE(p, nullptr);
        // The fit has no solution and the old curve stays.
        setUnsolvableBackgroundFit(*p);
        p->background_coef[0] = 14.0f;  // the curve of the last fit: 7 everywhere
        theMainWindow->setStatusText("before");
        int32_t status = 0;
        plot_edit_at(VELMO_EDIT_ADD_BACKGROUND_POINT, 30.0, 120.0, &status);  // moves the one anchor point
        EXPECT_EQ(p->background.front(), 7.0f);
        EXPECT_EQ(theMainWindow->statusText().toStdString(),
                  "Warning: the background fit with 3 coefficients to 1 anchor points has no solution; the "
                  "background is unchanged.");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
    // The listing lies beside the pattern, named after it, and holds it too.
    QFile listing(home.filePath("TiO2_0p4009-ZnO_0p6010--2min.out"));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    EXPECT_TRUE(listing.readAll().contains("the background fit with 3 coefficients"));
}

// The listing is written only as a regular file of its own: whatever else
// stands at its name is left alone, and the status line says so once.
TEST_F(ProgramStartup, AListingThatCannotBeWrittenIsSaidOnceInTheStatusLine) {
    const QString elsewhere = home.filePath("elsewhere.txt");
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep\n");
    }
    struct Case {
        QString name;                                  // the pattern's base name
        std::function<bool(const QByteArray&)> make;   // what stands at the listing's name
        QString reason;
    };
    const std::vector<Case> cases = {
        {"linked", [&](const QByteArray& p) { return ::symlink(QFile::encodeName(elsewhere).constData(), p.constData()) == 0; },
         "it is a symbolic link, not a regular file"},
        {"dangling", [&](const QByteArray& p) { return ::symlink(QFile::encodeName(home.filePath("made.txt")).constData(), p.constData()) == 0; },
         "it is a symbolic link, not a regular file"},
        {"piped", [](const QByteArray& p) { return ::mkfifo(p.constData(), 0600) == 0; }, "it is a pipe, not a regular file"},
        {"device", [](const QByteArray& p) { return ::mknod(p.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "it is a device, not a regular file"},
    };
    std::vector<QString> patterns, listings;
    for (const Case& c : cases) {
        patterns.push_back(home.filePath(c.name + ".xrdml"));
        listings.push_back(home.filePath(c.name + ".out"));
        ASSERT_TRUE(QFile::copy(kPattern, patterns.back()));
        if (!c.make(QFile::encodeName(listings.back()))) listings.back().clear();  // a device needs root
    }
    // Should a pipe be opened for writing, it waits for a reader: end the wait.
    std::atomic<bool> done{false};
    std::thread guard([&] {
        for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) ::close(::open(QFile::encodeName(listings[2]).constData(), O_RDONLY | O_NONBLOCK));
    });
    bool ran = false;
    const int code = runProgram({patterns[0]}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        for (std::size_t k = 0; k < cases.size(); ++k) {
            if (listings[k].isEmpty()) continue;
            theMainWindow->setStatusText("before");
            if (k > 0) theMainWindow->importPatterns({patterns[k]});
            QString shown = theMainWindow->statusText();
            datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
            ASSERT_NE(p, nullptr);
            // A background fit without a solution writes a warning to the listing.
            setUnsolvableBackgroundFit(*p);
            int32_t status = 0;
            plot_edit_at(VELMO_EDIT_ADD_BACKGROUND_POINT, 30.0, 120.0, &status);
            shown += " | " + theMainWindow->statusText();
            const QString notice = "The listing file " + listings[k] + " cannot be written (" + cases[k].reason +
                                   "); the run goes on without it.";
            EXPECT_EQ(shown.count(notice), 1) << shown.toStdString();
            EXPECT_TRUE(shown.contains("Warning: the background fit")) << shown.toStdString();
            // Said once: the next warning comes alone.
            plot_edit_at(VELMO_EDIT_ADD_BACKGROUND_POINT, 30.0, 130.0, &status);
            EXPECT_TRUE(theMainWindow->statusText().startsWith("Warning: the background fit"))
                << theMainWindow->statusText().toStdString();
        }
    });
    done = true;
    guard.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
    QFile kept(elsewhere);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep\n");
    EXPECT_FALSE(QFileInfo::exists(home.filePath("made.txt")));
    EXPECT_TRUE(QFileInfo(listings[1]).isSymLink());
}

// Without a database and without the default folder the window asks for a
// folder: "Choose folder..." scans the chosen one, "Manage Databases later"
// leaves the catalogue empty.
TEST_F(ProgramStartup, NoDatabaseFoundOffersAFolderOrLater) {
    struct Case {
        QMessageBox::StandardButton answer;
        bool scanned;
    };
    for (const Case& c : {Case{QMessageBox::Open, true}, Case{QMessageBox::Cancel, false}}) {
        SCOPED_TRACE(c.scanned ? "Choose folder..." : "Manage Databases later");
        QTemporaryDir caseHome;  // no settings, no VelmoDB folder
        ASSERT_TRUE(caseHome.isValid());
        startup_test::useTemporaryHome(caseHome);
        const QString chosen = caseHome.filePath("elsewhere");
        ASSERT_TRUE(QDir().mkpath(chosen + "/sub"));
        testdb::makeStandardDatabase(chosen + "/sub/mine");
        std::vector<prompts::Question> seen;
        prompts::setMessageHandler([&](const prompts::Question& q) {
            if (q.title != "No database found") return QMessageBox::Ok;
            seen.push_back(q);
            return c.answer;
        });
        QStringList folderCaptions;
        prompts::setFileHandler([&](const prompts::FileQuestion& f) {
            folderCaptions << f.caption;
            return prompts::FileAnswer{{chosen}, {}};
        });
        bool ran = false;
        QString storedFolder;
        QStringList names;
        EXPECT_EQ(runProgram({}, [&] {
                      ran = true;
                      storedFolder = QSettings().value("databases/defaultDir").toString();
                      for (const DatabaseEntry& e : AppState::databases()) names << e.name;
                  }),
                  0);
        prompts::setFileHandler({});
        ASSERT_TRUE(ran);
        ASSERT_EQ(seen.size(), 1u);
        const prompts::Question& q = seen.front();
        EXPECT_EQ(q.title, "No database found");
        EXPECT_EQ(q.text, "No crystallographic databases were found.\n\nThe default folder does not exist:\n  " +
                              caseHome.path() + "/VelmoDB");
        EXPECT_EQ(q.informativeText, "You can choose a different default folder, or manage databases later via "
                                     "Search > Manage Databases.");
        ASSERT_EQ(q.namedButtons.size(), 2);
        EXPECT_EQ(q.namedButtons[0].text, "Choose folder...");
        EXPECT_EQ(q.namedButtons[0].role, QMessageBox::ActionRole);
        EXPECT_EQ(q.namedButtons[1].text, "Manage Databases later");
        EXPECT_EQ(q.namedButtons[1].role, QMessageBox::RejectRole);
        EXPECT_EQ(folderCaptions, c.scanned ? QStringList{"Select VelmoDB folder"} : QStringList{});
        EXPECT_EQ(storedFolder, c.scanned ? chosen : QString());
        EXPECT_EQ(names, c.scanned ? QStringList{"mine"} : QStringList{});
    }
    startup_test::useTemporaryHome(home);
}

}  // namespace

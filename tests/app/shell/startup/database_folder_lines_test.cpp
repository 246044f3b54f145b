// What the start of the window says of the database folder (a build that
// was killed and is cleared, a file that is passed over) shows in the
// window's status line, as the core's warnings do, and not on standard
// error alone: once per start, and a line of later as it comes.
#include "tests/app/shell/startup/run_program.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "app/search/appstate.hpp"
#include "app/shell/mainwindow.hpp"
#include "app/widgets/prompts.hpp"
#include "tests/app/plantedfiles.hpp"
#include "tests/app/search/testdb.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>

#include <sys/wait.h>

namespace {

const QString kPattern = VELMO_SOURCE_DIR "/samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml";

class FolderLines : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        startup_test::useTemporaryHome(home);
        prompts::setMessageHandler([](const prompts::Question&) { return QMessageBox::Cancel; });
        QDir().mkpath(folder);
        testdb::makeStandardDatabase(folder + "/std");
        planted::writeFile(folder + "/mine.sq", "my notes\n");
        QDir().mkpath(folder + "/DB03");
        ASSERT_TRUE(WIFSIGNALED(testdb::buildOneCardKilledWhileWriting(folder + "/DB03/USR", 0)));
    }
    void TearDown() override {
        prompts::setMessageHandler({});
        setGuiFrontEnd({});
    }

    QTemporaryDir home;
    const QString folder = home.filePath("VelmoDB");
};

}  // namespace

namespace {

// The two lines of the start, each once, in what the status line shows.
void expectTheStartsLines(const QString& shown, const QString& folder) {
    EXPECT_EQ(shown.count(folder + "/mine.sq is passed over"), 1) << shown.toStdString();
    EXPECT_EQ(shown.count("the build of " + folder + "/DB03/USR by process"), 1) << shown.toStdString();
    EXPECT_TRUE(shown.contains("has ended without clearing its files")) << shown.toStdString();
}

}  // namespace

TEST_F(FolderLines, TheStartsLinesShowInTheStatusLineOnceAndALaterLineAsItComes) {
    bool ran = false;
    const int code = startup_test::runProgram({}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        expectTheStartsLines(theMainWindow->statusText(), folder);
        // A line at a time, cut to the room the line has: the window stays
        // within its screen, its docks in reach.
        QCoreApplication::processEvents();
        EXPECT_LE(theMainWindow->frameGeometry().width(), theMainWindow->screen()->availableGeometry().width());
        const auto* line = theMainWindow->findChild<QLabel*>("statusLabel");
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->text().contains('\n'));
        EXPECT_TRUE(line->text().endsWith(" more)")) << line->text().toStdString();
        // Once per start: the folder seen again says nothing new.
        theMainWindow->setStatusText("before");
        AppState::scanDatabaseFolder(folder);
        EXPECT_EQ(theMainWindow->statusText(), "before");
        // A line of later shows as it comes.
        planted::writeFile(folder + "/x.sq", "");
        AppState::scanDatabaseFolder(folder);
        EXPECT_EQ(theMainWindow->statusText().toStdString(),
                  ("Database files: " + folder + "/x.sq is passed over: it is no whole database of velmo's: "
                                                 "x.sq.info, x.sq.infostat, x.sq.search are missing.")
                      .toStdString());
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

// What the window says in its boxes and its status line it does not say on
// standard error too: the folder's lines, a database error, a file the
// core refuses (its framed copy).
TEST_F(FolderLines, TheWindowsTerminalRepeatsNothingTheWindowSays) {
    QStringList boxes;
    prompts::setMessageHandler([&boxes](const prompts::Question& q) {
        boxes << q.title + ": " + q.text;
        return QMessageBox::Cancel;
    });
    const QString garbage = home.filePath("garbage.xy");
    planted::writeFile(garbage, "this is no pattern\n");
    testing::internal::CaptureStderr();
    const int code = startup_test::runProgram({}, [&] {
        ASSERT_NE(theMainWindow, nullptr);
        EXPECT_TRUE(theMainWindow->statusText().contains("mine.sq is passed over"));
        reportDatabaseError("The files of the database come from different builds");
        theMainWindow->importPatterns({garbage});
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(boxes.join('\n').contains("Database Error: The files of the database come from different builds"))
        << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.join('\n').contains("garbage.xy")) << boxes.join('\n').toStdString();
    for (const char* repeated : {"passed over", "has ended without clearing", "Database Error", "velmo.search", "***"})
        EXPECT_EQ(err.find(repeated), std::string::npos) << repeated << " in:\n" << err;
}

// The pattern opened at the start says its own status first.
TEST_F(FolderLines, TheStartsLinesFollowThePatternOpenedAtTheStart) {
    bool ran = false;
    const int code = startup_test::runProgram({startup_test::copyInto(home, kPattern)}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        expectTheStartsLines(theMainWindow->statusText(), folder);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

// The update check runs the maintenance tool named in the settings, reads
// its answer, asks the user and starts the updater on Yes.
#include "app/shell/updatecheck.hpp"

#include "tests/app/gui_test_environment.hpp"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the update check against a shell script that stands in for the maintenance tool. The
// settings hold the script's path; it logs its arguments and prints a fixed answer, so a test can
// compare the questions asked, the tool's state and the log. The script and the user's answer must
// be in place before check() runs, since the question comes up during it. The version comparison
// at the end needs none of this.
class UpdateCheckTest : public ::testing::Test {
protected:
    // Settings outlive the test, while the script they name goes with its temporary folder.
    void TearDown() override { QSettings().remove("maintenanceTool"); }

    // A tool that logs its arguments and answers with the given output.
    QString writeTool(const QString& output, int exitCode = 0) {
        const QString path = dir.filePath("maintenancetool.exe");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The quoted 'EOF' stops the shell from expanding anything in the answer. The answer must
        // be empty or end in a newline, or the closing EOF would not stand on a line of its own.
        // The log is appended to, so a later updater run adds its line after the check's.
        f.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\ncat <<'EOF'\n%2EOF\nexit %3\n")
                    .arg(logPath(), output)
                    .arg(exitCode)
                    .toUtf8());
        // Closed before use: this flushes the script, and Linux refuses to execute a file still
        // open for writing.
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        QSettings().setValue("maintenanceTool", path);
        return path;
    }
    QString logPath() const { return dir.filePath("calls.log"); }
    QString calls() const {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Runs one check the way the main window does: the updater starts when
    // the check has ended with an update the user wants.
    void check(MaintenanceTool& tool) {
        // Connects anew on each call, so a second check() on the same tool would start the updater
        // twice.
        QObject::connect(&tool, &MaintenanceTool::stateChanged, &tool, [&tool](MaintenanceTool::ProcessState s) {
            if (s == MaintenanceTool::NotRunning && tool.hasUpdate()) tool.startMaintenanceTool();
        });
        QSignalSpy done(&tool, &MaintenanceTool::stateChanged);
        tool.checkUpdate();
        // The tool is idle before it starts, so its state alone would end the wait at once; two
        // changes mean it has started and stopped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tool.state() == MaintenanceTool::NotRunning && done.count() >= 2; },
                                    10000));
    }

    QTemporaryDir dir;
    PromptRecorder prompts;
};

const QString kUpdate = QStringLiteral("<updates>\n    <update name=\"velmo\" version=\"1.1.0\" size=\"1234\"/>\n</updates>\n");

TEST_F(UpdateCheckTest, YesStartsTheUpdaterFromTheTool) {
    writeTool(kUpdate);
    prompts.answers.push_back(QMessageBox::Yes);
    MaintenanceTool tool;
    check(tool);
    EXPECT_EQ(tool.latestVersion(), "1.1.0");
    EXPECT_EQ(tool.updateDetails(), kUpdate);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(prompts.asked[0].text.startsWith("<h3>Version 1.1.0 of velmo has been released!</h3>"));
    EXPECT_EQ(prompts.asked[0].defaultButton, QMessageBox::Yes);
    // The updater is a process of its own that may log after check() has returned, so the log is
    // polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls().contains("--start-updater"); }, 10000)) << calls().toStdString();
    EXPECT_TRUE(calls().startsWith("check-updates\n"));
}

TEST_F(UpdateCheckTest, NoStartsNothing) {
    writeTool(kUpdate);
    prompts.answers.push_back(QMessageBox::No);
    MaintenanceTool tool;
    check(tool);
    EXPECT_FALSE(tool.hasUpdate());
    // Something that must not happen cannot be waited for; the pause gives a wrongly started
    // updater time to log its call.
    QTest::qWait(200);
    EXPECT_EQ(calls(), "check-updates\n");
}

TEST_F(UpdateCheckTest, AnswersWithoutAnUpdateBlockListNoUpdate) {
    const QString answers[] = {
        QString(),
        QStringLiteral("There are no updates available for your installation.\n"),
        QStringLiteral("Warning: could not reach the repository\n"),
        QStringLiteral("No Updates Available\n"),
        QStringLiteral("Checking metadata... done\n"),
    };
    for (const QString& out : answers) {
        QString version;
        EXPECT_FALSE(MaintenanceTool::parseUpdates(out, &version)) << out.toStdString();
    }
    writeTool(QStringLiteral("Checking metadata... done\n"));
    MaintenanceTool tool;
    check(tool);
    EXPECT_FALSE(tool.hasUpdate());
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(prompts.asked[0].text.contains("Congratulations! You are running the latest version of velmo"));
    EXPECT_EQ(prompts.asked[0].buttons, QMessageBox::Close);
}

TEST_F(UpdateCheckTest, LastVersionOfSeveralUpdatesWins) {
    QString version;
    // The entry without a version does not clear 1.0.5, 1.2.0 then replaces it, and 9.9 is ignored
    // because it stands after the closing tag.
    EXPECT_TRUE(MaintenanceTool::parseUpdates(
        "<updates>\n <update version=\"1.0.5\"/>\n <update name=\"x\"/>\n <update version=\"1.2.0\"/>\n</updates>\n"
        " <update version=\"9.9\"/>\n",
        &version));
    EXPECT_EQ(version, "1.2.0");
}

TEST_F(UpdateCheckTest, MissingToolSaysTheCheckIsNotAvailable) {
    QSettings().setValue("maintenanceTool", dir.filePath("nothing-here"));
    MaintenanceTool tool;
    // Called directly, not through check(): the message must be there when the call returns, with
    // no event loop run in between.
    tool.checkUpdate();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(prompts.asked[0].text.startsWith("The update check is not available")) << prompts.asked[0].text.toStdString();
    EXPECT_EQ(tool.state(), MaintenanceTool::NotRunning);
    EXPECT_FALSE(tool.hasUpdate());
}

TEST_F(UpdateCheckTest, ToolErrorIsReported) {
    writeTool(QString(), 1);
    MaintenanceTool tool;
    check(tool);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "An error occurred while checking for a software update");
    EXPECT_FALSE(tool.hasUpdate());
}

}  // namespace

namespace {

TEST(Updater, ComparesVersionsPartByPart) {
    struct Case { const char* a; const char* b; bool newer; };
    // Parts compare as numbers, so 10 beats 9 although it sorts lower as text. When one version
    // only has more parts, the longer is newer: 1.1.0 beats 1.1, not the reverse. Equal versions
    // are not newer.
    const Case cases[] = {
        {"1.0.10", "1.0.9", true}, {"1.1", "1.1.0", false}, {"1.1.0", "1.1", true},
        {"2", "10", false},        {"1.0.4", "1.0.4", false}, {"1.x.5", "1.0.4", true},
    };
    for (const Case& c : cases) EXPECT_EQ(Updater::compareVersions(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

}  // namespace

#include "app/shell/guifrontend.hpp"

#include "app/search/appstate.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/widgets/prompts.hpp"
#include "app/shell/corebridge.hpp"
#include "app/shell/filesafety.hpp"
#include "app/shell/guicallbacks.hpp"
#include "app/shell/mainwindow.hpp"
#include "app/shell/resources.hpp"
#include "app/shell/wavelengthdialog.hpp"
#include "bridge/velmo_core.h"
#include "core/util/fileutil.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QSettings>
#include <QThread>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

void writeLine(const QString& text) {
    std::fputs((text + "\n").toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// The database folder's lines said before the window has shown its start.
QStringList& folderLinesOfTheStart() {
    static QStringList lines;
    return lines;
}
bool& startShown() {
    static bool shown = false;
    return shown;
}

// Each line of the database folder goes to the window's status line, as
// the core's warnings do: those of the start all at once when the window
// has shown it, any later one as it comes (from the window's thread).  A
// run that shows no window (automatic mode) writes them to standard error,
// as the console does.
void sayInWindow(const QString& line) {
    if (QThread::currentThread() != qApp->thread()) {
        QMetaObject::invokeMethod(qApp, [line] { sayInWindow(line); }, Qt::QueuedConnection);
        return;
    }
    if (startShown() && theMainWindow)
        theMainWindow->setStatusText(line);
    else
        folderLinesOfTheStart() << line;
}

void showFolderLinesOfTheStart(MainWindow& window, bool automatic) {
    startShown() = true;
    if (automatic)
        for (const QString& line : folderLinesOfTheStart()) writeLine(line);
    else if (!folderLinesOfTheStart().isEmpty())
        window.setStatusText(folderLinesOfTheStart().join('\n'));
    folderLinesOfTheStart().clear();
}

}  // namespace

void installGuiPrompts() {
    startShown() = false;
    folderLinesOfTheStart().clear();
    setDatabaseFilesNotice(sayInWindow);
    setDatabaseErrorReporter([](const QString& title, const QString& text) {
        prompts::critical(theMainWindow, title, text);
    });
    AppState::setNoDatabasePrompt([] {
        const QString folder = AppState::defaultDatabaseDir();
        prompts::Question q{QMessageBox::Warning, QObject::tr("No database found"),
                            QObject::tr("No crystallographic databases were found.\n\nThe default folder does not "
                                        "exist:\n  %1")
                                .arg(folder),
                            QMessageBox::NoButton, QMessageBox::NoButton};
        q.informativeText = QObject::tr("You can choose a different default folder, or manage databases later via "
                                        "Search > Manage Databases.");
        q.namedButtons = {{QObject::tr("Choose folder..."), QMessageBox::ActionRole, QMessageBox::Open},
                          {QObject::tr("Manage Databases later"), QMessageBox::RejectRole, QMessageBox::Cancel}};
        if (prompts::ask(theMainWindow, q) != QMessageBox::Open) return;
        const QString chosen = prompts::existingFolder(theMainWindow, QObject::tr("Select VelmoDB folder"),
                                                       QDir::homePath());
        if (chosen.isEmpty()) return;
        QSettings().setValue("databases/defaultDir", chosen);
        AppState::scanDatabaseFolder(chosen);
    });
}

namespace {

// The automatic mode shows no window, so nobody could answer a question:
// each one is a line on standard error and takes the answer the program
// would give by itself (the default button, else the one that changes
// nothing); a file that states no wavelength is read with Cu Kα1.
void answerEveryQuestionAlone() {
    prompts::setMessageHandler([](const prompts::Question& q) {
        writeLine("velmo: " + q.title + ": " + QString(q.text).replace('\n', ' ').simplified());
        if (q.defaultButton != QMessageBox::NoButton) return q.defaultButton;
        for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
            if (q.buttons.testFlag(b)) return b;
        return QMessageBox::NoButton;
    });
    prompts::setCheckedMessageHandler({});
    prompts::setFileHandler([](const prompts::FileQuestion&) { return prompts::FileAnswer{}; });
    prompts::setTextHandler([](const QString&, const QString&, QString*) { return false; });
    prompts::setColorHandler([](const QColor&, const QString&) { return QColor(); });
    prompts::setDialogHandler([](QDialog&) { return int(QDialog::Rejected); });
    WaveDialog::setRunner([](WaveDialog&) {
        writeLine(defaultWavelengthNote());
        return int(QDialog::Rejected);  // a rejected question answers Cu Kα1
    });
}

}  // namespace

int runGuiMode(QCoreApplication& app, const GuiRun& run) {
    if (run.flags.automatic_mode) answerEveryQuestionAlone();
    MainWindow::setDataFolder(run.dataFolder);
    registerGuiCallbacks();
    auto window = std::make_unique<MainWindow>();
    window->show();
    if (run.dataFolder.isEmpty()) {
        prompts::critical(window.get(), QObject::tr("Problem Occurred"), run.folderError);
        return 1;
    }
    RunFlags flags = run.flags;
    flags.no_graphics = 0;
    // Only a regular file of a sane size is read: a FIFO would block the start.
    // The file is read by its name's own bytes, which need not be text.
    QByteArray pattern = run.inputBytes.isEmpty() ? QFile::encodeName(run.inputFile) : run.inputBytes;
    PatternLimits limits{};
    get_pattern_limits(&limits);
    const std::string reason =
        run.inputFile.isEmpty() ? std::string() : fileutil::input_file_fault(pattern.toStdString(), limits.max_file_bytes);
    const QString fault = QFile::decodeName(QByteArray::fromStdString(reason));
    if (!fault.isEmpty()) {
        prompts::critical(window.get(), QObject::tr("Error"), QObject::tr("Cannot read the pattern file: %1").arg(fault));
        pattern.clear();
    }
    const QByteArray folder = QFile::encodeName(run.dataFolder);
    int32_t status = 0;
    startup_load(&flags, pattern.constData(), int32_t(pattern.size()), folder.constData(), int32_t(folder.size()),
                 &status);
    // The listing is named once the pattern has been read: a file that is
    // refused leaves none.
    if (status == 0 && !pattern.isEmpty()) nameListingFor(pattern);
    if (!fault.isEmpty()) status = 1;
    const bool patternRead = !pattern.isEmpty() && status == 0;
    if (patternRead) window->adoptOpenedPattern(run.inputFile);
    if (run.search.search) {
        if (patternRead)
            window->startSearchMatch();
        else
            window->searchByComposition(run.search);
    }
    showFolderLinesOfTheStart(*window, run.flags.automatic_mode != 0);
    if (run.flags.automatic_mode) return status != 0 ? 1 : 0;
    return app.exec();
}

void installGuiFrontEnd() { setGuiFrontEnd(makeGuiFrontEnd()); }

GuiFrontEnd makeGuiFrontEnd() {
    GuiFrontEnd frontEnd;
    frontEnd.createApplication = [](int& argc, char** argv) -> QCoreApplication* {
        // Without a runtime folder Qt takes one under /tmp itself but warns
        // on standard error first, before any message of the program; the
        // same folder is named here so that the warning does not appear.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            const QString runtime = QDir::tempPath() + "/runtime-" + QString::number(getuid());
            if (QDir().mkpath(runtime)) {
                QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
            }
        }
        auto* app = new QApplication(argc, argv);
        initShellResources();
        app->setWindowIcon(QIcon(":/images/images/velmo.png"));
        installGuiPrompts();
        return app;
    };
    frontEnd.run = runGuiMode;
    return frontEnd;
}

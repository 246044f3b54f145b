#include "app/shell/runmodes.hpp"

#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/search/appstate.hpp"
#include "app/dbfiles/dbconnection.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "app/search/searchsteps.hpp"
#include "app/widgets/prompts.hpp"
#include "app/shell/buildinfo.hpp"
#include "app/shell/cmdline.hpp"
#include "app/shell/console.hpp"
#include "app/shell/corebridge.hpp"
#include "app/shell/datafolder.hpp"
#include "app/shell/displayprobe.hpp"
#include "app/shell/filesafety.hpp"
#include "app/shell/logrules.hpp"
#include "bridge/velmo_core.h"
#include "core/util/fileutil.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/progress_line.hpp"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

// Runs inside malloc (the program's allocation functions call it for a small
// request that failed), so it may not allocate: no std::string, QString,
// stream or exception, only the fixed line below written by write(2) (the
// progress line's stream has its buffer since its line was written); nor
// take a lock that a path which allocates can hold (the progress line's lock
// is held by no code that allocates); nor run exit handlers or destructors,
// hence _exit.
void endOutOfMemory() {
    fileutil::progress_line_break();
    static const char line[] =
        "Error: velmo ran out of memory. A database being built is left as a killed build leaves it (the "
        "database in place unchanged); the next start of velmo clears what it left.\n";
    const ssize_t written = ::write(STDERR_FILENO, line, sizeof line - 1);
    (void)written;
    ::_exit(1);
}

namespace {

// A memory allocation that fails (a limit on the address space, ulimit -v)
// ends the program with one line and status 1 wherever it happens, also in
// an event handler the exception cannot leave: nothing more is allocated or
// cleared, so a database being built is left as a killed build leaves it,
// the database in place unchanged, and the next start clears the rest.
std::terminate_handler& previousTerminate() {
    static std::terminate_handler handler = nullptr;
    return handler;
}

[[noreturn]] void endOnTerminate() {
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            endOutOfMemory();
        } catch (...) {
        }
    }
    if (previousTerminate()) previousTerminate()();
    std::abort();
}

GuiFrontEnd& guiFrontEnd() {
    static GuiFrontEnd frontEnd;
    return frontEnd;
}

void writeError(const QString& text) {
    fileutil::progress_line_break();
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// Text to standard output as it stands (up to a NUL, as printf's "%s").
void writeOut(const std::string& text) { std::fputs(text.c_str(), stdout); }

QtMessageHandler& toolkitHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Log lines start on a line of their own, not on the end of a progress line.
void consoleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    fileutil::progress_line_break();
    if (toolkitHandler()) toolkitHandler()(type, context, text);
}

// On the console log lines keep clear of the progress line, and database
// errors are lines of their own.
void consoleLogging() {
    static const bool installed = [] {
        toolkitHandler() = qInstallMessageHandler(consoleMessage);
        return true;
    }();
    Q_UNUSED(installed);
    setDatabaseErrorReporter([](const QString& title, const QString& text) {
        writeError(title + ": " + QString(text).replace('\n', ' ') + "\n");
    });
    setDatabaseFilesNotice([](const QString& line) { writeError(line + "\n"); });
}

int runDatabaseCreation(const DbCreationOptions& options, const QString& dataFolder, const QString& folderError) {
    if (dataFolder.isEmpty()) {
        writeError(folderError + "\n");
        return 1;
    }
    if (!initChemicalTables(dataFolder)) {
        writeError("Error: could not initialise chemical tables.\n");
        return 1;
    }
    if (options.source == 1) {
        writeOut(std::string("Reading PDF-2 file: ") + options.pdf2File.toLocal8Bit().constData() + "\n");
        QString why;
        const bool ok = buildPdf2Database(options.outputBase, options.pdf2File, pdf2Progress, &why);
        if (!ok) {
            if (!why.isEmpty()) writeError("Error: " + why + "\n");
            writeError("Error: could not build PDF-2 database.\n");
            return 1;
        }
        fileutil::progress_line_break();
        writeOut("Done.\n");
        return 0;
    }
    installCoreCardFunction();
    // A folder without CIF files would replace an existing database with an
    // empty one; it is refused instead.  A file the build cannot read (a name
    // that does not survive the file-name encoding) is one: the build names
    // it with the reason.
    if (scanCifFolder(options.cifFolder, options.recursive).isEmpty()) {
        writeError("Error: no CIF files found in " + options.cifFolder + "\n");
        return 1;
    }
    writeOut(std::string(options.inorganicOnly ? "Scanning CIF folder (inorganic only): " : "Scanning CIF folder: ") +
             options.cifFolder.toLocal8Bit().constData() + "\n");
    std::fflush(stdout);  // before the first warning on standard error
    CifBuildCounts counts;
    QString why;
    const bool ok = buildCifDatabase(options.outputBase, options.cifFolder, options.recursive, options.inorganicOnly,
                                     cifProgress, &counts, &why);
    // Every file that gave no card is named, so a user can see what is missing.
    for (const QString& refused : counts.refused) writeError("  no card: " + refused + "\n");
    if (!ok) {
        if (!why.isEmpty()) writeError("Error: " + why + "\n");
        writeError("Error: could not build CIF database.\n");
        return 1;
    }
    fileutil::progress_line_break();
    if (options.inorganicOnly)
        writeOut("Done: " + numfmt::int_text(counts.ok) + " ok, " + numfmt::int_text(counts.skipped) +
                 " skipped (not inorganic), " + numfmt::int_text(counts.errors) + " errors.\n");
    else
        writeOut("Done: " + numfmt::int_text(counts.ok) + " ok, " + numfmt::int_text(counts.errors) + " errors.\n");
    return 0;
}

int runConsole(const RunFlags& flags, const SearchOptions& search, const QString& inputFile,
               const QByteArray& inputBytes, const QString& inputFolder, const QString& dataFolder,
               const QString& folderError) {
    Q_UNUSED(flags);
    // A folder is no pattern: searching on would answer a different question.
    if (!inputFolder.isEmpty()) {
        writeError("Error: " + inputFolder + " is a folder, not a pattern file.\n");
        return 1;
    }
    bool patternRead = false;
    if (!inputFile.isEmpty()) {
        if (dataFolder.isEmpty()) {
            writeError(folderError + "\n");
            return 1;
        }
        // The file is read by its name's own bytes, which need not be text.
        const QByteArray pattern = inputBytes.isEmpty() ? QFile::encodeName(inputFile) : inputBytes;
        PatternLimits limits{};
        get_pattern_limits(&limits);
        if (const std::string fault = fileutil::input_file_fault(pattern.toStdString(), limits.max_file_bytes);
            !fault.empty()) {
            writeError("Error: cannot read the pattern file: " + QFile::decodeName(QByteArray::fromStdString(fault)) + "\n");
            return 1;
        }
        PatternCore* core = patternCore();
        if (!core) {
            writeError("Error: reading pattern files is not available in this build.\n");
            return 1;
        }
        const int status = core->startupLoad(pattern.toStdString(), QFile::encodeName(dataFolder).toStdString());
        if (status != 0) {
            // The report above names the file and says why.
            writeError("Error: could not read the pattern file.\n");
            return 1;
        }
        patternRead = true;
        // As in the automatic mode: nobody is asked, so the user is told.
        uint8_t assumed = 0;
        pattern_wavelength(&assumed);
        if (assumed) writeError(defaultWavelengthNote() + "\n");
    }
    if (!search.search) return 0;
    return patternRead ? runSearchMatchCli(search) : runCompositionQueryCli(search);
}

}  // namespace

void setGuiFrontEnd(GuiFrontEnd frontEnd) { guiFrontEnd() = std::move(frontEnd); }

namespace {
bool haveGui() { return guiFrontEnd().run && guiFrontEnd().createApplication; }
bool isFolder(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool wantGraphics(int argc, char* argv[]) { return haveGui() && prepareGuiPlatform(argc, argv); }

int velmoMain(int argc, char* argv[]) {
    previousTerminate() = std::set_terminate(endOnTerminate);
    // The command line is read first: only a run that shows the main
    // window looks for a display (help, the version, a database build and
    // the console never wait on one), and GUI or console is decided before
    // the application object exists, so a missing display never has to be
    // recovered from half-way.  The toolkit's own options are taken out as
    // the GUI application would take them, in the console too.
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "main", "Software for qualitative phase analysis from powder diffraction data:"));
    QString inputFile, inputFolder, errorText;
    RunFlags flags{0, 0, 0, -1.0f};
    DbCreationOptions dbOptions;
    SearchOptions searchOptions;
    bool testMode = false;
    const std::int32_t parsed = parseCommandLine(parser, withoutToolkitOptions(programArguments(argc, argv)), inputFile,
                                                 flags, dbOptions, searchOptions, errorText, testMode, inputFolder);
    const bool windowWanted = parsed == ParseRun && !flags.no_graphics;
    const bool graphics = windowWanted && wantGraphics(argc, argv);
    std::unique_ptr<QCoreApplication> app(graphics ? guiFrontEnd().createApplication(argc, argv)
                                                   : new QCoreApplication(argc, argv));
    applyProgramLogRules();
    QCoreApplication::setApplicationVersion(applicationVersion());
    QCoreApplication::setApplicationName(applicationKey());
    QCoreApplication::setOrganizationName("Wq");
    QCoreApplication::setOrganizationDomain("velmo.example.org");
    if (QLocale::system().decimalPoint() == QStringLiteral(",")) {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }

    switch (parsed) {
    case ParseError:
        writeError(errorText + "\n\n" + parser.helpText());
        return 1;
    case ParseVersion:
        std::fputs(versionReport().toLocal8Bit().constData(), stdout);
        return 0;
    case ParseHelp:
        parser.showHelp(0);
    default:
        break;
    }
    if (const QString unused = optionsWithoutEffect(parser); !unused.isEmpty()) {
        writeError("Error: " + unused + "\n");
        return 1;
    }

    // A settings file that is a FIFO, a device or huge would block the run
    // or be replaced by the next write: it is neither read nor written.
    if (const QString fault = filesafety::settingsFault(); !fault.isEmpty()) {
        writeError("Error: " + fault + "\n");
        if (graphics && !flags.automatic_mode) prompts::critical(nullptr, "Problem Occurred", fault);
        return 1;
    }
    // Nobody answers a question in the console or in automatic mode: a
    // missing database is one line on standard error (a database build
    // needs none).
    if ((!graphics || flags.automatic_mode) && !dbOptions.create)
        AppState::setNoDatabasePrompt([] {
            writeError("velmo: no reference database found; the default folder does not exist: " +
                       AppState::defaultDatabaseDir() + "\n");
        });
    if (!graphics) {
        if (windowWanted && !haveGui())
            writeError("velmo: this build has no graphical interface; running without graphics.\n");
        else if (windowWanted)
            qWarning().noquote() << formatBanner("The Display cannot be accessed !!!\nProgram will go on without graphics", 50);
        flags.no_graphics = 1;
        consoleLogging();
    }
    setPatternCore(bridgePatternCore());
    AppState::initDatabases();
    QString folderError;
    const QString dataFolder = findProgramDataFolder({"syminfo.lib", "AtomProperties.xen"}, folderError);

    // An input named by bytes that are not text in the system's encoding is
    // found by those bytes.
    QByteArray inputBytes;
    if (!inputFile.isEmpty()) {
        inputBytes = nativeArgument(argc, argv, inputFile);
        if (isFolder(inputBytes)) {
            inputFolder = inputFile;
            inputFile.clear();
            inputBytes.clear();
        }
    }

    int code = 0;
    if (dbOptions.create)
        code = runDatabaseCreation(dbOptions, dataFolder, folderError);
    else if (flags.no_graphics)
        code = runConsole(flags, searchOptions, inputFile, inputBytes, inputFolder, dataFolder, folderError);
    else
        code = guiFrontEnd().run(*app, GuiRun{flags, inputFile, dataFolder, folderError, searchOptions, inputBytes});
    AppState::dbManager().closeDatabases();
    return code;
}

// Command line, data folder, file utilities, banner and build information.
#include "app/shell/buildinfo.hpp"
#include "app/shell/cmdline.hpp"
#include "app/shell/console.hpp"
#include "app/shell/corebridge.hpp"
#include "app/shell/datafolder.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Gathers what parseCommandLine hands back through its many reference parameters. Each call of
// parse() builds a new one, so nothing set by one command line can leak into the checks of the
// next.
struct Parsed {
    int result;
    QString error, inputFile, inputFolder;
    RunFlags flags{0, 0, 0, -1.0f};
    DbCreationOptions db;
    SearchOptions search;
    bool test = false;
};

Parsed parse(QStringList args) {
    // QCommandLineParser takes the first argument as the program name and skips it. Without this
    // entry the first option of each case would be lost.
    args.prepend("velmo");
    QCommandLineParser parser;
    Parsed p;
    p.result = parseCommandLine(parser, args, p.inputFile, p.flags, p.db, p.search, p.error, p.test, p.inputFolder);
    return p;
}

}  // namespace

TEST(CommandLine, OptionCombinationsAndTheirMessages) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString file = dir.filePath("pdf2.dat");
    // The temporary QFile creates an empty file and closes it at once. The option checks only need
    // a path that exists as a file, which also serves as the --cifdir value that is no folder.
    QFile(file).open(QIODevice::WriteOnly);
    // The results seen here are 0 to go on, 1 for an error with a message, 2 for the version and 3
    // for the help. Version wins over help, and also over the error that two pattern names would
    // give.
    struct Case { QStringList args; int result; QString error; } cases[] = {
        {{"--createdb", "--pdf2", file, "--cifdir", folder, "--dbout", "x"}, 1,
         "Options --pdf2 and --cifdir are mutually exclusive."},
        {{"--createdb", "--dbout", "x"}, 1, "Option --createdb requires either --pdf2 <file> or --cifdir <folder>."},
        {{"--createdb", "--cifdir", folder}, 1, "Option --createdb requires --dbout <dbpath>."},
        {{"--createdb", "--pdf2", "/no/such/pdf2.dat", "--dbout", "x"}, 1, "PDF-2 file not found: /no/such/pdf2.dat"},
        {{"--createdb", "--cifdir", file, "--dbout", "x"}, 1, "CIF folder not found: " + file},
        {{"--search", "--exact", "--contains-any"}, 1, "Options --exact and --contains-any are mutually exclusive."},
        {{"--exact", "--contains-any"}, 0, ""},
        {{"--pdf2", file}, 0, ""},
        {{"a.xy", "b.xy"}, 1, "Several 'name' arguments specified."},
        {{"--version", "a.xy", "b.xy"}, 2, ""},
        {{"--help"}, 3, ""},
        {{"--version", "--help"}, 2, ""},
        {{"--test"}, 0, ""},
        {{"--composition"}, 1, "Missing value after '--composition'."},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << c.args.join(' ').toStdString();
        // An empty expected error means the message is not compared, so the cases with results 0,
        // 2 and 3 check the result alone.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(p.error, c.error) << c.args.join(' ').toStdString();
        }
    }
    const Parsed unknown = parse({"--frobnicate"});
    EXPECT_EQ(unknown.result, 1);
    EXPECT_TRUE(unknown.error.contains("frobnicate"));
}

TEST(CommandLine, RecordsAreFilled) {
    QTemporaryDir dir;
    // The folder is joined to its option by "=" while --dbout takes the next argument, so both
    // spellings are covered. Parsing leaves /tmp/db uncreated.
    Parsed p = parse({"--createdb", "--cifdir=" + dir.path(), "--recursive", "--inorganic", "--dbout", "/tmp/db"});
    ASSERT_EQ(p.result, 0);
    EXPECT_TRUE(p.db.create);
    EXPECT_EQ(p.db.source, 2);
    EXPECT_TRUE(p.db.recursive && p.db.inorganicOnly);
    EXPECT_EQ(p.db.outputBase, "/tmp/db");
    EXPECT_EQ(p.flags.no_graphics, 1);  // creation always runs in the console

    p = parse({"--nogui", "--auto", "--search", "--composition", "  Ca NOT O  ", "--contains-any", "si.xy"});
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.flags.no_graphics, 1);
    EXPECT_EQ(p.flags.automatic_mode, 1);
    // parse() starts this field at -1, so the check holds as long as parsing leaves it alone or
    // writes the same value.
    EXPECT_EQ(p.flags.reserved_real, -1.0f);
    EXPECT_TRUE(p.search.search);
    EXPECT_EQ(p.search.composition, "Ca NOT O");
    EXPECT_TRUE(p.search.containsAny);
    EXPECT_EQ(p.inputFile, "si.xy");

    p = parse({"--composition", "Fe", dir.path()});  // without --search: ignored; a folder is no input file
    EXPECT_TRUE(p.search.composition.isEmpty());
    EXPECT_TRUE(p.inputFile.isEmpty());
    EXPECT_EQ(p.inputFolder, dir.path());
    // Pins the size of the record: a field added or widened changes the 16 bytes and fails here.
    EXPECT_EQ(sizeof(RunFlags), 16u);
}

// The folders are filled step by step and the same call is repeated after each step, so the order
// of the blocks matters: each expectation rests on the files created before it.
TEST(DataFolder, InstalledLayoutFirstAndClearMessages) {
    QTemporaryDir dir;
    QDir root(dir.path());
    root.mkpath("bin");
    const QString exe = root.filePath("bin");
    const QString installed = QDir(dir.path()).absolutePath() + "/share/velmo/files/";
    const QString beside = exe + "/velmodir/";
    const QStringList required{"syminfo.lib", "AtomProperties.xen"};
    auto touch = [](const QString& path) { QFile(path).open(QIODevice::WriteOnly); };
    QString error;

    EXPECT_TRUE(findProgramDataFolderFrom(exe, required, error).isEmpty());
    // With neither folder present, the message names the installed folder and not the one beside
    // the program.
    EXPECT_EQ(error, "Folder not found: " + installed);

    root.mkpath("share/velmo/files");
    touch(installed + "syminfo.lib");
    // The installed folder now exists but holds one of the two required files, so the message
    // moves on to the file that is missing.
    EXPECT_TRUE(findProgramDataFolderFrom(exe, required, error).isEmpty());
    EXPECT_EQ(error, "Program file not found: " + installed + "AtomProperties.xen");

    QDir().mkpath(beside);
    touch(beside + "syminfo.lib");
    touch(beside + "AtomProperties.xen");
    // The installed folder is still incomplete, so the complete one beside the program is taken.
    // The error left by the previous call must be cleared, since the same string is passed each
    // time.
    EXPECT_EQ(findProgramDataFolderFrom(exe, required, error), QDir(beside).absolutePath() + "/");
    EXPECT_TRUE(error.isEmpty());

    touch(installed + "AtomProperties.xen");
    // Once both folders are complete, the installed one wins.
    EXPECT_EQ(findProgramDataFolderFrom(exe, required, error), QDir(installed).absolutePath() + "/");
}

TEST(FileUtilities, NamesAndWritability) {
    // Just the part after the last dot goes, and a dot that begins the name starts no extension.
    EXPECT_EQ(removeFileExtension("scan.tar.xy"), "scan.tar");
    EXPECT_EQ(removeFileExtension(".profile"), ".profile");
    EXPECT_EQ(removeFileExtension("noext"), "noext");

    QTemporaryDir dir;
    const QString out = dir.filePath("run.out");
    QString path = out;
    makeWritableFileName(path);
    EXPECT_EQ(path, out);  // does not exist: unchanged
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    EXPECT_TRUE(isFileWritable(out));
    QFile(out).setPermissions(QFileDevice::ReadOwner);
    // The first numbered name is occupied by a read-only file too, so the search for a name has to
    // go past run(1).out to run(2).out.
    QFile first(dir.filePath("run(1).out"));
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    first.close();
    first.setPermissions(QFileDevice::ReadOwner);
    if (!isFileWritable(out)) {  // running as root every file is writable
        EXPECT_EQ(uniqueFileName(out), dir.filePath("run(2).out"));
        makeWritableFileName(path);
        EXPECT_EQ(path, dir.filePath("run(2).out"));
    }
    QFile check(out);
    check.open(QIODevice::ReadOnly);
    EXPECT_EQ(check.readAll(), "keep");  // the test never changes content
    // A missing file counts as not writable, although makeWritableFileName keeps a missing name
    // unchanged. Callers cannot use one answer for the other.
    EXPECT_FALSE(isFileWritable(dir.filePath("absent")));
    EXPECT_TRUE(setCurrentDirFromFile("").isEmpty());
}

TEST(FileUtilities, ListingNamesKeepThePatternNameByteForByte) {
    QTemporaryDir dir;
    // Paths are compared as bytes in the file system's encoding, because a detour through QString
    // could not be relied on to keep \xff\xfe.
    const QByteArray d = QFile::encodeName(dir.path());
    struct Case {
        QByteArray pattern, listing;
    } cases[] = {
        {"/scan.xy", "/scan.out"},
        {"/scan.tar.xy", "/scan.out"},                  // up to the first "."
        {"/noext", "/noext.out"},
        {"/.x.dat", "/.x.out"},                         // a hidden file keeps its own name
        {"/..x", "/..x.out"},
        {"/scan\xff\xfe.xrdml", "/scan\xff\xfe.out"},  // not UTF-8: the bytes as they are
    };
    // None of these patterns or listings exists on disk, so the expected names come from the name
    // rules alone.
    for (const Case& c : cases) EXPECT_EQ(listingPathFor(d + c.pattern), d + c.listing) << c.pattern.constData();
    // A relative name lies in the working folder.
    EXPECT_EQ(listingPathFor("rel.xy"), QFile::encodeName(QDir::currentPath()) + "/rel.out");

    // A listing that is there and cannot be written gives way to a free
    // name; a link keeps its name (the core refuses it and says so).
    QFile(dir.filePath("run.out")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("run.out")).setPermissions(QFileDevice::ReadOwner);
    if (::access(QFile::encodeName(dir.filePath("run.out")).constData(), W_OK) != 0) {  // not as root
        EXPECT_EQ(listingPathFor(d + "/run.xy"), d + "/run(1).out");
    }
    // The target is never created, so the link dangles. A check that follows links would find
    // nothing there, yet the name must still come out unchanged.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("link.out")));
    EXPECT_EQ(listingPathFor(d + "/link.xy"), d + "/link.out");
}

TEST(ConsoleText, BannerAndProgress) {
    // The width counts the frame but not the blank before it: width 4 gives rows of five
    // characters, and an empty text still gets one row.
    EXPECT_EQ(formatBanner("", 4), " ****\r\n *  *\r\n ****\r\n");
    const QString two = formatBanner("The Display cannot be accessed !!!\nProgram will go on without graphics", 50);
    const QStringList lines = two.split("\r\n", Qt::SkipEmptyParts);
    // Top border, text, blank row, text, bottom border. The blank row survives the split because
    // it still carries its stars.
    ASSERT_EQ(lines.size(), 5);
    for (const QString& l : lines) EXPECT_EQ(l.size(), 51);
    // Width 50 leaves 48 columns inside the frame. This text has 34 characters, so 7 blanks go on
    // each side; the next has 35, and the odd blank goes to the right, leaving 6 on the left.
    EXPECT_TRUE(lines[1].startsWith(" *       The Display"));
    EXPECT_TRUE(lines[3].startsWith(" *      Program"));
    EXPECT_EQ(lines[2], " *" + QString(48, ' ') + "*");

}

namespace {

// A terminal for the console's output: the far side of a pseudo-terminal,
// in raw mode so that what is written arrives as it was written.
struct Terminal {
    int master = -1;
    std::FILE* out = nullptr;
    Terminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        // A failure here or below leaves out null, which the test must check before writing. The
        // destructor still closes whatever was opened.
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) return;
        // Without raw mode the terminal's output processing would by default turn "\n" into
        // "\r\n", and the exact comparisons would fail.
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        // The stream now owns the descriptor, so fclose in the destructor closes it too.
        out = ::fdopen(slave, "w");
    }
    ~Terminal() {
        if (out) std::fclose(out);
        if (master >= 0) ::close(master);
    }
    // Flushes the stream, then collects bytes until none arrive for 100 ms; a plain read would
    // block while the other end is open. The bytes are consumed, so the next call returns just
    // what was written since.
    std::string written() {
        std::fflush(out);
        std::string text;
        char buf[512];
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, size_t(n));
        }
        return text;
    }
};

std::string fileText(std::FILE* f) {
    // Rewinding flushes pending output and lets the stream change from writing to reading. The
    // file stays open for the caller to close.
    std::rewind(f);
    std::string text;
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
}

// Five reports yield three drawn values, 0, 33 and 100: a total of 0 counts as 0 percent, and a
// repeated percentage draws nothing.
void runProgress(std::FILE* out) {
    ConsoleProgress progress(out);
    progress(0, 0);
    progress(1, 0);  // still 0: nothing new
    progress(1, 3);  // 33
    progress(1, 3);
    progress(3, 3);
    printCards(out, {});
}

}  // namespace

// On a terminal the percentage is redrawn in place and the count of cards
// is written over it; in a pipe or a log there is no carriage return at all.
TEST(ConsoleText, ProgressIsRedrawnInPlaceOnlyOnATerminal) {
    Terminal terminal;
    ASSERT_NE(terminal.out, nullptr) << "no pseudo-terminal";
    runProgress(terminal.out);
    // Each value is padded to five columns before its percent sign, so a shorter number fully
    // covers the last one. The longer "Found" line then overwrites the 100%.
    EXPECT_EQ(terminal.written(), "\r    0%\r   33%\r  100%\rFound 0 card(s):\n");
    printCards(terminal.out, {});  // no progress before it
    // The carriage return comes from printCards itself whenever its output is a terminal, whether
    // or not progress was drawn.
    EXPECT_EQ(terminal.written(), "\rFound 0 card(s):\n");

    std::FILE* file = std::tmpfile();
    runProgress(file);
    EXPECT_EQ(fileText(file), "Found 0 card(s):\n");
    std::fclose(file);
}

TEST(BuildInformation, FourLineVersionReport) {
    const QStringList lines = versionReport().split('\n');
    ASSERT_EQ(lines.size(), 5);  // four lines, each ended by "\n"
    EXPECT_TRUE(lines[0].endsWith(" Version 1.0.4"));
    EXPECT_TRUE(lines[1].startsWith("Created on "));
    EXPECT_TRUE(lines[2].startsWith("Compiled on ") && lines[2].endsWith(", RELEASE)"));
    // Ties the report to Qt 6 but leaves the minor version open.
    EXPECT_TRUE(lines[3].startsWith("Graphical User Interface based on Qt libraries (V.6."));
}

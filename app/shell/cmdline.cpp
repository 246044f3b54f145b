/*
 * Turns the raw arguments into decoded text, filters out what belongs to the toolkit, and fills
 * the option records that decide what the program runs. parseCommandLine stops at the first
 * problem and reports it through its return code and errorText, without printing or exiting.
 * optionsWithoutEffect queries the same parser afterwards, so it depends on the options declared
 * there. nativeArgument goes the other way, from a decoded argument back to its original bytes,
 * and therefore relies on the same local decoding as programArguments.
 */
#include "app/shell/cmdline.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

// The output records are reset only once parsing has succeeded and neither version nor help was
// asked for; before that they keep the caller's values. inputFile and inputFolder are written only
// when a positional argument is present, so the caller must initialise them. On ParseError the
// records may be partly filled.
std::int32_t parseCommandLine(QCommandLineParser& parser, const QStringList& args, QString& inputFile,
                              RunFlags& runFlags, DbCreationOptions& dbOptions, SearchOptions& searchOptions,
                              QString& errorText, bool& testMode, QString& inputFolder) {
    parser.addPositionalArgument("file1", QCoreApplication::translate("main", "Input file, optionally"),
                                 QCoreApplication::translate("main", "[file1]"));
    // This also declares "help-all", which is why that name can be queried below without an option
    // object of its own.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption nogui("nogui", "Run the program without graphics");
    const QCommandLineOption autoMode("auto", "Run the program in automatic mode");
    const QCommandLineOption test("test", "Run the program in test mode");
    const QCommandLineOption createdb("createdb", "Create a Velmo SQLite database");
    const QCommandLineOption pdf2("pdf2", "Path to pdf2.dat file (source: PDF-2)", "pdf2file");
    const QCommandLineOption cifdir("cifdir", "Folder containing .cif files (source: CIF)", "folder");
    const QCommandLineOption recursive("recursive", "Scan CIF folder recursively");
    const QCommandLineOption inorganic("inorganic", "Include only inorganic structures (CIF source only)");
    const QCommandLineOption dbout("dbout", "Output database base path (without extension)", "dbpath");
    const QCommandLineOption search("search", "Run a database search and show results");
    const QCommandLineOption composition(
        "composition",
        "Composition filter formula (e.g. \"Al AND Si\", \"Ti OR Fe\", \"Ca NOT O\"). "
        "Operators: AND, OR, NOT (case-insensitive).",
        "formula");
    const QCommandLineOption exact(
        "exact", "Exact composition: match structures containing exactly the listed elements and no others");
    const QCommandLineOption containsAny(
        "contains-any", "Contains-any composition: match structures whose elements are a subset of the listed ones");
    parser.addOptions({nogui, autoMode, test, createdb, pdf2, cifdir, recursive, inorganic, dbout, search,
                       composition, exact, containsAny});

    // parse only reports failure, whereas process would print a message and end the program
    // itself; here the caller decides what to do.
    if (!parser.parse(args)) {
        errorText = parser.errorText();
        return ParseError;
    }
    // Version and help are answered before any combination check, so "--createdb --version" does
    // not complain about a missing source. Version wins when both are given.
    if (parser.isSet(version)) return ParseVersion;
    // The toolkit's "--help-all" is a help request too, not a run.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) return ParseHelp;

    runFlags = RunFlags{0, 0, 0, -1.0f};
    dbOptions = DbCreationOptions{};
    searchOptions = SearchOptions{};
    if (parser.isSet(nogui)) runFlags.no_graphics = 1;
    if (parser.isSet(autoMode)) runFlags.automatic_mode = 1;
    testMode = parser.isSet(test);

    if (parser.isSet(createdb)) {
        dbOptions.create = true;
        // Building a database implies a run without graphics, even if --nogui was not given.
        runFlags.no_graphics = 1;
        // Together with the next test this leaves exactly one source, so the branch on pdf2 below
        // can treat its else as the CIF case.
        if (parser.isSet(pdf2) && parser.isSet(cifdir)) {
            errorText = "Options --pdf2 and --cifdir are mutually exclusive.";
            return ParseError;
        }
        if (!parser.isSet(pdf2) && !parser.isSet(cifdir)) {
            errorText = "Option --createdb requires either --pdf2 <file> or --cifdir <folder>.";
            return ParseError;
        }
        if (!parser.isSet(dbout)) {
            errorText = "Option --createdb requires --dbout <dbpath>.";
            return ParseError;
        }
        dbOptions.outputBase = parser.value(dbout);
        if (parser.isSet(pdf2)) {
            dbOptions.source = 1;
            dbOptions.pdf2File = parser.value(pdf2);
            if (!QFileInfo::exists(dbOptions.pdf2File)) {
                errorText = QStringLiteral("PDF-2 file not found: %1").arg(dbOptions.pdf2File);
                return ParseError;
            }
        } else {
            dbOptions.source = 2;
            dbOptions.cifFolder = parser.value(cifdir);
            // The two scan options are read only for a CIF source; with --pdf2 they are accepted
            // and leave the defaults in place.
            dbOptions.recursive = parser.isSet(recursive);
            dbOptions.inorganicOnly = parser.isSet(inorganic);
            if (!QFileInfo(dbOptions.cifFolder).isDir()) {
                errorText = QStringLiteral("CIF folder not found: %1").arg(dbOptions.cifFolder);
                return ParseError;
            }
        }
    }

    // Composition options are stored only under --search. Without it they stay at their defaults,
    // and the exclusion of --exact and --contains-any is not checked either.
    if (parser.isSet(search)) {
        searchOptions.search = true;
        if (parser.isSet(composition)) {
            // Trimming first makes a formula of blanks count as empty, so it is refused instead of
            // starting an unrestricted search.
            searchOptions.composition = parser.value(composition).trimmed();
            if (searchOptions.composition.isEmpty()) {
                errorText = "Option --composition requires a formula (e.g. --composition \"Ca NOT O\").";
                return ParseError;
            }
        }
        if (parser.isSet(exact) && parser.isSet(containsAny)) {
            errorText = "Options --exact and --contains-any are mutually exclusive.";
            return ParseError;
        }
        searchOptions.exact = parser.isSet(exact);
        searchOptions.containsAny = parser.isSet(containsAny);
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        errorText = "Several 'name' arguments specified.";
        return ParseError;
    }
    if (positional.size() == 1) {
        // Only an existing folder becomes inputFolder. Any other path, including one that does not
        // exist, goes to inputFile, and its existence is not checked here.
        if (QFileInfo(positional[0]).isDir())
            inputFolder = positional[0];
        else
            inputFile = positional[0];
    }
    // A search needs something to search for: a pattern or a composition.
    if (searchOptions.search && positional.isEmpty() && searchOptions.composition.isEmpty()) {
        errorText = "Option --search requires a pattern file or --composition <formula>.";
        return ParseError;
    }
    return ParseRun;
}

QString optionsWithoutEffect(const QCommandLineParser& parser) {
    // The parser has to be asked because parseCommandLine does not copy a composition given
    // without --search into its record.
    if (parser.isSet("composition") && !parser.isSet("search"))
        return QStringLiteral("Option --composition requires --search (e.g. --search --composition \"%1\").")
            .arg(parser.value("composition").trimmed());
    return {};
}

QStringList programArguments(int argc, char* argv[]) {
    QStringList args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}

QStringList withoutToolkitOptions(const QStringList& args) {
    // What the GUI application and its X platform remove from the
    // arguments: options with a value, options alone, and "-name=value".
    static const QStringList withValue = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowtitle",
        "qwindowicon", "session", "style", "stylesheet", "display", "geometry", "title", "icon", "name", "visual"};
    static const QStringList alone = {"reverse", "widgetcount", "testability", "qdevel", "nograb", "dograb"};
    static const QStringList withEquals = {"qmljsdebugger=", "style=", "stylesheet="};
    QStringList kept;
    kept.reserve(args.size());
    // A filtered run shows the rule: from "velmo -platform offscreen --style=fusion a.xy" only
    // "velmo" and "a.xy" are kept.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An empty name means "keep": it covers the program name at index 0, ordinary arguments,
        // and a bare "-" or "--".
        const QString name = i == 0 || !a.startsWith('-') ? QString() : a.mid(a.startsWith("--") ? 2 : 1);
        if (name.isEmpty()) {
            kept << a;
        } else if (withValue.contains(name)) {
            // If the option is the last argument, the index merely passes the end and the loop
            // stops.
            ++i;  // its value goes with it
        } else if (!alone.contains(name) &&
                   std::none_of(withEquals.begin(), withEquals.end(), [&](const QString& p) { return name.startsWith(p); })) {
            kept << a;
        }
    }
    return kept;
}

// Different byte strings can decode to the same text, since invalid bytes become replacement
// characters, so a match on text alone may be ambiguous. The first match that exists on disk wins,
// then the first match at all.
QByteArray nativeArgument(int argc, char* argv[], const QString& argument) {
    QByteArray alike;
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) != argument) continue;
        struct stat st {};
        // lstat looks at the name itself without following a link, so a symbolic link whose target
        // is gone still counts as existing.
        if (::lstat(argv[i], &st) == 0) return QByteArray(argv[i]);
        if (alike.isNull()) alike = QByteArray(argv[i]);
    }
    // The test is for null, not for empty: an empty argument that matched is returned as it was
    // given.
    return alike.isNull() ? QFile::encodeName(argument) : alike;
}

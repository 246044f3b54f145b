// The command line: syntax, parsing and the checks of option combinations.
#pragma once

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>

// Start-up flags: the record of the call interface (RunFlags).
#include "bridge/velmo_core.h"

struct DbCreationOptions {
    bool create = false;
    std::int32_t source = 0;  // 0 none, 1 PDF-2 file, 2 CIF folder
    QString pdf2File;
    QString cifFolder;
    bool recursive = false;
    bool inorganicOnly = false;
    QString outputBase;       // the four files' path without extension
};

/// The search request of the command line (not the settings group of the
/// same name).
struct SearchOptions {
    bool search = false;
    QString composition;
    bool exact = false;
    bool containsAny = false;
};

enum ParseResult : std::int32_t { ParseRun = 0, ParseError = 1, ParseVersion = 2, ParseHelp = 3 };

/// Declares the options on the parser, parses args (the program name
/// first) and checks them.
std::int32_t parseCommandLine(QCommandLineParser& parser, const QStringList& args, QString& inputFile,
                              RunFlags& runFlags, DbCreationOptions& dbOptions, SearchOptions& searchOptions,
                              QString& errorText, bool& testMode, QString& inputFolder);

/// The program's arguments as text, the program name first, decoded as
/// the application object decodes them.
QStringList programArguments(int argc, char* argv[]);

/// args without the options that the toolkit's GUI application takes for
/// itself ("-display NAME", "-platform NAME", "-style NAME", "-reverse",
/// ...; one dash or two), so that a run in the console accepts the same
/// command line as a run with a window.
QStringList withoutToolkitOptions(const QStringList& args);

/// The bytes of the command-line argument that reads as `argument`, as the
/// system gave them: a file name that is not valid text in the system's
/// encoding does not survive the decoding into a QString, so files are
/// opened by these bytes.  Of several arguments that read alike, the one
/// that names something that exists; the encoded text when none matches.
QByteArray nativeArgument(int argc, char* argv[], const QString& argument);

/// After a successful parse: a one-line message when an option was given
/// that would do nothing ("--composition" without "--search"), else an
/// empty text.
QString optionsWithoutEffect(const QCommandLineParser& parser);

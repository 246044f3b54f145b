// Console output of the no-graphics modes: searches, progress lines and the
// framed banner.  Results and progress go to standard output, errors to
// standard error, one line each.
#pragma once

#include "app/search/cardtype.hpp"
#include "app/shell/cmdline.hpp"

#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>

/// The text framed by asterisks, each line centred, "\r\n" line ends.
QString formatBanner(const QString& text, int width);

/// Percentage progress "\r  %3d%%", printed only when the percentage changes
/// and only on a terminal (a pipe or a log gets none).
class ConsoleProgress {
public:
    explicit ConsoleProgress(std::FILE* out = stdout);
    ~ConsoleProgress();
    ConsoleProgress(const ConsoleProgress&) = delete;
    ConsoleProgress& operator=(const ConsoleProgress&) = delete;
    void operator()(int done, int total);
    void reset() { last_ = -1; }

private:
    std::FILE* out_;
    bool terminal_;
    int last_ = -1;
};

/// The progress lines of the console's database builds, on standard output
/// (flushed after each): "\r  %d cards processed..." and
/// "\r  [%d ok / %d skip / %d err] <file>" redrawn in place on a terminal;
/// elsewhere the same text as a line of its own every ten seconds.
void pdf2Progress(std::int32_t cardsEmitted, std::int64_t bytesRead, std::int64_t totalBytes);
void cifProgress(std::int32_t ok, std::int32_t skipped, std::int32_t errors, const QString& filePath);

/// "Found %d card(s):\n" and one line per card.  On a terminal the count
/// begins with "\r", over the percentage line; elsewhere on a line of its own.
void printCards(std::FILE* out, const QList<CardType>& cards);

/// Search-match of the pattern the core holds; the process exit code
/// (non-zero, with one line on standard error, when no database is open,
/// no peaks are found or the search fails).
int runSearchMatchCli(const SearchOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);
/// Cards by composition alone; exit code as above.
int runCompositionQueryCli(const SearchOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);

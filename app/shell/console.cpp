#include "app/shell/console.hpp"

#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "app/search/querybuilder.hpp"
#include "app/search/searchoptions.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/progress_line.hpp"

#include <QRegularExpression>
#include <QStringList>

#include <chrono>

#include <unistd.h>

QString formatBanner(const QString& text, int width) {
    static const QRegularExpression lineBreak("\r\n|\n|\r");
    const QStringList lines = text.split(lineBreak);
    const QString border = " " + QString(width, '*') + "\r\n";
    QString out = border;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int pad = width - int(lines[i].size()) - 2;
        const int left = pad / 2, right = pad - left;
        out += " *" + QString(std::max(left, 0), ' ') + lines[i] + QString(std::max(right, 0), ' ') + "*\r\n";
        if (i + 1 < lines.size()) out += " *" + QString(std::max(width - 2, 0), ' ') + "*\r\n";
    }
    return out + border;
}

namespace {

// The text to the stream as it stands (up to a NUL, as printf's "%s").
void put(std::FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }

// The text in the local encoding, up to a NUL.
std::string local(const QString& text) { return text.toLocal8Bit().constData(); }

// Progress is redrawn in place only where a person watches it: on a
// terminal.  A log or a pipe gets whole lines, the lines that scripts read.
bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

// Off a terminal a long build says how far it is now and then, on a line of
// its own: the first time after this long, then as often.
constexpr std::chrono::seconds kProgressLineInterval{10};

bool progressLineDue() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point next = Clock::now() + kProgressLineInterval;
    const Clock::time_point now = Clock::now();
    if (now < next) return false;
    next = now + kProgressLineInterval;
    return true;
}

// "\r" + text, left open, on a terminal; text and a line end, now and then,
// elsewhere.
void buildProgress(const QByteArray& text) {
    static const bool terminal = isTerminal(stdout);
    if (terminal) {
        put(stdout, "\r" + text.toStdString());
        std::fflush(stdout);
        fileutil::progress_line_open(stdout);
    } else if (progressLineDue()) {
        put(stdout, text.toStdString() + "\n");
        std::fflush(stdout);
    }
}

}  // namespace

ConsoleProgress::ConsoleProgress(std::FILE* out) : out_(out), terminal_(isTerminal(out)) {}

ConsoleProgress::~ConsoleProgress() { fileutil::progress_line_forget(out_); }

void ConsoleProgress::operator()(int done, int total) {
    if (!terminal_) return;  // a search is short: its result is the news
    const int percent = total <= 0 ? 0 : int(std::int64_t(done) * 100 / total);
    if (percent == last_) return;
    last_ = percent;
    put(out_, "\r  " + numfmt::int_text_width(percent, 3) + "%");
    std::fflush(out_);
    fileutil::progress_line_open(out_);
}

void pdf2Progress(std::int32_t cardsEmitted, std::int64_t, std::int64_t) {
    buildProgress(QByteArray("  ") + QByteArray::number(cardsEmitted) + " cards processed...");
}

void cifProgress(std::int32_t ok, std::int32_t skipped, std::int32_t errors, const QString& filePath) {
    buildProgress(QStringLiteral("  [%1 ok / %2 skip / %3 err] ").arg(ok).arg(skipped).arg(errors).toLocal8Bit() +
                  filePath.toLocal8Bit());
}

void printCards(std::FILE* out, const QList<CardType>& cards) {
    // The count takes the place of the progress line on a terminal (the
    // line is shorter than the count's); elsewhere, where no progress
    // was drawn in place, it starts a line of its own.
    const bool terminal = isTerminal(out);
    if (terminal) fileutil::progress_line_forget(out);
    fileutil::progress_line_break();
    put(out, std::string(terminal ? "\rFound " : "Found ") + numfmt::int_text(int(cards.size())) + " card(s):\n");
    for (const CardType& c : cards)
        put(out, "  [" + local(c.id()) + "] " + numfmt::left_aligned(local(c.name()), 40) + " | " +
                     numfmt::left_aligned(local(c.formula()), 50) + " | " + local(c.spaceGroup()) + "\n");
    std::fflush(out);
}

namespace {

bool databaseOpen(std::FILE* err) {
    if (AppState::dbManager().isOpen()) return true;
    put(err, "Error: no database is open (none found in the catalogue or in " + local(AppState::defaultDatabaseDir()) +
                 ").\n");
    return false;
}

// Composition and mode from the command line; false (with the error line)
// when the composition cannot be used.
bool applyComposition(DbQueryBuilder& builder, const SearchOptions& options, std::FILE* err) {
    setCompositionRestraint(builder, options.composition, options.exact, options.containsAny);
    builder.buildQueries();
    if (builder.compositionError().isEmpty()) return true;
    put(err, "Error: invalid composition: " + local(builder.compositionError()) + ".\n");
    return false;
}

bool queryFailed(std::FILE* err) {
    VelmoDbManager& db = AppState::dbManager();
    if (!db.hasQueryError()) return false;
    fileutil::progress_line_break();
    put(err, "Error: database search failed: " + local(db.queryError()) + "\n");
    return true;
}

}  // namespace

int runSearchMatchCli(const SearchOptions& options, std::FILE* out, std::FILE* err) {
    if (!databaseOpen(err)) return 1;
    if (preparePattern() == 0) {
        put(err, "Error: no peaks found. Check the data/peak-search parameters and try again.\n");
        return 1;
    }
    if (!SearchOptionSettings::weightsUsable()) {
        put(err, "Error: the figure-of-merit weights in the search options are all 0.\n");
        return 1;
    }
    passObservedPeaks();
    DbQueryBuilder builder;
    fillSearchMatchQuery(builder, AppState::observedPeaks());
    if (!applyComposition(builder, options, err)) return 1;
    put(out, "Searching database...\n");
    std::fflush(out);

    ConsoleProgress progress(out);
    CardSearch search = workSearch(AppState::dbManager());
    QList<CardType> results = runSearchMatch(search, builder, Preselection::FromOptions,
                                             [&](int done, int total) { progress(done, total); });
    if (queryFailed(err)) return 1;
    // Best match first, also when the list is short enough to stay uncut:
    // a console reader takes the first line for the best card.
    orderBestFirst(results);
    printCards(out, results);
    return 0;
}

int runCompositionQueryCli(const SearchOptions& options, std::FILE* out, std::FILE* err) {
    if (!databaseOpen(err)) return 1;
    DbQueryBuilder builder;
    if (!applyComposition(builder, options, err)) return 1;
    put(out, "Searching database...\n");
    std::fflush(out);
    ConsoleProgress progress(out);
    const QList<CardType> results = workSearch(AppState::dbManager()).makeQueryRestraints(
        builder, [&](int done, int total) { progress(done, total); });
    if (queryFailed(err)) return 1;
    printCards(out, results);
    return 0;
}

// Times the main road end to end and prints a small table:
//   - building a reference database from every CIF of a folder (through the
//     program, as a user runs it): cards per second and the builder's peak
//     memory;
//   - the search-match of a measured mixture against that database, by the
//     console's own search (runSearchMatchCli, its card list to a file);
//   - open + background + peak search of the largest readable pattern.
// Usage: bench_e2e [-n repeat] [--cifdir DIR] [--pattern FILE] [--patterns DIR]
// Settings and databases live in a temporary folder; nothing of the user's
// is read or written.
#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "app/search/patterncore.hpp"
#include "bench/benchutil.hpp"
#include "app/shell/console.hpp"
#include "app/shell/corebridge.hpp"
#include "bridge/velmo_core.h"
#include "core/util/work_threads.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using benchutil::Clock;
using benchutil::median;
using benchutil::msSince;
using benchutil::num;

void row(const char* measure, const std::string& value, const std::string& note = "") {
    std::printf("| %-44s | %14s | %s\n", measure, value.c_str(), note.c_str());
}


struct BuildResult {
    bool ok = false;
    int cards = 0, files = 0;
    double seconds = 0;
    long peakKb = 0;
    std::string message;
};

BuildResult buildDatabase(const QString& cifDir, const QString& home, const QString& base) {
    BuildResult r;
    QDirIterator it(cifDir, {"*.cif", "*.CIF"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++r.files;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    QProcess p;
    p.setProcessEnvironment(env);
    const auto t0 = Clock::now();
    p.start(VELMO_BINARY_DIR "/app/shell/velmo",
            {"--nogui", "--createdb", "--cifdir", cifDir, "--recursive", "--dbout", base});
    p.waitForFinished(-1);
    r.seconds = msSince(t0) / 1000;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);  // the largest child waited for: the builder
    r.peakKb = usage.ru_maxrss;
    r.cards = readDatabaseCardCount(base);
    r.ok = p.exitCode() == 0 && r.cards > 0;
    if (!r.ok) r.message = QString::fromLocal8Bit(p.readAllStandardError()).trimmed().left(120).toStdString();
    return r;
}

// The count of the console's "Found N card(s):" line in its output (a
// line of its own in a file, after a carriage return on a terminal); -1
// when there is none.
int foundCards(std::FILE* out) {
    std::rewind(out);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    int cards = -1;
    for (std::size_t at = text.find("Found "); at != std::string::npos; at = text.find("Found ", at + 1)) {
        if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') continue;
        if (std::sscanf(text.c_str() + at, "Found %d card(s):", &cards) == 1) return cards;
    }
    return -1;
}

// The readable pattern with the most points among the files of a folder.
QString largestPattern(const QString& folder, PatternCore& core, int& points) {
    struct File {
        QString path;
        qint64 size;
    };
    std::vector<File> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (f.suffix() != "csv" && f.suffix() != "md") files.push_back({f.filePath(), f.size()});
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.size > b.size; });
    QString best;
    points = 0;
    for (size_t i = 0; i < std::min<size_t>(files.size(), 25); ++i) {
        if (benchutil::loadPatternWithoutListing(QFile::encodeName(files[i].path).toStdString(), VELMO_DATA_DIR) != 0)
            continue;
        const fommod::PatternView view = core.currentPattern();
        if (view.npoints > points) {
            points = view.npoints;
            best = files[i].path;
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    benchutil::useOwnSettings("velmo-bench", home.filePath("settings"));

    int repeat = 20;
    QString cifDir = VELMO_SHARED_DATA_DIR "/cif";
    QString pattern = VELMO_SOURCE_DIR "/samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml";
    QString patterns = VELMO_SHARED_DATA_DIR "/patterns";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "-n") repeat = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--cifdir") cifDir = args[i + 1];
        else if (args[i] == "--pattern") pattern = args[i + 1];
        else if (args[i] == "--patterns") patterns = args[i + 1];
        else {
            std::fprintf(stderr, "usage: %s [-n repeat] [--cifdir DIR] [--pattern FILE] [--patterns DIR]\n",
                         argv[0]);
            return 1;
        }
    }

    std::printf("velmo end-to-end benchmark, %u processors, %d runs per timing (median)\n\n",
                workthreads::processors(), repeat);
    std::printf("| %-44s | %14s | %s\n", "measure", "value", "note");
    std::printf("|%s|%s|------\n", std::string(46, '-').c_str(), std::string(16, '-').c_str());

    // 1. Database build over every CIF of the folder.
    QDir(home.path()).mkpath("VelmoDB");
    const QString base = home.filePath("VelmoDB/all");
    const BuildResult build = buildDatabase(cifDir, home.path(), base);
    if (build.ok) {
        row("database build: cards / s", num(build.cards / build.seconds, 1),
            std::to_string(build.cards) + " cards from " + std::to_string(build.files) + " CIF files in " +
                num(build.seconds, 2) + " s");
        row("database build: peak memory (MiB)", num(build.peakKb / 1024.0, 1), "maximum resident set of the builder");
    } else {
        row("database build", "failed", build.message);
    }

    initChemicalTables(VELMO_DATA_DIR);
    PatternCore* core = bridgePatternCore();
    setPatternCore(core);

    // 2. Search-match latency against that database.
    if (build.ok &&
        benchutil::loadPatternWithoutListing(QFile::encodeName(pattern).toStdString(), VELMO_DATA_DIR) == 0) {
        AppState::setDatabases({DatabaseEntry{true, "all", build.cards, "COD", base}});
        // The background and the peak search once, before the timing; the
        // console's search does them only when they are not done.
        const int peaks = preparePattern();
        std::vector<double> ms;
        int found = 0;
        for (int r = 0; r < repeat && AppState::dbManager().isOpen(); ++r) {
            // The console's own search, its card list written to a file.
            std::FILE* out = std::tmpfile();
            if (!out) break;
            const auto t0 = Clock::now();
            const int code = runSearchMatchCli(SearchOptions{true, "", false, false}, out, stderr);
            ms.push_back(msSince(t0));
            found = code == 0 ? foundCards(out) : -1;
            std::fclose(out);
            if (code != 0) break;
        }
        row("search-match latency (ms)", num(median(ms), 2),
            QFileInfo(pattern).fileName().toStdString() + ": " + std::to_string(peaks) + " peaks, " +
                std::to_string(found) + " cards above the minimum");
        AppState::setDatabases({});
    } else if (build.ok) {
        row("search-match latency", "not run", "pattern not read: " + pattern.toStdString());
    }

    // 3. Open + background + peak search on the largest pattern.
    int points = 0;
    const QString largest = largestPattern(patterns, *core, points);
    if (!largest.isEmpty()) {
        const std::string path = QFile::encodeName(largest).toStdString();
        std::vector<double> ms;
        int peaks = 0;
        for (int r = 0; r < repeat; ++r) {
            const auto t0 = Clock::now();
            std::int32_t status = 0;
            open_pattern_file(path.data(), std::int32_t(path.size()), "", 0, 0, &status);
            if (status != 0) break;
            subtract_background();
            run_peak_search();
            ms.push_back(msSince(t0));
            peaks = core->peakCount();
        }
        row("open + background + peak search (ms)", num(median(ms), 2),
            QFileInfo(largest).fileName().toStdString() + ": " + std::to_string(points) + " points, " +
                std::to_string(peaks) + " peaks");
    }
    setPatternCore(nullptr);
    return 0;
}

// Times a CIF database build over a folder of replicated structure files,
// the cards computed in this process (the serial build) and by
// the workers, in one run, and compares the rows the two wrote.
//
//   bench_cifbuild [-n files] [-s serial files] [-w workers,...] [-r rounds]
//                  [--before WORKER] [source folder]
//   bench_cifbuild --site-rows [-r rounds] FILE...
//
// The source CIFs (default: every CIF of the shared data) are copied round
// robin into a temporary folder of `files` files (default 20 000), 1 000 per
// sub-folder, named by new COD-like numbers.  The serial build runs on the
// first `serial files` of them (default 2 000, 0 for none), the parallel
// builds on those with each worker count of -w (default: one per core) and
// then on all with the last count; the four database files of every build
// of the same files must agree row for row with the serial one, the build
// id (table build) aside (exit 2 otherwise).  --before names another worker
// program (a copy of the one of another build): its builds alternate
// with the present worker's, `rounds` times, and are compared the same way.
// Printed per build: wall time, cards per second, CPU seconds of this
// process (the one writer) and of the workers.  --site-rows times instead
// the count of atom-site rows a build makes of its largest files before
// the workers start (cifAtomSiteRows), `rounds` times (default 20) per
// file: the median and the fastest.
#include "app/dbbuild/cardworkers.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "bridge/velmo_core.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

QStringList sourceFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {"*.cif"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

// The replicated folder: file k in sub-folder k / 1000.
bool replicate(const QStringList& sources, int count, const QString& target, int first = 0) {
    for (int k = first; k < first + count; ++k) {
        const QString dir = QString("%1/%2").arg(target).arg(k / 1000, 3, 10, QChar('0'));
        if (k % 1000 == 0 || k == first) QDir().mkpath(dir);
        const QString name = QString("%1/%2.cif").arg(dir).arg(30000000 + k);
        if (!QFile::copy(sources[k % sources.size()], name)) return false;
    }
    return true;
}

QStringList tableNames(QSqlDatabase& db) {
    QSqlQuery tables(db);
    tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'build' ORDER BY name");
    QStringList names;
    while (tables.next()) names << tables.value(0).toString();
    return names;
}

// The rows of every table but build of the two files, stepped side by side
// (so that a large database is never held in memory).
bool sameFileRows(const QString& a, const QString& b) {
    bool same = true;
    const QString na = "bench_a", nb = "bench_b";
    {
        QSqlDatabase da = QSqlDatabase::addDatabase("QSQLITE", na), db = QSqlDatabase::addDatabase("QSQLITE", nb);
        da.setDatabaseName(a);
        db.setDatabaseName(b);
        same = da.open() && db.open();
        const QStringList names = same ? tableNames(da) : QStringList();
        same = same && names == tableNames(db);
        for (const QString& t : names) {
            if (!same) break;
            QSqlQuery qa(da), qb(db);
            qa.setForwardOnly(true);
            qb.setForwardOnly(true);
            same = qa.exec("SELECT * FROM \"" + t + "\" ORDER BY rowid") &&
                   qb.exec("SELECT * FROM \"" + t + "\" ORDER BY rowid");
            while (same) {
                const bool ra = qa.next(), rb = qb.next();
                if (ra != rb) same = false;
                if (!ra || !same) break;
                const int columns = qa.record().count();
                same = columns == qb.record().count();
                for (int i = 0; i < columns && same; ++i) same = qa.value(i).toString() == qb.value(i).toString();
            }
        }
    }
    QSqlDatabase::removeDatabase(na);
    QSqlDatabase::removeDatabase(nb);
    return same;
}

struct Run {
    double seconds = 0;
    double mainCpu = 0;     // this process: reading the answers, writing the rows
    double workersCpu = 0;  // the card workers (ended with the build)
    CifBuildCounts counts;
    bool ok = false;
};

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

Run build(const QString& base, const QString& folder, int workers, const QString& program) {
    setCardWorkerCount(workers);
    setCardWorkerProgram(program);
    Run run;
    const double self0 = cpuSeconds(RUSAGE_SELF), children0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    QString why;
    run.ok = buildCifDatabase(base, folder, true, false, {}, &run.counts, &why);
    run.seconds = t.nsecsElapsed() * 1e-9;
    run.mainCpu = cpuSeconds(RUSAGE_SELF) - self0;
    run.workersCpu = cpuSeconds(RUSAGE_CHILDREN) - children0;
    if (!run.ok) std::fprintf(stderr, "bench_cifbuild: build failed: %s\n", why.toLocal8Bit().constData());
    return run;
}

bool sameRows(const QString& a, const QString& b) {
    for (const char* ext : {".sq", ".sq.info", ".sq.infostat", ".sq.search"})
        if (!sameFileRows(a + ext, b + ext)) return false;
    return true;
}

void printRun(const char* what, int workers, const Run& r, const char* note) {
    std::printf("| %s | %d | %d | %.2f | %.1f | %.2f | %.2f | %.2f | %s |\n", what, workers, r.counts.ok, r.seconds,
                r.counts.ok / r.seconds, r.mainCpu, r.workersCpu,
                r.counts.ok > 0 ? 1000.0 * (r.mainCpu + r.workersCpu) / r.counts.ok : 0.0, note);
    std::fflush(stdout);
}

QString loadAverage() {
    QFile f("/proc/loadavg");
    if (!f.open(QIODevice::ReadOnly)) return "?";
    return QString::fromLatin1(f.readLine()).section(' ', 0, 2);
}

long maxRssKiB(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}

// The atom-site rows of each file, timed.
int timeSiteRows(const QStringList& files, int rounds) {
    std::printf("| file | bytes | atom-site rows | median ms | fastest ms |\n|---|---|---|---|---|\n");
    for (const QString& path : files) {
        std::vector<double> ms;
        int rows = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            rows = cifAtomSiteRows(path);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        std::printf("| %s | %lld | %d | %.2f | %.2f |\n", qPrintable(QFileInfo(path).fileName()),
                    qlonglong(QFileInfo(path).size()), rows, ms[ms.size() / 2], ms.front());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules("velmo.*.info=false\nvelmo.*.debug=false");
    int files = 20000, serialFiles = 2000, rounds = 1;
    QList<int> workerCounts;
    QString source = VELMO_SHARED_DATA_DIR "/cif", before;
    bool siteRows = false;
    QStringList siteRowFiles;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "-n" && i + 1 < args.size()) files = args[++i].toInt();
        else if (args[i] == "-s" && i + 1 < args.size()) serialFiles = args[++i].toInt();
        else if (args[i] == "-r" && i + 1 < args.size()) rounds = std::max(1, args[++i].toInt());
        else if (args[i] == "-w" && i + 1 < args.size())
            for (const QString& w : args[++i].split(',', Qt::SkipEmptyParts)) workerCounts << w.toInt();
        else if (args[i] == "--before" && i + 1 < args.size()) before = args[++i];
        else if (args[i] == "--site-rows") siteRows = true;
        else if (siteRows) siteRowFiles << args[i];
        else source = args[i];
    }
    if (siteRows) return timeSiteRows(siteRowFiles, rounds > 1 ? rounds : 20);
    serialFiles = std::min(serialFiles, files);
    // The tables are loaded as the program and the workers load them, the
    // bond-distance table included: the bond search of a structure read
    // depends on it.
    const std::string data = VELMO_DATA_DIR "/";
    std::int32_t error = 0;
    init_chemical_tables(data.data(), static_cast<std::int32_t>(data.size()), &error);
    if (error != 0) {
        std::fprintf(stderr, "bench_cifbuild: cannot load the chemical tables from %s\n", data.c_str());
        return 1;
    }
    installCoreCardFunction();
    const QString after = VELMO_CARD_WORKER;
    setCardWorkerDataFolder(VELMO_DATA_DIR "/");
    const QStringList sources = sourceFiles(source);
    QTemporaryDir tmp;
    if (sources.isEmpty() || !tmp.isValid()) return 1;
    const int cores = QThread::idealThreadCount();
    if (workerCounts.isEmpty()) workerCounts << cores;
    const int used = workerCounts.back() > 0 ? workerCounts.back() : cores;
    std::printf("machine: %d cores; load average %s; %lld source files; worker %s%s%s\n\n", cores,
                qPrintable(loadAverage()), qlonglong(sources.size()), qPrintable(after),
                before.isEmpty() ? "" : "; before: ", qPrintable(before));
    std::printf("| build | workers | cards | s | cards/s | main CPU s | workers CPU s | CPU ms/card | rows |\n"
                "|---|---|---|---|---|---|---|---|---|\n");

    int status = 0;
    auto check = [&](const QString& reference, const QString& base) {
        const bool same = sameRows(reference, base);
        if (!same) status = 2;
        return same ? "identical" : "DIFFERENT";
    };
    if (serialFiles > 0) {
        const QString small = tmp.filePath("small");
        if (!replicate(sources, serialFiles, small)) return 1;
        const QString reference = tmp.filePath("serial");
        const Run serial = build(reference, small, 1, after);
        printRun(qPrintable(QString("%1 files, one process").arg(serialFiles)), 1, serial, "reference");
        int n = 0;
        for (int round = 0; round < rounds; ++round) {
            if (!before.isEmpty()) {
                const QString base = tmp.filePath(QString("before%1").arg(n++));
                const Run r = build(base, small, used, before);
                printRun(qPrintable(QString("%1 files, before").arg(serialFiles)), used, r, check(reference, base));
            }
            for (int w : workerCounts) {
                const QString base = tmp.filePath(QString("after%1").arg(n++));
                const Run r = build(base, small, w, after);
                printRun(qPrintable(QString("%1 files").arg(serialFiles)), w > 0 ? w : cores, r,
                         check(reference, base));
            }
        }
    }
    if (files > serialFiles || serialFiles == 0) {
        const QString big = tmp.filePath("big");
        if (!replicate(sources, files, big)) return 1;
        const long rss0 = maxRssKiB(RUSAGE_SELF);
        double minutesBefore = 0, minutesAfter = 0;
        QString first;
        for (int round = 0; round < rounds; ++round) {
            if (!before.isEmpty()) {
                const QString base = tmp.filePath(QString("allbefore%1").arg(round));
                const Run r = build(base, big, used, before);
                const bool same = first.isEmpty() || sameRows(first, base);
                if (first.isEmpty()) first = base;
                if (!same) status = 2;
                printRun(qPrintable(QString("%1 files, before").arg(files)), used, r, same ? "" : "DIFFERENT");
                minutesBefore = r.seconds * 500000.0 / files / 60.0;
            }
            const QString base = tmp.filePath(QString("all%1").arg(round));
            const Run r = build(base, big, used, after);
            const bool same = first.isEmpty() || sameRows(first, base);
            if (first.isEmpty()) first = base;
            if (!same) status = 2;
            printRun(qPrintable(QString("%1 files").arg(files)), used, r,
                     same ? (before.isEmpty() ? "" : "identical to before") : "DIFFERENT");
            minutesAfter = r.seconds * 500000.0 / files / 60.0;
        }
        std::printf("\n500 000 files estimated from the last %d-file build: %.1f min", files, minutesAfter);
        if (!before.isEmpty()) std::printf(" (before: %.1f min)", minutesBefore);
        std::printf("; peak memory of this process (the writer) %.0f MiB (%.0f before the big builds); load average "
                    "now %s\n",
                    maxRssKiB(RUSAGE_SELF) / 1024.0, rss0 / 1024.0, qPrintable(loadAverage()));
    }
    return status;
}

// Times a CIF database build over a folder of replicated structure files,
// the cards computed in this process (as before the card workers) and by
// the workers, in one run, and compares the rows the two wrote.
//
//   bench_cifbuild [-n files] [-s serial files] [-w workers] [source folder]
//
// The source CIFs (default: every CIF of the shared data) are copied round
// robin into a temporary folder of `files` files (default 20 000), 1 000 per
// sub-folder, named by new COD-like numbers.  The serial build runs on the
// first `serial files` of them (default 2 000, 0 for none), the parallel
// build on those and then on all; the four database files of the two
// builds of the same files must agree row for row, the build id (table
// build) aside (exit 2 otherwise).
#include "app/dbbuild/cardworkers.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "core/crystal/chemtables.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>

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

QStringList allRows(const QString& file) {
    QStringList out;
    const QString name = "bench_" + QString::number(quintptr(&out));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery tables(db);
            tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'build' ORDER BY name");
            QStringList names;
            while (tables.next()) names << tables.value(0).toString();
            for (const QString& t : names) {
                out << "table " + t;
                QSqlQuery q(db);
                q.exec("SELECT * FROM \"" + t + "\" ORDER BY rowid");
                while (q.next()) {
                    QStringList cols;
                    for (int i = 0; i < q.record().count(); ++i) cols << q.value(i).toString();
                    out << cols.join('|');
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

struct Run {
    double seconds = 0;
    CifBuildCounts counts;
    bool ok = false;
};

Run build(const QString& base, const QString& folder, int workers) {
    setCardWorkerCount(workers);
    Run run;
    QElapsedTimer t;
    t.start();
    QString why;
    run.ok = buildCifDatabase(base, folder, true, false, {}, &run.counts, &why);
    run.seconds = t.nsecsElapsed() * 1e-9;
    if (!run.ok) std::fprintf(stderr, "bench_cifbuild: build failed: %s\n", why.toLocal8Bit().constData());
    return run;
}

long maxRssKiB(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules("velmo.*.info=false\nvelmo.*.debug=false");
    int files = 20000, serialFiles = 2000, workers = 0;
    QString source = VELMO_SHARED_DATA_DIR "/cif";
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "-n" && i + 1 < args.size()) files = args[++i].toInt();
        else if (args[i] == "-s" && i + 1 < args.size()) serialFiles = args[++i].toInt();
        else if (args[i] == "-w" && i + 1 < args.size()) workers = args[++i].toInt();
        else source = args[i];
    }
    serialFiles = std::min(serialFiles, files);
    errormod::ERROR_TYPE error;
    chemtables::load_chemical_tables(VELMO_DATA_DIR "/", error);
    if (error.error) {
        std::fprintf(stderr, "bench_cifbuild: %s\n", error.message.c_str());
        return 1;
    }
    installCoreCardFunction();
    setCardWorkerProgram(VELMO_CARD_WORKER);
    setCardWorkerDataFolder(VELMO_DATA_DIR "/");
    const QStringList sources = sourceFiles(source);
    QTemporaryDir tmp;
    if (sources.isEmpty() || !tmp.isValid()) return 1;
    const int cores = QThread::idealThreadCount();
    const int used = workers > 0 ? workers : cores;
    std::printf("machine: %d cores; %d workers; %lld source files\n", cores, used, qlonglong(sources.size()));

    int status = 0;
    if (serialFiles > 0) {
        const QString small = tmp.filePath("small");
        if (!replicate(sources, serialFiles, small)) return 1;
        const Run serial = build(tmp.filePath("serial"), small, 1);
        const Run parallel = build(tmp.filePath("parallel"), small, workers);
        bool same = serial.ok && parallel.ok && serial.counts.refused == parallel.counts.refused;
        for (const char* ext : {".sq", ".sq.info", ".sq.infostat", ".sq.search"})
            same = same && allRows(tmp.filePath("serial") + ext) == allRows(tmp.filePath("parallel") + ext);
        std::printf("%d files: one process %.2f s (%.1f cards/s), workers %.2f s (%.1f cards/s), ratio %.2f; "
                    "%d cards; rows of the four files %s\n",
                    serialFiles, serial.seconds, serial.counts.ok / serial.seconds, parallel.seconds,
                    parallel.counts.ok / parallel.seconds, serial.seconds / parallel.seconds, parallel.counts.ok,
                    same ? "identical" : "DIFFERENT");
        if (!same) status = 2;
    }
    const QString big = tmp.filePath("big");
    if (!replicate(sources, files, big)) return 1;
    const long before = maxRssKiB(RUSAGE_SELF);
    const Run all = build(tmp.filePath("all"), big, workers);
    std::printf("%d files with workers: %.1f s, %.1f cards/s (%d cards, %d errors); 500 000 files: about %.1f min; "
                "peak memory %.0f MiB here (%.0f before), %.0f MiB the largest worker\n",
                files, all.seconds, all.counts.ok / all.seconds, all.counts.ok, all.counts.errors,
                all.seconds * 500000.0 / files / 60.0, maxRssKiB(RUSAGE_SELF) / 1024.0, before / 1024.0,
                maxRssKiB(RUSAGE_CHILDREN) / 1024.0);
    return all.ok ? status : 1;
}

// CIF builds with the cards computed by worker processes: the four files
// equal those of a build in one process row for row, and a worker that dies
// on a file costs that file only.
#include "app/dbbuild/cardworkers.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/dbbuild/guibuild.hpp"
#include "app/dbbuild/worker/cardworker_protocol.hpp"
#include "core/crystal/chemtables.hpp"
#include "sqlhelpers.hpp"
#include "tests/app/samplecifs.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <new>
#include "tests/core/chemical_tables.hpp"

namespace {

// Every row of every table of one database file, table by table in rowid
// order; the build's own id (table build) differs from build to build.
QStringList allRows(const QString& file) {
    QStringList out;
    for (const QString& table : rows(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'build' ORDER BY name")) {
        out << "table " + table;
        out << rows(file, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
    }
    return out;
}

class ParallelBuild : public ::testing::Test {
protected:
    // The program's own card function and worker, with the chemical tables.
    void useRealWorkers() {
        installCoreCardFunction();
        ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
        setCardWorkerProgram(VELMO_CARD_WORKER);
        setCardWorkerDataFolder(VELMO_DATA_DIR "/");
    }
    // A build of `folder` into `base` with `workers` card workers.
    static CifBuildCounts buildWith(int workers, const QString& base, const QString& folder) {
        setCardWorkerCount(workers);
        CifBuildCounts counts;
        EXPECT_TRUE(buildCifDatabase(base, folder, false, false, {}, &counts)) << workers << " workers";
        return counts;
    }
    void TearDown() override {
        setCardWorkerProgram({});
        setCardWorkerDataFolder({});
        setCardWorkerCount(0);
        setCifCardFunction({});
    }
};

TEST_F(ParallelBuild, WorkersWriteTheRowsOfABuildInOneProcess) {
    ASSERT_NO_FATAL_FAILURE(useRealWorkers());
    ASSERT_FALSE(cardWorkerProgram().isEmpty());

    // The bundled structures, one of them in a sub-folder, an unreadable
    // file and a file without atoms among them.
    QTemporaryDir dir;
    const QDir cif(dir.filePath("cif"));
    QDir().mkpath(cif.filePath("sub"));
    const QDir samples(VELMO_SOURCE_DIR "/samples/cif");
    for (const QString& name : samples.entryList({"*.cif"}, QDir::Files))
        QFile::copy(samples.filePath(name), cif.filePath(name.startsWith("Zr") ? "sub/" + name : name));
    QFile broken(cif.filePath("broken.cif"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("data_x\n_cell_length_a 'no'\nloop_\n");
    broken.close();
    QFile empty(cif.filePath("9999999.cif"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write("data_a\n_symmetry_space_group_name_H-M 'F m -3 m'\n_cell_length_a 5.64\n_cell_length_b 5.64\n"
                "_cell_length_c 5.64\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n");
    empty.close();
    // Two large structures (many atom sites in a large file), which the
    // workers are given before the files ahead of them.
    for (const int sites : {1210, 1331}) {
        QFile large(cif.filePath(QString("large_%1.cif").arg(sites)));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        large.write("data_large\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 10\n_cell_length_b 10\n"
                    "_cell_length_c 10\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n");
        for (int i = 0; i < 3000; ++i)
            large.write("# a file of a size far above the others\n" + QByteArray(60, '#') + "\n");
        large.write("loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                    "_atom_site_fract_z\n");
        const int side = 11;
        const int depth = sites / (side * side);
        for (int k = 0; k < sites; ++k)
            large.write(QString("H%1 H %2 %3 %4\n")
                            .arg(k + 1)
                            .arg(double(k % side) / side, 0, 'f', 5)
                            .arg(double(k / side % side) / side, 0, 'f', 5)
                            .arg(double(k / (side * side)) / depth, 0, 'f', 5)
                            .toLatin1());
    }

    const struct {
        int workers;
        bool inorganic;
    } runs[] = {{1, false}, {3, false}, {1, true}, {4, true}};
    QStringList reference[2][4];
    CifBuildCounts referenceCounts[2];
    for (const auto& run : runs) {
        setCardWorkerCount(run.workers);
        const QString base = dir.filePath(QString("db%1%2").arg(run.workers).arg(run.inorganic));
        CifBuildCounts counts;
        // One progress call per file, besides the notices of a file that
        // takes long to compute (a slow machine, a sanitized build), which
        // repeat the counts of the files before it.
        QStringList progressPaths;
        int notices = 0;
        ASSERT_TRUE(buildCifDatabase(base, cif.path(), true, run.inorganic,
                                     [&](int ok, int skipped, int errors, const QString& path) {
                                         if (path.endsWith(" s)") && path.contains(" (computing for ")) {
                                             EXPECT_EQ(ok + skipped + errors, progressPaths.size()) << path.toStdString();
                                             ++notices;
                                         } else {
                                             progressPaths << path;
                                         }
                                     },
                                     &counts));
        EXPECT_EQ(progressPaths.size(), counts.ok + counts.skipped + counts.errors) << notices << " notices";
        const QString files[4] = {base + ".sq", base + ".sq.info", base + ".sq.infostat", base + ".sq.search"};
        const int k = run.inorganic ? 1 : 0;
        if (run.workers == 1) {
            EXPECT_GE(counts.ok, 60);
            EXPECT_GE(counts.errors, 2);
            EXPECT_TRUE(counts.refused.filter("large_").isEmpty()) << counts.refused.join('\n').toStdString();
            for (int f = 0; f < 4; ++f) reference[k][f] = allRows(files[f]);
            referenceCounts[k] = counts;
            continue;
        }
        EXPECT_EQ(counts.ok, referenceCounts[k].ok);
        EXPECT_EQ(counts.skipped, referenceCounts[k].skipped);
        EXPECT_EQ(counts.refused, referenceCounts[k].refused);
        for (int f = 0; f < 4; ++f) EXPECT_EQ(allRows(files[f]), reference[k][f]) << files[f].toStdString();
    }
}

// A worker's start costs a few cards: left to itself a build starts one
// per 8 files (at most one per core), an asked-for count is kept, and no
// build starts more workers than it has files.
TEST_F(ParallelBuild, WorkersStartedForTheFilesThereAre) {
    const int cores = std::max(QThread::idealThreadCount(), 1);
    const struct {
        int asked, files, workers;
    } cases[] = {
        {0, 1, 1}, {0, 8, 1}, {0, 9, std::min(cores, 2)}, {0, 41, std::min(cores, 6)},
        {0, 100000, cores}, {8, 3, 3}, {8, 226, 8}, {1, 500, 1}, {2, 7, 2},
    };
    for (const auto& c : cases) {
        setCardWorkerCount(c.asked);
        EXPECT_EQ(cardWorkerCount(c.files), c.workers) << c.asked << " asked, " << c.files << " files";
    }
}

// The workers ask for large pages for their heaps; tunables of the user's
// own are kept, and one that sets large pages itself wins.
TEST_F(ParallelBuild, WorkersStartWithLargePagesAskedAndTheUsersTunablesKept) {
    const struct {
        const char* given;  // nullptr: no GLIBC_TUNABLES
        const char* passed;
    } cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},
        {"glibc.malloc.hugetlb=2:glibc.malloc.check=3", "glibc.malloc.hugetlb=2:glibc.malloc.check=3"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment base;
        base.insert("HOME", "/home/user");
        if (c.given) base.insert("GLIBC_TUNABLES", c.given);
        const QProcessEnvironment passed = cardWorkerEnvironment(base);
        EXPECT_EQ(passed.value("GLIBC_TUNABLES").toStdString(), c.passed) << (c.given ? c.given : "(none)");
        EXPECT_EQ(passed.value("HOME"), "/home/user");
    }
}

// A worker that ends on a file is replaced and the file tried once more in
// the new one: a file whose worker was killed for a cause of its own gets
// its card, one that ends a worker twice (a crash of the core) is named.
TEST_F(ParallelBuild, AWorkerThatDiesIsReplacedAndItsFileTriedOnceMore) {
    installCoreCardFunction();
    setCardWorkerProgram(VELMO_FAKE_CARD_WORKER);
    setCardWorkerCount(2);
    QTemporaryDir dir;
    const QStringList names = {"1.cif", "2.cif", "3-crash.cif", "4-crash-once.cif", "5.cif", "6-crash.cif", "7.cif"};
    for (const QString& name : names) {
        QFile f(dir.filePath("cif/" + name));
        QDir().mkpath(dir.filePath("cif"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList order;
    const QList<CifScanEntry> scan = scanCifFolder(dir.filePath("cif"), false);
    for (const CifScanEntry& e : scan) order << e.path;
    QStringList expected;
    for (const QString& path : order)
        expected << path + ": " +
                        (path.contains("crash") && !path.contains("crash-once")
                             ? QStringLiteral("the card computation stopped on this file (its worker process "
                                              "ended, in a fresh worker too)")
                             : QStringLiteral("fake card"));
    CifBuildCounts counts;
    QString why;
    EXPECT_FALSE(buildCifDatabase(dir.filePath("db"), dir.filePath("cif"), false, false, {}, &counts, &why));
    EXPECT_EQ(counts.errors, 7);
    EXPECT_EQ(counts.refused, expected);
    EXPECT_TRUE(why.contains("none of the 7 CIF files")) << why.toStdString();
}

// The database is made while the workers start: one that cannot be made
// ends the build with its reason, before any card, with workers or without,
// and leaves what stood there.
TEST_F(ParallelBuild, ADatabaseThatCannotBeMadeEndsTheBuildWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(useRealWorkers());
    QTemporaryDir dir;
    const QDir cif(dir.filePath("cif"));
    QDir().mkpath(cif.path());
    const QDir samples(VELMO_SOURCE_DIR "/samples/cif");
    for (const QString& name : samples.entryList({"*.cif"}, QDir::Files))
        QFile::copy(samples.filePath(name), cif.filePath(name));
    for (int workers : {1, 3}) {
        setCardWorkerCount(workers);
        const QString base = dir.filePath(QString("db%1").arg(workers));
        ASSERT_TRUE(QDir().mkpath(base + ".sq"));
        int cards = 0;
        CifBuildCounts counts;
        QString why;
        EXPECT_FALSE(buildCifDatabase(base, cif.path(), false, false,
                                      [&](int, int, int, const QString&) { ++cards; }, &counts, &why));
        EXPECT_EQ(why, base + ".sq is a folder, not a database file") << workers << " workers";
        EXPECT_EQ(cards, 0) << workers << " workers";
        EXPECT_EQ(counts.ok, 0);
        EXPECT_TRUE(QFileInfo(base + ".sq").isDir());
        EXPECT_EQ(QDir(dir.path()).entryList({QString("db%1*").arg(workers)}, QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QString("db%1.sq").arg(workers)});
    }
}

// Of several structures in one file the first is taken and the counts say
// so, whether the card was computed here or by a worker process.
TEST_F(ParallelBuild, AFileOfSeveralStructuresGivesItsFirstAndANoticeHereAndInAWorker) {
    ASSERT_NO_FATAL_FAILURE(useRealWorkers());

    QTemporaryDir dir;
    const QDir cif(dir.filePath("cif"));
    QDir().mkpath(cif.path());
    const QString samples = VELMO_SOURCE_DIR "/samples/cif/";
    ASSERT_TRUE(QFile::copy(samples + "NaCl_halite_9008678.cif", cif.filePath("NaCl_halite_9008678.cif")));
    QByteArray two;
    for (const char* name : {"Al_aluminum_9008460.cif", "Al2O3_corundum_1010914.cif"}) {
        QFile f(samples + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        two += f.readAll() + "\n";
    }
    QFile out(cif.filePath("two.cif"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(two);
    out.close();

    const QString taken = "2 crystal structures; the first (data_9008460) is taken";
    const QStringList expected = {cif.filePath("two.cif") + ": " + taken};
    for (int workers : {1, 2}) {
        setCardWorkerCount(workers);
        CifBuildCounts counts;
        QString why;
        ASSERT_TRUE(buildCifDatabase(dir.filePath(QString("db%1").arg(workers)), cif.path(), false, false, {}, &counts,
                                     &why))
            << why.toStdString();
        EXPECT_EQ(counts.ok, 2) << workers << " workers";
        EXPECT_TRUE(counts.refused.isEmpty()) << counts.refused.join('\n').toStdString();
        EXPECT_EQ(counts.notices, expected) << workers << " workers";
    }
    // The notice belongs to the card just made: the next file has none.
    CifCrystalInfo info;
    QString notice = "stale";
    ASSERT_TRUE(readCifCrystalInfo(cif.filePath("two.cif"), info, false, nullptr, nullptr, &notice));
    EXPECT_EQ(notice, taken);
    ASSERT_TRUE(readCifCrystalInfo(cif.filePath("NaCl_halite_9008678.cif"), info, false, nullptr, nullptr, &notice));
    EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
}

// A file whose first structure is refused gives the card of its second,
// under that block's own number: not the number of its name (the first
// block's), and not shifted by a data_ word in a comment before the first
// block.  Alike in the program and in the workers.
TEST_F(ParallelBuild, TheBlockThatGaveTheCardGivesItsNumber) {
    ASSERT_NO_FATAL_FAILURE(useRealWorkers());
    using samplecifs::sampleCif;
    QByteArray corundum = sampleCif("Al2O3_corundum_1010914.cif");
    ASSERT_TRUE(corundum.contains("_cell_length_a                   5.12(1)"));
    corundum.replace("_cell_length_a                   5.12(1)", "_cell_length_a                   -5.12(1)");
    QTemporaryDir dir;
    const QDir cif(dir.filePath("cif"));
    QDir().mkpath(cif.path());
    const struct {
        const char* name;
        QByteArray text;
    } files[] = {
        {"1010914.cif", corundum + "\n" + sampleCif("Al_aluminum_9008460.cif")},
        {"commented.cif", "# converted from data_original\n" + corundum + "\n" + sampleCif("NaCl_halite_9008678.cif")},
    };
    for (const auto& f : files) {
        QFile out(cif.filePath(f.name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.text);
    }
    for (int workers : {1, 2}) {
        setCardWorkerCount(workers);
        const QString base = dir.filePath(QString("db%1").arg(workers));
        CifBuildCounts counts;
        ASSERT_TRUE(buildCifDatabase(base, cif.path(), false, false, {}, &counts));
        EXPECT_EQ(counts.ok, 2);
        EXPECT_TRUE(counts.renumbered.isEmpty()) << counts.renumbered.join('\n').toStdString();
        EXPECT_EQ(rows(base + ".sq", "SELECT id, chemical_formula FROM id ORDER BY id"),
                  QStringList({"9008460|Al", "9008678|Cl Na"}))
            << workers << " workers";
    }
}

// The reader's warnings about a file reach the build's counts, and with
// them the window's end box, from the program and from the workers alike,
// the same lines from both.
TEST_F(ParallelBuild, ReaderWarningsReachTheCountsHereAndFromAWorker) {
    ASSERT_NO_FATAL_FAILURE(useRealWorkers());
    QTemporaryDir dir;
    const QDir cif(dir.filePath("cif"));
    QDir().mkpath(cif.path());
    // A value without a data name: ignored with a warning, the card made.
    const QString name = "edge_2009397-syntax-error.cif";
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/tests/data/dbbuild/warnings/" + name, cif.filePath(name)));
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/tests/data/dbbuild/NaCl_halite_9008678.cif",
                            cif.filePath("NaCl_halite_9008678.cif")));
    QList<CifFileWarnings> first;
    for (int workers : {1, 2}) {
        const CifBuildCounts counts = buildWith(workers, dir.filePath(QString("db%1").arg(workers)), cif.path());
        EXPECT_EQ(counts.ok, 2) << counts.refused.join('\n').toStdString();
        ASSERT_EQ(counts.warnings.size(), 1) << workers << " workers";
        EXPECT_EQ(counts.warnings[0].path, cif.filePath(name));
        ASSERT_FALSE(counts.warnings[0].lines.isEmpty());
        EXPECT_TRUE(counts.warnings[0].lines.filter("'ccc'").size() == 1)
            << counts.warnings[0].lines.join('\n').toStdString();
        if (workers == 1) {
            first = counts.warnings;
        } else {
            EXPECT_EQ(counts.warnings[0].lines, first[0].lines);
        }
        const QString details = cifBuildSummary(counts).details;
        EXPECT_TRUE(details.startsWith("Warnings about files that gave cards:\n" + cif.filePath(name) +
                                       "\n    "))
            << details.toStdString();
    }
}

// An atom site given both as tag-value pairs and as a loop, and a cell
// length given twice, are named in the counts and the window's details,
// from the program and from a worker alike: the pairs are not dropped
// without a word.
TEST_F(ParallelBuild, DataGivenTwiceIsNamedHereAndFromAWorker) {
    ASSERT_NO_FATAL_FAILURE(useRealWorkers());
    QTemporaryDir dir;
    const QDir cif(dir.filePath("cif"));
    QDir().mkpath(cif.path());
    QFile file(cif.filePath("twice.cif"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data_twice\n_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n_cell_angle_alpha 90\n"
               "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'F m -3 m'\n"
               "_atom_site_label Al1\n_atom_site_fract_x 0.5\n_atom_site_fract_y 0.5\n_atom_site_fract_z 0.5\n"
               "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
               "Na1 0 0 0\nCl1 0.5 0.5 0.5\n_cell_length_a 5.70\n");
    file.close();
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/tests/data/dbbuild/NaCl_halite_9008678.cif",
                            cif.filePath("NaCl_halite_9008678.cif")));
    const QStringList lines = {
        "data_twice gives two values for _cell_length_a: '5.64' (line 2) and '5.70' (line 20); the first, '5.64', "
        "is read",
        "The atom sites of data_twice are given both as data name-value pairs (line 9) and as a loop (line 14); the "
        "loop is read, the pairs are not"};
    for (int workers : {1, 2}) {
        const CifBuildCounts counts = buildWith(workers, dir.filePath(QString("db%1").arg(workers)), cif.path());
        EXPECT_EQ(counts.ok, 2) << counts.refused.join('\n').toStdString();
        ASSERT_EQ(counts.warnings.size(), 1) << workers << " workers";
        EXPECT_EQ(counts.warnings[0].path, cif.filePath("twice.cif"));
        for (const QString& line : lines) {
            EXPECT_EQ(counts.warnings[0].lines.count(line), 1)
                << workers << " workers: " << counts.warnings[0].lines.join('\n').toStdString();
            EXPECT_TRUE(cifBuildSummary(counts).details.contains("\n    " + line)) << workers << " workers";
        }
    }
}

// The structures of a build that are looked into for their atom sites
// (the largest files, to give out first): the rows of the largest atom-site
// loop, counted through the CIF lexer, whatever the layout of its names and
// values.
TEST(CifAtomSiteRows, RowsOfTheLargestAtomSiteLoop) {
    QTemporaryDir dir;
    const QByteArray xyz = "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const struct {
        const char* name;
        QByteArray text;
        int rows;
    } cases[] = {
        {"plain.cif", "data_p\nloop_\n_atom_site_label\n" + xyz + "Na 0 0 0\nCl 0.5 0.5 0.5\nK 0 0.5 0\n", 3},
        // Names on the loop_ line and values on the line of the last name.
        {"lines.cif", "data_p\nloop_ _atom_site_label _atom_site_fract_x\n_atom_site_fract_y _atom_site_fract_z "
                      "Na 0 0 0\nCl 0.5 0.5 0.5\n",
         2},
        // Quoted values with blanks, rows over two lines, a text field, comments.
        {"quoted.cif", "data_p\nloop_\n_atom_site_label\n_atom_site_type_symbol\n" + xyz +
                           "'Na 1' Na 0 0 # a note\n0\n\"Cl 1\"\n;\nCl\n;\n 0.5 0.5 0.5\n",
         2},
        {"mmcif.cif", "data_p\nloop_\n_atom_site.id\n_atom_site.type_symbol\n1 C\n2 N\n3 O\n4 S\n", 4},
        // The anisotropic loop, and the larger of two blocks.
        {"aniso.cif", "data_p\nloop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\nNa 0.01\nCl 0.02\n", 0},
        {"blocks.cif", "data_a\nloop_\n_atom_site_label\n" + xyz + "Na 0 0 0\ndata_b\nloop_\n_atom_site_label\n" +
                           xyz + "Na 0 0 0\nCl 0.5 0.5 0.5\n",
         2},
        {"none.cif", "data_p\n_cell_length_a 5\n", 0},
    };
    for (const auto& c : cases) {
        QFile f(dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        EXPECT_EQ(cifAtomSiteRows(f.fileName()), c.rows) << c.name;
    }
    EXPECT_EQ(cifAtomSiteRows(dir.filePath("missing.cif")), 0);
}

// A card computation that runs out of memory says so: it was "the
// structure could not be read".
TEST_F(ParallelBuild, ACardThatRunsOutOfMemorySaysSo) {
    setCifCardFunction([](const QString&, bool, CifCrystalInfo&) -> int { throw std::bad_alloc(); });
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("cif"));
    QFile f(dir.filePath("cif/1.cif"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    CifBuildCounts counts;
    buildCifDatabase(dir.filePath("db"), dir.filePath("cif"), false, false, {}, &counts);
    EXPECT_EQ(counts.refused, QStringList{f.fileName() + ": the card computation ran out of memory"});
}

// A worker whose card takes more memory than it may have says so (it was
// "the structure could not be read"): the worker started with its address
// space held to 28 MB, where its tables fit and a card of 64 000 atoms does
// not.
TEST(CardWorker, ACardThatRunsOutOfMemorySaysSo) {
#if defined(VELMO_SANITIZED_BUILD)
    GTEST_SKIP() << "a sanitizer takes more address space than the limit";
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath("many.cif");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data_many\n_cell_length_a 90\n_cell_length_b 90\n_cell_length_c 90\n_cell_angle_alpha 90\n"
               "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\nloop_\n"
               "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
               "_atom_site_fract_z\n");
    for (int i = 0; i < 64000; ++i)
        file.write(QString("C%1 C %2 %3 %4\n")
                       .arg(i)
                       .arg((i % 40) / 40.0)
                       .arg((i / 40 % 40) / 40.0)
                       .arg(i / 1600 / 40.0)
                       .toUtf8());
    file.close();
    QProcess worker;
    worker.setChildProcessModifier([] {
        const rlimit limit{28u << 20, 28u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    worker.start(VELMO_CARD_WORKER, {"--data", VELMO_DATA_DIR "/", "--quiet", "--parent",
                                     QString::number(QCoreApplication::applicationPid())});
    ASSERT_TRUE(worker.waitForStarted());
    const QByteArray name = QFile::encodeName(path);
    const cardworker::RequestHeader request{7, std::uint32_t(name.size())};
    worker.write(reinterpret_cast<const char*>(&request), sizeof request);
    worker.write(name);
    worker.closeWriteChannel();
    ASSERT_TRUE(worker.waitForFinished(60000));
    const QByteArray out = worker.readAllStandardOutput();
    const qsizetype hello = sizeof cardworker::kHello + sizeof(std::uint32_t);
    ASSERT_GE(out.size(), hello + qsizetype(sizeof(cardworker::ResultHeader)))
        << worker.readAllStandardError().toStdString();
    cardworker::ResultHeader answer{};
    std::memcpy(&answer, out.constData() + hello, sizeof answer);
    EXPECT_EQ(answer.index, 7u);
    EXPECT_EQ(answer.status, -1);
    EXPECT_EQ(out.mid(hello + sizeof answer, answer.reason_bytes), QByteArray(cardworker::kOutOfMemory));
}

// A warning about hundreds of atoms (a few named, the rest counted) reaches
// the counts and the window's details whole, from the program and from a
// worker alike.
TEST_F(ParallelBuild, AWarningAboutManyAtomsArrivesWholeHereAndFromAWorker) {
    ASSERT_NO_FATAL_FAILURE(useRealWorkers());
    QTemporaryDir dir;
    const QDir cif(dir.filePath("cif"));
    QDir().mkpath(cif.path());
    // A cell small enough that its reflections stay below a card's cap.
    QByteArray text = "data_p\n_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n"
                      "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
                      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                      "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n";
    for (int i = 1; i <= 300; ++i) {
        text += QString("Na%1 Na %2 %3 0.5 0\n").arg(i).arg((i % 20) * 0.05).arg((i / 20) * 0.05).toUtf8();
    }
    QFile file(cif.filePath("zero.cif"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/tests/data/dbbuild/NaCl_halite_9008678.cif",
                            cif.filePath("NaCl_halite_9008678.cif")));
    const QString line = "Atoms Na1, Na2, Na3, Na4, Na5 and 295 more"
                         ": their isotropic displacements B = 0 A^2 (U = 0 A^2) lie outside 0 < B <= 100 A^2; the "
                         "default B = 1 A^2 of their element is used";
    for (int workers : {1, 2}) {
        const CifBuildCounts counts = buildWith(workers, dir.filePath(QString("db%1").arg(workers)), cif.path());
        EXPECT_EQ(counts.ok, 2) << counts.refused.join('\n').toStdString();
        ASSERT_EQ(counts.warnings.size(), 1) << workers << " workers";
        EXPECT_EQ(counts.warnings[0].lines.filter("Atoms "), QStringList{line}) << workers << " workers";
        // The end box writes the units as the window does.
        const QString shown = "Atoms Na1, Na2, Na3, Na4, Na5 and 295 more: their isotropic displacements "
                              "B = 0 \u00C5\u00B2 (U = 0 \u00C5\u00B2) lie outside 0 < B <= 100 \u00C5\u00B2; the "
                              "default B = 1 \u00C5\u00B2 of their element is used";
        EXPECT_TRUE(cifBuildSummary(counts).details.contains("\n    " + shown + "\n") ||
                    cifBuildSummary(counts).details.endsWith("\n    " + shown))
            << workers << " workers";
    }
}

}  // namespace

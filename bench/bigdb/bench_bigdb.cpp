// Search-match against a reference database of the size a whole-COD build
// reaches (a few hundred thousand cards).
//
//   bench_bigdb make --out BASE [--cifdir DIR] [--cards N] [--seed S] [--spread F]
//       Builds the real database from every CIF of DIR with the program
//       (velmo --nogui --createdb, HOME in a temporary folder), then
//       replicates its cards with new ids up to N cards in all four files:
//       table id, chemical, subfiles, info, top, spgrstat and the stat_
//       tables.  Each copy scales all its d-values (and its cell edges) by
//       one random factor 1 ± F, so that the copies differ as the entries of
//       one structure type differ in the COD.
//   bench_bigdb time --db BASE [-n runs] [--patterns-only] [--one-thread] [--after-only]
//                    [--digest FILE] [PATTERN...]
//       Times the search-match of each pattern (default: the mixtures of
//       samples/patterns and tests/data/acceptance/xrdml) against BASE,
//       split into pre-selection, restraints, card loading and scoring,
//       with the CPU time, the bytes read and the peak memory of each
//       search (--after-only: the search as it runs now, for profiles,
//       nothing compared; --digest: a digest of every ranked list of the
//       search as it runs now written to FILE, one line per search and cut,
//       so that two builds can be compared), then restraint-only
//       composition queries (the console's --composition) and card loads.
//
// Settings live in a temporary folder; nothing of the user's is read or
// written.  The timing mode runs in its own process, so that its memory
// figures do not include the making of the database.
#include "app/dbfiles/listformat.hpp"
#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "app/search/patterncore.hpp"
#include "app/search/querybuilder.hpp"
#include "app/search/searchoptions.hpp"
#include "bench/benchutil.hpp"
#include "core/util/work_threads.hpp"
#include "tests/app/search/earlierscoring.hpp"
#include "app/shell/cmdline.hpp"
#include "app/shell/console.hpp"
#include "app/shell/corebridge.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using benchutil::Clock;
using benchutil::median;
using benchutil::msSince;
using benchutil::num;


// ---------------------------------------------------------------- memory

// Peak resident memory of this process since the last reset (Linux: VmHWM,
// reset through clear_refs), in KiB; 0 when unknown.
long statusKb(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Gives freed memory back first, so that the peak of the next search is
// not hidden behind what an earlier one left in the allocator.
void resetPeakMemory() {
    malloc_trim(0);
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

long peakMemoryKb() { return statusKb("VmHWM:"); }

// CPU time of all threads of this process (user + system), ms.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Bytes this process has read through read calls (Linux: rchar, page cache
// hits included), 0 when unknown.
double bytesRead() {
    QFile f("/proc/self/io");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toDouble();
    return 0;
}

// ---------------------------------------------------------------- making the database

struct Connection {
    QString name;
    QSqlDatabase db;
    Connection(const QString& tag, const QString& path) : name("bigdb_" + tag) {
        db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (!db.open()) throw std::runtime_error("cannot open " + path.toStdString());
        exec("PRAGMA synchronous=OFF");
        exec("PRAGMA journal_mode=MEMORY");
    }
    ~Connection() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    void exec(const QString& sql) {
        QSqlQuery q(db);
        if (!q.exec(sql)) throw std::runtime_error(sql.toStdString() + ": " + q.lastError().text().toStdString());
    }
};

struct Table {
    QStringList columns;
    std::vector<QVariantList> rows;
};

Table readTable(QSqlDatabase& db, const QString& table, const QString& order = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec("SELECT * FROM \"" + table + "\"" + (order.isEmpty() ? QString() : " ORDER BY " + order)))
        throw std::runtime_error("cannot read " + table.toStdString() + ": " + q.lastError().text().toStdString());
    Table t;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) t.columns << rec.fieldName(i);
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < rec.count(); ++i) row << q.value(i);
        t.rows.push_back(std::move(row));
    }
    return t;
}

// Writes rows into an existing table in one transaction with one prepared
// statement.
void writeRows(QSqlDatabase& db, const QString& table, const QStringList& columns,
               const std::function<bool(QVariantList&)>& nextRow) {
    QStringList quoted, marks;
    for (const QString& c : columns) {
        quoted << "\"" + c + "\"";
        marks << "?";
    }
    if (!db.transaction()) throw std::runtime_error("no transaction");
    QSqlQuery q(db);
    if (!q.prepare("INSERT INTO \"" + table + "\" (" + quoted.join(",") + ") VALUES (" + marks.join(",") + ")"))
        throw std::runtime_error("cannot prepare insert into " + table.toStdString());
    QVariantList row;
    while (nextRow(row)) {
        for (int i = 0; i < row.size(); ++i) q.bindValue(i, row[i]);
        if (!q.exec())
            throw std::runtime_error("insert into " + table.toStdString() + ": " + q.lastError().text().toStdString());
    }
    if (!db.commit()) throw std::runtime_error("commit failed");
}

// A real as the builders store it.
QString fixed6(double v) { return listformat::formatReal(v); }

// A stored number list ("1.000000,2.000000," or "1.0,2.0") with every value
// times f, in the same form.
QString scaleList(const QVariant& stored, double f, bool trailingComma) {
    const QString text = stored.toString();
    QStringList out;
    for (const QString& item : text.split(',', Qt::SkipEmptyParts)) out << fixed6(item.trimmed().toDouble() * f);
    if (trailingComma) return out.isEmpty() ? QString() : out.join(',') + ",";
    return out.join(',');
}

int column(const Table& t, const char* name) {
    const int i = int(t.columns.indexOf(QString::fromLatin1(name)));
    if (i < 0) throw std::runtime_error(std::string("no column ") + name);
    return i;
}

int runMake(const QStringList& args) {
    QString cifDir = VELMO_SHARED_DATA_DIR "/cif", base;
    int cards = 200000;
    quint64 seed = 20261215;
    double spread = 0.02;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--cifdir") cifDir = args[i + 1];
        else if (args[i] == "--out") base = args[i + 1];
        else if (args[i] == "--cards") cards = args[i + 1].toInt();
        else if (args[i] == "--seed") seed = args[i + 1].toULongLong();
        else if (args[i] == "--spread") spread = args[i + 1].toDouble();
        else {
            std::fprintf(stderr, "bench_bigdb make: unknown option %s\n", qPrintable(args[i]));
            return 1;
        }
    }
    if (base.isEmpty()) {
        std::fprintf(stderr, "bench_bigdb make: --out BASE is required\n");
        return 1;
    }
    QDir().mkpath(QFileInfo(base).absolutePath());

    // 1. The real database, built by the program as a user builds it.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    QProcess p;
    p.setProcessEnvironment(env);
    auto t0 = Clock::now();
    p.start(VELMO_BINARY_DIR "/app/shell/velmo",
            {"--nogui", "--createdb", "--cifdir", cifDir, "--recursive", "--dbout", base});
    p.waitForFinished(-1);
    const int built = readDatabaseCardCount(base);
    if (p.exitCode() != 0 || built < 1) {
        std::fprintf(stderr, "bench_bigdb make: the database build failed: %s\n",
                     p.readAllStandardError().left(300).constData());
        return 1;
    }
    std::printf("built %d cards from %s in %.1f s\n", built, qPrintable(cifDir), msSince(t0) / 1000);
    std::fflush(stdout);
    if (readDatabaseType(base) != "COD") {
        std::fprintf(stderr, "bench_bigdb make: expected a CIF-built database\n");
        return 1;
    }

    // 2. Replicas.
    t0 = Clock::now();
    Connection mainDb("main", base + ".sq"), infoDb("info", base + ".sq.info"),
        statDb("stat", base + ".sq.infostat"), searchDb("search", base + ".sq.search");
    Table ids = readTable(mainDb.db, "id", "n");
    Table chemical = readTable(mainDb.db, "chemical");
    Table subfiles = readTable(mainDb.db, "subfiles");
    Table info = readTable(infoDb.db, "info");
    Table top = readTable(searchDb.db, "top");
    const int n0 = int(ids.rows.size());
    const int cId = column(ids, "id"), cD = column(ids, "dvalue"), cN = column(ids, "n");

    // Per original card (by id text): its rows in the other tables.
    std::unordered_map<qint64, int> cardIndex;
    qint64 maxId = 0;
    for (int i = 0; i < n0; ++i) {
        const qint64 id = ids.rows[i][cId].toLongLong();
        cardIndex[id] = i;
        maxId = std::max(maxId, id);
    }
    auto rowsOf = [&](const Table& t, int idColumn) {
        std::vector<std::vector<int>> of(n0);
        for (int r = 0; r < int(t.rows.size()); ++r) {
            const auto it = cardIndex.find(t.rows[r][idColumn].toLongLong());
            if (it != cardIndex.end()) of[it->second].push_back(r);
        }
        return of;
    };
    const auto chemicalOf = rowsOf(chemical, column(chemical, "id"));
    const auto subfilesOf = rowsOf(subfiles, column(subfiles, "id"));
    const auto infoOf = rowsOf(info, column(info, "id"));
    const auto topOf = rowsOf(top, column(top, "id"));

    // Copy k (k = n0 .. cards-1) repeats card k mod n0 with id firstId + k.
    const qint64 firstId = (maxId / 1000000 + 2) * 1000000;
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> factor(1.0 - spread, 1.0 + spread);
    std::vector<double> scale(size_t(std::max(cards, n0)), 1.0);
    for (int k = n0; k < cards; ++k) scale[k] = factor(rng);
    auto source = [&](int k) { return k % n0; };
    auto newId = [&](int k) { return firstId + k; };

    int k = n0;
    writeRows(mainDb.db, "id", ids.columns, [&](QVariantList& row) {
        if (k >= cards) return false;
        row = ids.rows[source(k)];
        row[cId] = newId(k);
        row[cD] = scaleList(row[cD], scale[k], true);
        row[cN] = k + 1;
        ++k;
        return true;
    });
    auto replicate = [&](QSqlDatabase& db, const QString& name, const Table& t,
                         const std::vector<std::vector<int>>& of, const std::function<void(QVariantList&, int)>& edit) {
        int card = n0;
        size_t item = 0;
        writeRows(db, name, t.columns, [&](QVariantList& row) {
            while (card < cards && item >= of[source(card)].size()) {
                ++card;
                item = 0;
            }
            if (card >= cards) return false;
            row = t.rows[of[source(card)][item++]];
            edit(row, card);
            return true;
        });
    };
    const int chemId = column(chemical, "id"), subId = column(subfiles, "id");
    replicate(mainDb.db, "chemical", chemical, chemicalOf, [&](QVariantList& r, int c) { r[chemId] = newId(c); });
    replicate(mainDb.db, "subfiles", subfiles, subfilesOf, [&](QVariantList& r, int c) { r[subId] = newId(c); });
    const int iId = column(info, "id"), iA = column(info, "a"), iB = column(info, "b"), iC = column(info, "c"),
              iVol = column(info, "volume"), iDens = column(info, "density");
    replicate(infoDb.db, "info", info, infoOf, [&](QVariantList& r, int c) {
        const double f = scale[c];
        r[iId] = QString::number(newId(c));
        for (int col : {iA, iB, iC}) r[col] = r[col].toDouble() * f;
        r[iVol] = r[iVol].toDouble() * f * f * f;
        r[iDens] = r[iDens].toDouble() / (f * f * f);
    });
    const int tId = column(top, "id"), tD = column(top, "dval");
    replicate(searchDb.db, "top", top, topOf, [&](QVariantList& r, int c) {
        r[tId] = newId(c);
        r[tD] = scaleList(r[tD], scale[c], false);
    });

    // Statistics: every row's id list grows by the copies of its cards; the
    // cell tables move each copy to its own scaled value.
    auto idsOfRow = [&](const QVariant& v) {
        std::vector<int> out;
        for (const QString& s : v.toString().split(',', Qt::SkipEmptyParts)) {
            const auto it = cardIndex.find(s.toLongLong());
            if (it != cardIndex.end()) out.push_back(it->second);
        }
        return out;
    };
    auto rewrite = [&](QSqlDatabase& db, const QString& name, const std::function<QVariant(const QVariant&, int)>& move) {
        Table t = readTable(db, name);
        const int cv = column(t, t.columns.contains("val") ? "val" : "spacegroup");
        const int cids = column(t, "ids"), cn = column(t, "n");
        if (!move) {  // same value for every copy: extend the rows in place
            for (QVariantList& row : t.rows) {
                QStringList list = row[cids].toString().split(',', Qt::SkipEmptyParts);
                for (int orig : idsOfRow(row[cids]))
                    for (int c = orig + n0; c < cards; c += n0) list << QString::number(newId(c));
                row[cids] = list.join(',');
                row[cn] = int(list.size());
            }
        } else {  // numeric value per copy: regroup by value, ascending
            std::map<double, QStringList> byValue;
            for (const QVariantList& row : t.rows) {
                const double v = row[cv].toDouble();
                byValue[v] << row[cids].toString().split(',', Qt::SkipEmptyParts);
                for (int orig : idsOfRow(row[cids]))
                    for (int c = orig + n0; c < cards; c += n0)
                        byValue[move(row[cv], c).toDouble()] << QString::number(newId(c));
            }
            t.rows.clear();
            for (const auto& [v, list] : byValue) {
                QVariantList row(t.columns.size());
                row[cv] = v;
                row[cids] = list.join(',');
                row[cn] = int(list.size());
                t.rows.push_back(row);
            }
        }
        QSqlQuery(db).exec("DELETE FROM \"" + name + "\"");
        size_t r = 0;
        writeRows(db, name, t.columns, [&](QVariantList& row) {
            if (r >= t.rows.size()) return false;
            row = t.rows[r++];
            return true;
        });
    };
    auto edge = [&](const QVariant& v, int c) { return QVariant(double(float(v.toDouble() * scale[c]))); };
    for (const char* name : {"stat_a", "stat_b", "stat_c"}) rewrite(statDb.db, name, edge);
    rewrite(statDb.db, "stat_vol", [&](const QVariant& v, int c) {
        const double f = scale[c];
        return QVariant(std::round(v.toDouble() * f * f * f * 100.0) / 100.0);
    });
    rewrite(statDb.db, "stat_dens", [&](const QVariant& v, int c) {
        const double f = scale[c];
        return QVariant(double(float(v.toDouble() / (f * f * f))));
    });
    for (const char* name : {"stat_alpha", "stat_beta", "stat_gamma", "stat_cdens", "stat_color", "stat_spgr", "stat_type"})
        rewrite(statDb.db, name, {});
    rewrite(infoDb.db, "spgrstat", {});
    mainDb.exec(QStringLiteral("UPDATE infodb SET ncard = %1").arg(std::max(cards, n0)));
    std::printf("replicated to %d cards in %.1f s (ids from %lld, d-values scaled by 1 ± %.3f)\n", std::max(cards, n0),
                msSince(t0) / 1000, static_cast<long long>(firstId), spread);
    for (const char* suffix : {".sq", ".sq.info", ".sq.infostat", ".sq.search"})
        std::printf("  %s%s: %.1f MiB\n", qPrintable(QFileInfo(base).fileName()), suffix,
                    QFileInfo(base + suffix).size() / 1048576.0);
    return 0;
}

// ---------------------------------------------------------------- timing

struct Timed {
    std::vector<double> total, pre, restr, load, score, cpu, mib;
    SearchStepTimes last;
    long peakKb = 0, startKb = 0;
    int found = 0;

    // Another run's figures; the memory of the first.
    void merge(const Timed& t, bool first) {
        auto append = [](std::vector<double>& to, const std::vector<double>& from) {
            to.insert(to.end(), from.begin(), from.end());
        };
        append(total, t.total);
        append(pre, t.pre);
        append(restr, t.restr);
        append(load, t.load);
        append(score, t.score);
        append(cpu, t.cpu);
        append(mib, t.mib);
        last = t.last;
        found = t.found;
        if (first) {
            peakKb = t.peakKb;
            startKb = t.startKb;
        }
    }
    void add(double ms, double cpuMs, double readMiB, const SearchStepTimes& t) {
        total.push_back(ms);
        cpu.push_back(cpuMs);
        mib.push_back(readMiB);
        pre.push_back(t.preselectMs);
        restr.push_back(t.restraintMs);
        load.push_back(t.loadMs);
        score.push_back(t.scoreMs);
        last = t;
    }
};

void header() {
    std::printf("| %-44s | %5s | %6s | %6s | %9s | %9s | %8s | %8s | %8s | %8s | %8s | %8s | %8s | %8s | %4s |\n",
                "search", "peaks", "cands", "shown", "before ms", "after ms", "bef cpu", "aft cpu", "bef read",
                "aft read", "presel", "loading", "bef MiB", "aft MiB", "same");
    std::printf("|%s|-------|--------|--------|-----------|-----------|----------|----------|----------|----------|"
                "----------|----------|----------|----------|------|\n",
                std::string(46, '-').c_str());
}

void print(const std::string& label, int peaks, const Timed& before, const Timed& after, const char* same) {
    std::printf("| %-44s | %5s | %6d | %6d | %9s | %9s | %8s | %8s | %8s | %8s | %8s | %8s | %8s | %8s | %4s |\n",
                label.substr(0, 44).c_str(), peaks < 0 ? "-" : std::to_string(peaks).c_str(), after.last.candidates,
                after.found, num(median(before.total), 1).c_str(), num(median(after.total), 1).c_str(),
                num(median(before.cpu), 0).c_str(), num(median(after.cpu), 0).c_str(),
                num(median(before.mib), 0).c_str(), num(median(after.mib), 0).c_str(),
                num(median(after.pre), 1).c_str(), num(median(after.load), 1).c_str(),
                num((before.peakKb - before.startKb) / 1024.0, 1).c_str(),
                num((after.peakKb - after.startKb) / 1024.0, 1).c_str(), same);
    std::fflush(stdout);
}

// Runs one search `runs` times; the peak memory is that of the first run.
Timed timeRuns(int runs, const std::function<int()>& search) {
    Timed t;
    for (int r = 0; r < runs; ++r) {
        if (r == 0) {
            resetPeakMemory();
            t.startKb = statusKb("VmRSS:");
        }
        const double cpu0 = cpuMs(), read0 = bytesRead();
        const auto t0 = Clock::now();
        const int found = search();
        const double ms = msSince(t0);
        const double cpu = cpuMs() - cpu0, read = (bytesRead() - read0) / 1048576.0;
        if (r == 0) t.peakKb = peakMemoryKb();
        t.add(ms, cpu, read, AppState::dbManager().lastStepTimes());
        t.found = found;
    }
    return t;
}

// The search as the console runs it ("after"), with the plain scoring
// ("before": every card line converted to 2θ and each card scored by the
// plain figure of merit, tests/app/search/earlierscoring.hpp; the rest, the
// reading of the line lists included, as in "after"), or all on one thread
// with every kept card held until the cut ("one thread", the reference of
// the results).
enum class Variant { OneThread, Before, After };

QList<CardType> strongestSearch(Variant variant, const std::function<void(DbQueryBuilder&)>& restrain = {},
                                bool strongest = true, bool bestFirst = true) {
    DbQueryBuilder builder;
    fillSearchMatchQuery(builder, AppState::observedPeaks());
    if (restrain) restrain(builder);
    builder.buildQueries();
    QList<CardType> results;
    const int maxEntries = SearchOptionSettings::maxEntries();
    const ResultCut cut = variant == Variant::OneThread ? ResultCut{} : ResultCut{ResultCut::RankAndCut, maxEntries};
    VelmoDbManager& db = AppState::dbManager();
    db.setScoringThreads(variant == Variant::OneThread ? 1 : 0);
    db.setCardScorerFactory(variant == Variant::Before ? search_test::earlierScoring() : CardScorerFactory{});
    if (strongest)
        workSearch(db).makeQueryStrongest(builder, results, {}, cut);
    else
        workSearch(db).makeQueryWithoutStrongest(builder, results, {}, cut);
    db.setScoringThreads(0);
    db.setCardScorerFactory({});
    rankAndCut(results, maxEntries);
    if (bestFirst) orderBestFirst(results);
    return results;
}

// The same cards in the same order, every figure to the last bit.
bool sameCards(const QList<CardType>& a, const QList<CardType>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const CardType &x = a[i], &y = b[i];
        auto bits = [](double v) { return std::bit_cast<quint64>(v); };
        if (x.id() != y.id() || x.name() != y.name() || x.formula() != y.formula() || x.mineral() != y.mineral() ||
            x.quality() != y.quality() || x.rir() != y.rir() || x.spaceGroup() != y.spaceGroup() ||
            bits(x.fom()) != bits(y.fom()) || bits(x.fomPeakPos()) != bits(y.fomPeakPos()) ||
            bits(x.fomIntensity()) != bits(y.fomIntensity()) || bits(x.scale()) != bits(y.scale()) ||
            x.dValues() != y.dValues() || x.twoThetaValues() != y.twoThetaValues() ||
            x.intensities() != y.intensities())
            return false;
    }
    return true;
}

// A digest of a ranked list: ids, order, names, lines and every figure of
// merit to the last bit (FNV-1a, 64 bits), so that the lists of two builds
// can be compared.
quint64 digestOf(const QList<CardType>& cards) {
    quint64 h = 1469598103934665603ull;
    auto bytes = [&](const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    };
    auto text = [&](const QString& s) {
        const QByteArray u = s.toUtf8();
        const qint64 n = u.size();
        bytes(&n, sizeof n);
        bytes(u.constData(), size_t(n));
    };
    auto numbers = [&](const QList<double>& v) {
        const qint64 n = v.size();
        bytes(&n, sizeof n);
        for (double x : v) bytes(&x, sizeof x);
    };
    const qint64 count = cards.size();
    bytes(&count, sizeof count);
    for (const CardType& c : cards) {
        for (const QString& s : {c.id(), c.name(), c.formula(), c.mineral(), c.quality(), c.rir(), c.spaceGroup()})
            text(s);
        for (double x : {c.fom(), c.fomPeakPos(), c.fomIntensity(), c.scale()}) bytes(&x, sizeof x);
        numbers(c.dValues());
        numbers(c.twoThetaValues());
        numbers(c.intensities());
    }
    return h;
}

std::FILE* digestFile = nullptr;

void writeDigest(const std::string& label, const QList<CardType>& console, const QList<CardType>& mainWindow) {
    if (!digestFile) return;
    std::fprintf(digestFile, "%s\t%lld\t%016llx\t%lld\t%016llx\n", label.c_str(), static_cast<long long>(console.size()),
                 static_cast<unsigned long long>(digestOf(console)), static_cast<long long>(mainWindow.size()),
                 static_cast<unsigned long long>(digestOf(mainWindow)));
    std::fflush(digestFile);
}

int comparisons = 0, differences = 0;

void printOne(const std::string& label, int peaks, const Timed& t) { print(label, peaks, t, t, "-"); }

bool withOneThread = false;
bool afterOnly = false;  // for profiles: the search as it runs now, nothing compared

// Times the search before and after, and compares the ranked lists, for
// the console's cut and for the main window's (and, asked, with the one
// thread search).
void compareAndPrint(const std::string& label, int peaks, int runs, const std::function<void(DbQueryBuilder&)>& restrain,
                     bool strongest = true) {
    QList<CardType> beforeList, afterList;
    // Alternated, so that a machine shared with other work weighs on both alike.
    Timed before, after;
    if (afterOnly) {
        const Timed a = timeRuns(runs, [&] {
            afterList = strongestSearch(Variant::After, restrain, strongest);
            return int(afterList.size());
        });
        print(label, peaks, a, a, "-");
        if (digestFile)
            writeDigest(label, afterList, strongestSearch(Variant::After, restrain, strongest, false));
        return;
    }
    for (int r = 0; r < runs; ++r) {
        const Timed b = timeRuns(1, [&] {
            beforeList = strongestSearch(Variant::Before, restrain, strongest);
            return int(beforeList.size());
        });
        const Timed a = timeRuns(1, [&] {
            afterList = strongestSearch(Variant::After, restrain, strongest);
            return int(afterList.size());
        });
        before.merge(b, r == 0);
        after.merge(a, r == 0);
    }
    bool same = sameCards(beforeList, afterList);
    const QList<CardType> afterRanked = strongestSearch(Variant::After, restrain, strongest, false);
    same = same && sameCards(strongestSearch(Variant::Before, restrain, strongest, false), afterRanked);
    writeDigest(label, afterList, afterRanked);
    if (withOneThread) same = same && sameCards(strongestSearch(Variant::OneThread, restrain, strongest), afterList);
    ++comparisons;
    if (!same) ++differences;
    print(label, peaks, before, after, same ? "yes" : "NO");
}

int runTime(const QStringList& args) {
    QString base;
    int runs = 5;
    bool patternsOnly = false;
    QStringList patterns;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--db" && i + 1 < args.size()) base = args[++i];
        else if (args[i] == "-n" && i + 1 < args.size()) runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--patterns-only") patternsOnly = true;
        else if (args[i] == "--one-thread") withOneThread = true;
        else if (args[i] == "--after-only") afterOnly = true;
        else if (args[i] == "--digest" && i + 1 < args.size()) {
            if (digestFile) std::fclose(digestFile);
            digestFile = std::fopen(QFile::encodeName(args[++i]).constData(), "w");
            if (!digestFile) {
                std::fprintf(stderr, "bench_bigdb time: cannot write %s\n", qPrintable(args[i]));
                return 1;
            }
        } else if (args[i].startsWith("-")) {
            std::fprintf(stderr, "bench_bigdb time: unknown option %s\n", qPrintable(args[i]));
            return 1;
        } else patterns << args[i];
    }
    if (base.isEmpty()) {
        std::fprintf(stderr, "bench_bigdb time: --db BASE is required\n");
        return 1;
    }
    if (patterns.isEmpty())
        for (const char* dir : {"/samples/patterns", "/tests/data/acceptance/xrdml"})
            for (const QFileInfo& f : QDir(VELMO_SOURCE_DIR + QString(dir)).entryInfoList({"*.xrdml"}, QDir::Files, QDir::Name))
                patterns << f.filePath();

    const int cards = readDatabaseCardCount(base);
    const long startKb = statusKb("VmRSS:");
    initChemicalTables(VELMO_DATA_DIR);
    PatternCore* core = bridgePatternCore();
    setPatternCore(core);
    AppState::setDatabases({DatabaseEntry{true, "big", cards, "COD", base}});
    if (!AppState::dbManager().isOpen()) {
        std::fprintf(stderr, "bench_bigdb time: cannot open %s\n", qPrintable(base));
        return 1;
    }
    std::printf("velmo large-database benchmark: %d cards, %u processors, median of %d runs (before and after "
                "alternated); before: every card line converted to 2θ and each card scored by the plain figure of "
                "merit (tests/app/search/earlierscoring.hpp); after: the lines far outside the pattern not converted, "
                "the cards scored by a scorer made once per pattern; both: the line lists read as the search "
                "reads them%s; cpu: user + system time of all threads (ms); "
                "read: MiB read by read calls; MiB: peak "
                "resident memory of the first run above the process before it (%.1f MiB at start); same: the "
                "ranked lists of both (console and main-window cut) equal card for card, every figure to the "
                "last bit\n\n",
                cards, workthreads::processors(), runs,
                withOneThread ? "; the ranked lists also compared with the search on one thread" : "",
                startKb / 1024.0);
    header();

    // Search-match of each pattern, strongest-line pre-selection (the default).
    QString first;
    int firstPeaks = 0;
    for (const QString& path : patterns) {
        if (benchutil::loadPatternWithoutListing(QFile::encodeName(path).toStdString(), VELMO_DATA_DIR) != 0) {
            std::printf("| %-44s | not read\n", qPrintable(QFileInfo(path).fileName().left(44)));
            continue;
        }
        const int peaks = preparePattern();
        passObservedPeaks();
        if (first.isEmpty()) {
            first = path;
            firstPeaks = peaks;
        }
        compareAndPrint(QFileInfo(path).completeBaseName().toStdString(), peaks, runs, {});
    }

    if (patternsOnly) {
        AppState::setDatabases({});
        setPatternCore(nullptr);
        std::printf("\nranked lists compared: %d, different: %d\n", comparisons, differences);
        return differences == 0 ? 0 : 2;
    }

    // The same search on the first pattern with restraints applied to the
    // candidates, and once without the pre-selection (every card scored).
    if (!first.isEmpty() &&
        benchutil::loadPatternWithoutListing(QFile::encodeName(first).toStdString(), VELMO_DATA_DIR) == 0) {
        preparePattern();
        passObservedPeaks();
        const std::string name = QFileInfo(first).completeBaseName().left(18).toStdString();
        compareAndPrint(name + " + composition O", firstPeaks, runs,
                        [](DbQueryBuilder& b) { b.setComposition("O"); });
        compareAndPrint(name + " + cell a 3..6 A", firstPeaks, runs,
                        [](DbQueryBuilder& b) { b.setCellRange(0, 3, 6); });
        compareAndPrint(name + " without pre-selection", firstPeaks, 1, {}, false);
    }

    // Restraint-only composition queries, as the console's --composition.
    struct Composition {
        const char* text;
        bool exact, containsAny;
    };
    for (const Composition& c : {Composition{"Zn and O", false, false}, Composition{"Ti and O", true, false},
                                 Composition{"Fe or Ni", false, false}, Composition{"Li and C and O", false, true},
                                 Composition{"O", false, false}}) {
        SearchOptions options;
        options.composition = c.text;
        options.exact = c.exact;
        options.containsAny = c.containsAny;
        std::FILE* sink = std::fopen("/dev/null", "w");
        const Timed t = timeRuns(runs, [&] {
            runCompositionQueryCli(options, sink, sink);
            return AppState::dbManager().lastStepTimes().kept;
        });
        std::fclose(sink);
        printOne(std::string("--composition \"") + c.text + "\"" + (c.exact ? " --exact" : "") +
                  (c.containsAny ? " --contains-any" : ""),
              -1, t);
    }

    // Card information page: one card by id.
    {
        std::vector<double> ms;
        std::mt19937 rng(7);
        QSqlQuery q(QSqlDatabase::database(AppState::dbManager().mainConnection(), false));
        QStringList ids;
        if (q.exec("SELECT id FROM id")) while (q.next()) ids << q.value(0).toString();
        for (int r = 0; r < 200 && !ids.isEmpty(); ++r) {
            const QString id = ids[std::uniform_int_distribution<int>(0, int(ids.size()) - 1)(rng)];
            const auto t0 = Clock::now();
            AppState::dbManager().loadCard(id);
            ms.push_back(msSince(t0));
        }
        std::printf("\nloadCard by id: median %.3f ms over %zu random cards\n", median(ms), ms.size());
    }
    AppState::setDatabases({});
    setPatternCore(nullptr);
    std::printf("\nranked lists compared: %d, different: %d\n", comparisons, differences);
    return differences == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir settingsDir;
    benchutil::useOwnSettings("velmo-bench-bigdb", settingsDir.filePath("settings"));

    QStringList args = app.arguments();
    args.removeFirst();
    const QString mode = args.isEmpty() ? QString() : args.takeFirst();
    try {
        if (mode == "make") return runMake(args);
        if (mode == "time") return runTime(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_bigdb: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s make --out BASE [--cifdir DIR] [--cards N] [--seed S] [--spread F]\n"
                 "       %s time --db BASE [-n runs] [--patterns-only] [--one-thread] [--after-only] [PATTERN...]\n",
                 argv[0], argv[0]);
    return 1;
}

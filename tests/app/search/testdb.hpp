// Small reference databases for tests, written with VelmoDbCreator and
// direct row inserts.
#pragma once

#include "app/search/appstate.hpp"
#include "app/dbfiles/dbcreator.hpp"
#include "app/dbfiles/dbfiles.hpp"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace testdb {

struct Card {
    int id;
    QString name, mineral, formula, spaceGroup;
    QVariant quality;                 // null for a card without a mark
    std::vector<double> d, intensity; // lines, decreasing d
    QStringList elements;
};

inline QString numberList(const std::vector<double>& v) {
    QString s;
    for (double x : v) s += QString::asprintf("%f,", x);
    return s;
}

inline void exec(QSqlQuery& q, const QString& sql, const QVariantList& values = {}) {
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) throw std::runtime_error(("test fixture SQL failed: " + sql).toStdString());
}

// Top lines: the three strongest, strongest first.
inline QString topLines(const Card& c, int& n) {
    std::vector<size_t> order(c.d.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return c.intensity[a] > c.intensity[b]; });
    QStringList parts;
    n = int(std::min<size_t>(3, order.size()));
    for (int i = 0; i < n; ++i) parts << QString::asprintf("%f", c.d[order[i]]);
    return parts.join(',');
}

/// Writes the cards into the open creator (PDF-2 kind: info in the main file).
inline void writeCards(VelmoDbCreator& creator, const std::vector<Card>& cards, int kind) {
    QSqlQuery main(creator.mainDatabase()), search(creator.searchDatabase());
    QSqlQuery info(kind == VelmoDbCreator::Cif ? creator.infoDatabase() : creator.mainDatabase());
    exec(main, "INSERT INTO infodb VALUES (?, ?, ?, ?, ?)",
         {kind == VelmoDbCreator::Cif ? QVariant("0") : QVariant(0), "2026-01-01", int(cards.size()),
          kind == VelmoDbCreator::Cif ? "COD" : "PDF2", "you"});
    int row = 1;
    for (const Card& c : cards) {
        exec(main,
             "INSERT INTO id (id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, nd, "
             "dvalue, intensita, n) VALUES (?, ?, ?, ?, ?, ?, NULL, 0, ?, ?, ?, ?)",
             {c.id, c.name, c.mineral.isEmpty() ? QVariant() : c.mineral, c.formula, c.spaceGroup, c.quality,
              int(c.d.size()), numberList(c.d).toUtf8(), numberList(c.intensity).toUtf8(), row++});
        for (const QString& e : c.elements)
            exec(main, "INSERT OR IGNORE INTO chemical VALUES (?, ?)", {c.id, e});
        int n = 0;
        const QString top = topLines(c, n);
        exec(search, "INSERT OR IGNORE INTO top VALUES (?, ?, ?)", {c.id, n, top});
        QVariantList infoRow{QString::number(c.id), "", "", "", "", "", "", "", "", kind == VelmoDbCreator::Cif ? QVariant(0.0) : QVariant(""),
                             "4", c.spaceGroup, "Cubic", 100.0, 2.5, "12.3456"};
        if (kind == VelmoDbCreator::Cif) infoRow << 10 << 20;
        infoRow << 5.43 << 5.43 << 5.43 << 90.0 << 90.0 << 90.0 << "";
        if (kind == VelmoDbCreator::Cif)
            infoRow << QByteArray("1,2,2,") << QByteArray("1,2,0,") << QByteArray("1,0,0,") << QByteArray("8,12,6,");
        else
            infoRow << QByteArray(1, '\0') << QByteArray(1, '\0') << QByteArray(1, '\0') << QByteArray(1, '\0');
        QStringList marks;
        for (int i = 0; i < infoRow.size(); ++i) marks << "?";
        exec(info, "INSERT OR IGNORE INTO info VALUES (" + marks.join(",") + ")", infoRow);
    }
}

/// Adds one statistics row to the table of the statistics file.
inline void addStat(VelmoDbCreator& creator, const QString& table, const QVariant& val, const QString& ids) {
    QSqlQuery q(creator.infoStatDatabase());
    exec(q, "INSERT INTO " + table + " VALUES (?, ?, ?)", {val, ids, int(ids.split(',').size())});
}

inline void addSpgrstat(VelmoDbCreator& creator, const QString& sg, const QString& type, const QString& ids) {
    QSqlQuery q(creator.infoDatabase());
    exec(q, "INSERT INTO spgrstat VALUES (?, ?, ?, ?)", {sg, type, ids, int(ids.split(',').size())});
}

// Lines for Cu Kα1 of a few common phases (d in Å, relative intensities).
inline std::vector<Card> standardCards() {
    return {
        {1001, "Silicon", "", "Si", "F d -3 m", "C", {3.1355, 1.9201, 1.6375, 1.3577, 1.2459, 1.1086},
         {1000, 550, 300, 60, 110, 120}, {"Si"}},
        {1002, "Sodium chloride", "Halite", "Na Cl", "F m -3 m", "C",
         {3.2557, 2.8196, 1.9938, 1.7003, 1.6278, 1.4098}, {130, 1000, 550, 20, 150, 60}, {"Na", "Cl"}},
        {1003, "Calcium oxide", "Lime", "Ca O", "F m -3 m", "C", {2.7782, 2.4059, 1.7012, 1.4508, 1.3891},
         {340, 1000, 450, 130, 120}, {"Ca", "O"}},
        {1004, "Calcium carbonate", "Calcite", "Ca C O3", "R -3 c H", "C",
         {3.8550, 3.0355, 2.4950, 2.2845, 2.0946, 1.9130, 1.8750}, {120, 1000, 140, 180, 180, 170, 170},
         {"Ca", "C", "O"}},
        {1005, "Calcium fluoride", "Fluorite", "Ca F2", "F m -3 m", "C", {3.1546, 1.9316, 1.6471, 1.3658},
         {1000, 510, 300, 60}, {"Ca", "F"}},
        {1006, "Iron oxide", "Wuestite", "Fe O", "F m -3 m", "C", {2.4860, 2.1530, 1.5220}, {800, 1000, 600},
         {"Fe", "O"}},
        {1007, "Iron", "", "Fe", "I m -3 m", "C", {2.0268, 1.4332, 1.1702}, {1000, 200, 300}, {"Fe"}},
        {1008, "Silicon deleted", "", "Si", "F d -3 m", "D", {3.1355, 1.9201, 1.6375}, {1000, 550, 300},
         {"Si"}},
        {1009, "Silicon unmarked", "", "Si", "F d -3 m", QVariant(), {3.1355, 1.9201, 1.6375}, {1000, 550, 300},
         {"Si"}},
        {1010, "No elements", "", "", "P 1", "C", {5.0, 4.0}, {1000, 500}, {}},
    };
}

/// A committed database at base path with the standard cards and a few
/// statistics rows.
inline void makeStandardDatabase(const QString& base, int kind = VelmoDbCreator::Cif) {
    VelmoDbCreator creator;
    if (!creator.createDatabase(base, kind)) throw std::runtime_error("createDatabase failed");
    writeCards(creator, standardCards(), kind);
    addStat(creator, "stat_a", 5.4309, "1001,1008,1009");
    addStat(creator, "stat_a", 5.64, "1002");
    addStat(creator, "stat_a", 4.81, "1003");
    addStat(creator, "stat_a", 4.99, "1004");
    addStat(creator, "stat_b", 4.99, "1004");
    addStat(creator, "stat_b", 5.64, "1002");
    addStat(creator, "stat_color", "colorless ", "1002,1004");
    addStat(creator, "stat_color", "gray ", "1001,1007");
    addStat(creator, "stat_color", "black ", "1006,1010");
    addStat(creator, "stat_spgr", "Fm-3m", "1002,1003,1005,1006");
    addStat(creator, "stat_spgr", "Fd-3m", "1001,1008,1009");
    addStat(creator, "stat_type", "Cubic", "1001,1002,1003,1005,1006,1007,1008,1009");
    addSpgrstat(creator, "F m -3 m", "Cubic", "1002,1003,1005,1006");
    addSpgrstat(creator, "F d -3 m", "Cubic", "1001,1008,1009");
    addSpgrstat(creator, "R -3 c H", "Trigonal (hexagonal axes)", "1004");
    if (!creator.commitDatabase(AppState::openedDatabase())) throw std::runtime_error("commitDatabase failed");
}

/// Runs `change` on a writable connection of its own to the file (the
/// manager opens its files read-only); false when it cannot open or fails.
inline bool modify(const QString& file, const std::function<bool(QSqlQuery&)>& change) {
    const QString name = "testdb_" + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            ok = change(q);
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

/// The main file of a standard database built at `base` with `extra`
/// more cards (named "another", ids from 5000001), as bytes: another
/// database of the same kind to copy over a file.
inline QByteArray standardMainWithMoreCards(const QString& base, int extra) {
    makeStandardDatabase(base);
    if (!modify(base + ".sq", [extra](QSqlQuery& q) {
            return q.exec(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                                         "INSERT INTO id (id, name, dvalue, intensita) SELECT 5000000 + i, 'another', "
                                         "dvalue, intensita FROM k, id WHERE id.id = 1001")
                              .arg(extra));
        }))
        throw std::runtime_error("test fixture: cards not added");
    QFile f(base + ".sq");
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("test fixture: main file not read");
    return f.readAll();
}

/// A writable connection named like the file (as the manager names its
/// connections), for tests that build their own tables.
inline bool openWritable(QString& name, const QString& file) {
    name = QFileInfo(file).fileName();
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(file);
    return db.open();
}

// A digest of the four files of the database at `base` (a missing file
// counts as empty), to tell whether a database was left as it was.
inline QByteArray digest(const QString& base) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString& suffix : VelmoDbCreator::suffixes()) {
        QFile f(base + suffix);
        if (f.open(QIODevice::ReadOnly)) h.addData(f.readAll());
        h.addData(suffix.toUtf8());
    }
    return h.result();
}

// For a child process: starts a build of `base` in `creator` and writes
// card `card` of the standard cards into it; a build that cannot start
// ends the child with status 3.
inline void startOneCardBuildOrExit(VelmoDbCreator& creator, const QString& base, int card) {
    if (!creator.createDatabase(base, VelmoDbCreator::Cif)) ::_exit(3);
    writeCards(creator, {standardCards()[std::size_t(card)]}, VelmoDbCreator::Cif);
}

// Builds one card (`card` of the standard cards) for `base` in a child
// process killed outright while it writes its rows: its lock and its
// temporary files stay.  Gives the child's wait status.
inline int buildOneCardKilledWhileWriting(const QString& base, int card) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        VelmoDbCreator creator;
        startOneCardBuildOrExit(creator, base, card);
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// For a child process: the k-th rename or removal of the database files
// (counted together, from 1) kills it outright, before it is done and with
// no handler run; the steps before it are done on the files.
inline void killOutrightAtStep(int k) {
    const auto steps = std::make_shared<int>(0);
    VelmoDbCreator::setRenameFunction([steps, k](const QString& from, const QString& to, QString*) {
        if (++*steps == k) ::raise(SIGKILL);
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    });
    setDatabaseFileRemove([steps, k](const QString& path, QString*) {
        if (++*steps == k) ::raise(SIGKILL);
        return QFile::remove(path);
    });
}

// Builds one card (`card` of the standard cards) for `base` in a child
// process killed outright before the k-th rename or removal of its commit
// (killOutrightAtStep), the commit replacing `replaced`; the steps: four
// renames move the old files aside (none without an old database), four
// move the new ones in, four removals drop the old files, the last removes
// the lock.  Gives the child's wait status.
inline int buildOneCardKilledAtStep(const QString& base, int k, int card, const OpenDatabase& replaced) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        killOutrightAtStep(k);
        VelmoDbCreator creator;
        startOneCardBuildOrExit(creator, base, card);
        ::_exit(creator.commitDatabase(replaced) ? 0 : 4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace testdb

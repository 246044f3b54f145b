// Files planted in a test's folder, and the folder's contents read back
// with a digest of each file, to show that nothing was touched.
#pragma once

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <functional>
#include <string>

#include <sys/resource.h>

namespace planted {

// The bytes of the file at `path`; empty where it cannot be read.
inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes beyond `bytes` fail for as long as this lives, as on a disk that
// is full there: the file-size limit, its signal ignored, makes write()
// give EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*handler_)(int) = nullptr;
};

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs `work` on a connection of its own to the SQLite file at `path`.
inline void onConnection(const QString& path, const std::function<void(QSqlDatabase& db)>& work) {
    const QString name = "planted_" + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << path.toStdString();
        if (db.isOpen()) work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// An SQLite file of another program; with a "build" table when `id` is given.
inline void writeSqlite(const QString& path, const QString& id = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    onConnection(path, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE notes (t TEXT)"));
        ASSERT_TRUE(q.exec("INSERT INTO notes VALUES ('chapter 3')"));
        if (!id.isEmpty()) {
            ASSERT_TRUE(q.exec("CREATE TABLE build (id VARCHAR(40) NOT NULL)"));
            ASSERT_TRUE(q.prepare("INSERT INTO build VALUES (?)"));
            q.addBindValue(id);
            ASSERT_TRUE(q.exec());
        }
    });
}

// Every file under the folder, sorted, each with the digest of its bytes;
// paths containing `skip` (when given) are left out.
inline QStringList filesUnder(const QString& folder, const QString& skip = {}) {
    QStringList list;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!skip.isEmpty() && path.contains(skip)) continue;
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        list << QDir(folder).relativeFilePath(path) + " " +
                    QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
    }
    list.sort();
    return list;
}

// What a user or another program may keep at the name of a database file.
enum class Kind { Sqlite, Text, Empty, Link, Folder };
struct Planting {
    const char* what;
    Kind kind;
};
inline const Planting kPlantings[] = {
    {"another program's SQLite file", Kind::Sqlite}, {"a text", Kind::Text},     {"an empty file", Kind::Empty},
    {"a symbolic link", Kind::Link},                 {"a folder", Kind::Folder},
};

// Plants `kind` at `path`; a link points to a user's SQLite file in the
// folder `elsewhere`, a folder holds a file of its own.
inline void plant(const QString& path, Kind kind, const QString& elsewhere) {
    switch (kind) {
        case Kind::Sqlite: writeSqlite(path); break;
        case Kind::Text: writeFile(path, "notes of my own\n"); break;
        case Kind::Empty: writeFile(path, {}); break;
        case Kind::Link: {
            const QString target = elsewhere + "/" + QFileInfo(path).fileName();
            writeSqlite(target);
            QDir().mkpath(QFileInfo(path).absolutePath());
            ASSERT_TRUE(QFile::link(target, path));
            break;
        }
        case Kind::Folder: writeFile(path + "/inside.txt", "kept\n"); break;
    }
}

// Every entry under the folder, sorted: a folder as "NAME/", a link with its
// target, a file with its size and the digest of its bytes.
inline QStringList entriesUnder(const QString& folder) {
    QStringList list;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = QDir(folder).relativeFilePath(path);
        if (info.isSymLink()) {
            list << name + " -> " + info.symLinkTarget();
        } else if (info.isDir()) {
            list << name + "/";
        } else {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            list << name + " " + QString::number(info.size()) + " " +
                        QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
        }
    }
    list.sort();
    return list;
}

// Each kind of file planted at each of the four names of the database
// "out/notes" of a folder of its own, for a CIF and a PDF-2 build: `build`
// runs the build on that base path and checks what it said; every entry of
// the folder (a link's target too) is then as it was.
inline void overEachPlanting(const std::function<void(const QString& base, const QString& suffix, bool pdf2)>& build) {
    for (const QString suffix : {".sq", ".sq.info", ".sq.infostat", ".sq.search"}) {
        for (const Planting& p : kPlantings) {
            for (const bool pdf2 : {false, true}) {
                SCOPED_TRACE(std::string(p.what) + " at " + suffix.toStdString() + (pdf2 ? ", PDF-2" : ", CIF"));
                QTemporaryDir dir;
                const QString base = dir.filePath("out/notes");
                plant(base + suffix, p.kind, dir.filePath("elsewhere"));
                const QStringList before = entriesUnder(dir.path());
                build(base, suffix, pdf2);
                EXPECT_EQ(entriesUnder(dir.path()), before);
            }
        }
    }
}

}  // namespace planted

#include "app/dbbuild/cifreader.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace {

bool cifName(const QString& fileName) { return fileName.endsWith(QLatin1String(".cif"), Qt::CaseInsensitive); }

// Why an entry named like a CIF file is no file to read, or an empty text.
QString refusal(const QFileInfo& entry) {
    const QString path = entry.filePath();
    if (path.contains(QChar::ReplacementCharacter) || QFile::decodeName(QFile::encodeName(path)) != path)
        return QStringLiteral("the file name cannot be read in the system's file-name encoding");
    if (entry.isSymLink() && !entry.exists()) return QStringLiteral("a link to a file that does not exist");
    if (!entry.exists()) return QStringLiteral("the file name cannot be read in the system's file-name encoding");
    if (!entry.isFile()) return QStringLiteral("not a regular file");
    return {};
}

// Entries named like CIF files whose names do not survive the file-name
// encoding: the directory listing of the toolkit leaves them out silently,
// so they are looked for in the raw listing.
QStringList unreadableNames(const QString& folder) {
    QStringList names;
#ifdef Q_OS_UNIX
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (!raw.toLower().endsWith(".cif") || raw.startsWith('.')) continue;
        if (QFile::encodeName(QFile::decodeName(raw)) != raw) names << QFile::decodeName(raw);
    }
    ::closedir(dir);
#else
    Q_UNUSED(folder);
#endif
    return names;
}

}  // namespace

void CifReader::scanFolder(const QString& folder, bool recursive) {
    stopRequested_ = false;
    int count = 0;
    // Folders still to visit; links to folders are not followed.
    QStringList pending{folder};
    const QDir::Filters filters = QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot;
    while (!pending.isEmpty() && !stopRequested_) {
        const QString current = pending.takeFirst();
        const QDir dir(current);
        if (!dir.exists()) continue;
        const QFileInfoList entries = dir.entryInfoList(filters, QDir::Unsorted);
        for (const QString& name : unreadableNames(current)) {
            if (stopRequested_) break;
            emit skipped(dir.filePath(name), QStringLiteral("the file name cannot be read in the system's "
                                                            "file-name encoding"));
        }
        for (const QFileInfo& entry : entries) {
            if (stopRequested_) break;
            if (entry.isDir() && !entry.isSymLink()) {
                if (!recursive) continue;
                if (!entry.isReadable() || !entry.isExecutable())
                    emit skipped(entry.filePath(), QStringLiteral("the folder cannot be read"));
                else
                    pending << entry.filePath();
                continue;
            }
            if (!cifName(entry.fileName()) || entry.isDir()) continue;
            if (const QString why = refusal(entry); !why.isEmpty()) {
                emit skipped(entry.filePath(), why);
                continue;
            }
            emit cifFound(entry.filePath());
            ++count;
        }
    }
    emit finished(count);
}

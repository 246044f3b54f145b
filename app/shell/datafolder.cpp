/*
 * Finds the folder of the program's data files by testing two places relative to the executable,
 * and picks file names that can be written. The name helpers build on each other:
 * makeWritableFileName asks isFileWritable about a path and, if it is refused, takes a numbered
 * name from uniqueFileName.
 */
#include "app/shell/datafolder.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString findProgramDataFolderFrom(const QString& exeFolder, const QStringList& requiredFiles,
                                  QString& errorText) {
    const QString app = QStringLiteral("velmo");
    QDir parent(exeFolder);
    parent.cdUp();
    // For /opt/bin these are /opt/share/velmo/files/ and /opt/bin/velmodir/, tried in that order.
    const QStringList candidates{parent.absolutePath() + "/share/" + app + "/files/",
                                 QDir(exeFolder).absolutePath() + "/" + app + "dir/"};
    errorText.clear();
    for (const QString& folder : candidates) {
        if (!QFileInfo(folder).isDir()) continue;
        // Drops the list of an earlier incomplete folder, so a failure reports the files missing
        // from the last folder that exists.
        errorText.clear();
        for (const QString& file : requiredFiles) {
            if (QFileInfo::exists(folder + file)) continue;
            if (!errorText.isEmpty()) errorText += "\n";
            errorText += "Program file not found: " + folder + file;
        }
        if (errorText.isEmpty()) return QDir(folder).absolutePath() + QDir::separator();
    }
    if (errorText.isEmpty()) errorText = "Folder not found: " + candidates.first();
    return {};
}

QString findProgramDataFolder(const QStringList& requiredFiles, QString& errorText) {
    return findProgramDataFolderFrom(QCoreApplication::applicationDirPath(), requiredFiles, errorText);
}

bool isFileWritable(const QString& path) {
    const QFileInfo info(path);
    // A missing file must stop here, because opening it ReadWrite would create it.
    if (!info.exists() || !info.isWritable()) return false;
    QFile f(path);
    const bool ok = f.open(QIODevice::ReadWrite);  // opens without truncating
    f.close();
    return ok;
}

QString uniqueFileName(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.path(), base = info.completeBaseName(), suffix = info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = QDir(folder).filePath(QStringLiteral("%1(%2).%3").arg(base).arg(n).arg(suffix));
        // An existing file that can be written is accepted too, so the result may name a file with
        // content.
        if (!QFileInfo::exists(candidate) || isFileWritable(candidate)) return candidate;
    }
}

QString removeFileExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    // A dot at position 0 starts a hidden name and is kept: ".scan" stays whole, "a.b.xy" gives
    // "a.b".
    return dot <= 0 ? name : name.left(dot);
}

QString setCurrentDirFromFile(const QString& path) {
    if (path.isEmpty()) return {};
    // Resolved before the switch, since a relative path depends on the current directory.
    const QString folder = QFileInfo(path).absolutePath();
    QDir::setCurrent(folder);
    return folder;
}

void makeWritableFileName(QString& path) {
    if (QFileInfo::exists(path) && !isFileWritable(path)) path = uniqueFileName(path);
}

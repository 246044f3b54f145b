#include "app/dbbuild/dbbuilder.hpp"

#include "app/dbbuild/buildlog.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/cifpopulator.hpp"
#include "app/dbbuild/cifreader.hpp"
#include "app/dbbuild/pdf2populator.hpp"
#include "app/dbbuild/pdf2reader.hpp"
#include "app/search/dbcreator.hpp"

#include <QDirIterator>
#include <QFileInfo>

#include <memory>

QString checkDatabaseBasePath(const QString& basePath) {
    if (basePath.trimmed().isEmpty()) return QStringLiteral("the database path is empty");
    const QString name = QFileInfo(basePath).fileName();
    if (name.isEmpty() || name == "." || name == "..")
        return QStringLiteral("the database path %1 names no file").arg(basePath);
    if (!QFileInfo(QFileInfo(basePath).absolutePath()).isDir())
        return QStringLiteral("the folder of %1 does not exist").arg(basePath);
    return QString();
}

QString cifStatusText(int status) {
    switch (status) {
        case -1: return QStringLiteral("the structure could not be read");
        case 1: return QStringLiteral("not an inorganic structure");
        case 2: return QStringLiteral("no reflections");
        case 3: return QStringLiteral("no lines or no usable atoms");
        case 4: return QStringLiteral("the cell does not fit the space group");
        default: return QStringLiteral("no card (status %1)").arg(status);
    }
}

bool buildCifDatabase(const QString& basePath, const QString& folder, bool recursive, bool inorganicOnly,
                      const CifBuildProgress& progress, CifBuildCounts* counts) {
    CifBuildCounts local;
    CifBuildCounts& n = counts ? *counts : local;
    n = CifBuildCounts();
    if (const QString why = checkDatabaseBasePath(basePath); !why.isEmpty()) {
        qCWarning(lcBuild).noquote() << "Cannot build the database:" << why;
        return false;
    }
    if (!QFileInfo(folder).isDir()) {
        qCWarning(lcBuild).noquote() << "CIF folder not found:" << folder;
        return false;
    }
    if (!haveCifCardFunction()) {
        qCWarning(lcBuild).noquote() << "Cannot build the database: no card computation in this build";
        return false;
    }
    VelmoDbCreator creator;
    if (!creator.createDatabase(basePath, VelmoDbCreator::Cif)) return false;
    bool ok = true;
    {
        CifReader reader;
        CifDbPopulator populator(&creator);
        // Running numbers for files without a COD number stay above the
        // numbers that the file names carry.
        QDirIterator names(folder, {"*.cif"}, QDir::Files,
                           recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (names.hasNext())
            if (const auto id = CardIdAssigner::nameNumber(names.next())) populator.cardIds().reserve(*id);

        QObject::connect(&reader, &CifReader::cifFound, &reader, [&](const QString& path) {
            auto info = std::make_unique<CifCrystalInfo>();
            int status = 0;
            QString reason;
            if (readCifCrystalInfo(path, *info, inorganicOnly, &status, &reason)) {
                populator.onCifReady(path, *info);
                ++n.ok;
            } else {
                if (inorganicOnly && status == 1)
                    ++n.skipped;
                else
                    ++n.errors;
                n.refused << path + ": " + (reason.isEmpty() ? cifStatusText(status) : reason);
            }
            if (progress) progress(n.ok, n.skipped, n.errors, path);
            if (populator.failed()) reader.stop();
        }, Qt::DirectConnection);
        QObject::connect(&reader, &CifReader::finished, &populator, &CifDbPopulator::onFinished,
                         Qt::DirectConnection);
        reader.scanFolder(folder, recursive);
        if (populator.failed()) {
            qCWarning(lcBuild).noquote() << "The CIF database was not built:" << populator.failure();
            ok = false;
        }
    }
    return ok && creator.commitDatabase();
}

bool buildPdf2Database(const QString& basePath, const QString& pdf2File, const Pdf2BuildProgress& progress) {
    if (const QString why = checkDatabaseBasePath(basePath); !why.isEmpty()) {
        qCWarning(lcBuild).noquote() << "Cannot build the database:" << why;
        return false;
    }
    if (!QFileInfo(pdf2File).isFile()) {
        qCWarning(lcBuild).noquote() << "Pdf2Reader: cannot open" << pdf2File;
        return false;
    }
    VelmoDbCreator creator;
    if (!creator.createDatabase(basePath, VelmoDbCreator::Pdf2)) return false;
    bool ok = false;
    {
        Pdf2Reader reader;
        VelmoDbPopulator populator(&creator);
        QObject::connect(&reader, &Pdf2Reader::cardReady, &populator, [&](const Pdf2Card& card) {
            populator.onCardReady(card);
            if (populator.failed()) reader.stop();
        }, Qt::DirectConnection);
        QObject::connect(&reader, &Pdf2Reader::finished, &populator, &VelmoDbPopulator::onFinished,
                         Qt::DirectConnection);
        if (progress)
            QObject::connect(&reader, &Pdf2Reader::progress, &reader, progress, Qt::DirectConnection);
        ok = reader.readFile(pdf2File);
        if (populator.failed()) {
            qCWarning(lcBuild).noquote() << "The PDF-2 database was not built:" << populator.failure();
            ok = false;
        }
    }
    return ok && creator.commitDatabase();
}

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

namespace {

// The reason of a failed build goes to the caller that asked for it (who
// reports it), else to the log.
bool refuse(QString* error, const QString& why) {
    if (error)
        *error = why;
    else
        qCWarning(lcBuild).noquote() << "Cannot build the database:" << why;
    return false;
}

}  // namespace

void reserveFileNameIds(CardIdAssigner& ids, const QString& folder, bool recursive) {
    QDirIterator names(folder, {"*.cif"}, QDir::Files,
                       recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (names.hasNext())
        if (const auto id = CardIdAssigner::nameNumber(names.next())) ids.reserve(*id);
}

bool buildCifDatabase(const QString& basePath, const QString& folder, bool recursive, bool inorganicOnly,
                      const CifBuildProgress& progress, CifBuildCounts* counts, QString* error) {
    CifBuildCounts local;
    CifBuildCounts& n = counts ? *counts : local;
    n = CifBuildCounts();
    if (error) error->clear();
    if (const QString why = checkDatabaseBasePath(basePath); !why.isEmpty()) return refuse(error, why);
    if (!QFileInfo(folder).isDir()) return refuse(error, QStringLiteral("CIF folder not found: %1").arg(folder));
    if (!haveCifCardFunction()) return refuse(error, QStringLiteral("no card computation in this build"));
    VelmoDbCreator creator;
    if (!creator.createDatabase(basePath, VelmoDbCreator::Cif)) return refuse(error, creator.errorText());
    int files = 0;
    {
        CifReader reader;
        CifDbPopulator populator(&creator);
        reserveFileNameIds(populator.cardIds(), folder, recursive);

        QObject::connect(&reader, &CifReader::cifFound, &reader, [&](const QString& path) {
            ++files;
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
        // Entries the scan cannot hand over (dangling links, names that do
        // not survive the file-name encoding) count as errors with a reason.
        QObject::connect(&reader, &CifReader::skipped, &reader, [&](const QString& path, const QString& why) {
            ++files;
            ++n.errors;
            n.refused << path + ": " + why;
            if (progress) progress(n.ok, n.skipped, n.errors, path);
        }, Qt::DirectConnection);
        QObject::connect(&reader, &CifReader::finished, &populator, &CifDbPopulator::onFinished,
                         Qt::DirectConnection);
        reader.scanFolder(folder, recursive);
        if (populator.failed()) return refuse(error, "cards could not be stored: " + populator.failure());
    }
    // An empty result would replace a database with nothing.
    if (n.ok == 0)
        return refuse(error, files == 0 ? QStringLiteral("no CIF files in %1").arg(folder)
                                        : QStringLiteral("none of the %1 CIF files in %2 gave a card")
                                              .arg(files)
                                              .arg(folder));
    if (!creator.commitDatabase()) return refuse(error, creator.errorText());
    return true;
}

bool buildPdf2Database(const QString& basePath, const QString& pdf2File, const Pdf2BuildProgress& progress,
                       QString* error) {
    if (error) error->clear();
    if (const QString why = checkDatabaseBasePath(basePath); !why.isEmpty()) return refuse(error, why);
    if (!QFileInfo(pdf2File).isFile())
        return refuse(error, QStringLiteral("cannot open the PDF-2 file %1").arg(pdf2File));
    VelmoDbCreator creator;
    if (!creator.createDatabase(basePath, VelmoDbCreator::Pdf2)) return refuse(error, creator.errorText());
    int cards = 0;
    {
        Pdf2Reader reader;
        VelmoDbPopulator populator(&creator);
        QObject::connect(&reader, &Pdf2Reader::cardReady, &populator, [&](const Pdf2Card& card) {
            populator.onCardReady(card);
            ++cards;
            if (populator.failed()) reader.stop();
        }, Qt::DirectConnection);
        QObject::connect(&reader, &Pdf2Reader::finished, &populator, &VelmoDbPopulator::onFinished,
                         Qt::DirectConnection);
        if (progress)
            QObject::connect(&reader, &Pdf2Reader::progress, &reader, progress, Qt::DirectConnection);
        if (!reader.readFile(pdf2File))
            return refuse(error, QStringLiteral("the PDF-2 file %1 could not be read").arg(pdf2File));
        if (populator.failed()) return refuse(error, "cards could not be stored: " + populator.failure());
    }
    if (cards == 0)
        return refuse(error, QStringLiteral("the file %1 holds no PDF-2 card").arg(pdf2File));
    if (!creator.commitDatabase()) return refuse(error, creator.errorText());
    return true;
}

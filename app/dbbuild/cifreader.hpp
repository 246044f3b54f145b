// Finds the CIF files of a folder (optionally of its sub-folders at any
// depth) and hands them over one at a time.
#pragma once

#include <QObject>
#include <QString>

class CifReader : public QObject {
    Q_OBJECT
public:
    explicit CifReader(QObject* parent = nullptr) : QObject(parent) {}

    /// Emits cifFound for every "*.cif" file (any case) and finished with
    /// their count; a missing folder gives finished(0).  Entries named like
    /// CIF files that cannot be handed over (a link to nothing, a name that
    /// does not survive the file-name encoding, something that is not a
    /// regular file) and folders that cannot be read are reported by
    /// skipped, with the reason.
    void scanFolder(const QString& folder, bool recursive);
    /// The running scan takes no further file.
    void stop() { stopRequested_ = true; }

signals:
    void cifFound(const QString& filePath);
    void skipped(const QString& path, const QString& reason);
    void finished(int totalFiles);

private:
    bool stopRequested_ = false;
};

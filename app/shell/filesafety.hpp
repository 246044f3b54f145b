// What the shell checks before it reads or writes a file: only regular
// files of a sane size are read (a FIFO would block, a device never end),
// and nothing is ever written through or in place of a file that is not a
// regular one (a device node, a FIFO, a folder).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace filesafety {

/// Why `path` is not to be read: empty when it is a regular file (or a link
/// to one) of at most `maxBytes`, or does not exist (the open then says
/// so); else "<path> is not a regular file" or "<path> is larger than ...".
QString readFault(const QString& path, qint64 maxBytes);

/// Why `path` is not to be written: empty when nothing is there or it is a
/// regular file (links followed); else "<path> is not a regular file".
QString writeFault(const QString& path);

/// Writes all of `text` to the open descriptor; false with the system's
/// own words for the failure (a full disk says "No space left on device").
bool writeAll(int fd, const QByteArray& text, QString& error);

/// Writes the text through a temporary file beside the target that
/// replaces it only when everything was written and flushed to the disk;
/// the target's permissions are kept.  A link is followed to its regular
/// file.  False with the reason in error; the target is then as it was.
bool writeFileSafely(const QString& path, const QByteArray& text, QString& error);

/// A file for a writer that opens files by name (a printer): it writes a
/// temporary file the program makes beside `path` (a link followed to its
/// regular file), with the permissions a save there gives, and the file
/// takes `path`'s place only once the writing is whole.  Until then `path`
/// stays as it was; a file never committed is removed when this goes.
class PendingFile {
public:
    explicit PendingFile(const QString& path);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    /// Why nothing can be written for `path`: empty when the temporary
    /// file stands ("<path> is not a regular file", or the system's words).
    QString fault() const { return fault_; }
    /// The name to write under.
    QString temporaryPath() const;
    /// Flushes the written file to the disk and renames it to `path`; false
    /// with the reason in error, the temporary file then removed.
    bool commit(QString& error);
    /// Removes the temporary file.
    void discard();

private:
    QString fault_, target_;
    QByteArray temporary_;
};

/// The settings files the program would read, in the order the settings
/// store reads them (user file, user organisation file, system files).
QStringList settingsFiles();
/// Why the settings cannot be used: empty when every settings file is a
/// regular file of a sane size or absent.
QString settingsFault();

}  // namespace filesafety

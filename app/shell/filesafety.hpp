// What the shell checks before it reads or writes a file: only regular
// files of a sane size are read (a FIFO would block, a device never end),
// and nothing is ever written through or in place of a file that is not a
// regular one (a device node, a FIFO, a folder).
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>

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

/// The temporary files the program writes beside a file are hidden, named
/// after it and marked: "." + its name + ".velmo-partial-" + six letters or
/// digits.  A name too long for that in its folder keeps its start, whole
/// characters of it, and a digest of the whole name: "." + start + "~" +
/// eight hex digits + ".velmo-partial-" + six.  So every name the folder
/// takes can be written.  A temporary file is locked from its first byte
/// until it has taken the file's name (the lock is dropped after the
/// rename).  The path of the temporary-file names of `path` (a link
/// followed to its regular file), without their last six characters.
QByteArray temporaryStem(const QString& path);

/// Removes the temporary files a write of `path` that never ended (a crash,
/// a kill, a power cut) left beside it, and those alone: files of the marked
/// name form above for `path`, regular, the user's own, of one link, not
/// empty, locked by no writer, still the file of that name once locked, and
/// beginning with `leading` (what the program writes there) or a start of
/// it.  A file without the mark is never touched, whatever it holds.  The
/// names removed.
QStringList clearLeftovers(const QString& path, const QByteArray& leading);

/// The moments of a write a test can hold a writer at: its temporary made
/// and not yet locked, and its temporary about to take the file's name.
enum class WriteStage { Created, Renaming };
/// Calls `hook` with the stage and the temporary's path at each of them
/// (none: nothing is called).
void setWriteHook(std::function<void(WriteStage, const QByteArray&)> hook);

/// The line that says which leftovers were removed ("" for none).
QString leftoversLine(const QStringList& removed);

/// Writes the text through a temporary file beside the target that
/// replaces it only when everything was written and flushed to the disk;
/// the target's permissions are kept.  A link is followed to its regular
/// file.  False with the reason in error; the target is then as it was.
/// With `leading`, the leftovers of earlier writes of the kind are cleared
/// first (clearLeftovers) and their names put in `cleared`.
bool writeFileSafely(const QString& path, const QByteArray& text, QString& error, const QByteArray& leading = {},
                     QStringList* cleared = nullptr);

/// A file for a writer that writes to a device (a PDF writer): it writes a
/// temporary file the program makes beside `path` (a link followed to its
/// regular file), with the permissions a save there gives, and the file
/// takes `path`'s place only once the writing is whole.  Every write is
/// checked, and the file's size against what was written at the end: a
/// full disk or a file-size limit the writer itself never sees fails the
/// commit.  Until then `path` stays as it was; a file never committed is
/// removed when this goes.  The leftovers of earlier writes of `path`
/// whose content begins with `leading` are cleared first.
class PendingFile {
public:
    PendingFile(const QString& path, const QByteArray& leading);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    /// Why nothing can be written for `path`: empty when the temporary
    /// file stands ("<path> is not a regular file", or the system's words).
    QString fault() const { return fault_; }
    /// The leftovers removed before the temporary file was made.
    QStringList cleared() const { return cleared_; }
    /// The device to write to, open for writing; null after a fault.
    QIODevice* device() const;
    /// The system's words for the first write that failed; empty while
    /// none has.
    QString writeError() const;
    /// Flushes the written file to the disk, checks it and renames it to
    /// `path`; false with the reason in error (the first failed write's,
    /// as the system says it), the temporary file then removed.
    bool commit(QString& error);
    /// Removes the temporary file.
    void discard();

private:
    QString fault_, target_;
    QStringList cleared_;
    QByteArray temporary_;
    class CheckedDevice* device_ = nullptr;
};

/// The settings files the program would read, in the order the settings
/// store reads them (user file, user organisation file, system files).
QStringList settingsFiles();
/// Why the settings cannot be used: empty when every settings file is a
/// regular file of a sane size or absent.
QString settingsFault();

}  // namespace filesafety

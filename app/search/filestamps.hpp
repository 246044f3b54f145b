// What tells a database file that changed while a search read it from the
// file the search began with: the file standing at the path (device and
// inode), its size and its time of last change.  A file replaced under its
// name, truncated, or copied over in place has another stamp.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct FileStamp {
    bool found = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0, modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp fileStamp(const QString& path);

/// The files one search reads, stamped as it starts.
class SearchFiles {
public:
    void start(const QStringList& paths);
    /// The first file whose stamp is no longer the one it had at start
    /// (empty: none).
    QString changed() const;
    /// Whether a read of a map fell past the end of its file since the
    /// start (mapguard::faults): a file shortened under the search, or
    /// a read the disk failed.
    bool readPastEnd() const;

private:
    QStringList paths_;
    std::vector<FileStamp> stamps_;
    unsigned long faults_ = 0;
};

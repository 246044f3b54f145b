/*
 * Records the files' stamps and the process-wide fault count at start, which the later checks
 * compare with fresh values.
 */
#include "app/search/filestamps.hpp"

#include "app/search/mapguard.hpp"

#include <QFile>

#include <sys/stat.h>

FileStamp fileStamp(const QString& path) {
    struct stat st {};
    // A failed stat gives the default stamp, so a file missing both times counts as unchanged.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    FileStamp s;
    s.found = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

void SearchFiles::start(const QStringList& paths) {
    paths_ = paths;
    stamps_.clear();
    for (const QString& path : paths_) stamps_.push_back(fileStamp(path));
    faults_ = mapguard::faults();
}

QString SearchFiles::changed() const {
    for (qsizetype i = 0; i < paths_.size(); ++i)
        if (!(fileStamp(paths_[i]) == stamps_[size_t(i)])) return paths_[i];
    return QString();
}

// Faults in maps outside this search count too.
bool SearchFiles::readPastEnd() const { return mapguard::faults() != faults_; }

#include "app/dbbuild/cifreader.hpp"

#include <QDirIterator>

void CifReader::scanFolder(const QString& folder, bool recursive) {
    stopRequested_ = false;
    QDirIterator it(folder, {"*.cif"}, QDir::Files,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    int count = 0;
    while (!stopRequested_ && it.hasNext()) {
        emit cifFound(it.next());
        ++count;
    }
    emit finished(count);
}

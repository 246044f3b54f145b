// The sample structure files of the repository, read whole by the tests that
// build other files from them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace samplecifs {

// The bytes of samples/cif/`name`; empty where it cannot be read.
inline QByteArray sampleCif(const char* name) {
    QFile f(QStringLiteral(VELMO_SOURCE_DIR "/samples/cif/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace samplecifs

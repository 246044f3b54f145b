// A file whose name is bytes that are no text in the file-name encoding:
// the temporary folders of Qt cannot remove it, so it is unlinked by its
// bytes when the test ends, whichever way it ends.
#pragma once

#include <QByteArray>

#include <unistd.h>

struct RawFileName {
    QByteArray path;
    explicit RawFileName(QByteArray bytes) : path(std::move(bytes)) {}
    RawFileName(const RawFileName&) = delete;
    RawFileName& operator=(const RawFileName&) = delete;
    ~RawFileName() { ::unlink(path.constData()); }
    const char* constData() const { return path.constData(); }
};

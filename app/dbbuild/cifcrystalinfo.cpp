#include "app/dbbuild/cifcrystalinfo.hpp"

#include <QStringDecoder>

#include <cstring>

namespace {
CifCardFunction& cardFunction() {
    static CifCardFunction function;
    return function;
}
}  // namespace

void setCifCardFunction(CifCardFunction function) { cardFunction() = std::move(function); }

bool haveCifCardFunction() { return bool(cardFunction()); }

bool readCifCrystalInfo(const QString& path, CifCrystalInfo& info, bool inorganicOnly, int* status) {
    int s = -1;
    // A fatal stop of the core in one file costs that file, not the build.
    try {
        if (cardFunction()) s = cardFunction()(path, inorganicOnly, info);
    } catch (...) {
        info = CifCrystalInfo();
        s = -1;
    }
    if (status) *status = s;
    return s == 0;
}

QString cardText(const char* buffer, int capacity) {
    const void* nul = std::memchr(buffer, '\0', std::size_t(capacity));
    const qsizetype n = nul ? static_cast<const char*>(nul) - buffer : capacity;
    const QByteArray bytes(buffer, n);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    return text.trimmed();
}

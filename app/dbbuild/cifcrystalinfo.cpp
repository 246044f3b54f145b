/*
 * Holds the installed card function and runs it for one file at a time, turning its status, texts,
 * warnings and exceptions into plain results. The function and its core mark are shared by the
 * whole process, while the refusal and the notice are kept per thread, so a card function must
 * leave them on the thread that called it.
 */
#include "app/dbbuild/cifcrystalinfo.hpp"

#include <QFile>
#include <QStringDecoder>

#include "app/dbbuild/worker/cardworker_protocol.hpp"
#include "core/util/listing_warning.hpp"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {
CifCardFunction& cardFunction() {
    static CifCardFunction function;
    return function;
}

bool& coreFunction() {
    static bool core = false;
    return core;
}

QString& refusalText() {
    thread_local QString text;
    return text;
}

QString& noticeText() {
    thread_local QString text;
    return text;
}
}  // namespace

void setCifCardRefusal(const QString& reason) { refusalText() = reason; }

void setCifCardNotice(const QString& notice) { noticeText() = notice; }

// Clears the core mark, so markCoreCardFunction must be called after this and not before.
void setCifCardFunction(CifCardFunction function) {
    cardFunction() = std::move(function);
    coreFunction() = false;
}

bool cardFunctionIsCore() { return coreFunction() && haveCifCardFunction(); }

void markCoreCardFunction() { coreFunction() = true; }

bool haveCifCardFunction() { return bool(cardFunction()); }

bool readCifCrystalInfo(const QString& path, CifCrystalInfo& info, bool inorganicOnly, int* status,
                        QString* reason, QString* notice, QStringList* warnings, CardWarnings pass) {
    int s = -1;
    // Both texts outlive a call; without clearing, a file that leaves none would be given those of
    // the file before.
    refusalText().clear();
    noticeText().clear();
    std::vector<std::string> raised;
    {
        // Warnings are held back only when the caller also takes the list; otherwise nobody would
        // see them.
        const fileutil::WarningCollector collector(raised, warnings && pass == CardWarnings::Keep
                                                               ? fileutil::WarningCollector::Keep
                                                               : fileutil::WarningCollector::PassOn);
        // A fatal stop of the core in one file costs that file, not the build.
        try {
            if (cardFunction()) s = cardFunction()(path, inorganicOnly, info);
        } catch (const std::bad_alloc&) {
            // The card may be half filled when the exception comes, so an empty one is handed
            // back.
            info = CifCrystalInfo();
            refusalText() = QString::fromLatin1(cardworker::kOutOfMemory);
            s = -1;
        } catch (...) {
            // The refusal text is left alone here, so a reason set before the throw still reaches
            // the caller.
            info = CifCrystalInfo();
            s = -1;
        }
    }
    if (status) *status = s;
    if (reason) *reason = s == 0 ? QString() : refusalText();
    if (notice) *notice = s == 0 ? noticeText() : QString();
    if (warnings) {
        QByteArray joined;
        for (const std::string& w : raised) joined += QByteArray::fromStdString(w) + '\n';
        *warnings = cardWarningLines(path, joined);
    }
    return s == 0;
}

QStringList cardWarningLines(const QString& path, const QByteArray& joined) {
    // For "/c/a.cif" the line "/c/a.cif: no cell" becomes "no cell"; lines without the prefix are
    // kept whole.
    const QByteArray prefix = QFile::encodeName(path) + ": ";
    QStringList lines;
    for (QByteArray line : joined.split('\n')) {
        if (line.startsWith(prefix)) line.remove(0, prefix.size());
        line = line.trimmed();
        if (!line.isEmpty()) lines << QString::fromUtf8(line);
    }
    return lines;
}

QString cardText(const char* buffer, int capacity) {
    // The search is bounded by the capacity, since a full buffer may have no NUL: 'N', 'a', NUL
    // gives two characters, three letters give all three.
    const void* nul = std::memchr(buffer, '\0', std::size_t(capacity));
    const qsizetype n = nul ? static_cast<const char*>(nul) - buffer : capacity;
    const QByteArray bytes(buffer, n);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    // A lone byte 0xE9 is not valid UTF-8, so the whole text is read again as Latin-1, where it is
    // "é".
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    return text.trimmed();
}

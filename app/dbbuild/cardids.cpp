#include "app/dbbuild/cardids.hpp"

#include "app/dbbuild/buildlog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace {

std::optional<int> decimal(QStringView text) {
    if (text.isEmpty() || text.size() > 10) return {};
    for (QChar ch : text)
        if (!ch.isDigit() || ch.unicode() > 127) return {};
    const qint64 v = text.toLongLong();
    if (v < 1 || v > INT_MAX) return {};
    return int(v);
}

QString baseName(const QString& filePath) {
    const QString file = QFileInfo(filePath).fileName();
    const qsizetype dot = file.indexOf('.');
    return dot < 0 ? file : file.left(dot);
}

// A token that opens a data block ("data_NAME", letter case ignored).
bool opensBlock(const QByteArray& line) {
    for (const QByteArray& token : line.simplified().split(' '))
        if (token.size() > 5 && token.left(5).toLower() == "data_") return true;
    return false;
}

// The "_cod_database_code" of the file; of a file with several data
// blocks, that of block `block` (1-based; the text before the first data_
// heading belongs to the first block), for the other blocks' codes name
// other structures.
std::optional<int> codeInFile(const QString& filePath, int block, int blockCount) {
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression re(R"(^\s*_cod_database_code\s+'?"?(\d+))",
                                       QRegularExpression::CaseInsensitiveOption);
    const bool wholeFile = blockCount <= 1;
    int headings = 0;
    // A data name inside a text field (a quoted file, a comment between
    // lines that begin with a semicolon) is text, not a data item.
    bool inTextField = false;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine(4096);
        if (line.startsWith(';')) {
            inTextField = !inTextField;
            continue;
        }
        if (inTextField) continue;
        if (!wholeFile && opensBlock(line) && ++headings > block && block >= 1) return {};
        if (!wholeFile && std::max(headings, 1) != block) continue;
        // Data names are case-insensitive (_Cod_Database_Code is the same name).
        if (!line.toLower().contains("_cod_database_code")) continue;
        const auto m = re.match(QString::fromLatin1(line));
        if (m.hasMatch()) return decimal(m.capturedView(1));
    }
    return {};
}

}  // namespace

std::optional<int> CardIdAssigner::nameNumber(const QString& filePath) {
    const QString base = baseName(filePath);
    if (auto v = decimal(base)) return v;
    static const QRegularExpression trailing(R"([_\-](\d+)$)");
    const auto m = trailing.match(base);
    if (m.hasMatch()) return decimal(m.capturedView(1));
    return {};
}

std::optional<int> CardIdAssigner::codNumber(const QString& filePath, int block, int blockCount) {
    if (auto v = decimal(baseName(filePath))) return v;
    if (auto v = codeInFile(filePath, block, blockCount)) return v;
    return nameNumber(filePath);
}

void CardIdAssigner::reserve(int id) { highest_ = std::max<qint64>(highest_, id); }

int CardIdAssigner::assign(const QString& filePath, int block, int blockCount) {
    const std::optional<int> cod = codNumber(filePath, block, blockCount);
    int id = 0;
    if (cod && !used_.contains(*cod)) {
        id = *cod;
    } else {
        if (highest_ < INT_MAX) {
            id = int(highest_ + 1);
        } else {
            // No number is left above the highest one: take the lowest free
            // one, so that no two files ever share an id.
            while (used_.contains(lowestFree_)) ++lowestFree_;
            id = lowestFree_;
        }
        qCInfo(lcBuild).noquote() << (cod ? QStringLiteral("card id %1 is taken already:").arg(*cod)
                                          : QStringLiteral("no COD number in"))
                                  << filePath << "is card" << id;
    }
    used_.insert(id);
    highest_ = std::max<qint64>(highest_, id);
    return id;
}

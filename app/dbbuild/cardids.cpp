#include "app/dbbuild/cardids.hpp"

#include "core/cif/cif_lexer.hpp"
#include "core/util/charclass.hpp"
#include "core/util/textutil.hpp"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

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

bool isCodeTag(const std::string& tag) {
    return textutil::equal_ignore_case(tag, "_cod_database_code");
}

// The number a code value is (1000041, '1000041'); none for a value that
// is no whole number ('90\xB0', 9OO9005, '900 9005'), which the card
// computation names: its leading digits would give another card's id.
std::optional<int> codeValue(const std::string& value) {
    const std::string_view code = textutil::trim_both(value);
    if (!std::all_of(code.begin(), code.end(), [](char c) { return charclass::is_digit(c); })) return {};
    return decimal(QString::fromLatin1(code.data(), qsizetype(code.size())));
}

// The "_cod_database_code" of each data block of the file (element 0 for
// the first block), the blocks split as the card computation splits them:
// at every data_ heading outside comments, quoted values and text fields;
// what comes before the first heading belongs to the first block.  With
// `firstOnly` the scan ends at the first code found.
std::vector<std::optional<int>> blockCodes(const QString& filePath, bool firstOnly) {
    std::vector<std::optional<int>> codes(1);
    std::string text, message;
    if (!cif_lex::cif_read_file_text(QFile::encodeName(filePath).toStdString(), text, message)) return codes;
    cif_lex::CifLexer lexer(std::move(text), std::string());
    int headings = 0;
    for (cif_lex::CifToken t = lexer.next(); t.kind != cif_lex::CifTokenKind::End; t = lexer.next()) {
        if (t.kind == cif_lex::CifTokenKind::BlockHeader) {
            if (++headings > 1) codes.emplace_back();
            continue;
        }
        if (t.kind != cif_lex::CifTokenKind::Tag || !isCodeTag(t.text)) continue;
        cif_lex::CifToken value = lexer.next();
        if (value.kind != cif_lex::CifTokenKind::Value) {
            lexer.push_back(std::move(value));
            continue;
        }
        if (!codes.back()) codes.back() = codeValue(value.text);
        if (firstOnly && codes.back()) break;
    }
    return codes;
}

}  // namespace

std::optional<int> CardIdAssigner::nameNumber(const QString& filePath) {
    const QString base = baseName(filePath);
    if (auto v = decimal(base)) return v;
    // The trailing number of the whole name before its extension: the one
    // after a dot of quartz_1.5GPa_9000001.cif, not the 1 before it.
    static const QRegularExpression trailing(R"([_\-](\d+)$)");
    const auto m = trailing.match(QFileInfo(filePath).completeBaseName());
    if (m.hasMatch()) return decimal(m.capturedView(1));
    return {};
}

std::optional<int> CardIdAssigner::codNumber(const QString& filePath, int block, int blockCount) {
    if (blockCount > 1 && block >= 1) {
        // The structure taken is one of several: its own code names it.  The
        // file name's number may name the file's first structure, so it is
        // used only when it is no other block's code.
        const std::vector<std::optional<int>> codes = blockCodes(filePath, false);
        if (std::size_t(block) <= codes.size() && codes[std::size_t(block) - 1]) return codes[std::size_t(block) - 1];
        const std::optional<int> name = nameNumber(filePath);
        if (name && std::find(codes.begin(), codes.end(), name) == codes.end()) return name;
        return {};
    }
    if (auto v = decimal(baseName(filePath))) return v;
    if (auto v = blockCodes(filePath, true).front()) return v;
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
        const QString why = cod ? QStringLiteral("card id %1 is taken already").arg(*cod)
                                : QStringLiteral("no COD number");
        renumbered_ << QStringLiteral("%1: %2, card %3").arg(filePath, why).arg(id);
    }
    used_.insert(id);
    highest_ = std::max<qint64>(highest_, id);
    return id;
}

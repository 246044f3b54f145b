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

// A run of decimal digits as a card id: 1 .. 2^31 - 1, leading zeros
// aside.  A longer run or a larger number is kept as written in `large`.
struct Decimal {
    std::optional<int> id;
    QString large;
    bool found() const { return id || !large.isEmpty(); }
};

Decimal decimal(QStringView text) {
    if (text.isEmpty()) return {};
    for (QChar ch : text)
        if (!ch.isDigit() || ch.unicode() > 127) return {};
    QStringView digits = text;
    while (digits.size() > 1 && digits.front() == u'0') digits = digits.mid(1);
    if (digits.size() > 10) return {std::nullopt, text.toString()};
    const qint64 v = digits.toLongLong();
    if (v > INT_MAX) return {std::nullopt, text.toString()};
    if (v < 1) return {};
    return {int(v), {}};
}

// The file name without its extension: all of 1.5GPa_5000035 of
// 1.5GPa_5000035.cif, not the 1 before its first dot.
QString baseName(const QString& filePath) { return QFileInfo(filePath).completeBaseName(); }

bool isCodeTag(const std::string& tag) {
    return textutil::equal_ignore_case(tag, "_cod_database_code");
}

// The number a code value is (1000041, '1000041'); none for a value that
// is no whole number ('90\xB0', 9OO9005, '900 9005'), which the card
// computation names: its leading digits would give another card's id.
Decimal codeValue(const std::string& value) {
    const std::string_view code = textutil::trim_both(value);
    if (!std::all_of(code.begin(), code.end(), [](char c) { return charclass::is_digit(c); })) return {};
    return decimal(QString::fromLatin1(code.data(), qsizetype(code.size())));
}

// The "_cod_database_code" of each data block of the file (element 0 for
// the first block), the blocks split as the card computation splits them:
// at every data_ heading outside comments, quoted values and text fields;
// what comes before the first heading belongs to the first block.  With
// `firstOnly` the scan ends at the first code found.
std::vector<Decimal> blockCodes(const QString& filePath, bool firstOnly) {
    std::vector<Decimal> codes(1);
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
        if (!codes.back().found()) codes.back() = codeValue(value.text);
        if (firstOnly && codes.back().found()) break;
    }
    return codes;
}

// The trailing number of the file name (NaCl_halite_9008678.cif,
// quartz_1.5GPa_9000001.cif), or all of it when it is a number.
Decimal fileNameNumber(const QString& filePath) {
    const QString base = baseName(filePath);
    if (const Decimal v = decimal(base); v.found()) return v;
    static const QRegularExpression trailing(R"([_\-](\d+)$)");
    const auto m = trailing.match(base);
    if (m.hasMatch()) return decimal(m.capturedView(1));
    return {};
}

// The COD number of a file as codNumber takes it, a number too large for
// a card id kept as written.
Decimal fileCodNumber(const QString& filePath, int block, int blockCount) {
    if (blockCount > 1 && block >= 1) {
        // The structure taken is one of several: its own code names it.  The
        // file name's number may name the file's first structure, so it is
        // used only when it is no other block's code.
        const std::vector<Decimal> codes = blockCodes(filePath, false);
        if (std::size_t(block) <= codes.size() && codes[std::size_t(block) - 1].found())
            return codes[std::size_t(block) - 1];
        const Decimal name = fileNameNumber(filePath);
        const bool other = std::any_of(codes.begin(), codes.end(), [&](const Decimal& c) {
            return c.found() && c.id == name.id && c.large == name.large;
        });
        if (name.found() && !other) return name;
        return {};
    }
    if (const Decimal v = decimal(baseName(filePath)); v.found()) return v;
    if (const Decimal v = blockCodes(filePath, true).front(); v.found()) return v;
    return fileNameNumber(filePath);
}

}  // namespace

std::optional<int> CardIdAssigner::nameNumber(const QString& filePath) { return fileNameNumber(filePath).id; }

std::optional<int> CardIdAssigner::codNumber(const QString& filePath, int block, int blockCount) {
    return fileCodNumber(filePath, block, blockCount).id;
}

void CardIdAssigner::reserve(int id) { highest_ = std::max<qint64>(highest_, id); }

int CardIdAssigner::assign(const QString& filePath, int block, int blockCount) {
    const Decimal number = fileCodNumber(filePath, block, blockCount);
    const std::optional<int> cod = number.id;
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
                            : !number.large.isEmpty()
                                ? QStringLiteral("COD number %1 is too large for a card id").arg(number.large)
                                : QStringLiteral("no COD number");
        renumbered_ << QStringLiteral("%1: %2, card %3").arg(filePath, why).arg(id);
    }
    used_.insert(id);
    highest_ = std::max<qint64>(highest_, id);
    return id;
}

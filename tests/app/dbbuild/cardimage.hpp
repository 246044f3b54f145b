// One 80-column card-image record of a PDF-2 file for the tests: texts
// placed at 1-based columns, card number in 73-78, record type in column 80.
#pragma once

#include <QByteArray>

#include <utility>
#include <vector>

inline QByteArray rec(const char* card, char type, std::vector<std::pair<int, const char*>> fields) {
    QByteArray r(80, ' ');
    for (const auto& [col, text] : fields) r.replace(col - 1, qsizetype(qstrlen(text)), text);
    r.replace(72, qsizetype(qstrlen(card)), card);
    r[79] = type;
    return r;
}

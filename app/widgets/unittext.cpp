#include "app/widgets/unittext.hpp"

#include <QRegularExpression>

QString windowUnits(const QString& text) {
    // An "A" that follows a number (with its uncertainty) and is no start
    // of a word: "2.47 A", "(d = 2.47 A)", "2.47 A:", "160.1(2) A^3".
    static const QRegularExpression angstrom(QStringLiteral("([\\d)]) A(\\^[23])?(?![\\w^])"));
    QString out;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = angstrom.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        out += m.captured(1) + QStringLiteral(" \u00C5");
        if (m.captured(2) == QLatin1String("^2")) out += QChar(0x00B2);
        if (m.captured(2) == QLatin1String("^3")) out += QChar(0x00B3);
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

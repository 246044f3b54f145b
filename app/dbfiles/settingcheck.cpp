/*
 * The three readers share one path: a missing key gives the fallback silently, a stored value is
 * parsed and tested, and one that fails goes through warnOnce before the fallback is returned. The
 * store is only read, so a bad value stays there and is met again at the next read. The fallback
 * is not tested against the range, so the caller must pass a usable one.
 */
#include "app/dbfiles/settingcheck.hpp"

#include <QSet>
#include <QVariant>

#include <cmath>
#include <cstdio>

namespace {

void warnOnce(const QString& key, const QVariant& stored, const QString& fallback) {
    static QSet<QString> warned;
    const QString text = stored.toString();
    // Key and text together make the entry, so a key that later holds a different bad value warns
    // again.
    if (warned.contains(key + '\n' + text)) return;
    warned.insert(key + '\n' + text);
    // Straight to standard error: the settings are read before any logging
    // rule of the run modes applies, and the line must be seen.
    const QString line = QStringLiteral("Warning: the setting \"%1\" has the unusable value \"%2\"; "
                                        "the default %3 is used.\n")
                             .arg(key, text.left(40), fallback);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

}  // namespace

double checkedSetting(const QSettings& settings, const QString& key, double fallback, double minimum,
                      double maximum) {
    const QVariant stored = settings.value(key);
    if (!stored.isValid()) return fallback;
    bool ok = false;
    // A text is read in the C locale, as the settings file writes numbers.
    const double v = stored.typeId() == QMetaType::QString ? stored.toString().trimmed().toDouble(&ok)
                                                          : stored.toDouble(&ok);
    // Both bounds are allowed values. The finite test refuses "nan" and "inf", which Qt reads as
    // numbers.
    if (ok && std::isfinite(v) && v >= minimum && v <= maximum) return v;
    warnOnce(key, stored, QString::number(fallback));
    return fallback;
}

int checkedIntSetting(const QSettings& settings, const QString& key, int fallback, int minimum, int maximum) {
    const QVariant stored = settings.value(key);
    if (!stored.isValid()) return fallback;
    bool ok = false;
    // Read as 64 bits so that the range is tested before narrowing: 4294967297 is refused, not
    // wrapped to 1.
    const qlonglong v = stored.toString().trimmed().toLongLong(&ok);
    if (ok && v >= minimum && v <= maximum) return int(v);
    warnOnce(key, stored, QString::number(fallback));
    return fallback;
}

bool checkedBoolSetting(const QSettings& settings, const QString& key, bool fallback) {
    const QVariant stored = settings.value(key);
    if (!stored.isValid()) return fallback;
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    const QString text = stored.toString().trimmed().toLower();
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    warnOnce(key, stored, fallback ? "true" : "false");
    return fallback;
}

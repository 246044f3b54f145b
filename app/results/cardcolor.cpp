#include "app/results/cardcolor.hpp"

#include <QHash>

#include <cmath>

namespace {

QHash<QString, QColor>& userColors() {
    static QHash<QString, QColor> table;
    return table;
}

}  // namespace

QColor idHueColor(const QString& id) {
    bool numeric = false;
    quint64 h = id.toULongLong(&numeric, 10);
    // The 64-bit hash is folded to 32 bits: times the ratio, a number that
    // large keeps no fractional digits in a double, and every such id would
    // get hue 0.
    if (!numeric) {
        const quint64 hash = qHash(id, 0);
        h = quint32(hash ^ (hash >> 32));
    }
    const double x = double(h) * 0.618033988749895;
    const double hue = x - std::floor(x);
    return QColor::fromHsvF(float(hue), 0.65f, 0.88f, 1.0f);
}

QColor cardColor(const QString& id) {
    const auto it = userColors().constFind(id);
    if (it != userColors().constEnd()) return *it;
    return idHueColor(id);
}

void setUserCardColor(const QString& id, const QColor& color) { userColors().insert(id, color); }

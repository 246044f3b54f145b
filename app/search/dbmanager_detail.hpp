// The helpers the restraint queries and the card scoring of CardSearch and
// the plan reading of SearchPlans share (dbrestraints.cpp, dbscoring.cpp,
// searchplans.cpp); included by those sources alone.
#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QtGlobal>

#include <chrono>

namespace dbmanager_detail {
// The shortest "in" list whose plan is asked for; longer ones are asked for
// in lengths of it times a power of four.
inline constexpr int kShortestPlannedList = 4096;

inline QString sqlText(const QSqlQuery& q) { return q.lastError().text(); }

using StepClock = std::chrono::steady_clock;
inline double msSince(StepClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(StepClock::now() - t0).count();
}

// The value of an id of 1 to 18 digits and nothing else, read digit by
// digit (the value toLongLong gives); false for any other text.
inline bool plainDigits(const QString& id, qint64& v) {
    if (id.isEmpty() || id.size() > 18) return false;
    v = 0;
    for (QChar c : id) {
        if (c < u'0' || c > u'9') return false;
        v = 10 * v + (c.unicode() - u'0');
    }
    return true;
}
}  // namespace dbmanager_detail

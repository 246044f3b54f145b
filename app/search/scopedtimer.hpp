// A named timing scope: when it ends, however it is left, logs
//   "<label>" elapsed time: "<seconds, 3 decimals>" sec
// through the search category, with the logger's default quoting of strings.
#pragma once

#include "app/search/searchlog.hpp"
#include "app/text/numbertext.hpp"

#include <QElapsedTimer>
#include <QString>

class ScopedTimer {
public:
    explicit ScopedTimer(const QString& label) : label_(label) { clock_.start(); }
    ~ScopedTimer() {
        const QString secs = numbertext::fixed(clock_.elapsed() / 1000.0, 3);
        if (label_.isEmpty())
            qCInfo(lcSearch) << "Elapsed time:" << secs << "sec";
        else
            qCInfo(lcSearch) << label_ << "elapsed time:" << secs << "sec";
    }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

private:
    QString label_;
    QElapsedTimer clock_;
};

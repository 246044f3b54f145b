// A named timing scope: logs "<label> elapsed time: <s> sec" when it ends.
#pragma once

#include "app/search/searchlog.hpp"

#include <QElapsedTimer>
#include <QString>

class ScopedTimer {
public:
    explicit ScopedTimer(const QString& label) : label_(label) { clock_.start(); }
    ~ScopedTimer() {
        const QString secs = QString::number(clock_.elapsed() / 1000.0, 'f', 3);
        if (label_.isEmpty())
            qCInfo(lcSearch).noquote() << "Elapsed time:" << secs << "sec";
        else
            qCInfo(lcSearch).noquote() << label_ << "elapsed time:" << secs << "sec";
    }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

private:
    QString label_;
    QElapsedTimer clock_;
};

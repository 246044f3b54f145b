// Result cards made up for the widget tests.
#pragma once

#include "app/search/cardtype.hpp"

#include <QList>
#include <QString>

namespace testcards {

/// A scored card; lines (d, relative intensity) are optional.
inline CardType card(const QString& id, double fom, const QString& name = "Phase",
                     const QString& rir = "1.0", double scale = 1.0) {
    CardType c;
    c.setId(id);
    c.setName(name);
    c.setFormula("Si O2");
    c.setQuality("C");
    c.setRir(rir);
    c.setFom(fom);
    c.setFomPeakPos(fom / 2);
    c.setFomIntensity(fom / 3);
    c.setScale(scale);
    return c;
}

/// n cards with ids 1..n and distinct figures of merit, best first.
inline QList<CardType> ranked(int n) {
    QList<CardType> out;
    for (int i = 0; i < n; ++i) out.append(card(QString::number(i + 1), 1.0 - i * 1e-4));
    return out;
}

}  // namespace testcards

// Weight fractions of the accepted phases by the reference intensity ratio
// (RIR) method: each phase's strongest scaled line over its RIR, as a share
// of the sum over all phases.
#pragma once

#include "app/search/cardtype.hpp"

#include <QList>

/// Weight percentages of the phases, in their order.  Empty when a phase's
/// RIR text (trimmed) is not a finite number or not above 0, or when no phase has a
/// line of positive scaled intensity; the callers then show no fractions.
QList<double> rirWeightPercentages(const QList<CardType>& phases);

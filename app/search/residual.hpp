// What happens to the observed peaks and the result list once the user
// accepts a phase: the accepted card's scaled lines are taken off the
// observed working intensities, and every remaining card is scored again
// against what is left.  The main window runs these on the process-wide
// peak set after each accepted card; the console and the tests call them
// directly.
#pragma once

#include "app/search/cardtype.hpp"
#include "core/pattern/figure_of_merit.hpp"

#include <QList>

/// Scores the card against the observed peaks as they are now, with the
/// search options' weights and 2θ tolerance; sets its figure of merit (and
/// so marks it scored), position part, intensity part and scale.  Scoring
/// uses as many lines as the card has both a 2θ and an intensity for, the
/// 2θ at the peaks' wavelength (linesAtPeaks).  A
/// card without lines, or an empty peak set, gets a figure of merit of 0 and
/// keeps its parts and scale.
void scoreCard(CardType& card, const ObservedPeakSet& observed, const fommod::PatternView& pattern);

/// The card with its lines' 2θ at the wavelength of the observed peaks; as
/// it stands for a set without a wavelength.
CardType linesAtPeaks(const CardType& card, const ObservedPeakSet& observed);

/// Takes the accepted card's scaled line intensities (their 2θ at the
/// peaks' wavelength, linesAtPeaks) off the working
/// intensities of the peaks they are paired with (matchPeaks within the
/// tolerance delta), never below 0.  A peak left with at most
/// 0.2 × (1 − weightIntensity) of its delivered intensity counts as used up;
/// every peak whose working intensity is then 0 leaves all six lists.
/// Nothing happens to an invalid or empty set.  A card of scale 0 takes off
/// nothing.
void subtractAcceptedCard(ObservedPeakSet& observed, const CardType& card, double delta,
                          double weightIntensity);

/// Scores every card again (scoreCard), drops the ones whose figure of merit
/// is 0 or below minFom (one exactly at the minimum stays), orders the rest
/// by figure of merit, highest first, and cuts the list to maxEntries.
QList<CardType> recalculatedFoms(QList<CardType> cards, const ObservedPeakSet& observed,
                                 const fommod::PatternView& pattern, double minFom, int maxEntries);

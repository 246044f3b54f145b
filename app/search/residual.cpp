/*
 * Scores cards against the observed peaks and takes an accepted card's share out of them. Scoring
 * stores a scale on the card, and subtraction multiplies the card's intensities by it, so a card
 * needs its score first. Subtraction lowers the working intensities and drops used-up peaks;
 * rescoring then reads those same intensities and ranks the cards against what is left.
 */
#include "app/search/residual.hpp"

#include "app/search/searchscan.hpp"
#include "app/search/peakmatch.hpp"
#include "app/search/searchoptions.hpp"

#include <algorithm>

CardType linesAtPeaks(const CardType& card, const ObservedPeakSet& observed) {
    return observed.wavelength > 0 ? card.atWavelength(observed.wavelength) : card;
}

void scoreCard(CardType& card, const ObservedPeakSet& observed, const fommod::PatternView& pattern) {
    const QList<double> tth = linesAtPeaks(card, observed).twoThetaValues(), in = card.intensities();
    const int n = int(std::min(tth.size(), in.size()));
    if (observed.twoTheta.isEmpty() || n == 0) {
        // Only the figure of merit is reset; position, intensity and scale keep their earlier
        // values.
        card.setFom(0);
        return;
    }
    double fom = 0, pos = 0, inten = 0, scale = 0;
    fommod::compute_figure_of_merit(tth.constData(), in.constData(), n, fom,
                                    SearchOptionSettings::weight2thetaD(),
                                    SearchOptionSettings::weightIntensity(),
                                    SearchOptionSettings::weightPhases(), SearchOptionSettings::delta2theta(),
                                    pos, inten, scale, observed.twoTheta.constData(),
                                    observed.workingIntensities.constData(), int(observed.twoTheta.size()),
                                    pattern);
    card.setFom(fom);
    card.setFomPeakPos(pos);
    card.setFomIntensity(inten);
    card.setScale(scale);
}

void subtractAcceptedCard(ObservedPeakSet& observed, const CardType& card, double delta,
                          double weightIntensity) {
    if (!observed.valid || observed.twoTheta.isEmpty()) return;
    // A card of scale 0 subtracts nothing (scaledIntensities would hand back
    // the unscaled values).
    const double s = std::max(card.scale(), 0.0);
    QList<double> scaled = card.intensities();
    for (double& v : scaled) v *= s;
    QList<double> lines = linesAtPeaks(card, observed).twoThetaValues();
    // Both lists are cut to the shorter length, so a matched line index is valid in either.
    scaled.resize(std::min(scaled.size(), lines.size()));
    lines.resize(scaled.size());

    const QList<PeakMatch> match =
        matchPeaks(observed.twoTheta, observed.workingIntensities, lines, scaled, delta);
    for (int j = 0; j < match.size(); ++j) {
        const int k = match[j].lineIndex;
        if (k < 0) continue;
        double& w = observed.workingIntensities[j];
        w = std::max(0.0, w - scaled[k]);
        const double delivered = observed.intensities[j];
        // The remainder is measured against the delivered intensity, which stays unchanged from
        // card to card. With a weight of 0.5 the limit is 0.1: a peak delivered at 1000 and
        // reduced to 80 gives 0.08 and becomes 0.
        if (delivered > 0 && w / delivered <= 0.2 * (1 - weightIntensity)) w = 0;
    }

    ObservedPeakSet kept;
    kept.wavelength = observed.wavelength;
    kept.valid = observed.valid;
    for (int j = 0; j < observed.size(); ++j) {
        // The lists run in parallel, so a peak is kept or dropped in all six together.
        if (!(observed.workingIntensities[j] > 0)) continue;
        kept.dValues.append(observed.dValues[j]);
        kept.dTolerances.append(observed.dTolerances[j]);
        kept.twoTheta.append(observed.twoTheta[j]);
        kept.workingIntensities.append(observed.workingIntensities[j]);
        kept.intensities.append(observed.intensities[j]);
        kept.fwhm.append(observed.fwhm[j]);
    }
    observed = kept;
}

QList<CardType> recalculatedFoms(QList<CardType> cards, const ObservedPeakSet& observed,
                                 const fommod::PatternView& pattern, double minFom, int maxEntries) {
    for (CardType& card : cards) scoreCard(card, observed, pattern);
    // The first test also removes NaN and, when minFom is 0, cards that scored 0.
    cards.removeIf([minFom](const CardType& c) { return !(c.fom() > 0) || c.fom() < minFom; });
    orderBestFirst(cards);
    rankAndCut(cards, maxEntries);
    return cards;
}

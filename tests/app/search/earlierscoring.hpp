// A plain card scoring, with no scorer made once per pattern: every card
// line converted to 2θ and each card scored by the plain
// fommod::compute_figure_of_merit.  The tests of the search hold the
// search's own scorer to it, to the last bit; the large-database benchmark
// times it as its "before" search, the same work done the plain way.
#pragma once

#include "app/search/cardtype.hpp"
#include "app/search/searchscan.hpp"
#include "core/pattern/figure_of_merit.hpp"

#include <QList>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace search_test {

class EarlierCardScorer : public CardScorer {
public:
    using CardScorer::CardScorer;

    bool score(const std::vector<double>& d, const std::vector<double>& in, CardScore& out) override {
        tth_.clear();
        inten_.clear();
        double t = 0;
        const size_t n = std::min(d.size(), in.size());
        for (size_t k = 0; k < n; ++k) {
            if (!dToTwoTheta(d[k], lambda_, t)) continue;
            tth_.push_back(t);
            inten_.push_back(in[k]);
        }
        if (tth_.empty()) return false;
        const auto start = std::chrono::steady_clock::now();
        out = {};
        fommod::compute_figure_of_merit(tth_.data(), inten_.data(), int(tth_.size()), out.fom, w1_, w2_, w3_, delta_,
                                        out.peakPos, out.intensity, out.scale, observed_.twoTheta.constData(),
                                        observed_.workingIntensities.constData(), int(observed_.twoTheta.size()),
                                        pattern_);
        scoreMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return true;
    }

    // The card is filled as the search's own scorer fills it: every line
    // converted on its own.

private:
    std::vector<double> tth_;
};

/// The factory that VelmoDbManager::setCardScorerFactory takes.
inline CardScorerFactory earlierScoring() {
    return [](const DbQueryBuilder& builder, const ObservedPeakSet& observed, const fommod::PatternView& pattern) {
        return std::unique_ptr<CardScorer>(std::make_unique<EarlierCardScorer>(builder, observed, pattern));
    };
}

}  // namespace search_test

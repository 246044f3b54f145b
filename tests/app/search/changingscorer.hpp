// A card scorer for tests that changes something (a database file) under
// a running search: the first card scored, on whichever thread, runs the
// change before it is scored as the search scores it.
#pragma once

#include "app/search/searchscan.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace search_test {

class ChangingScorer : public CardScorer {
public:
    ChangingScorer(const DbQueryBuilder& b, const ObservedPeakSet& o, const fommod::PatternView& p,
                   std::atomic<bool>& done, const std::function<void()>& change)
        : CardScorer(b, o, p), done_(done), change_(change) {}
    bool score(const std::vector<double>& d, const std::vector<double>& in, CardScore& out) override {
        if (!done_.exchange(true)) change_();
        return CardScorer::score(d, in, out);
    }

private:
    std::atomic<bool>& done_;
    const std::function<void()>& change_;
};

/// The factory for VelmoDbManager::setCardScorerFactory: `change` runs once,
/// at the first card scored, and sets `done`; both outlive the search.
inline CardScorerFactory changingScoring(std::atomic<bool>& done, const std::function<void()>& change) {
    return [&done, &change](const DbQueryBuilder& builder, const ObservedPeakSet& observed,
                            const fommod::PatternView& pattern) {
        return std::unique_ptr<CardScorer>(std::make_unique<ChangingScorer>(builder, observed, pattern, done, change));
    };
}

}  // namespace search_test

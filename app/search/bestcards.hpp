// The kept cards of one search, held only as far as the caller's ranking
// can still keep them: a search over hundreds of thousands of cards keeps
// the figure of merit of every one but the full record of few.
#pragma once

#include "app/search/cardtype.hpp"

#include <QList>

#include <limits>
#include <queue>
#include <vector>

/// What the caller does with the results of a search once it returns.
struct ResultCut {
    enum Rule {
        KeepAll,     // nothing: every kept card is handed back
        RankAndCut,  // rankAndCut(results, maxEntries)
    };
    Rule rule = KeepAll;
    int maxEntries = 0;
};

/// Cards added in row order; takeInto() hands back exactly the cards, in
/// the order, that the rule applied to all of them would leave (equal
/// figures of merit in row order).  Meanwhile only the cards whose figure
/// of merit reaches the best maxEntries so far are held whole.
class BestCards {
public:
    explicit BestCards(const ResultCut& cut);

    /// Whether a card of this figure of merit is still held whole; a card
    /// below it may be added without its record.
    bool mayKeep(double fom) const { return fom >= bar(); }
    /// The figure of merit a card needs to be held whole; it only rises.
    double bar() const {
        return !bounded_ || int(best_.size()) < limit_ ? -std::numeric_limits<double>::infinity() : best_.top();
    }
    void add(double fom, CardType&& card);
    int size() const { return int(scores_.size()); }
    /// Whether the rule cuts the cards (else every one is held whole).
    bool cuts() const { return bounded_; }
    /// The cards as the rule leaves them, appended to `out`; with `order`,
    /// those it leaves of the cards added in another order (as for
    /// takePlaces).
    void takeInto(QList<CardType>& out, const std::vector<int>* order = nullptr);
    /// The same cards as their places in the order of add() (0 for the
    /// first), for a caller that added them without their records; with
    /// `order`, those the rule leaves of the cards added in another order,
    /// the card added k-th coming order[k]-th (every place distinct).
    std::vector<int> takePlaces(const std::vector<int>* order = nullptr);
    /// Whether the rule leaves the same cards in the same order when they
    /// come in `order` (as for takePlaces).
    bool sameUnder(const std::vector<int>& order);

private:
    struct Score {
        double fom;
        int seq;
    };
    struct Held {
        int seq;
        double fom;
        CardType card;
    };
    void prune();
    /// The held cards that takeInto() hands back, in its order; with
    /// `order`, as for takePlaces.
    std::vector<Held*> ranked(const std::vector<int>* order = nullptr);

    bool bounded_;
    int limit_;
    std::vector<Score> scores_;
    std::priority_queue<double, std::vector<double>, std::greater<double>> best_;  // the best `limit_` so far
    std::vector<Held> held_;                                                       // by seq
};

#include "app/search/bestcards.hpp"

#include <algorithm>

BestCards::BestCards(const ResultCut& cut)
    : bounded_(cut.rule != ResultCut::KeepAll && cut.maxEntries > 0), limit_(cut.maxEntries) {}

void BestCards::add(double fom, CardType&& card) {
    const int seq = int(scores_.size());
    scores_.push_back({fom, seq});
    if (!bounded_) {
        held_.push_back({seq, fom, std::move(card)});
        return;
    }
    if (mayKeep(fom)) held_.push_back({seq, fom, std::move(card)});
    if (int(best_.size()) < limit_) {
        best_.push(fom);
    } else if (fom > best_.top()) {
        best_.pop();
        best_.push(fom);
    }
    if (held_.size() > 2 * size_t(limit_) + 1024) prune();
}

// Drops the held cards that can no longer be among the best: the bar only
// rises, so a card below it now stays below it.
void BestCards::prune() {
    const double bar = best_.top();
    std::erase_if(held_, [bar](const Held& h) { return h.fom < bar; });
}

std::vector<BestCards::Held*> BestCards::ranked(const std::vector<int>* order) {
    auto place = [order](int seq) { return order ? (*order)[size_t(seq)] : seq; };
    std::vector<Held*> out;
    if (!bounded_ || int(scores_.size()) <= limit_) {
        // Uncut: every card was held, in row order.
        for (Held& h : held_) out.push_back(&h);
        if (order) std::sort(out.begin(), out.end(), [&](Held* x, Held* y) { return place(x->seq) < place(y->seq); });
        return out;
    }
    // The first `limit_` of the cut's stable sort on the figures of merit
    // alone (equal ones stay in row order, as the cards would): the order
    // by figure and then by place, which no two scores share.  Only the
    // scores at the bar (the limit_-th best figure) can be among them, so
    // those alone are sorted: at least limit_, few more but for ties.
    const double bar = best_.top();
    std::vector<Score> atBar;
    atBar.reserve(size_t(limit_) + 64);
    for (const Score& s : scores_)
        if (s.fom >= bar) atBar.push_back(s);
    std::sort(atBar.begin(), atBar.end(), [&](const Score& x, const Score& y) {
        return x.fom > y.fom || (!(y.fom > x.fom) && place(x.seq) < place(y.seq));
    });
    out.reserve(size_t(limit_));
    for (int i = 0; i < limit_; ++i) {
        const int seq = atBar[size_t(i)].seq;
        const auto it = std::lower_bound(held_.begin(), held_.end(), seq,
                                         [](const Held& h, int s) { return h.seq < s; });
        // Every card of the best `limit_` reached the bar when it came (in
        // any order: the bar never passed the last of them).
        if (it != held_.end() && it->seq == seq) out.push_back(&*it);
    }
    return out;
}

bool BestCards::sameUnder(const std::vector<int>& order) {
    const std::vector<Held*> asAdded = ranked(), other = ranked(&order);
    return asAdded == other;
}

void BestCards::takeInto(QList<CardType>& out, const std::vector<int>* order) {
    const std::vector<Held*> cards = ranked(order);
    out.reserve(out.size() + qsizetype(cards.size()));
    for (Held* h : cards) out.append(std::move(h->card));
    held_.clear();
}

std::vector<int> BestCards::takePlaces(const std::vector<int>* order) {
    std::vector<int> places;
    for (const Held* h : ranked(order)) places.push_back(h->seq);
    held_.clear();
    return places;
}

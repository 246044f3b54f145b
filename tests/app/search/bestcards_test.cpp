// The bounded selection of a search's kept cards hands back what the
// caller's ranking of the whole list would leave, card for card.
#include "app/search/bestcards.hpp"
#include "app/search/searchsteps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Feeds lists of cards with seeded random or rising figures of merit to BestCards and compares
// what it hands back with a reference. The first test gets its reference by ranking a copy of the
// whole list with rankAndCut, the second by feeding the same figures in another order and mapping
// the places back. Both run under the rule that cuts and the one that keeps all. Lists are
// compared in order, so a wrong sequence among ties fails as a wrong card does.
QStringList idsOf(const QList<CardType>& cards) {
    QStringList ids;
    for (const CardType& c : cards) ids << c.id();
    return ids;
}

}  // namespace

TEST(BestCards, LeavesWhatTheRankingOfAllCardsLeaves) {
    struct Case {
        int cards, maxEntries, distinctFoms;  // few distinct figures: many ties
        bool rising;                          // every card better than the last
    };
    // The counts lie just below, at and just above the limit of 3000, where 3001 cards lose one.
    // With one distinct figure all 9000 cards score 1/2, so row order alone decides which 500
    // stay.
    const Case cases[] = {
        {0, 3000, 10, false},   {2999, 3000, 50, false}, {3000, 3000, 50, false}, {3001, 3000, 50, false},
        {20000, 3000, 7, false}, {20000, 3000, 100000, false}, {20000, 100, 3, false}, {9000, 500, 1, false},
        {9000, 500, 9000, true}, {40, 1, 4, false},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        std::uniform_int_distribution<int> pick(1, c.distinctFoms);
        QList<CardType> all;
        for (int i = 0; i < c.cards; ++i) {
            CardType card;
            card.setId(QString::number(i));
            card.setFom(c.rising ? 0.5 + i * 1e-5 : pick(rng) / double(c.distinctFoms + 1));
            all.append(card);
        }
        for (ResultCut::Rule rule : {ResultCut::RankAndCut, ResultCut::KeepAll}) {
            BestCards best({rule, c.maxEntries});
            for (const CardType& card : all) {
                // A refused card goes in empty, as from a caller that skips building it. Were
                // mayKeep to refuse a card that is kept after all, its missing id would show in
                // the comparisons below.
                CardType copy = best.mayKeep(card.fom()) ? card : CardType();
                best.add(card.fom(), std::move(copy));
            }
            // Fed the figures alone, it names the same cards by their places.
            BestCards places({rule, c.maxEntries});
            for (const CardType& card : all) places.add(card.fom(), CardType());
            QStringList placed;
            for (int place : places.takePlaces()) placed << all[place].id();
            QList<CardType> got;
            best.takeInto(got);
            EXPECT_EQ(placed, idsOf(got)) << c.cards << " cards, " << c.maxEntries << " kept, rule " << rule;
            QList<CardType> expected = all;
            if (rule == ResultCut::RankAndCut) {
                rankAndCut(expected, c.maxEntries);
                // rankAndCut leaves a list within the limit in the order it came, so a selection
                // of at most maxEntries cards must already be ranked to equal the expected list.
                rankAndCut(got, c.maxEntries);
            }
            EXPECT_EQ(idsOf(got), idsOf(expected)) << c.cards << " cards, " << c.maxEntries << " kept, rule " << rule;
            // Equal figures of merit in row order (the ids count the rows).
            for (qsizetype i = 1; i < got.size(); ++i)
                if (got[i].fom() == got[i - 1].fom()) {
                    ASSERT_LT(got[i - 1].id().toInt(), got[i].id().toInt()) << c.cards << " cards, row " << i;
                }
        }
    }
}

TEST(BestCards, CardsTakenInAnotherOrderAreRankedAsIfAddedSo) {
    struct Case {
        int cards, maxEntries, distinctFoms;
        int swaps;  // pairs of places exchanged; -1: a whole shuffle
    };
    const Case cases[] = {
        {20000, 3000, 7, -1}, {20000, 3000, 100000, -1}, {20000, 3000, 50, 20},
        {9000, 500, 9000, 3}, {2999, 3000, 50, -1},      {40, 1, 4, -1},
        {500, 3000, 5, 0},
    };
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        std::uniform_int_distribution<int> pick(1, c.distinctFoms);
        std::vector<double> foms(size_t(c.cards));
        for (double& f : foms) f = pick(rng) / double(c.distinctFoms + 1);
        // order[k]: the place of the card added k-th in the other order.
        std::vector<int> order(size_t(c.cards));
        std::iota(order.begin(), order.end(), 0);
        if (c.swaps < 0) std::shuffle(order.begin(), order.end(), rng);
        // A count of -1 skips this loop after the whole shuffle, and 0 leaves the identity order,
        // under which nothing may change.
        for (int s = 0; s < c.swaps && c.cards > 1; ++s) {
            std::uniform_int_distribution<int> at(0, c.cards - 1);
            std::swap(order[size_t(at(rng))], order[size_t(at(rng))]);
        }
        // The inverse of order: with order {2, 0, 1}, addedAt is {1, 2, 0}, so the other order
        // adds card 1, then 2, then 0.
        std::vector<int> addedAt(size_t(c.cards));  // the card at each place of the other order
        for (int k = 0; k < c.cards; ++k) addedAt[size_t(order[size_t(k)])] = k;
        for (ResultCut::Rule rule : {ResultCut::RankAndCut, ResultCut::KeepAll}) {
            auto fed = [&](bool otherOrder) {
                auto best = std::make_unique<BestCards>(ResultCut{rule, c.maxEntries});
                for (int i = 0; i < c.cards; ++i)
                    best->add(foms[size_t(otherOrder ? addedAt[size_t(i)] : i)], CardType());
                return best;
            };
            std::vector<int> expected;
            // Places count the other order here; addedAt turns them back into the cards' first
            // numbering.
            for (int place : fed(true)->takePlaces()) expected.push_back(addedAt[size_t(place)]);
            const std::vector<int> asAdded = fed(false)->takePlaces();
            const std::unique_ptr<BestCards> best = fed(false);
            // sameUnder is asked before takePlaces on the same object, so it must leave the
            // collected figures as they are.
            EXPECT_EQ(best->sameUnder(order), expected == asAdded) << c.cards << " cards, rule " << rule;
            EXPECT_EQ(best->takePlaces(&order), expected) << c.cards << " cards, rule " << rule;
        }
    }
}

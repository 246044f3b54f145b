/*
 * Checks the index sorts, the in-place sort and the bisection in an ordered table. The index sorts
 * leave the keys alone and fill a 0-based permutation that lists them in ascending order. Large
 * random inputs are judged by the ordering alone, while small inputs with ties are pinned to one
 * exact permutation, because the order of equal keys depends on the partitioning steps. Size
 * mismatches are observed through stopOf.
 */
#include "core/numerics/sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "stop_helper.hpp"

using namespace numutil;

namespace {
// Sorts a copy of idx first to prove that it is a permutation of 0 to n - 1; only then are its
// entries used as subscripts into keys. A failed ASSERT returns from this helper, not from the
// calling test.
template <class K>
void expectOrdered(const std::vector<K>& keys, const std::vector<int>& idx) {
    std::vector<int> sorted = idx;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], int(i));
    for (std::size_t i = 1; i < idx.size(); ++i) ASSERT_LE(keys[idx[i - 1]], keys[idx[i]]);
}
}  // namespace

TEST(IndexSort, SmallCasesAndKeysUnchanged) {
    const std::vector<float> keys{3, 1, 2};
    std::vector<int> idx(3);
    indexx_sp(keys, idx);
    EXPECT_EQ(idx, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(keys, (std::vector<float>{3, 1, 2}));
    std::vector<int> none;
    indexx_sp({}, none);
    std::vector<int> one(1, 7);
    indexx_int(std::vector<int>{42}, one);
    EXPECT_EQ(one[0], 0);
}

TEST(IndexSort, ShortRangesAreStableLongerOnesFollowThePartitioning) {
    // Up to 15 keys only straight insertion runs: equal keys keep input order.
    std::vector<int> keys15{2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
    std::vector<int> idx(15);
    indexx_i4b(keys15, idx);
    // The ones sit at the odd positions and the twos at the even ones, each group in input order.
    EXPECT_EQ(idx, (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 0, 2, 4, 6, 8, 10, 12, 14}));
    // 16 equal keys: the median-of-three step and the partition move them.
    // Expected orders from an independent replay of the algorithm.
    std::vector<int> same(16, 5), idx16(16);
    indexx_int(same, idx16);
    EXPECT_EQ(idx16, (std::vector<int>{0, 9, 14, 13, 12, 11, 10, 7, 8, 1, 6, 5, 4, 3, 2, 15}));
    std::vector<float> alt{2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
    std::vector<int> idx17(17);
    indexx_sp(alt, idx17);
    // The eight ones still come before the nine twos, but within each group the order is that of
    // the partitioning. Another valid sort would fail here.
    EXPECT_EQ(idx17, (std::vector<int>{11, 15, 3, 5, 13, 7, 1, 9, 0, 14, 12, 8, 10, 6, 4, 2, 16}));
}

TEST(IndexSort, RandomKeysWithTiesAndNonNumbers) {
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> dist(0, 50);
    // 16 and 17 lie just above the 15 keys handled by insertion alone. With 51 possible values the
    // larger sizes are full of ties.
    for (int n : {16, 17, 100, 1000, 20000}) {
        std::vector<float> keys(n);
        for (auto& k : keys) k = float(dist(gen)) * 0.5f;
        std::vector<int> idx(n);
        indexx_sp(keys, idx);
        expectOrdered(keys, idx);
        std::vector<int> ik(n);
        for (int i = 0; i < n; ++i) ik[i] = dist(gen) - 25;
        indexx_int(ik, idx);
        expectOrdered(ik, idx);
    }
    // Already ordered and reversed input of many entries.
    std::vector<float> asc(5000), desc(5000);
    std::iota(asc.begin(), asc.end(), 0.0f);
    // Filling from the back gives 4999 down to 0, so the smallest key is at index 4999.
    std::iota(desc.rbegin(), desc.rend(), 0.0f);
    std::vector<int> idx(5000);
    indexx_sp(asc, idx);
    expectOrdered(asc, idx);
    indexx_sp(desc, idx);
    EXPECT_EQ(idx.front(), 4999);
    // Keys that are not numbers: the order is unspecified, but the result is
    // still a permutation (the sort stays within its arrays).
    std::vector<float> nan(300);
    for (int i = 0; i < 300; ++i) nan[i] = (i % 7 == 0) ? std::numeric_limits<float>::quiet_NaN() : float(i % 13);
    std::vector<int> nidx(300);
    indexx_sp(nan, nidx);
    // Only the permutation is tested, since comparisons with NaN are false and would fail an
    // ordering check.
    std::sort(nidx.begin(), nidx.end());
    for (int i = 0; i < 300; ++i) ASSERT_EQ(nidx[i], i);
}

TEST(IndexSort, SizeMismatchStopsBeforeWriting) {
    std::vector<int> idx(4, -9);
    auto [line, stop] = stopOf([&] { indexx_sp(std::vector<float>(5, 1.0f), idx); });
    EXPECT_EQ(line, sizeTag("indexx_sp"));
    EXPECT_EQ(stop, "program terminated by assert_eq2");
    // The sentinels show that the size check ran before any index was written.
    EXPECT_EQ(idx, std::vector<int>(4, -9));
    EXPECT_EQ(stopOf([&] { indexx_int(std::vector<int>(5, 1), idx); }).first, sizeTag("indexx_sp"));
}

TEST(SortInPlace, SortsAscending) {
    std::vector<float> v{5, 4, 3, 2, 1};
    sort(v);
    EXPECT_EQ(v, (std::vector<float>{1, 2, 3, 4, 5}));
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> big(3000);
    for (auto& x : big) x = d(gen);
    auto ref = big;
    std::sort(ref.begin(), ref.end());
    sort(big);
    EXPECT_EQ(big, ref);
}

TEST(TableBisect, EndRulesInBothDirections) {
    // Results are 0-based: j with xx[j] <= x < xx[j+1] (ascending).
    const std::vector<float> up{1, 2, 3, 4}, down{4, 3, 2, 1};
    // For a table of n entries, a value before the first gives -1 and one past the last gives n -
    // 1. A value equal to the first gives 0 and one equal to the last gives n - 2. So 4 yields 2
    // in the ascending table, where it is last, and 0 in the descending one, where it is first.
    const struct { float x; int up, down; } cases[] = {
        {0.5f, -1, 3}, {1.0f, 0, 2}, {2.5f, 1, 1}, {4.0f, 2, 0}, {5.0f, 3, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(table_bisect(up, c.x), c.up) << c.x;
        EXPECT_EQ(table_bisect(down, c.x), c.down) << c.x;
    }
    // Among equal entries the last one counts: index 3 is the final 2 before the 3.
    EXPECT_EQ(table_bisect(std::vector<float>{1, 2, 2, 2, 3}, 2.0f), 3);
    // The only entry is both first and last; the rule for the first wins, giving 0 and not n - 2 =
    // -1.
    EXPECT_EQ(table_bisect(std::vector<float>{7}, 7.0f), 0);
    EXPECT_EQ(table_bisect({}, 1.0f), -1);
    // NaN gives -1, as a value below this table would, so a caller cannot tell the two apart by
    // the result.
    EXPECT_EQ(table_bisect(up, std::numeric_limits<float>::quiet_NaN()), -1);
}

/*
 * Ranks values without moving them: only positions in rank are rearranged, and each comparison
 * looks the values up through them. Ordered pairs are built first, then joined into runs of four
 * by explicit cases, then merged in doubling lengths through a work buffer. Each stage relies on
 * the runs left by the one before, and on ties the left run goes first, which makes the ranking
 * stable.
 */
#include "core/numerics/mergerank.hpp"

#include <algorithm>
#include <vector>

namespace mergerank {

namespace {

template <class T>
void rank_values(std::span<const T> xv, std::span<int> rank) {
    const int m = int(std::min(xv.size(), rank.size()));
    if (m <= 0) return;
    if (m == 1) {
        rank[0] = 0;
        return;
    }
    auto v = [&](int pos) { return xv[pos]; };
    // Ordered pairs.
    for (int i = 1; i < m; i += 2) {
        if (v(i) < v(i - 1)) {
            rank[i - 1] = i;
            rank[i] = i - 1;
        } else {
            rank[i - 1] = i - 1;
            rank[i] = i;
        }
    }
    if (m % 2 == 1) rank[m - 1] = m - 1;
    if (m <= 2) return;
    // Runs of four.  placeTail puts a2 and b2 in order at p, p+1 (a2 first
    // on equal values).
    auto placeTail = [&](int p, int a2, int b2) {
        const bool aFirst = v(a2) <= v(b2);
        rank[p] = aFirst ? a2 : b2;
        rank[p + 1] = aFirst ? b2 : a2;
    };
    // A remainder of one or two entries is already in order from the pair stage. For values 3, 7,
    // 1, 5 the pairs (0, 1) and (2, 3) become 2, 0, 3, 1.
    for (int s = 0; s + 2 < m; s += 4) {
        if (s + 3 < m) {
            const int a1 = rank[s], a2 = rank[s + 1], b1 = rank[s + 2], b2 = rank[s + 3];
            if (v(a2) <= v(b1)) continue;
            if (v(a1) <= v(b1)) {
                rank[s + 1] = b1;
                placeTail(s + 2, a2, b2);
            } else {
                rank[s] = b1;
                if (v(b2) >= v(a1)) {
                    rank[s + 1] = a1;
                    placeTail(s + 2, a2, b2);
                } else {
                    rank[s + 1] = b2;
                    rank[s + 2] = a1;
                    rank[s + 3] = a2;
                }
            }
        } else {  // a pair and one single entry
            const int a1 = rank[s], a2 = rank[s + 1], b1 = rank[s + 2];
            if (v(a2) <= v(b1)) continue;
            if (v(a1) <= v(b1)) {
                rank[s + 1] = b1;
                rank[s + 2] = a2;
            } else {
                rank[s] = b1;
                rank[s + 1] = a1;
                rank[s + 2] = a2;
            }
        }
    }
    // Merging runs of length L into 2L.
    std::vector<int> work(rank.size());
    for (int L = 4; L < m; L *= 2) {
        for (int s = 0; s < m; s += 2 * L) {
            const int end = std::min(s + 2 * L, m);
            // A last run without a partner is already sorted in place and waits for a longer
            // merge.
            if (end - s <= L) break;
            // Saving the left run is enough: while il < L, out stays behind ir, so no unread right
            // entry is overwritten. Once the left run is used up, the rest of the right one is
            // already in place.
            for (int k = 0; k < L; ++k) work[k] = rank[s + k];
            int il = 0, ir = s + L, out = s;
            while (il < L) {
                if (ir < end && v(rank[ir]) < v(work[il])) {
                    rank[out++] = rank[ir++];
                } else if (ir < end) {
                    rank[out++] = work[il++];
                } else {
                    while (il < L) rank[out++] = work[il++];
                }
            }
        }
    }
}

}  // namespace

void merge_rank(std::span<const double> values, std::span<int> rank) { rank_values(values, rank); }
void merge_rank_sp(std::span<const float> values, std::span<int> rank) { rank_values(values, rank); }
void merge_rank_int(std::span<const int> values, std::span<int> rank) { rank_values(values, rank); }

}  // namespace mergerank

#include "core/numerics/sort.hpp"

#include <utility>

#include "core/numerics/array_ops.hpp"
#include "core/numerics/nrerror.hpp"

namespace numutil {

namespace {

constexpr int kInsertionRange = 15;  // ranges with r - l < 15 use insertion
constexpr int kStackSize = 50;

// Quicksort over positions 1..n of a sequence seen through `at(i)` (1-based)
// with keys `key(value)`.  Used for the index sorts (values are positions)
// and for the in-place sort (values are the keys themselves).
template <class Seq, class Key>
void quicksort(int n, Seq at, Key key, std::string_view stackMessage) {
    int stack[kStackSize];
    int jstack = 0;
    int l = 1;
    int ir = n;
    auto orderPair = [&](int p, int q) {
        if (key(at(p)) > key(at(q))) std::swap(at(p), at(q));
    };
    for (;;) {
        if (ir - l < kInsertionRange) {
            for (int j = l + 1; j <= ir; ++j) {
                auto v = at(j);
                const auto a = key(v);
                int i = j - 1;
                for (; i >= l; --i) {
                    if (!(key(at(i)) > a)) break;
                    at(i + 1) = at(i);
                }
                at(i + 1) = v;
            }
            if (jstack == 0) return;
            ir = stack[jstack - 1];
            l = stack[jstack - 2];
            jstack -= 2;
        } else {
            const int k = (l + ir) / 2;
            std::swap(at(k), at(l + 1));
            orderPair(l, ir);
            orderPair(l + 1, ir);
            orderPair(l, l + 1);
            int i = l + 1;
            int j = ir;
            auto v = at(l + 1);
            const auto a = key(v);
            for (;;) {
                // at(l) and at(ir) bound both scans; the extra limits only
                // matter for keys that are not numbers.
                do ++i; while (i < ir && key(at(i)) < a);
                do --j; while (j > l && key(at(j)) > a);
                if (j < i) break;
                std::swap(at(i), at(j));
            }
            at(l + 1) = at(j);
            at(j) = v;
            jstack += 2;
            if (jstack > kStackSize) nrerror(stackMessage);
            if (ir - i + 1 >= j - l) {
                stack[jstack - 1] = ir;
                stack[jstack - 2] = i;
                ir = j - 1;
            } else {
                stack[jstack - 1] = j - 1;
                stack[jstack - 2] = l;
                l = i;
            }
        }
    }
}

template <class K>
void indexx(std::span<const K> keys, std::span<int> index) {
    const int n = assert_eq2(int(index.size()), int(keys.size()), "indexx_sp");
    // Positions are kept 1-based during the sort and made 0-based at the end.
    const std::vector<int> first = arith_prog_i(1, 1, n);
    for (int i = 0; i < n; ++i) index[i] = first[i];
    quicksort(
        n, [&](int i) -> int& { return index[i - 1]; },
        [&](int pos) { return keys[pos - 1]; }, "indexx: NSTACK too small");
    for (int i = 0; i < n; ++i) index[i] -= 1;
}

}  // namespace

void indexx_sp(std::span<const float> keys, std::span<int> index) { indexx(keys, index); }
void indexx_int(std::span<const int> keys, std::span<int> index) { indexx(keys, index); }

void sort(std::span<float> arr) {
    quicksort(
        int(arr.size()), [&](int i) -> float& { return arr[i - 1]; }, [](float v) { return v; },
        "sort: NSTACK too small");
}

namespace {

template <class T>
int bisect(std::span<const T> xx, T x) {
    const int n = int(xx.size());
    if (n == 0) return -1;
    const bool ascnd = xx[n - 1] >= xx[0];
    int jl = 0;
    int ju = n + 1;
    while (ju - jl > 1) {
        const int jm = (ju + jl) / 2;
        if ((x >= xx[jm - 1]) == ascnd)
            jl = jm;
        else
            ju = jm;
    }
    // jl is 1-based here; return it 0-based.
    if (x == xx[0]) return 0;
    if (x == xx[n - 1]) return n - 2;
    return jl - 1;
}

}  // namespace

int table_bisect(std::span<const float> xx, float x) { return bisect(xx, x); }
int table_bisect(std::span<const double> xx, double x) { return bisect(xx, x); }

}  // namespace numutil

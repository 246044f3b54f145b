/*
 * Sorts float and double ranges in place by repeated partitioning, optionally moving an integer
 * array in step. The public functions are thin overloads over shared templates, in which a null
 * idx means that values are sorted alone. The self-tests fill arrays from the shared random
 * generator, sort them and stop the program on a wrong result. Running them therefore advances the
 * sequence that later draws see.
 */
#include "core/util/quicksort.hpp"

#include <cstdio>
#include <utility>
#include <vector>

#include "core/numerics/nrerror.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/randoms.hpp"

namespace numarray {

namespace {

// Exchanges a[i] and a[j], and idx[i] and idx[j] when idx is given.
template <class T> void swap_at(std::span<T> a, int* idx, int i, int j) {
    std::swap(a[std::size_t(i)], a[std::size_t(j)]);
    if (idx) std::swap(idx[i], idx[j]);
}

// Parks the pivot at right, gathers the values not above it at the front, then puts it behind
// them. For 5 2 4 1 3 with pivot index 2 (value 4), parking gives 5 2 3 1 4, the loop gives 2 3 1
// 5 4 with store = 3, and the last swap gives 2 3 1 4 5. All of left, right and pivot must be
// valid positions, with pivot inside left..right.
template <class T> int partition(std::span<T> a, int* idx, int left, int right, int pivot) {
    const T p = a[std::size_t(pivot)];
    swap_at(a, idx, pivot, right);
    int store = left;
    // Everything in left..store-1 is <= p, and everything from store to k-1 is not.
    for (int k = left; k < right; ++k)
        if (a[std::size_t(k)] <= p) swap_at(a, idx, k, store++);
    swap_at(a, idx, store, right);
    return store;
}

template <class T> void sort_range(std::span<T> a, int* idx, int left, int right) {
    // An empty array arrives as right = -1 and ends here at once. The pivot's position is left out
    // of both parts, so the range shrinks on each pass even when one part is empty.
    while (left < right) {
        const int store = partition(a, idx, left, right, left + (right - left) / 2);
        if (store - left < right - store) {
            sort_range(a, idx, left, store - 1);
            left = store + 1;
        } else {
            sort_range(a, idx, store + 1, right);
            right = store - 1;
        }
    }
}

template <class T> void assert_sorted(std::span<const T> a) {
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
        if (a[i] > a[i + 1])
            numutil::fatal_stop("", "Incorrectly sorted array", "Incorrectly sorted array");
}

// Picks the generator by the size of T, so that doubles get 53 random bits rather than the 24 of a
// float.
template <class T> T draw() {
    if constexpr (sizeof(T) == sizeof(float))
        return randoms::random_draw();
    else
        return randoms::random_draw_double();
}

template <class T> void self_test() {
    std::fputs(" Testing quicksort\n", stdout);
    for (int j = 1; j <= 20; ++j) {
        const int n = 1 << j;
        std::fputs(("  - n=" + numfmt::int_text(n) + "\n").c_str(), stdout);
        std::vector<T> a(static_cast<std::size_t>(n));
        for (T& v : a) v = draw<T>();
        sort_range(std::span<T>(a), nullptr, 0, n - 1);
        assert_sorted(std::span<const T>(a));
    }
    std::fputs(" Testing quicksort_index\n", stdout);
    for (int j = 1; j <= 20; ++j) {
        const int n = 1 << j;
        std::fputs(("  - n=" + numfmt::int_text(n) + "\n").c_str(), stdout);
        std::vector<T> a(static_cast<std::size_t>(n));
        for (T& v : a) v = draw<T>();
        const std::vector<T> copy = a;
        std::vector<int> idx(static_cast<std::size_t>(n));
        // Starting from the identity, idx[k] ends as the original position of the value now at k.
        for (int k = 0; k < n; ++k) idx[std::size_t(k)] = k;
        sort_range(std::span<T>(a), idx.data(), 0, n - 1);
        assert_sorted(std::span<const T>(a));
        // Exact comparison is right here, because sorting only moves values and never recomputes
        // them.
        for (int k = 0; k < n; ++k)
            if (a[std::size_t(k)] != copy[std::size_t(idx[std::size_t(k)])]) {
                std::fflush(stdout);
                numutil::fatal_stop("", "Failure in quicksort_index", "Failure in quicksort_index");
            }
    }
    std::fflush(stdout);
}

}  // namespace

// The index variants permute whatever idx holds, so a caller who wants original positions must
// fill it with 0, 1, 2, ... first. Only its pointer is passed on and no length is compared, so idx
// must cover every position of the range.
#define QUICKSORT_MEMBERS(T)                                                                       \
    void quicksort(std::span<T> a) { sort_range(a, nullptr, 0, int(a.size()) - 1); }                \
    void quicksort_range(std::span<T> a, int left, int right) { sort_range(a, nullptr, left, right); } \
    void quicksort_index(std::span<T> a, std::span<int> idx) {                                     \
        sort_range(a, idx.data(), 0, int(a.size()) - 1);                                            \
    }                                                                                              \
    void quicksort_index_range(std::span<T> a, std::span<int> idx, int left, int right) {          \
        sort_range(a, idx.data(), left, right);                                                     \
    }                                                                                              \
    void sort_partition(std::span<T> a, int left, int right, int pivot, int& store) {              \
        store = partition(a, nullptr, left, right, pivot);                                         \
    }                                                                                              \
    void sort_partition_index(std::span<T> a, std::span<int> idx, int left, int right, int pivot,  \
                              int& store) {                                                        \
        store = partition(a, idx.data(), left, right, pivot);                                      \
    }                                                                                              \
    void sort_swap(std::span<T> a, int i, int j) { swap_at(a, nullptr, i, j); }                     \
    void sort_swap_index(std::span<T> a, std::span<int> idx, int i, int j) {                       \
        swap_at(a, idx.data(), i, j);                                                               \
    }                                                                                              \
    void check_sorted(std::span<const T> a) { assert_sorted(a); }

// The templates above are local to this source; these expansions make the functions that other
// sources can link to.
QUICKSORT_MEMBERS(float)
QUICKSORT_MEMBERS(double)
#undef QUICKSORT_MEMBERS

void test_quicksort() { self_test<double>(); }
void test_quicksort_sp() { self_test<float>(); }

}  // namespace numarray

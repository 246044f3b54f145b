// Growable arrays: sizes, allocation to a count or to bounds, resizing that
// keeps the common part, copies, integer lists, the nearest element of an
// ascending array, sorting.
//
// One-dimensional growable arrays are std::vector: an unallocated array and
// an allocated empty one are both the empty vector (no routine here behaves
// differently for the two, except the bounded arrays below, which carry an
// allocated flag of their own).  All positions are 0-based; "not found" is -1.
// Texts of a text array share one length, set when the array is allocated.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "core/numerics/matrix.hpp"

namespace arrayutil {

// ---- Sizes ------------------------------------------------------------------

template <class T>
int array_size(const std::vector<T>& a) {
    return static_cast<int>(a.size());
}
inline int array_size_a(const std::vector<int>& a) { return array_size(a); }
inline int array_size_b(const std::vector<std::string>& a) { return array_size(a); }
/// Extent of dimension p (1 rows, 2 columns); 0 when unallocated.
template <class T>
int array_extent_a(const numutil::Matrix<T>& a, int p) {
    return p == 1 ? a.rows : a.cols;
}

// ---- Allocation to a count, discarding the contents --------------------

/// n < 0 or n equal to the current size: nothing (no fill).  Otherwise n
/// elements, each set to the fill value when one is given (else
/// value-initialised).
template <class T>
void alloc_fill(std::vector<T>& a, int n, const std::optional<std::type_identity_t<T>>& fill = std::nullopt);
void alloc_fill_r4(std::vector<float>& a, int n, std::optional<float> fill = std::nullopt);
void alloc_fill_i4(std::vector<int>& a, int n, std::optional<int> fill = std::nullopt);
void alloc_n_c(std::vector<bool>& a, int n);
/// Texts of `length` characters (negative counts as 0), blank.
void alloc_fill_c(std::vector<std::string>& a, int n, int length);
/// n x m texts; nothing when n or m is negative or the extents already match.
void alloc_fill_2d(numutil::Matrix<std::string>& a, int n, int m, int length);

// ---- Arrays with arbitrary bounds ------------------------------------------

/// An array of rank R whose index k runs from lower[k] to upper[k]
/// (extent 0 when upper < lower), stored column by column.
template <class T, std::size_t R>
struct BoundedArray {
    bool allocated = false;
    std::array<int, R> lower{};
    std::array<int, R> upper{};
    std::vector<T> data;

    int extent(std::size_t k) const { return std::max(upper[k] - lower[k] + 1, 0); }
    std::size_t offset(const std::array<int, R>& idx) const {
        std::size_t off = 0, stride = 1;
        for (std::size_t k = 0; k < R; ++k) {
            off += static_cast<std::size_t>(idx[k] - lower[k]) * stride;
            stride *= static_cast<std::size_t>(extent(k));
        }
        return off;
    }
    template <class... I>
    T& operator()(I... i) {
        return data[offset({static_cast<int>(i)...})];
    }
    template <class... I>
    const T& operator()(I... i) const {
        return data[offset({static_cast<int>(i)...})];
    }
    void release() {
        allocated = false;
        lower = {};
        upper = {};
        data.clear();
    }
    void allocate(const std::array<int, R>& lo, const std::array<int, R>& hi) {
        allocated = true;
        lower = lo;
        upper = hi;
        std::size_t n = 1;
        for (std::size_t k = 0; k < R; ++k) n *= static_cast<std::size_t>(extent(k));
        data.assign(n, T());
    }
};

/// Allocation to bounds, discarding the contents (see the rules in the source).
template <class T, std::size_t R>
void alloc_bounds(BoundedArray<T, R>& a, const std::array<int, R>& lower, const std::array<int, R>& upper) {
    bool allEmptyByOne = true, anyEmpty = false;
    for (std::size_t k = 0; k < R; ++k) {
        allEmptyByOne = allEmptyByOne && upper[k] == lower[k] - 1;
        anyEmpty = anyEmpty || upper[k] < lower[k];
    }
    if (!a.allocated) {
        if (!anyEmpty) a.allocate(lower, upper);
        return;
    }
    if (allEmptyByOne) {
        a.release();
        return;
    }
    if (a.lower == lower && a.upper == upper) return;
    a.allocate(lower, upper);
}
inline void alloc_bounds_2d_a(BoundedArray<float, 2>& a, const std::array<int, 2>& lo, const std::array<int, 2>& hi) {
    alloc_bounds(a, lo, hi);
}
inline void alloc_bounds_3d_a(BoundedArray<float, 3>& a, const std::array<int, 3>& lo, const std::array<int, 3>& hi) {
    alloc_bounds(a, lo, hi);
}
inline void alloc_bounds_2d_b(BoundedArray<int, 2>& a, const std::array<int, 2>& lo, const std::array<int, 2>& hi) {
    alloc_bounds(a, lo, hi);
}
inline void alloc_bounds_3d_b(BoundedArray<int, 3>& a, const std::array<int, 3>& lo, const std::array<int, 3>& hi) {
    alloc_bounds(a, lo, hi);
}
inline void alloc_bounds_4d(BoundedArray<int, 4>& a, const std::array<int, 4>& lo, const std::array<int, 4>& hi) {
    alloc_bounds(a, lo, hi);
}

/// New bounds keeping the elements whose indices lie in both the old and
/// the new ranges; released when every upper = lower - 1.
template <class T>
void resize_keep_bounds_2d(BoundedArray<T, 2>& a, const std::array<int, 2>& lower, const std::array<int, 2>& upper) {
    if (upper[0] == lower[0] - 1 && upper[1] == lower[1] - 1) {
        a.release();
        return;
    }
    const BoundedArray<T, 2> old = a;
    a.allocate(lower, upper);
    if (!old.allocated) return;
    const int i0 = std::max(old.lower[0], lower[0]), i1 = std::min(old.upper[0], upper[0]);
    const int j0 = std::max(old.lower[1], lower[1]), j1 = std::min(old.upper[1], upper[1]);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) a(i, j) = old(i, j);
}

// ---- Release -----------------------------------------------------------------

template <class T>
void free_array(std::vector<T>& a) {
    std::vector<T>().swap(a);
}
inline void free_array_a(std::vector<float>& a) { free_array(a); }
inline void free_array_b(std::vector<int>& a) { free_array(a); }
inline void free_array_c(std::vector<std::string>& a) { free_array(a); }
inline void free_array_d(numutil::Matrix<std::string>& a) { a = numutil::Matrix<std::string>(); }

// ---- Resize keeping the common part ------------------------------------

/// n = 0 releases; the same size changes nothing; keep false gives new
/// elements only; keep true keeps elements 0..min(old, n)-1.  A negative n
/// gives an empty array.  New elements are value-initialised.
template <class T>
void resize_keep(std::vector<T>& a, int n, bool keep = true) {
    const auto m = static_cast<std::size_t>(std::max(n, 0));
    if (n == 0) {
        free_array(a);
        return;
    }
    if (a.size() == m && !a.empty()) return;
    if (!keep) a.clear();
    a.resize(m);
}

template <class T>
void alloc_fill(std::vector<T>& a, int n, const std::optional<std::type_identity_t<T>>& fill) {
    if (n < 0 || static_cast<std::size_t>(n) == a.size()) return;
    free_array(a);
    if (n > 0) a.assign(static_cast<std::size_t>(n), fill.value_or(T()));
}

inline void resize_keep_r4(std::vector<float>& a, int n, bool keep = true) { resize_keep(a, n, keep); }
inline void resize_keep_i4(std::vector<int>& a, int n, bool keep = true) { resize_keep(a, n, keep); }
inline void resize_keep_a(std::vector<double>& a, int n, bool keep = true) { resize_keep(a, n, keep); }
inline void resize_keep_l(std::vector<bool>& a, int n, bool keep = true) { resize_keep(a, n, keep); }
/// Texts: kept and new elements get the given length.
void resize_keep_str(std::vector<std::string>& a, int n, int length, bool keep = true);

// ---- Copies --------------------------------------------------------------

template <class T>
void copy_alloc(std::vector<T>& target, const std::vector<T>& source) {
    target = source;
}
inline void copy_alloc_a(std::vector<float>& t, const std::vector<float>& s) { copy_alloc(t, s); }
inline void copy_alloc_b(std::vector<int>& t, const std::vector<int>& s) { copy_alloc(t, s); }

// ---- Integer lists -----------------------------------------------------------

void append_i4(std::vector<int>& a, int value);
void append_list_i4(std::vector<int>& a, std::span<const int> list);
/// Stores the list at positions p .. p + size - 1, growing the array when needed.
void store_list_at_i4(std::vector<int>& a, std::span<const int> list, int p);
/// Appends, in list order, every list element absent from the array's former elements.
void merge_i4(std::vector<int>& a, std::span<const int> list);
/// Distinct values in order of first occurrence.
void unique_i4(std::span<const int> list, std::vector<int>& out);
int find_i4(std::span<const int> a, int value);
/// False at once when the list is longer than the set.
bool is_subset_i4(std::span<const int> set, std::span<const int> list);
bool count_common_i4(std::span<const int> set, std::span<const int> list, int& found);

// ---- Nearest element -------------------------------------------------------

/// Position of the element of an ascending sequence nearest to x, by
/// bisection; ties go to the higher position; values outside give the ends.
/// `at(k)` returns element k of n >= 1 elements.  Differences in single
/// precision.
template <class At>
int nearest_index_by(int n, float x, At&& at) {
    if (n <= 0) return -1;
    // One element is the nearest whatever x is (a NaN x too, which no
    // comparison below would place).
    if (n == 1) return 0;
    if (x <= at(0)) return 0;
    if (x >= at(n - 1)) return n - 1;
    if (n < 3) return (at(1) - x <= x - at(0)) ? 1 : 0;
    int lo = 0, hi = n - 1;
    while (hi - lo >= 2) {
        const int mid = (lo + hi) / 2;
        if (x >= at(mid))
            lo = mid;
        else
            hi = mid;
    }
    return (at(hi) - x <= x - at(lo)) ? hi : lo;
}
int nearest_index(std::span<const float> a, float x);

/// The index of the value of an ascending float array nearest to x, as
/// arrayutil::nearest_index finds it (ties to the higher index), found
/// from the step of an evenly spaced array, or from a table of equal-width
/// buckets, made once, instead of by halving.
/// An array that is not ascending (or holds a NaN), and a NaN x, are
/// searched by halving.
/// Holds a pointer to the array, which must outlive it.
class NearestLookup {
public:
    NearestLookup() = default;
    NearestLookup(const float* a, int n);
    int operator()(float x) const;

private:
    int halving(float x) const;

    const float* a_ = nullptr;
    int n_ = 0;
    bool sorted_ = false, uniform_ = false;
    double origin_ = 0, perUnit_ = 0;
    std::vector<int> first_;  // per bucket: a start for the walk to the upper bound
};

inline int NearestLookup::operator()(float x) const {
    if (!sorted_) return halving(x);
    if (n_ == 0) return -1;
    if (x <= a_[0]) return 0;
    if (x >= a_[n_ - 1]) return n_ - 1;
    if (std::isnan(x)) return halving(x);  // where the halving search leaves it
    // a[0] < x < a[n-1]: hi is the first index with a[hi] > x, the point the
    // halving search ends on in an ascending array; any start is walked there.
    int hi = 1;
    if (uniform_) {
        hi = int(std::clamp((double(x) - origin_) * perUnit_ + 1.0, 1.0, double(n_ - 1)));
    } else if (!first_.empty()) {
        const double b = (double(x) - origin_) * perUnit_;
        hi = first_[std::size_t(std::clamp(b, 0.0, double(first_.size() - 1)))];
    }
    while (hi > 1 && a_[hi - 1] > x) --hi;
    while (a_[hi] <= x) ++hi;
    return (a_[hi] - x <= x - a_[hi - 1]) ? hi : hi - 1;
}

// ---- Sorting and flags ---------------------------------------------------------

void sort_i4(std::vector<int>& a, bool descending = false);
void sort_r4(std::vector<float>& a, bool descending = false);
inline int flag_to_int(bool flag) { return flag ? 1 : 0; }
inline bool int_to_flag(int n) { return n != 0; }

}  // namespace arrayutil

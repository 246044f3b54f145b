#include "core/util/arrayutil.hpp"

#include <algorithm>
#include <cmath>

#include "core/numerics/sort.hpp"

namespace arrayutil {

void alloc_fill_r4(std::vector<float>& a, int n, std::optional<float> fill) { alloc_fill(a, n, fill); }
void alloc_fill_i4(std::vector<int>& a, int n, std::optional<int> fill) { alloc_fill(a, n, fill); }
void alloc_n_c(std::vector<bool>& a, int n) { alloc_fill(a, n); }

void alloc_fill_c(std::vector<std::string>& a, int n, int length) {
    alloc_fill(a, n, std::string(static_cast<std::size_t>(std::max(length, 0)), ' '));
}

void alloc_fill_2d(numutil::Matrix<std::string>& a, int n, int m, int length) {
    if (n < 0 || m < 0) return;
    if (!a.data.empty() && a.rows == n && a.cols == m) return;
    a = numutil::Matrix<std::string>();
    if (n >= 1 && m >= 1) a.resize(n, m, std::string(static_cast<std::size_t>(std::max(length, 0)), ' '));
}

void resize_keep_str(std::vector<std::string>& a, int n, int length, bool keep) {
    const std::string blank(static_cast<std::size_t>(std::max(length, 0)), ' ');
    if (n == 0) {
        free_array(a);
        return;
    }
    const auto m = static_cast<std::size_t>(std::max(n, 0));
    if (!a.empty() && a.size() == m) return;
    if (!keep) a.clear();
    a.resize(m, blank);
    for (std::string& s : a) s.resize(blank.size(), ' ');
}

// ---- Integer lists -----------------------------------------------------------

void append_i4(std::vector<int>& a, int value) { a.push_back(value); }

void append_list_i4(std::vector<int>& a, std::span<const int> list) {
    a.insert(a.end(), list.begin(), list.end());
}

void store_list_at_i4(std::vector<int>& a, std::span<const int> list, int p) {
    p = std::max(p, 0);
    const std::size_t end = static_cast<std::size_t>(p) + list.size();
    if (end > a.size()) a.resize(end);
    std::copy(list.begin(), list.end(), a.begin() + p);
}

void merge_i4(std::vector<int>& a, std::span<const int> list) {
    const std::size_t former = a.size();
    for (int v : list)
        if (std::find(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(former), v) ==
            a.begin() + static_cast<std::ptrdiff_t>(former))
            a.push_back(v);
}

void unique_i4(std::span<const int> list, std::vector<int>& out) {
    std::vector<int> kept;
    kept.reserve(list.size());
    for (int v : list)
        if (std::find(kept.begin(), kept.end(), v) == kept.end()) kept.push_back(v);
    out = std::move(kept);
}

int find_i4(std::span<const int> a, int value) {
    const auto it = std::find(a.begin(), a.end(), value);
    return it == a.end() ? -1 : static_cast<int>(it - a.begin());
}

bool is_subset_i4(std::span<const int> set, std::span<const int> list) {
    if (list.size() > set.size()) return false;
    for (int v : list)
        if (find_i4(set, v) < 0) return false;
    return true;
}

bool count_common_i4(std::span<const int> set, std::span<const int> list, int& found) {
    found = 0;
    for (int v : list)
        if (find_i4(set, v) >= 0) ++found;
    return found == static_cast<int>(list.size());
}

// ---- Nearest element and sorting ----------------------------------------

int nearest_index(std::span<const float> a, float x) {
    return nearest_index_by(static_cast<int>(a.size()), x, [&](int k) { return a[static_cast<std::size_t>(k)]; });
}

// In a non-decreasing sequence the bisection of nearest_index ends on the
// one pair lo, lo + 1 with a[lo] <= x < a[lo + 1]; any search that finds
// that pair gives its answer.
int nearest_index_sorted(std::span<const float> a, float x, int hint) {
    const int n = static_cast<int>(a.size());
    if (n <= 0) return -1;
    if (x <= a[0]) return 0;
    if (x >= a[static_cast<std::size_t>(n - 1)]) return n - 1;
    if (std::isnan(x)) return 0;  // the bisection never moves: lo 0, and the test below fails
    auto at = [&](int k) { return a[static_cast<std::size_t>(k)]; };
    // Bracket: a[lo] <= x < a[hi], widening from the hint.
    int lo = std::clamp(hint, 0, n - 2), hi = lo + 1;
    if (at(lo) <= x) {
        for (int step = 1; at(hi) <= x; step *= 2) {
            lo = hi;
            hi = std::min(n - 1, lo + step);
        }
    } else {
        for (int step = 1; at(lo) > x; step *= 2) {
            hi = lo;
            lo = std::max(0, hi - step);
        }
    }
    while (hi - lo >= 2) {
        const int mid = lo + (hi - lo) / 2;
        if (x >= at(mid)) lo = mid;
        else hi = mid;
    }
    return (at(hi) - x <= x - at(lo)) ? hi : lo;
}

bool non_decreasing(std::span<const float> a) {
    if (a.empty()) return true;
    // a[k] >= a[k - 1] fails when either is NaN; no early exit, so the
    // loop runs straight through.
    bool ok = !std::isnan(a[0]);
    for (std::size_t k = 1; k < a.size(); ++k) ok &= a[k] >= a[k - 1];
    return ok;
}

namespace {

template <class T>
void applyIndex(std::vector<T>& a, std::vector<int>& index, bool descending) {
    if (descending) std::reverse(index.begin(), index.end());
    std::vector<T> sorted(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) sorted[k] = a[static_cast<std::size_t>(index[k])];
    a = std::move(sorted);
}

}  // namespace

void sort_i4(std::vector<int>& a, bool descending) {
    if (a.size() < 2) return;
    std::vector<int> index(a.size());
    numutil::indexx_i4b(a, index);
    applyIndex(a, index, descending);
}

void sort_r4(std::vector<float>& a, bool descending) {
    if (a.size() < 2) return;
    std::vector<int> index(a.size());
    numutil::indexx_sp(a, index);
    applyIndex(a, index, descending);
}

}  // namespace arrayutil

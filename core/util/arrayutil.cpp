/*
 * Allocates and resizes arrays, handles integer lists by linear search, finds nearest elements and
 * sorts through an index. The nearest-element lookup examines its array once, on construction, and
 * chooses between a computed start, a bucket table and halving. Both sorts have an index computed
 * first and then rebuild the array from it.
 */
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
    // Resetting first means that a zero extent leaves a default matrix, with no old texts or
    // extents behind.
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
    // New texts already have this length; kept ones are cut or padded, so with length 4 "abcdef"
    // becomes "abcd".
    for (std::string& s : a) s.resize(blank.size(), ' ');
}

// ---- Integer lists -----------------------------------------------------------

void append_i4(std::vector<int>& a, int value) { a.push_back(value); }

void append_list_i4(std::vector<int>& a, std::span<const int> list) {
    a.insert(a.end(), list.begin(), list.end());
}

// A gap before p is filled with zeros: {1, 2} with list {7, 8} at p = 3 becomes {1, 2, 0, 7, 8}.
// The list must not view the array itself, as growing may move the elements.
void store_list_at_i4(std::vector<int>& a, std::span<const int> list, int p) {
    p = std::max(p, 0);
    const std::size_t end = static_cast<std::size_t>(p) + list.size();
    if (end > a.size()) a.resize(end);
    std::copy(list.begin(), list.end(), a.begin() + p);
}

// Repeats within the list are kept, since only the former elements are searched: {1, 2} merged
// with {2, 3, 3} gives {1, 2, 3, 3}. The iterators are taken anew for each value because push_back
// may invalidate them.
void merge_i4(std::vector<int>& a, std::span<const int> list) {
    const std::size_t former = a.size();
    for (int v : list)
        if (std::find(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(former), v) ==
            a.begin() + static_cast<std::ptrdiff_t>(former))
            a.push_back(v);
}

void unique_i4(std::span<const int> list, std::vector<int>& out) {
    // Collected apart from out, so that the list may be a view of out.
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
    // Repeats count towards the length: {1, 1, 1} is refused against {1, 2} although each value
    // occurs there.
    if (list.size() > set.size()) return false;
    for (int v : list)
        if (find_i4(set, v) < 0) return false;
    return true;
}

// A repeated list value is counted each time, and an empty list gives true with found = 0.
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

NearestLookup::NearestLookup(const float* a, int n) : a_(a), n_(std::max(n, 0)) {
    sorted_ = n_ > 0;
    for (int i = 0; i + 1 < n_ && sorted_; ++i) sorted_ = a_[i] <= a_[i + 1];  // false at a NaN too
    if (!sorted_ || n_ < 3) return;
    origin_ = a_[0];
    // Evenly spaced (a measured pattern): the walk starts where the step says.
    const double step = (double(a_[n_ - 1]) - origin_) / (n_ - 1);
    uniform_ = step > 0 && std::isfinite(step);
    // The tolerance affects speed, not the result, since the lookup walks from its start to the
    // right place. For {0, 1, 2, 3} and x = 1.2 the start is int(1.2 + 1) = 2, which already is
    // the upper neighbour.
    for (int i = 0; i < n_ && uniform_; ++i) uniform_ = std::fabs(double(a_[i]) - (origin_ + i * step)) <= step / 4;
    if (uniform_) {
        perUnit_ = 1.0 / step;
        return;
    }
    // Buckets of equal width over [a[0], a[n-1]], each starting the walk at
    // the first value beyond its lower edge.
    const int buckets = std::clamp(2 * n_, 16, 1 << 16);
    const double span = double(a_[n_ - 1]) - origin_;
    perUnit_ = span > 0 ? buckets / span : 0.0;
    first_.resize(std::size_t(buckets));
    // The edges ascend, so i only moves forward and one pass fills the table. The first edge is
    // a[0] itself, which makes every start at least 1 and keeps a[hi - 1] valid in the lookup. For
    // {0, 1, 10} there are 16 buckets of width 0.625, with starts 1, 1, 2 and then 2 throughout.
    int i = 0;
    for (int b = 0; b < buckets; ++b) {
        const double edge = origin_ + (perUnit_ > 0 ? b / perUnit_ : 0.0);
        while (i < n_ - 1 && double(a_[i]) <= edge) ++i;
        first_[std::size_t(b)] = i;
    }
}

int NearestLookup::halving(float x) const {
    return nearest_index(std::span<const float>(a_, std::size_t(n_)), x);
}

namespace {

template <class T>
void apply_index(std::vector<T>& a, std::vector<int>& index, bool descending) {
    // The index holds 0-based positions in ascending order of value, so reversing it is enough for
    // a descending sort.
    if (descending) std::reverse(index.begin(), index.end());
    std::vector<T> sorted(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) sorted[k] = a[static_cast<std::size_t>(index[k])];
    a = std::move(sorted);
}

}  // namespace

void sort_i4(std::vector<int>& a, bool descending) {
    if (a.size() < 2) return;
    // The index is sized before the call, one entry for each element.
    std::vector<int> index(a.size());
    numutil::indexx_i4b(a, index);
    apply_index(a, index, descending);
}

void sort_r4(std::vector<float>& a, bool descending) {
    if (a.size() < 2) return;
    std::vector<int> index(a.size());
    numutil::indexx_sp(a, index);
    apply_index(a, index, descending);
}

}  // namespace arrayutil

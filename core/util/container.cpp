/*
 * Edits integer lists whose used length is the count and whose vector size is the capacity, singly
 * and in arrays. Functions that drop items move the survivors to the front and lower the count, so
 * places from count onward hold leftovers that readers must not touch. A count of
 * kContainerDeleted marks a container for the purge; the value removals and the search skip it
 * because they ignore counts of zero or less.
 */
#include "core/util/container.hpp"

#include <algorithm>

#include "core/util/arrayutil.hpp"

namespace arrayutil {

void container_push(CONTAINER_TYPE& c, int value) {
    // The first push finds no storage and makes 10 places; the eleventh finds count equal to size
    // and makes 20.
    if (static_cast<int>(c.items.size()) <= c.count)
        resize_keep_i4(c.items, static_cast<int>(c.items.size()) + 10);
    c.items[static_cast<std::size_t>(c.count)] = value;
    ++c.count;
}

void container_append_list(CONTAINER_TYPE& c, int n, std::span<const int> list) {
    if (n <= 0) return;
    n = std::min(n, static_cast<int>(list.size()));
    // A marked container has a negative count, taken as zero here, so appending turns it back into
    // a live list.
    const int used = c.items.empty() ? 0 : std::max(c.count, 0);
    c.items.resize(static_cast<std::size_t>(used + n));  // spare capacity is dropped
    std::copy(list.begin(), list.begin() + n, c.items.begin() + used);
    c.count = used + n;
}

void container_remove_value(CONTAINER_TYPE& c, int value) {
    if (c.count <= 0) return;
    const auto end = c.items.begin() + c.count;
    const auto kept = std::remove(c.items.begin(), end, value);
    c.count = static_cast<int>(kept - c.items.begin());
}

void container_mark_deleted(CONTAINER_TYPE& c) { c.count = kContainerDeleted; }

void container_array_init(std::vector<CONTAINER_TYPE>& a, int n) {
    if (n < 0) return;
    if (static_cast<std::size_t>(n) != a.size()) {
        // Swapping with a temporary frees the old containers together with their item storage,
        // which a plain resize would keep for those still in range.
        std::vector<CONTAINER_TYPE>().swap(a);
        a.resize(static_cast<std::size_t>(n));
    }
    for (CONTAINER_TYPE& c : a) c.count = 0;
}

void container_array_resize(std::vector<CONTAINER_TYPE>& a, int n, bool keep) {
    const auto m = static_cast<std::size_t>(std::max(n, 0));
    if (n == 0 || !keep) {
        std::vector<CONTAINER_TYPE>().swap(a);
        a.resize(m);
        return;
    }
    if (a.size() != m) a.resize(m);
}

void container_array_copy(std::vector<CONTAINER_TYPE>& target, const std::vector<CONTAINER_TYPE>& source) {
    target = source;
}

void container_array_remove_values(std::vector<CONTAINER_TYPE>& a, std::span<const int> list) {
    if (list.empty()) return;
    for (CONTAINER_TYPE& c : a) {
        if (c.count <= 0) continue;
        // Removal by value, not by a marker value: 0 is a valid item of a
        // 0-based core (atom 0) and must survive.
        const auto end = c.items.begin() + c.count;
        // Survivors move forward in their old order, and the vector keeps its size.
        const auto kept = std::remove_if(c.items.begin(), end, [&](int v) {
            return std::find(list.begin(), list.end(), v) != list.end();
        });
        c.count = static_cast<int>(kept - c.items.begin());
    }
}

void containers_holding(int value, const std::vector<CONTAINER_TYPE>& a, std::vector<int>& out, int& found) {
    out.clear();
    for (std::size_t k = 0; k < a.size(); ++k) {
        const CONTAINER_TYPE& c = a[k];
        if (c.count <= 0) continue;
        if (std::find(c.items.begin(), c.items.begin() + c.count, value) != c.items.begin() + c.count)
            out.push_back(static_cast<int>(k));
    }
    found = static_cast<int>(out.size());
}

void container_array_purge(std::vector<CONTAINER_TYPE>& a, std::span<const int> positions) {
    if (a.empty()) return;
    for (int p : positions)
        if (p >= 0 && static_cast<std::size_t>(p) < a.size()) container_mark_deleted(a[static_cast<std::size_t>(p)]);
    // Survivors keep their order but move down, so positions noted before the purge may no longer
    // fit.
    std::vector<CONTAINER_TYPE> kept;
    for (CONTAINER_TYPE& c : a)
        if (c.count != kContainerDeleted) kept.push_back(std::move(c));
    a = std::move(kept);
}

}  // namespace arrayutil

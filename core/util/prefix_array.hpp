// An array of N values that stores only its leading part: the values up to
// the last one written are held, every later one reads as a
// value-initialised T.  Reads and writes by index look like those of
// std::array<T, N>, and size() is N; a record with room for many values of
// which few are used (192 operators in a space group, most groups having a
// handful) then costs what it holds, to make and to copy.
//
// Indexing is 0-based; an index must be below N, as for std::array.  A
// reference taken through a non-const array (a write) holds every value up
// to it.  There are no iterators: a loop over the array goes by index, over
// N values or over the count of the record that owns it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace arrayutil {

template <class T, std::size_t N>
class PrefixArray {
public:
    static constexpr std::size_t size() noexcept { return N; }
    /// Values stored: every one written and the defaults before the last.
    std::size_t held() const noexcept { return items_.size(); }
    /// The stored values, held() of them.
    const T* data() const noexcept { return items_.data(); }

    const T& operator[](std::size_t i) const { return i < items_.size() ? items_[i] : blank(); }
    T& operator[](std::size_t i) {
        if (i >= items_.size()) items_.resize(i + 1);
        return items_[i];
    }
    /// The first n values (n at most N), defaults included.
    std::vector<T> leading(std::size_t n) const {
        std::vector<T> out(items_.begin(), items_.begin() + std::ptrdiff_t(std::min(n, items_.size())));
        out.resize(n);
        return out;
    }
    /// Stores room for the first n values at once (a list about to be written).
    void reserve(std::size_t n) { items_.reserve(std::min(n, N)); }
    /// Every value back to its default.
    void clear() noexcept { items_.clear(); }

    friend bool operator==(const PrefixArray& a, const PrefixArray& b) {
        const std::size_t n = std::max(a.held(), b.held());
        for (std::size_t i = 0; i < n; ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    }

private:
    static const T& blank() {
        static const T value{};
        return value;
    }
    std::vector<T> items_;
};

}  // namespace arrayutil

#include "core/calc/reflection.hpp"

#include <cmath>

namespace reflection_type_util {

int reflection_list_size(const ReflectionList& list) { return static_cast<int>(list.size()); }

void reflection_records_alloc(ReflectionList& list, int n) {
    if (n < 0) return;
    if (!list.empty() && reflection_list_size(list) == n) return;
    list.clear();
    list.shrink_to_fit();
    if (n > 0) list.assign(static_cast<std::size_t>(n), REFLECTION_TYPE{});
}

void reflections_resize(ReflectionList& list, int n, std::optional<bool> keep) {
    const std::size_t want = static_cast<std::size_t>(n > 0 ? n : 0);
    if (keep.value_or(true)) {
        list.resize(want);  // new records take the defaults
    } else if (list.size() != want) {
        list.assign(want, REFLECTION_TYPE{});
    }
    if (want == 0) list.shrink_to_fit();
}

void reflections_assign(ReflectionList& target, const ReflectionList& source) {
    target = source;
    if (target.empty()) target.shrink_to_fit();
}

void reflections_free(ReflectionList& list) {
    list.clear();
    list.shrink_to_fit();
}

float reflection_d(const REFLECTION_TYPE& r) { return 1.0f / (2.0f * std::sqrt(r.stl2)); }

}  // namespace reflection_type_util

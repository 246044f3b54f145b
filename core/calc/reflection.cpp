/*
 * Sizes, copies and frees reflection lists, mostly by passing them to the array helpers, and
 * derives a record's d-spacing.
 */
#include "core/calc/reflection.hpp"

#include <cmath>

#include "core/util/arrayutil.hpp"

namespace reflection_type_util {

int reflection_list_size(const ReflectionList& list) { return static_cast<int>(list.size()); }

void reflection_records_alloc(ReflectionList& list, int n) { arrayutil::alloc_fill(list, n); }

void reflections_resize(ReflectionList& list, int n, std::optional<bool> keep) {
    arrayutil::resize_keep(list, n, keep.value_or(true));
}

void reflections_assign(ReflectionList& target, const ReflectionList& source) {
    target = source;
    // Copying an empty list leaves the target's old storage in place, so its release is requested
    // here.
    if (target.empty()) target.shrink_to_fit();
}

void reflections_free(ReflectionList& list) { arrayutil::free_array(list); }

// An stl2 of 0.25 gives d = 1 Å.
float reflection_d(const REFLECTION_TYPE& r) { return 1.0f / (2.0f * std::sqrt(r.stl2)); }

}  // namespace reflection_type_util

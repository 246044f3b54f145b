// Operations on reflection lists: size, allocation, resizing, assignment
// and the d-spacing of a record.  The records are in reflection_record.hpp.
#pragma once

#include <optional>

#include "core/records/reflection_record.hpp"

namespace reflection_type_util {

int reflection_list_size(const ReflectionList& list);
// n < 0: nothing.  Same size: contents kept.  Otherwise n new records.
void reflection_records_alloc(ReflectionList& list, int n);
// keep (default true): the first min(old, n) records are kept and new ones
// appended; keep false: a list of another size is replaced by new records.
void reflections_resize(ReflectionList& list, int n, std::optional<bool> keep = std::nullopt);
void reflections_assign(ReflectionList& target, const ReflectionList& source);
void reflections_free(ReflectionList& list);
// d = 1/(2·√stl2) in Å.
float reflection_d(const REFLECTION_TYPE& r);

}  // namespace reflection_type_util

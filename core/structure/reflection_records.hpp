// The reflection records a crystal phase holds: REFLECTION_TYPE and
// GREF_TYPE of the calculated pattern (a header-only part of it, so the
// phase holds them without linking the calculation).
#pragma once

#include "core/calc/reflection_record.hpp"

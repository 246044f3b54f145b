// Reflection listings in seven layouts, the group listing, and the
// unformatted reflection file.
//
// Listings write whole lines to a unit of the core (units.hpp).  Reflection
// numbers in listings count from 1.
//
// Reflection file: record 1 the count n (int32); record 2, only for n > 0,
// n x 92 bytes: the 23 four-byte fields of REFLECTION_TYPE in declaration
// order, little-endian.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/pattern/dataset.hpp"
#include "core/records/reflection_record.hpp"
#include "core/util/errormod.hpp"

namespace reflection_type_util {

// The share of the strongest line's intensity down to which a reflection
// is a line of a card or a powder-line listing: 2^-23 / 10 in single
// precision.
inline constexpr float kLineShare = 1.1920929e-8f;
// The share of the strongest reflection of a card's range below which no
// measured pattern shows a reflection beside it: a millionth, one count
// beside a million.  Superstructure reflections of a displacement or
// substitution too small for any pattern (one atom of hundreds moved by a
// fiftieth of an angstrom: some 1e-8 of the strongest) lie below it.
inline constexpr float kShownShare = 1e-6f;

struct ListingOptions {
    std::optional<std::string> file_name;   // listing to this file instead of the unit
    std::optional<int> max_lines;
    int columns = 1;                        // kind 1: 2θ columns
    float lambda = datasetmod::kDefaultWavelength<float>;  // kind 5
    const std::vector<float>* intensities = nullptr;  // kind 5, one per reflection
    std::optional<std::string> title;
    int sort_key = 0;                       // kind 5
};

// Kinds: 1 positions, 2 observed, 3 calculated, 4 observed and calculated,
// 5 powder lines, 6 calculated with phase, 7 agreement listing.
void write_reflection_list(int unit, const ReflectionList& list, int kind, const ListingOptions& options = {});
void write_hkl_values(int unit, const ReflectionList& list, const std::vector<float>& values);
void write_interval_sums(const std::vector<float>& values, const std::vector<float>& positions, int intervals,
                         int unit);
void write_reflection_groups(const GroupList& groups, int unit = 6);

void write_reflections_unf(int unit, const ReflectionList& list);
void read_reflections_unf(int unit, ReflectionList& list, errormod::ERROR_TYPE& err);

}  // namespace reflection_type_util

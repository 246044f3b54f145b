// A cyclic list of curve styles, and the program name asked of the front end.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "core/pattern/dataset.hpp"

namespace bridge {

struct StyleList {
    std::vector<datasetmod::curve_style> styles;
    int counter = 0;  // styles handed out so far
};

void style_list_alloc(StyleList& list, int n);
// The next style in turn (or the one at `index`, from 1, taken cyclically);
// the default style for an empty list.
datasetmod::curve_style style_list_next(StyleList& list, std::optional<int> index = std::nullopt);
// Fetches the application's name and version (the start-up does): the
// program name for the core's messages and the creation method of the
// structure files written is the name followed by the major version.
void program_name_version();

}  // namespace bridge

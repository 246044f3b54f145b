// Choosing one row of a table of texts (for example one structure of a
// multi-structure CIF file).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bridge {

// Shows the table (cells cut at 80 characters) in the front end's chooser
// and returns the chosen row from 1, or 0 when the user declined.  Without
// a window the preselected row is returned.  `extra` is passed on unchanged.
int choose_from_table(std::string_view title, std::string_view prompt, int rows, int columns, int extra,
                      const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& cells,
                      int preselect);

}  // namespace bridge

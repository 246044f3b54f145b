// The table chooser: the core asks the user for one row of a table.
#include <algorithm>

#include "bridge/bridge.hpp"
#include "bridge/chooser.hpp"
#include "bridge/text.hpp"

namespace bridge {

namespace {

// Lends one table of texts to the front end for the length of a single chooser call.
// choose_from_table fills a shared static table, runs the callback and empties the table again;
// the two C entries look up titles and cells there by numbers from 1, so they find text only while
// that callback runs.
constexpr std::size_t kCellWidth = 80;

struct ChooserTable {
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> cells;
};

ChooserTable& table() {
    static ChooserTable t;
    return t;
}

// The cut comes before the trimming, so characters that trimmed removes still count towards the
// 80.
std::string cell(std::string_view s) { return trimmed(s.substr(0, std::min(s.size(), kCellWidth))); }

}  // namespace

int choose_from_table(std::string_view title, std::string_view prompt, int rows, int columns, int extra,
                      const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& cells,
                      int preselect) {
    ChooserTable& t = table();
    t.titles.clear();
    t.cells.clear();
    for (const auto& s : titles) t.titles.push_back(cell(s));
    for (const auto& row : cells) {
        t.cells.emplace_back();
        for (const auto& s : row) t.cells.back().push_back(cell(s));
    }
    // The answer without a window, and also when the callback leaves the variable alone.
    int chosen = preselect;
    if (gui_mode() > 0 && callbacks().guiChooseFromTable) {
        const std::string ti = trimmed(title), pr = trimmed(prompt);
        callbacks().guiChooseFromTable(ti.c_str(), pr.c_str(), rows, columns, extra, &chosen);
    }
    t.titles.clear();
    t.cells.clear();
    return chosen;
}

}  // namespace bridge

extern "C" {

void chooser_column_title(int32_t column, char* buffer) {
    bridge::guarded(nullptr, [&] {
        const auto& t = bridge::table().titles;
        const bool ok = column >= 1 && column <= static_cast<int>(t.size());
        bridge::text_out(ok ? t[column - 1] : std::string(), buffer, 81);
    });
}

void chooser_cell_text(int32_t row, int32_t column, char* buffer) {
    bridge::guarded(nullptr, [&] {
        const auto& c = bridge::table().cells;
        // The row is checked before its length is read, and each row is held to its own length.
        const bool ok = row >= 1 && row <= static_cast<int>(c.size()) && column >= 1 &&
                        column <= static_cast<int>(c[row - 1].size());
        bridge::text_out(ok ? c[row - 1][column - 1] : std::string(), buffer, 81);
    });
}

}  // extern "C"

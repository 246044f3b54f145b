// The core's own crystal phases as the plot's phase source, and the table
// chooser through which a structure read picks one of several structures.
#include "bridge/bridge.hpp"
#include "bridge/chooser.hpp"
#include "core/formats/cif_structure.hpp"
#include "core/structure/crystal_phase.hpp"
#include "core/util/listing_warning.hpp"

namespace bridge {

// Gives the plot its reflection ticks from the core's crystal phases and settles which structure a
// read takes when there are several. The plot reaches the phases only through the callables of the
// PhaseSource, with style slot 8 as the shown flag they write and test. structure_choice becomes
// the default chooser once install_structure_chooser has run; it asks the user when there is a
// window and otherwise decides by itself.
const PhaseSource& crystal_phase_source() {
    static const PhaseSource source{
        [] { crystal_phase::crystal_phases_startup(); },
        [] {
            for (auto& p : crystal_phase::crystal_phases) p.style[8] = 1;
        },
        [] { return !crystal_phase::crystal_phases.empty() && crystal_phase::crystal_phases.front().style[8] == 1; },
        [] {
            std::vector<PhaseTicks> rows;
            for (const auto& p : crystal_phase::crystal_phases) {
                PhaseTicks row;
                // The four columns grow together, so one index means one reflection in all of
                // them. A phase without reflections still yields an empty row, which the plot
                // skips.
                for (const auto& r : p.reflections) {
                    row.twotheta.push_back(r.two_theta[0]);
                    row.h.push_back(r.h);
                    row.k.push_back(r.k);
                    row.l.push_back(r.l);
                }
                rows.push_back(std::move(row));
            }
            return rows;
        }};
    return source;
}

// Without a window the result is a row number counted from 1, and a preselection outside 1 to rows
// falls back to 1.
int structure_choice(const std::string& title, const std::string& prompt,
                     const std::vector<std::string>& column_titles, const std::vector<std::vector<std::string>>& cells,
                     int selected) {
    const int rows = static_cast<int>(cells.size());
    const int columns = static_cast<int>(column_titles.size());
    if (gui_mode() > 0 && callbacks().guiChooseFromTable)
        return choose_from_table(title, prompt, rows, columns, 0, column_titles, cells, selected);
    // Without a window nobody can answer: the preselected row is taken, and
    // the user is told which one.
    const int row = selected >= 1 && selected <= rows ? selected : 1;
    // Row 2 reads cells[1], and its non-empty cells are joined: "A", "", "B" become "A, B". With
    // no rows at all, row is 1 and the test keeps cells[0] from being read.
    std::string taken;
    if (row <= rows)
        for (const auto& c : cells[static_cast<std::size_t>(row - 1)])
            if (!c.empty()) taken += (taken.empty() ? "" : ", ") + c;
    (void)prompt;
    fileutil::listing_warning(title + ": " + std::to_string(rows) + " crystal structures; structure " +
                              std::to_string(row) + (taken.empty() ? std::string() : " (" + taken + ")") +
                              " is taken.");
    return row;
}

void install_structure_chooser() { cif_frm::set_default_table_chooser(structure_choice); }

}  // namespace bridge

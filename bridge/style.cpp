// A cyclic list of curve styles and the program name for messages.
#include "bridge/bridge.hpp"
#include "bridge/style.hpp"
#include "core/formats/structure_files.hpp"

namespace bridge {

namespace {
const datasetmod::curve_style kDefaultStyle{{1, 7, 0, 1, 1, 1, 3, 8}, 1};
}

void style_list_alloc(StyleList& list, int n) {
    if (n < 0 || n == static_cast<int>(list.styles.size())) return;
    list.styles.assign(static_cast<std::size_t>(n), datasetmod::curve_style{});
}

datasetmod::curve_style style_list_next(StyleList& list, std::optional<int> index) {
    if (list.styles.empty()) return kDefaultStyle;
    int i = 0;
    if (index) {
        i = *index;
    } else {
        i = ++list.counter;
    }
    const int n = static_cast<int>(list.styles.size());
    int r = i % n;
    if (r <= 0) r += n;  // a remainder of 0 stands for the last record
    return list.styles[r - 1];
}

void program_name_version() {
    if (gui_mode() <= 0 || !callbacks().guiGetApplicationInfo) return;
    char name[256] = {0}, version[256] = {0};
    int32_t nl = 0, vl = 0;
    callbacks().guiGetApplicationInfo(name, sizeof name, &nl, version, sizeof version, &vl);
    const std::string n(name, static_cast<std::size_t>(std::clamp<int32_t>(nl, 0, sizeof name - 1)));
    const std::string v(version, static_cast<std::size_t>(std::clamp<int32_t>(vl, 0, sizeof version - 1)));
    const auto dot = v.find('.');
    program_name_text() = (dot == std::string::npos || dot < 1) ? n : n + v.substr(0, dot);
    // The same text is the creation method of the CIF and SHELX files written.
    structure_files::set_program_text(program_name_text());
}

}  // namespace bridge

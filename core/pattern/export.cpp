/*
 * Builds column texts in memory, for the current pattern and for plain value lists.
 * pattern_columns_text picks the arrays for a mode and hands them to pattern_xy_text, which sets
 * them in fields of fixed width; columns_text is the plainer form for bare lists. Arrays of
 * unequal length are cut to the shortest. Every text that is not empty ends in a line break, and
 * write_columns_file relies on this when it splits the text again into lines for a unit.
 */
#include "core/pattern/export.hpp"

#include <algorithm>

#include "core/pattern/dataset.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace patternio {

namespace {

std::string right_aligned(std::string s, int width) {
    // Pads but does not cut: a text longer than width stays whole, so it shifts its line but loses
    // no digit.
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

// The header line without its trailing blanks, and its line break; nothing
// for a blank header.
void add_header(std::string& text, std::string_view header) {
    const std::string_view h = textutil::trim_right(header);
    if (h.empty()) return;
    text += h;
    text += '\n';
}

}  // namespace

std::string fixed_field(float v, int width, int decimals) { return numfmt::fixed_text(v, decimals, width); }

std::string scientific_field(float v, int width, int decimals) {
    std::string s = numfmt::exp_text(static_cast<double>(v), decimals);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return right_aligned(s, width);
}

std::string pattern_xy_text(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>* calc,
                            const std::vector<float>* back, std::string_view header) {
    std::string text;
    add_header(text, header);
    // The five-column form needs both arrays; if just one is given it is ignored and two columns
    // are written.
    if (calc && back) {
        const std::size_t n = std::min({x.size(), y.size(), calc->size(), back->size()});
        // 84 bytes a row: 15 for 2θ, four times 17 for a blank and a 16-wide field, 1 for the line
        // break. The 34 below is 16 + 1 + 16 + 1.
        text.reserve(text.size() + n * 84);
        for (std::size_t i = 0; i < n; ++i) {
            text += fixed_field(x[i], 15, 3);
            for (float v : {y[i], (*calc)[i], (*back)[i], y[i] - (*calc)[i]}) {
                text += ' ';
                text += scientific_field(v, 16, 9);
            }
            text += '\n';
        }
    } else {
        const std::size_t n = std::min(x.size(), y.size());
        text.reserve(text.size() + n * 34);
        for (std::size_t i = 0; i < n; ++i) {
            text += fixed_field(x[i], 16, 6);
            text += ' ';
            text += scientific_field(y[i], 16, 9);
            text += '\n';
        }
    }
    return text;
}

std::string pattern_columns_text(std::string_view mode, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    const std::string m = textutil::upper_case(textutil::trim_both(mode));
    const datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
    if (m == "XY") {
        if (!p || datasetmod::dataset_npoints(*p) < 1) {
            errormod::error_set(err, "There is no pattern to export");
            return {};
        }
        if (!p->calc.empty() && !p->background.empty()) {
            // The ycalc column is profile plus background, so ydiff is taken against that sum.
            // With 100 profile points and 98 of background the last two sums add 0, but
            // pattern_xy_text still stops at 98 rows.
            std::vector<float> total(p->calc.size());
            for (std::size_t i = 0; i < total.size(); ++i)
                total[i] = p->calc[i] + (i < p->background.size() ? p->background[i] : 0.0f);
            return pattern_xy_text(p->twotheta_work, p->intensity, &total, &p->background,
                                   "#      2theta    yoss     ycalc    yback    ydiff");
        }
        return pattern_xy_text(p->twotheta, p->intensity, nullptr, nullptr, "#      2theta    yoss");
    }
    if (m == "BKXY") {
        if (!p || !datasetmod::dataset_has_background(*p)) {
            errormod::error_set(err, "The pattern has no background to export");
            return {};
        }
        return pattern_xy_text(p->twotheta_work, p->background, nullptr, nullptr, "#      2theta    yback");
    }
    errormod::error_set(err, "Unknown export form " + m);
    return {};
}

std::string columns_text(const std::vector<float>& x, const std::vector<float>* y, std::string_view header) {
    std::string text;
    add_header(text, header);
    auto shortest = [](float v) { return fixed_field(v, 0, 6); };
    if (y) {
        const std::size_t n = std::min(x.size(), y->size());
        for (std::size_t i = 0; i < n; ++i) text += shortest(x[i]) + " " + shortest((*y)[i]) + "\n";
    } else {
        for (float v : x) text += shortest(v) + "\n";
    }
    return text;
}

int write_columns_file(int unit, const std::vector<float>& x, const std::vector<float>* y, std::string_view header) {
    const std::string text = columns_text(x, y, header);
    // Takes one line off the front per pass. The closing line break means find succeeds while rest
    // is not empty; without it end + 1 would wrap to 0 and the loop would never finish.
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        fileutil::unit_write_line(unit, rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return fileutil::unit_close(unit);
}

}  // namespace patternio

#include "core/util/printers.hpp"

#include <algorithm>
#include <cstdio>

#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace printers {

namespace {

// Cells start at the fifteenth character of a line.
constexpr std::size_t kCellColumn = 14;

// A value in the automatic form of d digits, left-adjusted in d + 8
// characters and cut to the cell width d + 7.
std::string cell(double v, int d) {
    std::string s = numfmt::real_to_text_auto_dp(v, d);
    s.resize(std::size_t(d + 8), ' ');
    return s.substr(0, std::size_t(d + 7));
}

// A blank, then the lead text, then the cells from the fifteenth character
// on (overwriting a lead text that reaches that far).
// Characters are counted as a screen shows them: a UTF-8 label is neither
// split nor taken for a longer one.
std::string block_line(std::string_view lead, const std::string& cells) {
    std::string line = " " + std::string(lead);
    const std::size_t chars = textutil::char_count(line);
    if (chars < kCellColumn) line.append(kCellColumn - chars, ' ');
    const std::size_t at = textutil::char_prefix_bytes(line, kCellColumn);
    const std::size_t over =
        textutil::char_prefix_bytes(std::string_view(line).substr(at), textutil::char_count(cells));
    line.replace(at, over, cells);
    return line;
}

void write_title(int unit, std::optional<std::string_view> title, int width) {
    if (!title) return;
    fileutil::unit_write_line(unit, "");
    fileutil::unit_write_line(unit, textutil::center_text(*title, width));
}

}  // namespace

void print_labelled_matrix(const numutil::MatrixD& matrix, std::span<const std::string> labels,
                           int decimals, int unit, std::optional<std::string_view> title,
                           int width) {
    const int n = matrix.rows;
    const int w = decimals + 7;
    const int k = std::max(1, width / w);
    write_title(unit, title, width + 16);
    for (int f = 0; f < n; f += k) {
        const int m = std::min(k, n - f);
        std::string heads;
        for (int j = f; j < f + m; ++j) heads += textutil::center_text(labels[std::size_t(j)], w);
        fileutil::unit_write_line(unit, block_line("", heads));
        for (int i = 0; i < n; ++i) {
            std::string cells;
            for (int j = f; j < f + m; ++j) cells += cell(matrix(j, i), decimals);
            fileutil::unit_write_line(unit, block_line(textutil::trim_right(labels[std::size_t(i)]), cells));
        }
    }
}

void print_labelled_vector(std::span<const double> vector, std::span<const std::string> labels,
                           int decimals, int unit, std::optional<std::string_view> title) {
    constexpr int width = 70;
    const int n = int(vector.size());
    const int w = decimals + 7;
    const int k = std::max(1, width / w);
    write_title(unit, title, width + 16);
    for (int f = 0; f < n; f += k) {
        const int m = std::min(k, n - f);
        std::string heads, cells;
        for (int j = f; j < f + m; ++j) {
            heads += textutil::center_text(labels[std::size_t(j)], w);
            cells += cell(vector[std::size_t(j)], decimals);
        }
        fileutil::unit_write_line(unit, block_line("", heads));
        fileutil::unit_write_line(unit, block_line("", cells));
    }
}

void print_int_matrix(const numutil::Matrix<int>& matrix, int unit) {
    for (int i = 0; i < matrix.rows; ++i) {
        std::string line;
        for (int j = 0; j < matrix.cols; ++j) line += numfmt::edit_i(matrix(i, j), 6);
        fileutil::unit_write_line(unit, line);
    }
}

void print_matrix(const numutil::MatrixD& a) {
    for (int j = 0; j < a.cols; ++j) {
        for (int i = 0; i < a.rows; ++i) {
            const std::string text = numfmt::edit_f(a(i, j), 9, 5) + " ";
            std::fputs(text.c_str(), stdout);
        }
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

}  // namespace printers

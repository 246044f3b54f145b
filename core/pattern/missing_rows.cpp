// A missing row of an equally spaced column scan (result_checks.hpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/numerics/epsilon.hpp"
#include "core/pattern/pattern_io.hpp"
#include "core/pattern/result_checks.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

namespace {

// The first word of each of the lines (1-based, ascending) of the text, in
// one pass.
std::vector<std::string_view> first_words(std::string_view text, const std::vector<int>& lines) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    int line = 1;
    for (const int wanted : lines) {
        for (; line < wanted && at < text.size(); ++line) {
            const std::size_t lf = text.find('\n', at);
            at = lf == std::string_view::npos ? text.size() : lf + 1;
        }
        const std::string_view rest = text.substr(at, text.find('\n', at) - at);
        const std::size_t b = rest.find_first_not_of(charclass::kBlankOrTab);
        words.push_back(b == std::string_view::npos ? std::string_view()
                                                    : rest.substr(b, rest.find_first_of(" \t\r,;", b) - b));
    }
    return words;
}

// The decimals a number word writes ("49.5117": 4, "50": 0); -1 for one
// with an exponent, or no number.
int written_decimals(std::string_view word) {
    if (word.empty() || word.find_first_of("eEdD") != std::string_view::npos) return -1;
    const std::size_t point = word.find('.');
    if (point == std::string_view::npos) return 0;
    int n = 0;
    for (std::size_t k = point + 1; k < word.size() && textutil::is_digit(word[k]); ++k) ++n;
    return n;
}

}  // namespace

void warn_missing_rows(const PatternReadResult& r, std::string_view text, std::string_view name,
                       errormod::ERROR_TYPE& err) {
    const std::vector<pointmod::POINT_TYPE>& p = r.points;
    const std::size_t n = p.size();
    if (!r.abscissae_as_written || !r.count_line || n < 10) return;
    // The common case first, from the reader's pass: no step far from the
    // smallest, beyond what single precision holds of the 2theta (a few
    // units in its last place: the scanner's float of a number word is not
    // always the nearest one).
    const double stored =
        8.0 * std::max(std::fabs(double(p.front().x)), std::fabs(double(p.back().x))) * double(numutil::kEpsilonF);
    const double lo = r.step_min, hi = r.step_max;
    if (!(lo > 0.0) || hi < 1.5 * lo || hi - lo <= 2.0 * stored) return;
    // The scan's step: the median of the steps.
    std::vector<double> steps(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) steps[i] = double(p[i + 1].x) - double(p[i].x);
    std::vector<double> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const double step = sorted[sorted.size() / 2];
    std::vector<std::size_t> gaps;  // the steps far from the scan's
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (std::fabs(steps[i] - step) > 0.5 * step) gaps.push_back(i);
    // A few: many far steps make a scan of several steps, not one that
    // lost rows.
    if (gaps.empty() || gaps.size() > std::max(kLoneCountsNamed, steps.size() / 100)) return;
    // What the file writes: the digits of the first 2theta and of those
    // around the first gaps (a number with an exponent: no check).
    // A step that is the scan's: its two 2theta as written give the step's text.
    std::size_t normal = 0;
    for (const std::size_t g : gaps)
        if (g == normal) ++normal;
    std::vector<int> lines = {r.count_line(normal), r.count_line(normal + 1)};
    const std::size_t named = std::min(gaps.size(), kLoneCountsNamed);
    for (std::size_t k = 0; k < named; ++k) {
        lines.push_back(r.count_line(gaps[k]));
        lines.push_back(r.count_line(gaps[k] + 1));
    }
    if (std::any_of(lines.begin(), lines.end(), [](int l) { return l <= 0; })) return;
    std::vector<int> ordered = lines;
    std::sort(ordered.begin(), ordered.end());
    const std::vector<std::string_view> words = first_words(text, ordered);
    const auto word_of_line = [&](int line) {
        return words[std::size_t(std::lower_bound(ordered.begin(), ordered.end(), line) - ordered.begin())];
    };
    int decimals = 0;
    for (const int line : lines) {
        const int d = written_decimals(word_of_line(line));
        if (d < 0) return;
        decimals = std::max(decimals, d);
    }
    // Each written value is its own rounding to those digits, and the
    // points hold it in single precision.
    const double unit = std::pow(10.0, -decimals);
    // Every other step is the scan's to the written digits, and every far
    // one a multiple of it; else the scan is not equally spaced.
    for (std::size_t i = 0, g = 0; i < steps.size(); ++i) {
        if (g < gaps.size() && gaps[g] == i) {
            ++g;
            const double k = std::round(steps[i] / step);
            if (k < 2.0 || std::fabs(steps[i] - k * step) > (k + 1.0) * unit + stored) return;
        } else if (std::fabs(steps[i] - step) > unit + stored) {
            return;
        }
    }
    const std::string file(textutil::trim_both(name));
    const double writtenStep = std::strtod(std::string(word_of_line(lines[1])).c_str(), nullptr) -
                               std::strtod(std::string(word_of_line(lines[0])).c_str(), nullptr);
    const std::string stepText =
        decimals <= 9 ? numfmt::fixed_text(writtenStep, decimals) : numfmt::short_real(writtenStep);
    for (std::size_t k = 0; k < named; ++k) {
        const std::size_t i = gaps[k];
        const int times = static_cast<int>(std::round(steps[i] / step));
        const int a = r.count_line(i), b = r.count_line(i + 1);
        add_warning(err, "Lines " + std::to_string(a) + " and " + std::to_string(b) + ": the 2theta steps from " +
                             std::string(word_of_line(a)) + " to " + std::string(word_of_line(b)) + ", " +
                             std::to_string(times) + " times the scan's step of " + stepText +
                             " (every other step is " + stepText + " to the written digits): " +
                             (times == 2 ? std::string("a row") : std::to_string(times - 1) + " rows") + " may be " +
                             "missing (" + file + ")");
    }
    if (gaps.size() > named)
        add_warning(
            err, std::to_string(gaps.size() - named) + " more steps are multiples of the scan's step (" + file + ")");
}

}  // namespace patternio

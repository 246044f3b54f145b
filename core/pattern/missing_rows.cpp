// A missing row of an equally spaced column scan (result_checks.hpp).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/crystal/written_values.hpp"
#include "core/numerics/epsilon.hpp"
#include "core/pattern/reader_blocks.hpp"
#include "core/pattern/result_checks.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

namespace {

constexpr int kWrittenStepDecimals = 9;
// The steps of an equally spaced scan scatter by at most this share of the
// step (1/kStepScatterShare) beyond a unit of the digits judged.
constexpr long long kStepScatterShare = 16;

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

// The decimals a number word writes ("49.5117": 4, "50": 0), as its
// leading number is written (text against it, "49.51deg", is no digit of
// it); -1 for one with an exponent, or no number.
int written_decimals(std::string_view word) {
    if (word.empty() || word.find_first_of("eEdD") != std::string_view::npos) return -1;
    std::size_t end = word.find_first_not_of("+-0123456789");
    if (end != std::string_view::npos && word[end] == '.')
        end = std::min(word.find_first_not_of("0123456789", end + 1), word.size());
    return written_values::written_precision(word.substr(0, end)).decimals;
}

// The value of a number word without exponent in units of its last of
// `decimals` decimals ("49.51" at 4: 495100), rounded there when the word
// writes more ("11.044409420000001" at 9: 11044409420); false for no such
// number or one of more digits than the units hold exactly.
bool written_units(std::string_view word, int decimals, long long& out) {
    std::size_t k = 0;
    const bool minus = k < word.size() && word[k] == '-';
    if (k < word.size() && (word[k] == '-' || word[k] == '+')) ++k;
    long long v = 0;
    int digits = 0, after = -1;
    bool up = false;  // the first digit past `decimals` is 5 or more
    for (; k < word.size(); ++k) {
        const char c = word[k];
        if (c == '.' && after < 0) {
            after = 0;
            continue;
        }
        if (!textutil::is_digit(c)) break;
        if (after >= 0 && after++ >= decimals) {
            up = up || (after == decimals + 1 && c >= '5');
            continue;
        }
        if (++digits > 17) return false;
        v = 10 * v + (c - '0');
    }
    if (digits == 0) return false;
    for (int d = std::max(after, 0); d < decimals; ++d) {
        if (++digits > 17) return false;
        v *= 10;
    }
    out = minus ? -(v + up) : v + up;
    return true;
}

// A 2theta word as the value it writes, where it writes every digit of a
// double ("10.002717000000001", "1.000271700000000052e+01"): the shortest
// decimals that give the same double ("10.002717"), so that the steps are
// judged by the digits the writer meant, whatever the notation.  A word of
// at most `decimals` decimals and no exponent stays as written; "" for a
// word that is no number.
std::string judged_word(std::string_view word, int decimals) {
    const int d = written_decimals(word);
    if (d >= 0 && d <= decimals) return std::string(word);
    std::string number(word.substr(0, word.find_first_not_of("+-.0123456789eEdD")));
    for (char& c : number)
        if (c == 'd' || c == 'D') c = 'e';
    const std::size_t skip = !number.empty() && number[0] == '+' ? 1 : 0;
    double v = 0;
    const auto [end, ec] = std::from_chars(number.data() + skip, number.data() + number.size(), v);
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(v)) return {};
    return numfmt::shortest_fixed_text(v);
}

// The digits before the point of a number word ("100.003": 3), at most
// kMostWholeDigits: rows of as many whole digits are rows of one kind.
constexpr std::size_t kMostWholeDigits = 24;
std::size_t whole_digits(std::string_view word) {
    const std::size_t b = std::min(word.find_first_not_of("+-"), word.size());
    const std::size_t e = std::min(word.find_first_not_of("0123456789", b), word.size());
    return std::min(e - b, kMostWholeDigits);
}

}  // namespace

void warn_missing_rows(const PatternReadResult& r, std::string_view text, std::string_view name,
                       errormod::ERROR_TYPE& err) {
    const std::vector<pointmod::POINT_TYPE>& p = r.points;
    const std::size_t n = p.size();
    if (!r.abscissae_as_written || !r.count_line || n < 10) return;
    // The common case first, from the reader's pass: no step far from the
    // smallest (beyond what single precision holds of the 2theta).
    const double stored =
        8.0 * std::max(std::fabs(double(p.front().x)), std::fabs(double(p.back().x))) * double(numutil::kEpsilonF);
    const double lo = r.step_min, hi = r.step_max;
    // (A step of 0, a row given twice, leaves it to the words.)
    if (!(hi > 0.0) || (lo > 0.0 && (hi < 1.5 * lo || hi - lo <= 2.0 * stored))) return;
    // The steps as the file writes them: the 2theta words of every row in
    // units of the last decimal any of them writes (a number with an
    // exponent: no check).
    std::vector<int> lines(n);
    for (std::size_t i = 0; i < n; ++i) {
        lines[i] = r.count_line(i);
        if (lines[i] <= 0 || (i > 0 && lines[i] <= lines[i - 1])) return;
    }
    const std::vector<std::string_view> words = first_words(text, lines);
    // Every digit of a double, or an exponent, is read as the value it
    // writes; a file that still writes more decimals than
    // kWrittenStepDecimals (a float's every digit, "7.31500005722046") is
    // judged to that many: its last digits are the arithmetic of the
    // program that wrote it, and the steps show their scatter.
    // A row's digits are those its kind of row writes, the most decimals any
    // row of as many whole digits writes, so that a notation of a fixed
    // number of significant digits ("%g": "10.0027", "100.003"), or one
    // that leaves off trailing zeros ("10.03"), is judged at what each row
    // holds.
    std::vector<std::string> judged(n);
    std::vector<unsigned char> kind(n);
    std::array<int, kMostWholeDigits + 1> kindDecimals{};
    int written = 0;
    for (std::size_t i = 0; i < n; ++i) {
        judged[i] = judged_word(words[i], kWrittenStepDecimals);
        const int d = written_decimals(judged[i]);
        if (d < 0) return;
        written = std::max(written, d);
        kind[i] = static_cast<unsigned char>(whole_digits(judged[i]));
        kindDecimals[kind[i]] = std::max(kindDecimals[kind[i]], d);
    }
    const int decimals = std::min(written, kWrittenStepDecimals);
    std::vector<long long> at(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!written_units(judged[i], decimals, at[i])) return;
    // Half a unit of the last decimal each kind of row writes, in units of
    // the decimals judged.
    std::array<double, kMostWholeDigits + 1> half{};
    for (std::size_t k = 0; k < half.size(); ++k)
        half[k] = 0.5 * std::pow(10.0, decimals - std::min(kindDecimals[k], decimals));
    std::vector<long long> steps(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) steps[i] = at[i + 1] - at[i];
    // The scan's step: the median of the steps.
    std::vector<long long> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const long long step = sorted[sorted.size() / 2];
    if (step <= 0) return;
    // How far step i may stand from the scan's by the rounding of its two
    // rows alone.
    const auto own_rounding = [&](std::size_t i) { return half[kind[i]] + half[kind[i + 1]]; };
    // The steps far from the scan's; a step of 0 (a row given twice) is
    // another fault, and neither hides a missing row nor is one.  Each other
    // step bounds the scan's true step to within its own rounding.
    std::vector<std::size_t> gaps;
    long long least = step, most = step;
    double lower = -std::numeric_limits<double>::infinity(), upper = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] == 0) continue;
        // Rows written too coarsely to tell the step from none or from
        // twice the scan's ("%g" above 2theta 100, at a step finer than its
        // last decimal) say nothing of it.
        if (own_rounding(i) > 1.0 && 2.0 * own_rounding(i) > double(step)) continue;
        if (2 * std::llabs(steps[i] - step) > step) {
            gaps.push_back(i);
        } else {
            least = std::min(least, steps[i]);
            most = std::max(most, steps[i]);
            lower = std::max(lower, double(steps[i]) - own_rounding(i));
            upper = std::min(upper, double(steps[i]) + own_rounding(i));
        }
    }
    // A few: many far steps make a scan of several steps, not one that
    // lost rows; and some step to judge them by.
    if (gaps.empty() || gaps.size() > std::max(kLoneCountsNamed, steps.size() / 100) || !std::isfinite(lower)) return;
    // Every other step is the scan's to the digits its two rows write (one
    // true step lies within the rounding of each), or within the scatter
    // the steps themselves show, a small share of the step (digits written
    // past what the values hold); every far one is a multiple of it within
    // as much and its own rows' rounding.  Else the scan is not equally
    // spaced.
    const long long spread = most - least;
    const bool agree = lower <= upper;
    if (!agree && spread * kStepScatterShare > step) return;
    const double mid = agree ? 0.5 * (lower + upper) : 0.5 * double(least + most);
    const double unitsOff = std::max(1.0, agree ? 0.5 * (upper - lower) : 0.5 * double(spread));
    std::vector<int> times;
    for (const std::size_t i : gaps) {
        const double k = std::round(double(steps[i]) / mid);
        if (k < 2.0 || std::fabs(double(steps[i]) - k * mid) > k * unitsOff + std::max(unitsOff, own_rounding(i)))
            return;
        times.push_back(static_cast<int>(k));
    }
    const std::string file(textutil::trim_both(name));
    const double unit = std::pow(10.0, -decimals);
    const auto step_text = [&](long long units) {
        return written <= kWrittenStepDecimals ? numfmt::fixed_text(double(units) * unit, decimals)
                                               : numfmt::short_real(double(units) * unit);
    };
    const std::string stepText = step_text(std::llround(mid));
    const std::string every = least == most ? stepText + " to the written digits"
                                            : step_text(least) + " to " + step_text(most) + " as written";
    const std::size_t named = std::min(gaps.size(), kLoneCountsNamed);
    const auto finding = [&](std::size_t k) {
        const std::size_t i = gaps[k];
        return "Lines " + std::to_string(lines[i]) + " and " + std::to_string(lines[i + 1]) +
               ": the 2theta steps from " + std::string(words[i]) + " to " + std::string(words[i + 1]) + ", " +
               std::to_string(times[k]) + " times the scan's step";
    };
    const auto rows = [](int k) { return k == 2 ? std::string("a row") : std::to_string(k - 1) + " rows"; };
    if (gaps.size() == 1) {
        add_warning(err, finding(0) + " of " + stepText + " (every other step is " + every + "): " + rows(times[0]) +
                             " may be missing (" + file + ")");
        return;
    }
    // Several under one line that gives their number, each in short, so
    // that the count and the findings fit the warning's length.
    add_warning(err, std::to_string(gaps.size()) + " 2theta steps are multiples of the scan's step of " + stepText +
                         " (every other step is " + every + "): rows may be missing (" + file + ")" +
                         (gaps.size() > named ? "; the first " + std::to_string(named) + " of them:" : ":"));
    for (std::size_t k = 0; k < named; ++k) add_warning(err, finding(k) + ": " + rows(times[k]) + " missing");
}

}  // namespace patternio

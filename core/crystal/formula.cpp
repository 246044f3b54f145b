/*
 * Turns chemical formulas into counts per element-table entry and writes such counts back as text.
 * FormulaParser reads character by character, keeps one symbol open at a time and calls itself for
 * bracketed groups; parse_formula_sum adds comma-separated moieties on top, and parse_formula
 * builds a content list from the counts. The parsers return 0 on success or a 1-based position of
 * the fault. Symbols are resolved through the shared element table, so it must be loaded first.
 * Writing goes through formula_text, which orders, rounds and joins the parts.
 */
#include "core/crystal/formula.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "core/crystal/cell_content.hpp"
#include "core/crystal/written_values.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace elements {

using textutil::equal_ignore_case;

namespace {

using textutil::is_digit;
using textutil::is_letter;
using textutil::is_space;
using textutil::is_upper;
using textutil::kWhiteSpace;
using textutil::trim_right;

// List-directed read of a count: the whole text must be one number.
bool parse_count(const std::string& s, float& value) {
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // A leftover character, such as the second point in "1.2.3", makes the whole count invalid.
    if (end != s.c_str() + s.size()) return false;
    value = static_cast<float>(v);
    return true;
}

// Position (0-based) of the bracket closing the one at `open`, or npos.
std::size_t matching_bracket(std::string_view s, std::size_t open) {
    // Only brackets of the same kind are counted. Crossed pairs as in "(a[b)c]" are caught later,
    // when the group's inner text holds a "[" without its partner.
    const char o = s[open];
    const char c = o == '(' ? ')' : (o == '[' ? ']' : '}');
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == o) ++depth;
        else if (s[i] == c && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// Multiplier after a group: blanks, then digits and "." with an optional
// leading "-".  Returns the number of characters consumed (0: none read).
std::size_t group_multiplier(std::string_view s, std::size_t from, float& mult) {
    std::size_t i = from;
    while (i < s.size() && charclass::is_blank_or_tab(s[i])) ++i;
    const std::size_t start = i;
    if (i < s.size() && s[i] == '-') ++i;
    while (i < s.size() && (is_digit(s[i]) || s[i] == '.')) ++i;
    float v = 1.0f;
    // Returning 0 also gives the skipped blanks back to the caller, which then goes on right
    // behind the bracket with a multiplier of 1.
    if (i == start || !parse_count(std::string(s.substr(start, i - start)), v)) {
        mult = 1.0f;
        return 0;
    }
    mult = v;
    return i - from;
}

// The rounding of a count as written: half a unit of its last decimal
// ("1.95" 0.005, ".1" 0.05); a count without decimals is a whole number of
// atoms, exact.
float written_rounding(std::string_view number) {
    const written_values::WrittenPrecision p = written_values::written_precision(number);
    return p.decimals > 0 ? float(p.half_digit) : 0.0f;
}

// Kind of the last character read. It decides whether a letter may extend the open symbol and
// whether a digit may continue the open number.
enum class Prev { None, Letter, Digit, Dot, Sign, Space, Group };

// Reads one formula or one group. At most one symbol is open at a time, marked by start_ != 0, and
// its count is added to counts_ only when close_token runs. The results are added to the caller's
// vectors, which must be sized and zeroed beforehand; after an error they may hold part of the
// formula.
class FormulaParser {
public:
    FormulaParser(std::vector<float>& counts, std::vector<float>* rounding, int depth = 0)
        : counts_(counts), rounding_(rounding), depth_(depth) {}

    int parse(std::string_view text) {
        // Only the end is trimmed, so positions still count from the first character of the text
        // given.
        text = std::string_view(text.data(), trim_right(text, kWhiteSpace).size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const int p = static_cast<int>(i) + 1;
            if (is_letter(c)) {
                if (int st = letter(text, i); st) return st;
            } else if (is_digit(c) || c == '.') {
                // A digit or point needs an open symbol. It is refused when a blank has already
                // ended the number, when the number holds ten characters, or when two points
                // follow each other; other bad numbers fail in close_token.
                if (start_ == 0 || (prev_ == Prev::Space && !number_.empty()) || number_.size() >= 10 ||
                    (c == '.' && prev_ == Prev::Dot && !number_.empty()))
                    return p;
                number_ += c;
                prev_ = c == '.' ? Prev::Dot : Prev::Digit;
            } else if (c == '+' || c == '-') {
                if (start_ == 0 || signed_) return p;
                // Digits read before the sign were the charge, not the count, so they move into
                // the token. "Fe3+2" becomes token "Fe3+" with count 2, while digits after a sign
                // are always the count.
                token_ += number_;
                token_ += c;
                if (token_.size() > 10) return p;
                number_.clear();
                signed_ = true;
                prev_ = Prev::Sign;
            } else if (is_space(c)) {
                // A blank ends a one-letter symbol, so the next letter opens a new one, but a
                // count may still follow it as in "Fe 2".
                prev_ = Prev::Space;
            } else if (c == '(' || c == '[' || c == '{') {
                const std::size_t close = matching_bracket(text, i);
                // The outermost parser has depth 0, so fifty nested groups are accepted and the
                // next one is an error. The limit bounds the recursion.
                if (close == std::string_view::npos || depth_ >= kMaxGroupDepth) return p;
                // The group is counted in its own vectors, so the multiplier applies to its
                // content alone and a failed group adds nothing.
                std::vector<float> inner(counts_.size(), 0.0f), inner_rounding(rounding_ ? counts_.size() : 0, 0.0f);
                FormulaParser sub(inner, rounding_ ? &inner_rounding : nullptr, depth_ + 1);
                // The inner position is relative to the character after the bracket. With the
                // bracket at position 2, an inner fault at 1 is reported as 3.
                if (int st = sub.parse(text.substr(i + 1, close - i - 1)); st) return p + st;
                float mult = 1.0f;
                const std::size_t used = group_multiplier(text, close + 1, mult);
                for (std::size_t k = 0; k < counts_.size(); ++k) counts_[k] += inner[k] * mult;
                if (rounding_) {
                    const float r = written_rounding(text.substr(close + 1, used));
                    // Uncertainty of a product, inner error times multiplier plus inner count
                    // times multiplier error. For "(H1.5)1.95" that is 0.05 * 1.95 + 1.5 * 0.005 =
                    // 0.105.
                    for (std::size_t k = 0; k < counts_.size(); ++k)
                        (*rounding_)[k] += inner_rounding[k] * mult + inner[k] * r;
                }
                // Stops on the last character consumed; the loop increment steps past it. A symbol
                // open before the group, like Ca in "Ca(OH)2", stays open and is counted later.
                i = close + used;
                // Keeps a letter after the group from being joined to a one-letter symbol left
                // open before it.
                prev_ = Prev::Group;
            } else {
                return p;
            }
        }
        // The last symbol has no following letter to close it.
        return close_token();
    }

private:
    // Decides whether a letter completes the open symbol or begins a new one. A new symbol first
    // closes the old one, because open() overwrites its token and number.
    int letter(std::string_view text, std::size_t i) {
        const char c = text[i];
        const int p = static_cast<int>(i) + 1;
        if (start_ == 0) {
            open(c, p);
            return 0;
        }
        if (letters_ == 1 && prev_ == Prev::Letter) {
            bool starts_new = false;
            if (is_upper(c)) {
                const bool letter_follows = i + 1 < text.size() && is_letter(text[i + 1]);
                const std::string alone(1, c);
                // A capital in second place starts a new symbol when another letter follows or
                // when it is an element by itself. "CO" is therefore carbon and oxygen, while "NA"
                // is read as Na if the table has no entry "A".
                starts_new = letter_follows || element_lookup_symbol(alone, 0, 1) != 0;
            }
            if (!starts_new) {
                token_ += c;
                letters_ = 2;
                return 0;
            }
        }
        if (int st = close_token(); st) return st;
        open(c, p);
        return 0;
    }

    void open(char c, int p) {
        token_.assign(1, c);
        start_ = p;
        letters_ = 1;
        signed_ = false;
        number_.clear();
        prev_ = Prev::Letter;
    }

    // Adds the open symbol's count to its table entry. On error it returns the symbol's start, not
    // the place where the reading stopped.
    int close_token() {
        if (start_ == 0) return 0;
        const int at = start_;
        // A symbol without a number, or with only a point, counts as one atom.
        float count = 1.0f;
        if (!number_.empty() && number_ != "." && !parse_count(number_, count)) return at;
        const std::string tok(trim_right(token_, kWhiteSpace));
        int charge = 0;
        const int letters = tok.size() <= 4 ? split_element_symbol(tok, charge) : 0;
        if (letters == 0) return at;
        // A charge the table does not list for this element falls back to the nearest listed one.
        const int entry = element_lookup_symbol(tok, charge, static_cast<std::size_t>(letters));
        if (entry == 0 || entry >= static_cast<int>(counts_.size())) return at;
        // Added, not assigned, so repeated symbols accumulate: "CH3CH2OH" gives 2 C, 6 H and 1 O.
        counts_[entry] += count;
        if (rounding_) (*rounding_)[std::size_t(entry)] += written_rounding(number_);
        token_.clear();
        number_.clear();
        // With no symbol open, a following digit or sign is refused and only a letter or a bracket
        // can go on.
        start_ = 0;
        letters_ = 0;
        signed_ = false;
        return 0;
    }

    static constexpr int kMaxGroupDepth = 50;  // deeper nesting is taken as an error
    std::vector<float>& counts_;
    std::vector<float>* rounding_ = nullptr;
    int depth_ = 0;
    std::string token_, number_;
    int start_ = 0;      // 1-based start of the open token, 0 when none
    int letters_ = 0;
    bool signed_ = false;
    Prev prev_ = Prev::None;
};

// The 1-based position of the first element symbol of `text` not spelled
// as the element table spells it (a capital and an optional small letter,
// "na" or "NA" for Na), 0 when every one is.
int misspelled_symbol(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!is_letter(text[i])) {
            ++i;
            continue;
        }
        // A symbol takes a second character only if that is a small letter. "NA" is thus N
        // followed by A, and position 2 is reported when A is no element.
        const std::size_t n = i + 1 < text.size() && is_letter(text[i + 1]) && !is_upper(text[i + 1]) ? 2 : 1;
        if (!is_upper(text[i]) || element_lookup_symbol(text.substr(i, n), 0, n) == 0) return int(i) + 1;
        i += n;
    }
    return 0;
}

}  // namespace

int parse_formula_counts(std::string_view text, std::vector<float>& counts, std::vector<float>* rounding) {
    // Index k is the element-table entry k, with slot 0 unused. Sizing from element_count ties the
    // vector to the table as loaded now.
    counts.assign(static_cast<std::size_t>(std::max(0, element_count)) + 1, 0.0f);
    if (rounding) rounding->assign(counts.size(), 0.0f);
    return FormulaParser(counts, rounding).parse(text);
}

int parse_formula_sum(std::string_view text, std::vector<float>& counts, std::vector<float>* rounding) {
    counts.assign(static_cast<std::size_t>(std::max(0, element_count)) + 1, 0.0f);
    if (rounding) rounding->assign(counts.size(), 0.0f);
    std::vector<float> part, part_rounding;
    std::size_t from = 0;
    // The bound includes the end of the text, so an empty text or a trailing comma still gets a
    // pass and is refused as an empty moiety.
    while (from <= text.size()) {
        const std::size_t to = std::min(text.find(',', from), text.size());
        // The moiety's multiplier: a number before its first element.
        std::size_t i = from;
        while (i < to && is_space(text[i])) ++i;
        std::size_t j = i;
        while (j < to && (is_digit(text[j]) || text[j] == '.')) ++j;
        float mult = 1.0f;
        // "CuSO4, 5H2O" reads 1 and 5 as multipliers and ends with 10 H and 4 + 5 = 9 O.
        if (j > i && !parse_count(std::string(text.substr(i, j - i)), mult)) return int(i) + 1;
        const std::string_view moiety = text.substr(j, to - j);
        // No moiety: the comma before it is the fault (the first character
        // when there is none).
        if (moiety.find_first_not_of(kWhiteSpace) == std::string_view::npos) return from > 0 ? int(from) : 1;
        // The spelling check comes first because the parser itself accepts "na" for Na. Both
        // checks return a position within the moiety, and adding j makes it one in the whole text.
        if (const int st = misspelled_symbol(moiety); st) return int(j) + st;
        if (const int st = parse_formula_counts(moiety, part, rounding ? &part_rounding : nullptr); st)
            return int(j) + st;
        const float mult_rounding = written_rounding(text.substr(i, j - i));
        for (std::size_t k = 0; k < counts.size(); ++k) {
            counts[k] += part[k] * mult;
            if (rounding) (*rounding)[k] += part_rounding[k] * mult + part[k] * mult_rounding;
        }
        // After the last moiety this is one past the end of the text, which ends the loop.
        from = to + 1;
    }
    return 0;
}

int parse_formula(std::string_view text, ElementList* list, std::string* formula,
                  std::optional<FormulaOptions> options) {
    // Both outputs are emptied before anything is read, so they stay empty on failure.
    if (list) list->clear();
    if (formula) formula->clear();
    if (trim_right(text, kWhiteSpace).empty()) return 1;
    std::vector<float> counts;
    const int status = parse_formula_counts(text, counts);
    if (status != 0) return status;
    ElementList result;
    for (std::size_t k = 1; k < counts.size() && k < element_table.size(); ++k) {
        // Written as a negation so that zero, negative and NaN counts are all left out. The
        // remaining entries follow table order, not the order in the formula.
        if (!(counts[k] > 0.0f)) continue;
        ELEMENT_TYPE r = element_table[k];
        r.number_in_cell = counts[k];
        result.push_back(r);
    }
    if (formula) {
        // Without options the elements stay in table order with a blank before each count, and
        // ones are written: "NaCl" gives "Na 1 Cl 1".
        const FormulaOptions opt = options.value_or(FormulaOptions{1, false, false, false});
        *formula = formula_from_content(result, opt);
    }
    // Moved last, because the formula text above is still built from result.
    if (list) *list = std::move(result);
    return 0;
}

int parse_formula_to_content(std::string_view text, float lambda, int kind, ElementList& list) {
    const int status = parse_formula(text, &list);
    if (status != 0) return status;
    for (auto& r : list) {
        errormod::ERROR_TYPE err;
        element_fill_dispersion(r, lambda, kind, err);
        // This 1 is the same value as a fault at the first character, and the list then keeps its
        // entries, of which only the earlier ones were completed.
        if (err.error) return 1;
    }
    return 0;
}

std::vector<int> formula_order(const std::vector<std::string>& symbols) {
    std::vector<std::string> keys;
    for (const auto& s : symbols) {
        const std::string base = strip_charge(s);
        // "1" and "2" sort ahead of letters, which puts carbon first and hydrogen second, charged
        // or not. Other symbols sort by their full text including the charge.
        if (equal_ignore_case(base, "C")) keys.push_back("1");
        else if (equal_ignore_case(base, "H")) keys.push_back("2");
        else
            keys.push_back(std::string(trim_right(s, kWhiteSpace)));
    }
    std::vector<int> order(symbols.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps the input order of equal keys, such as C and a carbon ion, which both
    // have key "1".
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    return order;
}

std::string formula_text(const std::vector<std::string>& symbols, const std::vector<float>& counts,
                         const FormulaOptions& opt) {
    std::string text = " ";
    if (symbols.empty()) return text;
    std::vector<int> order(symbols.size());
    std::iota(order.begin(), order.end(), 0);
    if (opt.hill) order = formula_order(symbols);
    for (int i : order) {
        // A symbol without a matching count is treated as zero and left out.
        const float x = i < static_cast<int>(counts.size()) ? counts[i] : 0.0f;
        if (x == 0.0f) continue;
        const long h = std::lround(x);
        std::string count;
        // Counts within 0.05 of a whole number are written as that number, so 1.96 becomes "2" and
        // 1.9 stays "1.9". The h == 0 test keeps 0.04 from being written as "0".
        if (std::fabs(static_cast<float>(h) - x) > 0.05f || h == 0) {
            // Two decimals, and for a count below 0.1 as many as keep its
            // first two significant digits (0.001 is "0.001", not "0.").
            const double ax = std::fabs(static_cast<double>(x));
            int decimals = 2;
            // For 0.034 the logarithm gives 1.47, rounded up to 2, plus 1 makes 3 decimals. Eight
            // is the upper limit.
            if (ax > 0.0 && ax < 0.1) decimals = std::min(8, static_cast<int>(std::ceil(-std::log10(ax))) + 1);
            count = numfmt::fixed_text(x, decimals);
            while (!count.empty() && count.back() == '0') count.pop_back();
            if (!count.empty() && count.back() == '.') count.pop_back();
        } else if (!(h == 1 && opt.omit_ones)) {
            count = std::to_string(h);
        }
        text = std::string(trim_right(text, kWhiteSpace)) + " " +
               (opt.strip_charges ? strip_charge(symbols[i]) : std::string(trim_right(symbols[i], kWhiteSpace)));
        // In mode 1 the blank is added even when the count is omitted; the trim before the next
        // symbol or at the return removes it.
        text += (opt.separator_mode == 1 ? " " : "") + count;
    }
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string(" ") : std::string(trim_right(text.substr(first), kWhiteSpace));
}

std::string formula_from_content(const ElementList& list, const FormulaOptions& options) {
    if (list.empty()) return " ";
    std::vector<std::string> symbols;
    std::vector<float> counts;
    for (const auto& r : list) {
        symbols.push_back(r.symbol);
        counts.push_back(r.number_in_cell);
    }
    return formula_text(symbols, counts, options);
}

std::string formula_from_symbols(const std::vector<std::string>& symbols, int separator_mode, bool hill) {
    std::vector<int> indices;
    for (const auto& s : symbols)
        if (const int k = element_entry_of_symbol(s); k != 0) indices.push_back(k);
    // Symbols not in the table were dropped above, so this is reached when none was known.
    if (indices.empty()) return " ";
    ElementList content;
    cell_content_from_indices(content, indices);
    return formula_from_content(content, FormulaOptions{separator_mode, hill, false, false});
}

bool symbols_within_elements(const std::vector<int>& atomic_numbers, const std::vector<std::string>& symbols) {
    for (const auto& s : symbols) {
        // An unknown symbol gives 0 and so fails unless 0 is in the list. An empty symbol list
        // returns true.
        const int z = atomic_number_of_symbol(s);
        if (std::find(atomic_numbers.begin(), atomic_numbers.end(), z) == atomic_numbers.end()) return false;
    }
    return true;
}

}  // namespace elements

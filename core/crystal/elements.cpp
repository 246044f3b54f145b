/*
 * Holds the element table and finds entries in it by symbol, charge or atomic number. Most symbol
 * lookups end in element_entry_of_symbol, a linear scan that ignores case; those with a charge
 * first find the element and then scan its ions for the nearest charge. The table, its count and
 * z_index are shared global state that must be filled before a lookup can succeed. A result of 0
 * means no entry, and the functions that read a value or record turn it into zero or an empty
 * record.
 */
#include "core/crystal/elements.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/util/textutil.hpp"

namespace elements {

ElementList element_table;
int element_count = 0;
std::array<int, kMaxAtomicNumber + 1> z_index{};
std::string atom_properties_tag_text;

namespace {

using textutil::equal_ignore_case;
using textutil::is_digit;
using textutil::is_letter;

constexpr int kOrganic[] = {6, 1, 5, 7, 8, 15, 16, 9, 17, 35, 53};

}  // namespace

// Three outcomes: an empty range clears the list, keep = false rebuilds it only when the size
// differs, and anything else resizes in place. With n = 5, a lower bound of 1 gives 5 records and
// a lower bound of 0 gives 6.
void element_list_set(ElementList& list, int n, std::optional<bool> keep, int lower_bound) {
    if (n == 0 || n < lower_bound) {
        list.clear();
        return;
    }
    const std::size_t size = static_cast<std::size_t>(std::max(0, n - lower_bound + 1));
    if (keep.has_value() && !*keep) {
        // A list that already has the right size keeps its old values here; it is not zeroed.
        if (list.size() != size) list.assign(size, ELEMENT_TYPE{});
        return;
    }
    list.resize(size);
}

int array_count(const ElementList& list) { return static_cast<int>(list.size()); }

// ---- symbols ---------------------------------------------------------------

int split_element_symbol(std::string_view text, int& charge) {
    int letters = 0, magnitude = 0, sign = 1;
    bool after_letters = false;
    // Cleared first and set only at the end, so a malformed text leaves the charge at 0.
    charge = 0;
    for (char c : text) {
        if (charclass::is_blank_or_tab(c)) continue;
        if (is_letter(c)) {
            // A third letter, or a letter after a digit or sign, makes the text malformed.
            if (letters == 2 || after_letters) return 0;
            ++letters;
        } else if (is_digit(c)) {
            if (letters == 0) return 0;
            // Each digit replaces the one before. Without any digit the magnitude stays 0, so
            // "Fe+" has charge 0, while "O2" without a sign counts as +2.
            magnitude = c - '0';
            after_letters = true;
        } else if (c == '+' || c == '-') {
            if (letters == 0) return 0;
            if (c == '-') sign = -1;
            after_letters = true;
        } else {
            return 0;
        }
    }
    charge = sign * magnitude;
    return letters;
}

std::string strip_charge(std::string_view text) {
    std::string s;
    for (char c : text)
        if (!charclass::is_blank_or_tab(c)) s += c;
    while (!s.empty() && (is_digit(s.back()) || s.back() == '+' || s.back() == '-')) s.pop_back();
    return s.empty() ? std::string(" ") : s;
}

std::string charge_text(int k) {
    if (k == 0) return " ";
    return std::to_string(std::abs(k)) + (k > 0 ? "+" : "-");
}

std::string element_symbol(int n) {
    if (n < 1 || n > element_count || n >= static_cast<int>(element_table.size())) return " ";
    return std::string(textutil::trim_right(element_table[n].symbol, textutil::kSpaceOrNul));
}

std::string element_symbol_with_number(int n, int k) {
    if (k == 1) return element_symbol(n);
    return element_symbol(n) + charge_text(k);
}

// ---- lookups returning a table entry ---------------------------------------

namespace {

// The smaller of the two bounds keeps scans inside the vector even when the count and the table
// disagree. An empty table gives at most -1, so the loops do not run.
int entry_count() {
    return std::min(element_count, static_cast<int>(element_table.size()) - 1);
}

}  // namespace

// The scan starts at 1, so the placeholder cannot match. The first match wins.
int element_entry_of_symbol(std::string_view text) {
    for (int i = 1; i <= entry_count(); ++i)
        if (equal_ignore_case(element_table[i].symbol, text)) return i;
    return 0;
}

std::vector<int> element_entries_of_symbols(const std::vector<std::string>& texts) {
    std::vector<int> out;
    out.reserve(texts.size());
    // Unknown symbols are kept as 0, so the result stays parallel to the input.
    for (const auto& t : texts) out.push_back(element_entry_of_symbol(t));
    return out;
}

int element_lookup_symbol(std::string_view text, int charge, std::size_t length) {
    const std::string_view key = text.substr(0, std::min(length, text.size()));
    // The key is only the first `length` characters, which cuts off the charge. This match
    // supplies the atomic number whose ions are then compared.
    const int first = element_entry_of_symbol(key);
    if (charge == 0 || first == 0) return first;
    const int z = element_table[first].atomic_number;
    int best = 0, best_diff = 0;
    for (int i = 1; i <= entry_count(); ++i) {
        const ELEMENT_TYPE& e = element_table[i];
        if (e.atomic_number != z) continue;
        if (e.charge == charge) return i;
        const int diff = std::abs(e.charge - charge);
        // The strict comparison keeps the earlier entry on a tie. If an element has entries 0, 2+
        // and 3+, charge 4 gives differences 4, 2 and 1 and selects 3+.
        if (best == 0 || diff < best_diff) {
            best = i;
            best_diff = diff;
        }
    }
    return best;
}

int element_index_of_symbol_text(std::string_view text) {
    text = textutil::trim_right(text, textutil::kSpaceOrNul);
    if (text.size() > 4) return 0;
    int charge = 0;
    const int letters = split_element_symbol(text, charge);
    if (letters == 0) return 0;
    return element_lookup_symbol(text, charge, static_cast<std::size_t>(letters));
}

int element_index_of_type_symbol(std::string_view text) {
    // Whole charges are settled here; only texts this lookup rejects go on to the fractional
    // reading.
    if (const int i = element_index_of_symbol_text(text)) return i;
    std::string t;
    for (char c : text)
        if (!charclass::is_blank_or_tab(c)) t += c;
    std::size_t letters = 0;
    while (letters < t.size() && letters < 2 && is_letter(t[letters])) ++letters;
    if (letters == 0) return 0;
    std::string_view rest = std::string_view(t).substr(letters);
    double sign = 1.0;
    // Takes one sign off the front of the rest, if there is one, and reports whether it did.
    // Called before and after the number to accept both notations.
    const auto take_sign = [&] {
        if (rest.empty() || (rest.front() != '+' && rest.front() != '-')) return false;
        if (rest.front() == '-') sign = -1.0;
        rest.remove_prefix(1);
        return true;
    };
    const bool leading = take_sign();
    // Digits with a point among or before them: a whole charge is the
    // symbol grammar's.
    std::size_t n = 0, digits = 0, points = 0;
    for (; n < rest.size() && (is_digit(rest[n]) || rest[n] == '.'); ++n) (rest[n] == '.' ? points : digits) += 1;
    // "Fe2.5+" has two digits and one point and passes; a second point or a missing digit fails.
    if (digits == 0 || points != 1) return 0;
    double magnitude = 0.0;
    if (std::from_chars(rest.data(), rest.data() + n, magnitude).ptr != rest.data() + n) return 0;
    rest.remove_prefix(n);
    // A trailing sign is read only when no leading one was, so "Fe+2.5+" leaves a "+" over and is
    // refused by the next check.
    if (!leading) take_sign();
    if (!rest.empty()) return 0;
    const int first = element_entry_of_symbol(std::string_view(t).substr(0, letters));
    if (first == 0) return 0;
    const double charge = sign * magnitude;
    const int z = element_table[first].atomic_number;
    int best = 0;
    double best_diff = 0.0;
    for (int i = 1; i <= entry_count(); ++i) {
        const ELEMENT_TYPE& e = element_table[i];
        if (e.atomic_number != z) continue;
        const double diff = std::fabs(double(e.charge) - charge);
        // A charge of 2.5 is equally far from 2+ and 3+, so whichever comes first in the table is
        // returned.
        if (best == 0 || diff < best_diff) {
            best = i;
            best_diff = diff;
        }
    }
    return best;
}

int element_lookup_partial(std::string_view text) {
    text = textutil::trim_left(text, charclass::kBlankOrTab);
    text = textutil::trim_right(text, textutil::kSpaceOrNul);
    // Longest prefix first, so "Ca" is tried before "C". An empty text skips the loop, and the
    // unsigned n stops at 1 before it could wrap.
    for (std::size_t n = std::min<std::size_t>(text.size(), 4); n >= 1; --n) {
        const int i = element_entry_of_symbol(text.substr(0, n));
        if (i != 0) return i;
    }
    return 0;
}

ELEMENT_TYPE element_get_by_index(int table_index) {
    if (table_index < 1 || table_index > entry_count()) return ELEMENT_TYPE{};
    return element_table[table_index];
}

ELEMENT_TYPE element_get_by_symbol(std::string_view text) {
    return element_get_by_index(element_entry_of_symbol(text));
}

ELEMENT_TYPE element_get_by_z(int z) {
    if (z < 1 || z > kMaxAtomicNumber) return ELEMENT_TYPE{};
    // A z_index of 0 means no entry, which element_get_by_index answers with an empty record.
    return element_get_by_index(z_index[z]);
}

// ---- lookups returning a value ---------------------------------------------

int atomic_number_of_symbol(std::string_view text) {
    const int i = element_entry_of_symbol(text);
    return i == 0 ? 0 : element_table[i].atomic_number;
}

std::vector<int> atomic_numbers_of_symbols(const std::vector<std::string>& texts) {
    std::vector<int> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(atomic_number_of_symbol(t));
    return out;
}

int atomic_number_of_entry(int i) {
    if (i <= 0 || i >= static_cast<int>(element_table.size())) return 0;
    return element_table[i].atomic_number;
}

// The value is read from the table through table_index, not from the record's own atomic_number; a
// record with table_index 0 gives 0.
int element_record_z(const ELEMENT_TYPE& record) { return atomic_number_of_entry(record.table_index); }

float element_contact_radius_of_z(int z) {
    if (z < 0 || z > kMaxAtomicNumber) return 0.0f;
    const int i = z_index[z];
    if (i == 0 || i >= static_cast<int>(element_table.size())) return 0.0f;
    return element_table[i].contact_radius;
}

// ---- element classes -------------------------------------------------------

bool is_organic_element(int z) {
    return std::find(std::begin(kOrganic), std::end(kOrganic), z) != std::end(kOrganic);
}

// For example carbon before oxygen (6 < 8) and iron before oxygen (26 > 8). Equal numbers return
// true, so this is not the strict ordering std::sort requires.
bool element_class_compare(int z1, int z2) {
    if (z1 == z2 || z2 == 1) return true;
    if (z1 == 1) return false;
    if (is_organic_element(z1) && is_organic_element(z2)) return z1 < z2;
    return z1 > z2;
}

}  // namespace elements

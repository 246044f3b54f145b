// Space-group lookups in the loaded table: by number and setting, by a symbol
// as people write it, by an operator list; and the settings questions.
#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/crystal/spginfo.hpp"
#include "core/crystal/symcheck.hpp"
#include "core/util/charclass.hpp"
#include "core/util/textedit.hpp"

namespace spginfom {

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Every occurrence of `from`, left to right, is replaced by `to`.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t p = 0;
    for (std::size_t q; (q = s.find(from, p)) != std::string::npos; p = q + from.size()) {
        out.append(s, p, q - p);
        out.append(to);
    }
    out.append(s, p);
    s = std::move(out);
}

// The table row each symbol text was found at (-1: none), for the table as
// it was last read: a folder of files names the same few groups again and
// again, and a lookup runs through every row.  Bounded: past kMostRows texts
// it starts afresh.
struct SymbolRows {
    static constexpr std::size_t kMostRows = 4096;
    std::mutex lock;
    std::unordered_map<std::string, int> rows;
};

SymbolRows& symbol_rows() {
    static SymbolRows rows;
    return rows;
}

std::string symbol_key(std::string_view text, const LookupOptions& opt) {
    std::string key(text);
    key += '\n';
    key += opt.names ? 'M' : '-';
    key += opt.hall ? 'H' : '-';
    return key;
}

// The row of the table the symbol names, or -1.
int symbol_row(std::string_view symbol, const LookupOptions& opt) {
    std::string text(symbol);
    normalise_symbol_text(text);
    if (text.size() <= 1) return -1;
    const bool suffixed = setting_suffix_pos(text) != 0;
    const int table_size = int(spacegroup_table.size());
    bool found = false;
    if (opt.names) {
        for (int k = 0; k < table_size; ++k) {
            match_group_symbol(k, text, suffixed, found);
            if (found) return k;
        }
        // Origin words on a group of one origin ("P 1 21/c 1 (origin at -1)")
        // name the group alone.
        if (suffixed && origin_choice_named(symbol) != 0 && setting_suffix_pos(trim(symbol)) == 0) {
            const std::string plain = text.substr(0, text.size() - 2);
            for (int k = 0; k < table_size; ++k) {
                match_group_symbol(k, plain, false, found);
                const std::string& hm = spacegroup_table[std::size_t(k)].hm_symbol;
                if (found && !ends_with(hm, ":1") && !ends_with(hm, ":2")) return k;
                found = false;
            }
        }
    }
    if (opt.hall) {
        for (int k = 0; k < table_size; ++k)
            if (equal_ignore_blanks(spacegroup_table[std::size_t(k)].hall_symbol, text)) return k;
    }
    return -1;
}

// A centred triclinic symbol: its lattice letter and whether it is
// centrosymmetric.  The Hermann-Mauguin symbols A 1, A -1 (B, C, I, F
// alike) when names are allowed, the Hall symbols A 1, -A 1 when Hall
// symbols are; letter case and blanks are ignored.
struct CentredTriclinic {
    char letter = 0;
    bool centric = false;
};

std::optional<CentredTriclinic> centred_triclinic_symbol(std::string_view symbol, const LookupOptions& opt) {
    std::string t(symbol.substr(0, 40));
    normalise_symbol_text(t);
    for (char& c : t) c = textutil::to_upper_ascii(c);
    const bool hall_inversion = opt.hall && t.size() == 3 && t[0] == '-';
    const std::string_view body = std::string_view(t).substr(hall_inversion ? 1 : 0);
    if (body.size() < 2 || std::string_view("ABCIF").find(body[0]) == std::string_view::npos) return std::nullopt;
    const std::string_view rest = body.substr(1);
    if (hall_inversion) {
        if (rest == "1") return CentredTriclinic{body[0], true};
    } else if ((opt.names || opt.hall) && rest == "1") {
        return CentredTriclinic{body[0], false};
    } else if (opt.names && rest == "-1") {
        return CentredTriclinic{body[0], true};
    }
    return std::nullopt;
}

// The group a centred triclinic symbol names: P 1 or P -1 with the
// translations of its centring added, named as the symbol writes it
// (A -1, Hall -A 1).  It is no record of the table: its setting is none
// the table lists, and no change of basis to the standard is kept.  Its
// asymmetric unit is the whole cell, as of a group built from operators.
// False when the table has no triclinic groups.
bool centred_triclinic_group(const CentredTriclinic& c, SPACEG_TYPE& g) {
    bool found = false;
    get_spacegroup(g, found, c.centric ? 2 : 1);
    if (!found) return false;
    std::vector<symmetry_operator> ops = g.operators.leading(std::size_t(g.n_operators));
    int count = g.n_operators;
    expand_symops_latt(ops, count, 0, c.letter);
    const int block = g.n_operators;
    g.n_operators = count;
    for (int k = 0; k < count; ++k) {
        g.operators[std::size_t(k)] = ops[std::size_t(k)];
        g.operator_texts[std::size_t(k)] = symop_to_text(ops[std::size_t(k)]);
    }
    g.n_centring = count / block;
    for (int i = 0; i < g.n_centring; ++i) g.centring_vectors[std::size_t(i)] = ops[std::size_t(i * block)].translation;
    g.lattice_letter = lattice_symbol_from_centring(g.centring_vectors.data(), g.n_centring);
    const std::string letter(1, c.letter);
    g.hm_symbol = letter + (c.centric ? " -1" : " 1");
    g.hall_symbol = (c.centric ? "-" : "") + letter + " 1";
    g.patterson_symbol = letter + "-1";
    g.old_symbols = {};
    g.setting_code = "Unknown";
    SPACEG_TYPE p1;
    spaceg_set_p1(p1);
    g.asu_upper = p1.asu_upper;
    g.asu_upper_inclusive = p1.asu_upper_inclusive;
    g.asu_text = p1.asu_text;
    spaceg_polar_and_origins(g);
    g.is_standard = false;
    g.basis_from_standard.clear();
    g.basis_to_standard.clear();
    g.table_position = -1;
    return true;
}

// The group a Hall symbol with a change of basis names, the group of its
// operators: the record of the table that has them; else, when a record
// has them with its origin elsewhere, a group built from them and named by
// that record's symbol; else, when the change of basis keeps the hand, a
// group of the number of the symbol before the parentheses built from
// them.  Such a group is no record of the table: its asymmetric unit is
// the whole cell, as of a group built from operators, and no change of
// basis to the standard is kept.
bool hall_basis_group(std::string_view symbol, SPACEG_TYPE& g) {
    std::vector<symmetry_operator> ops;
    int reference = -1;
    bool keeps_hand = false;
    if (!hall_symbol_with_basis(symbol, ops, reference, keeps_hand)) return false;
    const SPACEG_TYPE& before = spacegroup_table[std::size_t(reference)];
    const int n = int(ops.size());
    for (const SPACEG_TYPE& rec : spacegroup_table) {
        if (rec.n_operators == n && same_operator_set(ops.data(), n, rec.operators.data(), n)) {
            g = rec;
            return true;
        }
    }
    // The operators in the order of the record's rotations, else proper
    // rotations first: what follows takes the second operator for the
    // unique axis of a monoclinic group, as files and the library write it.
    std::stable_partition(ops.begin(), ops.end(), [](const symmetry_operator& op) {
        return op.r(0, 0) * (op.r(1, 1) * op.r(2, 2) - op.r(1, 2) * op.r(2, 1)) -
                   op.r(0, 1) * (op.r(1, 0) * op.r(2, 2) - op.r(1, 2) * op.r(2, 0)) +
                   op.r(0, 2) * (op.r(1, 0) * op.r(2, 1) - op.r(1, 1) * op.r(2, 0)) ==
               1;
    });
    // The record with the operators, origin aside: that of the symbol before
    // the parentheses where it has them (F d -3 m :1 of F 4d 2 3 -1d moved
    // to neither origin), else the standard setting of its number where that
    // one has them, else the first.
    const SPACEG_TYPE* named =
        before.n_operators == n && same_operator_set_up_to_origin(ops.data(), n, before.operators.data(), n) ? &before
                                                                                                            : nullptr;
    for (const SPACEG_TYPE& rec : spacegroup_table) {
        if (named == &before) break;
        if (rec.n_operators != n || (named && named->number != rec.number) ||
            !same_operator_set_up_to_origin(ops.data(), n, rec.operators.data(), n))
            continue;
        if (!named) named = &rec;
        if (rec.is_standard) {
            named = &rec;
            break;
        }
    }
    std::string hm;
    if (named) {
        const SPACEG_TYPE& rec = *named;
        hm = trim(rec.hm_symbol);
        std::vector<symmetry_operator> ordered;
        std::vector<bool> used(ops.size(), false);
        for (int k = 0; k < n; ++k)
            for (std::size_t i = 0; i < ops.size(); ++i)
                if (!used[i] && ops[i].rotation == rec.operators[std::size_t(k)].rotation) {
                    used[i] = true;
                    ordered.push_back(ops[i]);
                    break;
                }
        if (ordered.size() == ops.size()) ops = std::move(ordered);
    }
    if (hm.empty() && !keeps_hand) return false;
    spaceg_from_operators(g, ops, hm, "", hm.empty() ? before.number : 0, "");
    g.hall_symbol = trim(symbol);
    g.is_standard = false;
    g.basis_from_standard.clear();
    g.basis_to_standard.clear();
    g.table_position = -1;
    return true;
}

// Where the words naming an origin begin in a symbol without blanks ("(" or
// "{" before "origin"), npos when there are none, and the choice they name.
struct OriginWords {
    std::size_t at = std::string::npos;
    int choice = 0;
};

// "(origin choice 1)", "{origin@-1}", "{origin@centre(-3m)}", "(origin at 222)":
// a number names the choice; an origin at a centre of symmetry (-1, the
// word centre, a site symmetry holding the inversion: -3m, 2/m, mmm) is
// choice 2, the groups of two origins putting choice 1 on a site without
// it (-43m, 222, -4m2); other words name none.
OriginWords origin_words(std::string_view t) {
    OriginWords w;
    const std::string lower = textutil::lower_case(t);
    std::size_t p = lower.find("origin");
    while (p != std::string::npos && (p == 0 || (lower[p - 1] != '(' && lower[p - 1] != '{')))
        p = lower.find("origin", p + 1);
    if (p == std::string::npos) return w;
    w.at = p - 1;
    std::string_view rest = std::string_view(lower).substr(p + 6);
    for (std::string_view lead : {"choice", "@", "at"})
        if (rest.starts_with(lead)) rest.remove_prefix(lead.size());
    while (!rest.empty() && (rest.back() == ')' || rest.back() == '}')) rest.remove_suffix(1);
    if (rest == "1" || rest == "2") {
        w.choice = rest[0] - '0';
    } else if (rest.starts_with("centre") || rest.starts_with("center") || rest.starts_with("-1")) {
        w.choice = 2;
    } else if (!rest.empty() && rest.find_first_not_of("-12346m/") == std::string_view::npos) {
        const bool centric = rest.find("-1") != std::string_view::npos || rest.find('/') != std::string_view::npos ||
                             rest.find("-3") != std::string_view::npos || rest.find("mmm") != std::string_view::npos;
        w.choice = centric ? 2 : 1;
    }
    return w;
}

}  // namespace

int origin_choice_named(std::string_view symbol) {
    std::string t = trim(symbol);
    t.erase(std::remove_if(t.begin(), t.end(), charclass::is_blank_or_tab), t.end());
    if (const OriginWords w = origin_words(t); w.at != std::string::npos) return w.choice;
    if (t.size() < 2) return 0;
    const char last = t.back();
    if (t[t.size() - 2] == ':' && (last == '1' || last == '2')) return last - '0';
    if (last == 'S' || last == 's') return 1;
    if (last == 'Z' || last == 'z') return 2;
    return 0;
}

bool names_origin(std::string_view symbol) {
    std::string t = textutil::lower_case(trim(symbol));
    return origin_choice_named(symbol) != 0 || t.find("origin") != std::string::npos;
}

// Whether the normalised symbol `text` is the symbol with e of the setting;
// without a suffix it names origin choice 2, as the library's symbols do.
// Its full symbol with e names it as well where the library names it by its
// full symbol (C 2/m 2/c 21/e as C 2/m 2/c 21/a).
bool glide_e_matches(const SPACEG_TYPE& g, std::string_view text, bool suffixed) {
    const GlideESymbol* row = glide_e_row(g);
    if (!row) return false;
    std::string e = row->e;
    if (!suffixed && ends_with(e, ":2")) e.resize(e.size() - 2);
    return equal_ignore_blanks(e, text) || (!suffixed && *row->full && equal_ignore_blanks(row->full, text));
}

void forget_symbol_lookups() {
    SymbolRows& memo = symbol_rows();
    const std::lock_guard<std::mutex> hold(memo.lock);
    memo.rows.clear();
}

LookupOptions parse_lookup_options(std::optional<std::string_view> options) {
    if (!options) return {};
    return {options->find('H') != std::string_view::npos, options->find('M') != std::string_view::npos};
}

void normalise_symbol_text(std::string& text) {
    std::string t = trim(text);
    for (char& c : t)
        if (c == '~' || c == '_') c = ' ';
    t.erase(std::remove_if(t.begin(), t.end(), charclass::is_blank_or_tab), t.end());
    replace_all(t, "(1)", "1");
    if (const OriginWords w = origin_words(t); w.at != std::string::npos) {
        t.resize(w.at);
        if (w.choice != 0 && !t.empty()) t += w.choice == 1 ? ":1" : ":2";
    }
    const std::size_t n = t.size();
    if (n > 1) {
        char last = t[n - 1];
        if (last == 'S' || last == 's') {
            std::string cand = t[n - 2] == ':' ? t.substr(0, n - 1) + "1" : t.substr(0, n - 1) + ":1";
            bool known = std::any_of(builtin_settings.begin(), builtin_settings.end(),
                                     [&](const SettingRow& r) { return equal_ignore_case(r.name, cand); });
            t = known ? cand : cand.substr(0, cand.size() - 2);
        } else if (last == 'Z' || last == 'z') {
            t = t[n - 2] == ':' ? t.substr(0, n - 1) + "2" : t.substr(0, n - 1) + ":2";
        }
    }
    text = t;
}

int setting_suffix_pos(std::string_view text) {
    std::string t = trim(text);
    if (t.size() < 2) return 0;
    if (t[t.size() - 2] != ':') return 0;
    char c = t.back();
    if (c == '1' || c == '2' || c == 'r' || c == 'R' || c == 'h' || c == 'H') return int(t.size()) - 1;
    return 0;
}

void match_group_symbol(int k, std::string_view text, bool suffixed, bool& found) {
    const SPACEG_TYPE& g = spacegroup_table[std::size_t(k)];
    const std::string x0 = trim(g.hm_symbol);
    std::string x = x0;
    std::string y;
    bool removed = false;
    found = false;
    if (x0.size() >= 2) {
        if (!suffixed && (ends_with(x, ":2") || ends_with(x, ":R") || ends_with(x, ":H"))) x.resize(x.size() - 2);
        found = equal_ignore_blanks(x, text);
        if (!found && g.number >= 195) {
            if (std::size_t p = x.find("-3"); p != std::string::npos) {
                std::string z = x;
                z[p] = ' ';
                found = equal_ignore_blanks(z, text);
            }
        }
        if (!found) {
            y = x;
            for (std::size_t p; (p = y.find(" 1")) != std::string::npos;) {
                y.erase(p, 2);
                removed = true;
            }
            if (removed) found = equal_ignore_blanks(y, text);
        }
    }
    if (found) return;
    const std::string code = trim(g.setting_code);
    if (!code.empty() && code != "Unknown") {
        std::string v = removed ? y : x;
        v = v.substr(0, v.find(':')) + ":" + code;
        found = equal_ignore_blanks(v, text);
        if (found) return;
        v.erase(std::remove(v.begin(), v.end(), ':'), v.end());
        found = equal_ignore_blanks(v, text);
        if (found) return;
    }
    const std::string old1 = trim(g.old_symbols[0]);
    if (!old1.empty()) {
        bool skip = ends_with(x0, ":1") && equal_ignore_blanks(x0.substr(0, x0.size() - 2), old1);
        if (!skip) found = equal_ignore_blanks(old1, text);
        if (found) return;
    }
    const std::string old2 = trim(g.old_symbols[1]);
    if (!old2.empty() && old2[0] == 'H') found = equal_ignore_blanks(old2, text);
    // A full symbol that the library gives second (I 41/a 2/c 2/d, F 41/d -3
    // 2/c) names its setting as one it gives first does; the short symbol
    // written without blanks (P4/nbm) is left to the setting it names, and
    // the settings of a symbol with e to their own forms (glide_e_matches).
    else if (!suffixed && old2.find('/') != std::string::npos && !glide_e_row(g) &&
             !equal_ignore_blanks(old2, x0.substr(0, x0.find(':'))))
        found = equal_ignore_blanks(old2, text);
    if (found) return;
    found = glide_e_matches(g, text, suffixed);
}

const GlideESymbol* glide_e_row(const SPACEG_TYPE& g) {
    if (g.number != 39 && g.number != 41 && g.number != 64 && g.number != 67 && g.number != 68) return nullptr;
    const std::string x = trim(g.hm_symbol);
    for (const GlideESymbol& e : glide_e_symbols)
        if (x == e.library || x == e.e) return &e;
    return nullptr;
}

std::string glide_e_symbol(const SPACEG_TYPE& g) {
    const GlideESymbol* row = glide_e_row(g);
    return row ? row->e : std::string();
}

bool names_by_glide_e(const SPACEG_TYPE& g, std::string_view symbol) {
    std::string text(symbol.substr(0, 40));
    normalise_symbol_text(text);
    return text.size() > 1 && glide_e_matches(g, text, setting_suffix_pos(text) != 0);
}

void get_spacegroup(SPACEG_TYPE& g, bool& found, std::optional<int> number,
                    std::optional<std::string_view> symbol, const std::vector<symmetry_operator>* operators,
                    std::optional<std::string_view> options, std::optional<int> setting) {
    g = SPACEG_TYPE{};
    found = false;
    const int table_size = int(spacegroup_table.size());
    if (number) {
        if (*number < 1 || *number > 230) return;
        const std::vector<int>& list = settings_by_number[std::size_t(*number - 1)];
        if (list.empty()) return;
        int pos = 0;
        if (setting) {
            if (*setting < 1 || *setting > int(list.size())) return;
            pos = list[std::size_t(*setting - 1)];
        } else {
            pos = spacegroup_table[std::size_t(list[0] - 1)].standard_index;
        }
        if (pos < 1 || pos > table_size) return;
        g = spacegroup_table[std::size_t(pos - 1)];
        found = true;
        return;
    }
    if (symbol) {
        const std::string_view text = symbol->substr(0, 40);
        const LookupOptions opt = parse_lookup_options(options);
        const std::string key = symbol_key(text, opt);
        SymbolRows& memo = symbol_rows();
        int row = -1;
        {
            const std::lock_guard<std::mutex> hold(memo.lock);
            const auto at = memo.rows.find(key);
            if (at != memo.rows.end()) {
                row = at->second;
            } else {
                row = symbol_row(text, opt);
                if (memo.rows.size() >= SymbolRows::kMostRows) memo.rows.clear();
                memo.rows.emplace(key, row);
            }
        }
        if (row >= 0) {
            g = spacegroup_table[std::size_t(row)];
            found = true;
        } else if (const auto centred = centred_triclinic_symbol(text, opt)) {
            found = centred_triclinic_group(*centred, g);
        } else if (opt.hall) {
            found = hall_basis_group(text, g);
            if (!found) g = SPACEG_TYPE{};
        }
        return;
    }
    if (operators) {
        const int n = int(operators->size());
        if (n < 1 || n > kMaxOperators) return;
        // The group must hold exactly the given operators: a list that
        // repeats one operator is no group of the same count.
        for (const SPACEG_TYPE& rec : spacegroup_table) {
            if (rec.n_operators != n) continue;
            if (same_operator_set(operators->data(), n, rec.operators.data(), rec.n_operators)) {
                g = rec;
                found = true;
                return;
            }
        }
    }
}

void set_spacegroup(SPACEG_TYPE& g, std::optional<std::string_view> symbol, std::optional<int> number,
                    std::optional<int> setting, std::optional<std::string_view> options) {
    bool found = false;
    if (symbol) {
        get_spacegroup(g, found, std::nullopt, symbol, nullptr, options);
    } else if (number) {
        get_spacegroup(g, found, number, std::nullopt, nullptr, std::nullopt, setting.value_or(1));
    }
    if (!found) {
        g = SPACEG_TYPE{};
        spaceg_set_p1(g);
        g.defined = false;
    }
}

std::string split_name_value(std::string_view name) {
    std::size_t p = name.find('=');
    if (p == std::string_view::npos) return std::string(name);
    return p + 2 <= name.size() ? std::string(name.substr(p + 2)) : std::string();
}

namespace {

// A symbol as equal_ignore_blanks compares it: blanks dropped, letters in
// upper case.
std::string blank_free_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out.push_back(textutil::to_upper_ascii(c));
    return out;
}

// The name keys of the built-in settings in that form, each with the last
// (1-based) row that has it, made once: the library reader looks up every
// record's symbol.
const std::unordered_map<std::string, int>& builtin_name_rows() {
    static const std::unordered_map<std::string, int> rows = [] {
        std::unordered_map<std::string, int> out;
        for (int k = 0; k < kBuiltinSettings; ++k)
            out[blank_free_upper(split_name_value(builtin_settings[std::size_t(k)].name))] = k + 1;
        return out;
    }();
    return rows;
}

}  // namespace

SettingEntry lookup_hm_symbol(std::string_view symbol, bool short_names, int* index) {
    SettingEntry row;
    if (index) *index = 0;
    if (trim(symbol).empty()) return row;
    int hit = 0;
    const auto& rows = builtin_name_rows();
    if (const auto it = rows.find(blank_free_upper(symbol)); it != rows.end()) hit = it->second;
    if (hit == 0 && short_names) {
        for (int k = 0; k < kBuiltinSettings; ++k)
            if (equal_ignore_blanks(builtin_settings[std::size_t(k)].hm, symbol)) hit = k + 1;
    }
    if (hit == 0) return row;
    const SettingRow& r = builtin_settings[std::size_t(hit - 1)];
    row = {r.number, r.code, r.name, r.hm, trim(r.hall), r.from_standard, r.to_standard};
    if (index) *index = hit;
    return row;
}

int spacegroup_number_of(std::string_view hm, std::string_view hall) {
    SPACEG_TYPE g;
    bool found = false;
    if (!trim(hall).empty()) {
        get_spacegroup(g, found, std::nullopt, hall, nullptr, std::string_view("H"));
        if (found) return -g.number;
    }
    if (!trim(hm).empty()) {
        get_spacegroup(g, found, std::nullopt, hm, nullptr, std::string_view("M"));
        if (found) return g.number;
    }
    return 0;
}

int spaceg_table_index(const SPACEG_TYPE& g) { return g.table_position; }

int setting_index(const SPACEG_TYPE& g) {
    if (g.table_position < 0 || g.number < 1 || g.number > 230) return 0;
    const std::vector<int>& list = settings_by_number[std::size_t(g.number - 1)];
    auto it = std::find(list.begin(), list.end(), g.table_position + 1);
    return it == list.end() ? 0 : int(it - list.begin()) + 1;
}

void spaceg_standard_setting(SPACEG_TYPE& out, const SPACEG_TYPE& g) {
    if (g.number != 0 && g.standard_index > 0 && g.standard_index <= int(spacegroup_table.size())) {
        out = spacegroup_table[std::size_t(g.standard_index - 1)];
        return;
    }
    out = SPACEG_TYPE{};
    spaceg_init(out);
}

bool spaceg_needs_transform(const SPACEG_TYPE& g) {
    return g.defined && g.number != 0 && !g.is_standard && !trim(g.basis_to_standard).empty();
}

}  // namespace spginfom

// Reader of the space-group library syminfo.lib.
//
// The file is plain text; a record runs from a line containing
// "begin_spacegroup" to the line "end_spacegroup":
//
//   begin_spacegroup
//   number  14
//   symbol Hall '-P 2ybc'
//   symbol xHM  'P 1 21/c 1'
//   symbol old  'P 21/c' 'P 1 21/c 1'
//   symbol laue '-P 2y' '2/m'
//   symbol patt '-P 2y' '2/m'
//   symbol pgrp ' P 2y' '2/m'
//   mapasu zero 0<=x<1; 0<=y<=1/4; 0<=z<1
//   cheshire 0<=x<=1/2; 0<=y<=1/2; 0<=z<=1/2
//   symop x,y,z
//   ...
//   cenop x,y,z
//   end_spacegroup
//
// The table is sized from the records read, and the module table is
// replaced only when the whole file was read without error.  A record holds
// the operators its group has, not room for 192.  Many settings share their
// operators, rotations and centring (the origin choices of a number, the
// groups of one point group and lattice), so one load parses each distinct
// operator line and works out the text of each distinct operator, and the
// polar axes and origin shifts of each distinct set of rotations and
// centring vectors, once.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "core/crystal/spginfo.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace spginfom {

namespace {

// A bare name, so it is looked up in the current working directory until open_syminfo sets another
// path. read_syminfo_library and find_syminfo_group both open the file by this value.
std::string library_path = "syminfo.lib";

// One line, tabs as blanks, left-adjusted and trimmed (trailing NULs too).
bool next_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // std::getline drops the '\n' but leaves the '\r' of a file with CRLF line ends, which would
    // otherwise stay attached to the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char& c : line)
        if (c == '\t') c = ' ';
    // The right side is trimmed first, with NULs counted as blanks. A blank line comes back as an
    // empty string with true, so callers can tell it from the end of the file.
    line = std::string(textutil::trim_left(textutil::trim_right(line, textutil::kSpaceOrNul)));
    return true;
}

using getnum::words_of;

// Text after the first `n` words, left-adjusted.
std::string rest_after_words(std::string_view s, int n) {
    // Passes over n runs of blanks and words, so blanks inside the remainder survive. From "symbol
    // xHM  'P 1 21/c 1'" with n = 2 the result is 'P 1 21/c 1', quotes included. A line with fewer
    // words gives an empty string.
    std::size_t i = 0;
    for (int w = 0; w < n; ++w) {
        while (i < s.size() && s[i] == ' ') ++i;
        while (i < s.size() && s[i] != ' ') ++i;
    }
    return trim(s.substr(std::min(i, s.size())));
}

// The texts between successive pairs of single quotes, empty pairs skipped.
std::vector<std::string> quoted_strings(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (true) {
        std::size_t a = s.find('\'', i);
        if (a == std::string_view::npos) break;
        std::size_t b = s.find('\'', a + 1);
        // A quote without a partner ends the scan, and the text after it is dropped.
        if (b == std::string_view::npos) break;
        // Because empty pairs are skipped, an index into the result counts the non-empty texts and
        // not the pairs on the line.
        if (b > a + 1) out.emplace_back(s.substr(a + 1, b - a - 1));
        i = b + 1;
    }
    return out;
}

// Takes the text between an opening quote, single or double, and the next quote of the same kind,
// and drops what follows. Without a closing quote the rest of the text is kept; unquoted text is
// just trimmed.
std::string strip_quotes(std::string_view s) {
    std::string t = trim(s);
    if (!t.empty() && (t[0] == '\'' || t[0] == '"')) {
        char q = t[0];
        std::size_t e = t.find(q, 1);
        t = e == std::string::npos ? t.substr(1) : t.substr(1, e - 1);
    }
    return t;
}

// Accepts an optional sign followed by digits and nothing else, so "14a" is refused. On a refusal
// v keeps its old value, which lets find_syminfo_group hold on to the last good number.
bool parse_int(std::string_view s, int& v) {
    std::string t = trim(s);
    if (t.empty()) return false;
    std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (i == t.size()) return false;
    for (std::size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    v = std::stoi(t);
    return true;
}

// What read_record must hold back until the record ends: the operator lines are expanded by the
// centring vectors, and in the file those follow the symop lines. have_patt tells a record without
// a patt line from one whose texts are empty.
struct PendingRecord {
    std::vector<std::string> symops;
    std::array<std::string, 2> patt;
    bool have_patt = false;
};

// What records of one load share, worked out once.  Keys are bit patterns:
// equal bits give equal results, whatever the rounding.
struct LoadMemo {
    // Hashes the raw bytes of the operator, the same bytes that OperatorBits compares, so equal
    // keys have equal hashes. A translation of 0.0 and one of -0.0 count as two keys, which costs
    // a second entry but no wrong text.
    struct OperatorHash {
        std::size_t operator()(const symmetry_operator& op) const noexcept {
            std::uint64_t h = 1469598103934665603ull;
            const auto* bytes = reinterpret_cast<const unsigned char*>(&op);
            for (std::size_t i = 0; i < sizeof op; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
            return std::size_t(h);
        }
    };
    struct OperatorBits {
        bool operator()(const symmetry_operator& a, const symmetry_operator& b) const noexcept {
            return std::memcmp(&a, &b, sizeof a) == 0;
        }
    };
    std::unordered_map<symmetry_operator, std::string, OperatorHash, OperatorBits> texts;

    // The polar axes and origins read the distinct rotations of operators 2
    // onwards (in order of first appearance) and the centring vectors.
    struct Origins {
        // These fields mirror the ones polar_and_origins copies out of a SPACEG_TYPE and back into
        // a later one. A result added to one side has to be added to the other as well.
        std::array<bool, 3> polar{};
        int n_origin_shifts = 0;
        std::array<Vec3, kMaxOriginShifts> origin_shifts{};
        int n_alternate_origins = 0;
        std::array<Vec3, kMaxAlternateOrigins> alternate_origins{};
    };
    std::map<std::vector<std::uint32_t>, Origins> origins;

    // Operators by their text as the library writes it, with the count of
    // bad characters their parse gave.
    std::unordered_map<std::string, std::pair<symmetry_operator, int>> parsed;

    // The key is the exact text, so two spellings of one operator are parsed separately. The
    // returned reference stays valid while more entries are added, since std::unordered_map does
    // not move its elements on a rehash.
    const std::pair<symmetry_operator, int>& parse(const std::string& text) {
        auto it = parsed.find(text);
        if (it == parsed.end()) {
            std::pair<symmetry_operator, int> op{};
            // The error count is stored with the operator, so a bad line met again in a later
            // record is reported there too, without a second parse.
            parse_symop(text, op.first, &op.second);
            it = parsed.emplace(text, op).first;
        }
        return it->second;
    }

    const std::string& text_of(const symmetry_operator& op) {
        auto it = texts.find(op);
        if (it == texts.end()) it = texts.emplace(op, symop_to_text(op)).first;
        return it->second;
    }

    // Builds the key as the number of centring vectors, their three components each, then nine
    // words for each distinct rotation. The leading count fixes where the vectors end: with 2
    // vectors, words 1 to 6 are components and the rotations start at word 7.
    static std::vector<std::uint32_t> origins_key(const SPACEG_TYPE& g) {
        std::vector<std::uint32_t> key;
        // With no centring vector read, the first slot still goes into the key, as if there were
        // one.
        const int nc = std::max(g.n_centring, 1);
        key.push_back(std::uint32_t(nc));
        for (int c = 0; c < nc; ++c)
            for (float v : g.centring_vectors[std::size_t(c)]) key.push_back(std::bit_cast<std::uint32_t>(v));
        std::vector<std::array<int, 9>> seen;
        // Starts at 1 because the first operator does not take part. Rotations stay in order of
        // appearance, so the same set in another order makes a different key and is merely worked
        // out again.
        for (int k = 1; k < g.n_operators; ++k) {
            const std::array<int, 9>& r = g.operators[std::size_t(k)].rotation;
            if (std::find(seen.begin(), seen.end(), r) != seen.end()) continue;
            seen.push_back(r);
            for (int v : r) key.push_back(std::uint32_t(v));
        }
        return key;
    }

    void polar_and_origins(SPACEG_TYPE& g) {
        // The key is taken before the two calculations below, from the operators and centring
        // vectors, so both must be complete in g by now.
        std::vector<std::uint32_t> key = origins_key(g);
        auto it = origins.find(key);
        if (it == origins.end()) {
            spaceg_find_polar_axes(g);
            reduce_origin_shifts(g);
            // The results are read back out of g after both calls have run. The key may be moved
            // here because the search that needed it is over.
            origins.emplace(std::move(key), Origins{g.polar, g.n_origin_shifts, g.origin_shifts,
                                                    g.n_alternate_origins, g.alternate_origins});
            return;
        }
        const Origins& o = it->second;
        g.polar = o.polar;
        g.n_origin_shifts = o.n_origin_shifts;
        g.origin_shifts = o.origin_shifts;
        g.n_alternate_origins = o.n_alternate_origins;
        g.alternate_origins = o.alternate_origins;
    }
};

// Turns the collected lines into the finished group: the symop operators first, then one shifted
// copy of that block per further centring vector, then the values derived from the full list. With
// 4 symops and 2 centring vectors, operators 0 to 3 are as written and 4 to 7 are their copies.
void complete_record(SPACEG_TYPE& g, const PendingRecord& p, errormod::ERROR_TYPE& error,
                     const std::vector<int>& symop_lines, LoadMemo& memo) {
    const int s = int(p.symops.size());
    const int c = g.n_centring;
    g.n_symops = s;
    g.n_operators = s * c;
    g.operators.reserve(std::size_t(g.n_operators));
    g.operator_texts.reserve(std::size_t(g.n_operators));
    for (int k = 0; k < s; ++k) {
        const auto& [op, errs] = memo.parse(p.symops[std::size_t(k)]);
        g.operators[std::size_t(k)] = op;
        // An error already set is left alone, so the message names the first problem in the
        // record.
        if (errs != 0 && !error.error) {
            errormod::error_set(error, "Bad symmetry operator '" + p.symops[std::size_t(k)] + "' on " +
                                           textutil::line_ref(symop_lines[std::size_t(k)]));
        }
    }
    // Starts at 1: the first centring vector is taken to be the identity x,y,z, whose copy is the
    // block already stored.
    for (int i = 1; i < c; ++i) {
        for (int k = 0; k < s; ++k) {
            symmetry_operator op = g.operators[std::size_t(k)];
            // For example, translation (0, 1/2, 1/2) with the centring vector (1/2, 1/2, 0) gives
            // (1/2, 1, 1/2), and the reduction brings the middle value back to 0. Without it the
            // same operator could appear with different translations.
            for (int j = 0; j < 3; ++j)
                op.translation[std::size_t(j)] = reduce_translation(
                    op.translation[std::size_t(j)] + g.centring_vectors[std::size_t(i)][std::size_t(j)]);
            g.operators[std::size_t(i * s + k)] = op;
        }
    }
    for (int k = 0; k < g.n_operators; ++k) g.operator_texts[std::size_t(k)] = memo.text_of(g.operators[std::size_t(k)]);
    // Ends as 0 without an inversion, 1 with an inversion at the origin, and 2 when inversions
    // exist but none of them lies at the origin.
    g.centrosymmetry = 0;
    for (int k = 0; k < g.n_operators; ++k) {
        const symmetry_operator& op = g.operators[std::size_t(k)];
        if (op.rotation != std::array<int, 9>{-1, 0, 0, 0, -1, 0, 0, 0, -1}) continue;
        bool at_origin = true;
        for (float t : op.translation) at_origin = at_origin && std::fabs(t) <= 1e-5f;
        if (at_origin) {
            g.centrosymmetry = 1;
            // An inversion at the origin settles the matter. One found elsewhere sets 2 and the
            // search goes on, since a later operator may still be the one at the origin.
            break;
        }
        g.centrosymmetry = 2;
    }
    // With an inversion at the origin half of the symops are the inverted partners of the other
    // half, so P 1 21/c 1 with its 4 symops has 2 independent ones. Centring copies are not
    // counted in either case.
    g.n_independent = g.centrosymmetry == 1 ? s / 2 : s;
    g.schoenflies = schoenflies_of_number(g.number);
    if (p.have_patt) {
        if (p.patt[1] == "Unknown") {
            g.patterson_symbol = p.patt[1];
        } else {
            // The second character of the first text is the lattice letter, since the first is the
            // minus sign: '-P 2y' and '2/m' give "P2/m". The size test keeps a one-character text
            // from being cut past its end.
            g.patterson_symbol = std::string(p.patt[0].size() > 1 ? p.patt[0].substr(1, 1) : "") + trim(p.patt[1]);
        }
    }
    memo.polar_and_origins(g);
    g.lattice_letter = lattice_symbol_from_centring(g.centring_vectors.data(), g.n_centring);
    // A number of 0 means that no valid number line was met, so there is no group to give a
    // frequency to.
    if (g.number != 0) spaceg_set_csd_frequency(g);
}

}  // namespace

std::string syminfo_path() { return library_path; }

// Checks the path and remembers it, but reads nothing; the table in memory stays as it is until
// read_syminfo_library runs. A path that is not a regular file sets the error and leaves the
// earlier path in force.
void open_syminfo(std::string_view path, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    std::string p = trim(path);
    std::error_code ec;
    // The overload with an error code reports a failed query as false instead of throwing.
    if (std::filesystem::is_regular_file(p, ec)) {
        library_path = p;
    } else {
        errormod::error_set(error, "File " + p + " does not exist.");
    }
}

namespace {

// Reads from just after the begin_spacegroup line through end_spacegroup. True means that the end
// line was reached, even if error was set on the way, so callers must test both. With keep_hall
// false the Hall symbol in g is left for the caller to fill; line_no may be null.
bool read_record(std::istream& in, SPACEG_TYPE& g, bool keep_hall, errormod::ERROR_TYPE& error, int* line_no,
                 LoadMemo& memo) {
    g.n_symops = 0;
    g.n_centring = 0;
    g.centrosymmetry = 0;
    PendingRecord pending;
    std::vector<int> symop_lines;
    int old_count = 0;
    std::string line;
    std::vector<std::string_view> w;
    while (next_line(in, line)) {
        // Counts on from the caller's value, so messages give the line in the whole file and not
        // in the record.
        if (line_no) ++*line_no;
        // The cut has to come before the split, because the words are views into line and would be
        // left pointing at removed text.
        if (line.size() > 200) line.resize(200);
        words_of(line, w);
        if (w.empty()) continue;
        const std::string_view key = w[0];
        // Keeps the first message and lets the loop go on to the end of the record, so the stream
        // is left at a record boundary.
        auto fail = [&](const std::string& what) {
            if (!error.error) {
                errormod::error_set(error, what + (line_no ? " on " + textutil::line_ref(*line_no) : std::string()));
            }
        };
        if (key == "end_spacegroup") {
            if (g.n_centring == 0) fail("No centring operator in the record ending");
            complete_record(g, pending, error, symop_lines, memo);
            return true;
        } else if (key == "number") {
            int n = 0;
            // On a bad value g.number is not touched, so it cannot leave the range 1 to 230 that
            // the index by number in read_syminfo_library relies on.
            if (w.size() < 2 || !parse_int(w[1], n) || n < 1 || n > 230) {
                fail("Bad space-group number '" + std::string(w.size() > 1 ? w[1] : std::string_view()) + "'");
                continue;
            }
            g.number = n;
            g.crystal_system = crystal_system_of_number(n);
        } else if (key == "symbol" && w.size() >= 2) {
            const std::string_view kind = w[1];
            if (kind == "Hall") {
                if (keep_hall) g.hall_symbol = strip_quotes(rest_after_words(line, 2));
            } else if (kind == "xHM") {
                std::string t = strip_quotes(rest_after_words(line, 2));
                if (!t.empty()) g.hm_symbol = t;
            } else if (kind == "old") {
                for (const std::string& q : quoted_strings(line)) {
                    if (old_count >= 2) break;
                    // Names equal to the xHM symbol are dropped, which works because the xHM line
                    // comes earlier in the record. In the sample above 'P 21/c' is kept and 'P 1
                    // 21/c 1' is not. At most two names are kept, over all old lines of the
                    // record.
                    if (!equal_ignore_case(q, g.hm_symbol)) g.old_symbols[std::size_t(old_count++)] = trim(q);
                }
            } else if (kind == "laue" || kind == "pgrp") {
                std::vector<std::string> q = quoted_strings(line);
                int code = 0;
                // The second quoted text is the symbol to be coded, the first its Hall form. With
                // fewer than two texts the code is 0.
                if (q.size() >= 2) code = kind == "laue" ? laue_code_of_symbol(q[1]) : point_group_code_of_symbol(q[1]);
                (kind == "laue" ? g.laue_code : g.point_group_code) = code;
            } else if (kind == "patt") {
                std::vector<std::string> q = quoted_strings(line);
                for (std::size_t i = 0; i < 2; ++i)
                    pending.patt[i] = i < q.size() ? q[i].substr(0, 10) : std::string();
                pending.have_patt = true;
            }
        } else if (key == "symop") {
            // The limit applies to the expanded list, symops times centring vectors. Before the
            // first cenop line the symops count as one set, hence the maximum with 1.
            if (int(pending.symops.size()) * std::max(g.n_centring, 1) >= kMaxOperators) {
                fail("Too many symmetry operators");
                continue;
            }
            pending.symops.push_back(rest_after_words(line, 1));
            symop_lines.push_back(line_no ? *line_no : 0);
        } else if (key == "cenop") {
            if (g.n_centring >= kMaxCentring ||
                int(pending.symops.size()) * (g.n_centring + 1) > kMaxOperators) {
                fail("Too many centring operators");
                continue;
            }
            symmetry_operator op;
            int errs = 0;
            std::string text = rest_after_words(line, 1);
            // A centring line is parsed as a whole operator, but its translation is what gets
            // kept: x+1/2,y+1/2,z becomes (1/2, 1/2, 0).
            parse_symop(text, op, &errs);
            if (errs != 0) fail("Bad centring operator '" + text + "'");
            for (int j = 0; j < 3; ++j)
                g.centring_vectors[std::size_t(g.n_centring)][std::size_t(j)] = reduce_translation(op.translation[std::size_t(j)]);
            ++g.n_centring;
        } else if (key == "mapasu" && w.size() >= 2 && w[1] == "zero") {
            g.asu_text = rest_after_words(line, 2).substr(0, 80);
            // The limits are words 2 to 4 of the line, after "mapasu" and "zero". For "0<=y<=1/4;"
            // the upper limit is 0.25 and inclusive. The lower limits are not stored, though
            // asu_text still shows them.
            for (std::size_t i = 0; i < 3 && i + 2 < w.size(); ++i) {
                LimitText lim = parse_asu_limits(w[i + 2]);
                g.asu_upper[i] = lim.upper;
                g.asu_upper_inclusive[i] = lim.upper_inclusive;
            }
        } else if (key == "cheshire") {
            std::string t = trim(rest_after_words(line, 1).substr(0, 40));
            if (!t.empty()) {
                g.cheshire_text = t;
                // The words are views into t, which therefore has to live as long as cw. They come
                // from the shortened text, so a limit beyond the 40th character is not read.
                std::vector<std::string_view> cw = words_of(t);
                for (std::size_t i = 0; i < 3 && i < cw.size(); ++i) g.cheshire_upper[i] = parse_asu_limits(cw[i]).upper;
            }
        }
    }
    // The input ended before end_spacegroup. complete_record has not run, so g has no expanded
    // operators.
    return false;
}

}  // namespace

// For reading single records: the memo lives for this one call, so nothing is shared with the
// next. The caller prepares g with spaceg_init and places the stream inside the record.
bool read_syminfo_record(std::istream& in, SPACEG_TYPE& g, bool keep_hall, errormod::ERROR_TYPE& error,
                         int* line_no) {
    LoadMemo memo;
    return read_record(in, g, keep_hall, error, line_no, memo);
}

// Loads the whole library into a local table, matches each record with the built-in symbol table,
// then indexes the settings by number and picks a standard setting for each number. A return on
// error leaves the table and index in use as they were.
void read_syminfo_library(errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    std::ifstream in(library_path);
    if (!in) {
        // The message is fetched at once, before the output below can change errno.
        std::string msg = std::strerror(errno);
        std::cerr << "Cannot open: " << library_path << "\nMessage: " << msg << '\n';
        errormod::error_set(error, "Cannot open: " + library_path + "\n Message: " + msg);
        return;
    }
    std::vector<SPACEG_TYPE> table;
    table.reserve(kLibrarySettings);
    LoadMemo memo;
    std::string line;
    int line_no = 0;
    while (next_line(in, line)) {
        ++line_no;
        if (line.empty() || line[0] == '#' || line[0] == '!' || line[0] == '>') continue;
        if (line.find("begin_spacegroup") == std::string::npos) continue;
        const int k = int(table.size()) + 1;
        // The reference is valid until the next emplace_back, which may move the table, so it must
        // not be kept beyond this pass of the loop.
        SPACEG_TYPE& g = table.emplace_back();
        spaceg_init(g);
        g.defined = true;
        // This position counts from 0, while the record number k, standard_index and the index by
        // number count from 1.
        g.table_position = k - 1;
        bool complete = read_record(in, g, true, error, &line_no, memo);
        // Tested before completeness, so a bad line in a record that is also cut off is reported
        // as the bad line.
        if (error.error) {
            errormod::error_set(error, "Error in space-group library " + library_path + ", record " +
                                           std::to_string(k) + ": " + error.message);
            return;
        }
        if (!complete) {
            errormod::error_set(error, "Error in space-group library " + library_path +
                                           ": unexpected end of file in record " + std::to_string(k));
            return;
        }
        if (g.number == 0) {
            errormod::error_set(error, "Error in space-group library " + library_path + ": record " +
                                           std::to_string(k) + " has no space-group number");
            return;
        }
        int row = 0;
        SettingEntry e = lookup_hm_symbol(g.hm_symbol, false, &row);
        // A row found in the built-in table overrides the Hall symbol read from the file.
        // Otherwise the file's Hall symbol stays and the empty basis keeps the setting from being
        // matched as "a,b,c" below.
        if (row > 0) {
            g.hall_symbol = e.hall;
            g.setting_code = e.code;
            g.basis_from_standard = e.from_standard;
            g.basis_to_standard = e.to_standard;
        } else {
            g.setting_code = "Unknown";
            g.basis_from_standard.clear();
            g.basis_to_standard.clear();
        }
    }
    // next_line returns false both at the end of the file and on a read failure; bad() tells the
    // two apart, so a half-read table is not installed.
    if (in.bad()) {
        errormod::error_set(error, "Error on reading space-group library " + library_path);
        return;
    }
    if (table.empty()) {
        errormod::error_set(error, "No space group found in library " + library_path);
        return;
    }
    std::array<std::vector<int>, 230> index;
    // The subtraction is within 0 to 229, because a record with number 0 has already ended the
    // load and larger ones are refused in read_record.
    for (std::size_t k = 0; k < table.size(); ++k) index[std::size_t(table[k].number - 1)].push_back(int(k) + 1);
    for (const auto& list : index) {
        if (list.empty()) continue;
        int std_pos = 0;
        if (list.size() == 1) {
            // A number with a single setting takes it as the standard, whatever its basis, even if
            // the built-in table does not know it.
            std_pos = list[0];
        } else {
            for (int pos : list) {
                if (equal_ignore_case(table[std::size_t(pos - 1)].basis_from_standard, "a,b,c")) {
                    std_pos = pos;
                    break;
                }
            }
        }
        // Several settings, none with the basis a,b,c: no standard is marked, and these records
        // keep what they had from spaceg_init.
        if (std_pos == 0) continue;
        table[std::size_t(std_pos - 1)].is_standard = true;
        for (int pos : list) table[std::size_t(pos - 1)].standard_index = std_pos;
    }
    // Table and index are replaced together, since the index holds positions in this table.
    spacegroup_table = std::move(table);
    settings_by_number = std::move(index);
    forget_symbol_lookups();
}

// ---------------------------------------------------------------- FILE SEARCH

bool match_library_symbol(std::string_view line, std::string_view requested, bool suffixed,
                          std::istream& in, int number, std::string_view record_hall,
                          bool hall_mode, SPACEG_TYPE& record) {
    // Lines without "xHM" cannot match. record.hm_symbol is filled before the comparison and so
    // changes even when the answer is false; callers pass a scratch record for that reason.
    std::size_t p = line.find("xHM");
    if (p == std::string_view::npos) return false;
    record.hm_symbol = strip_quotes(line.substr(p + 3));
    const std::string& x = record.hm_symbol;
    int row = 0;
    SettingEntry e = lookup_hm_symbol(x, false, &row);
    bool found = false;
    if (hall_mode) {
        // The Hall symbol may match through the built-in row or through the file's own text, which
        // the caller must have picked up from an earlier line of the record.
        found = (row > 0 && equal_ignore_blanks(e.hall, requested)) || equal_ignore_blanks(record_hall, requested);
        if (!found) return false;
    } else {
        if (x.size() >= 2) {
            std::string y = x;
            if (!suffixed && y.size() >= 2) {
                std::string tail = y.substr(y.size() - 2);
                // A request without a suffix also accepts these settings: "R 3" finds "R 3 :H".
                // The suffix ":1" is not removed here.
                if (tail == ":2" || tail == ":R" || tail == ":H") y.resize(y.size() - 2);
            }
            found = equal_ignore_blanks(y, requested);
            // Numbers from 195 are the cubic groups. Blanking the minus sign lets the older form
            // "P m 3 m" find "P m -3 m".
            if (!found && number >= 195) {
                std::size_t q = y.find("-3");
                if (q != std::string::npos) {
                    std::string z = y;
                    z[q] = ' ';
                    found = equal_ignore_blanks(z, requested);
                }
            }
            if (!found) {
                std::string z = y;
                // Drops the unit axes of a full symbol, so "P 1 21/c 1" becomes "P 21/c". The
                // search restarts from the front after each cut because the text has shifted.
                for (std::size_t q; (q = z.find(" 1")) != std::string::npos;) z.erase(q, 2);
                found = equal_ignore_blanks(z, requested);
            }
        }
        if (!found && row > 0) {
            // The built-in name is used up to its '=', or whole if it has none. Unlike the tests
            // above, blanks inside the name count here; the second attempt leaves out the colon,
            // as in "R3H" for "R3:H".
            std::string name = e.name.substr(0, e.name.find('='));
            found = equal_ignore_case(trim(name), trim(requested));
            if (!found) {
                std::string v;
                for (char c : trim(name))
                    if (c != ':') v.push_back(c);
                found = equal_ignore_case(v, trim(requested));
            }
        }
        if (!found) {
            // The line after xHM is read ahead for the older names, and the position is kept so
            // that a match can put the stream back.
            std::streampos before = in.tellg();
            std::string old;
            if (!std::getline(in, old)) return false;
            std::vector<std::string> names = quoted_strings(old);
            if (!names.empty()) {
                // A setting ":1" whose old name is simply its own symbol without the suffix is not
                // accepted by that name. A request for "P n n n" thus passes over "P n n n :1" and
                // can reach the ":2" setting, whose suffix was removed above.
                bool skip = x.size() >= 3 && x.substr(x.size() - 2) == ":1" &&
                            equal_ignore_blanks(x.substr(0, x.size() - 2), names[0]);
                if (!skip) found = equal_ignore_blanks(names[0], requested);
                if (!found && names.size() == 2 && !names[1].empty() && names[1][0] == 'H')
                    found = equal_ignore_blanks(names[1], requested);
            }
            // Without a match the line read ahead stays consumed, and the caller goes on with the
            // one after it.
            if (!found) return false;
            in.seekg(before);
        }
    }
    // No built-in row: the Hall text of the file is used and the setting code is left alone.
    if (row == 0) {
        record.hall_symbol = trim(record_hall);
    } else {
        record.hall_symbol = e.hall;
        record.setting_code = e.code;
    }
    return true;
}

// Searches the file by number and occurrence, else by symbol, else by operator list; the first
// criterion given decides and the others are not tried after it. The table in memory is not
// touched. Callers must test found, as g may already have been reset when reading a record fails.
void find_syminfo_group(SPACEG_TYPE& g, bool& found, std::optional<int> number, int* occurrence,
                        std::optional<std::string_view> symbol, std::optional<std::string_view> options,
                        const std::vector<symmetry_operator>* operators) {
    found = false;
    std::ifstream in(library_path);
    if (!in) {
        std::cerr << "Cannot open: " << library_path << "\nMessage: " << std::strerror(errno) << '\n';
        return;
    }
    errormod::ERROR_TYPE err;
    // Has to run after the record is read, as it looks up the xHM symbol found there. Without a
    // built-in row the file's Hall symbol remains.
    auto take_builtin = [&] {
        int row = 0;
        SettingEntry e = lookup_hm_symbol(g.hm_symbol, false, &row);
        if (row > 0) {
            g.hall_symbol = e.hall;
            g.setting_code = e.code;
        }
    };
    std::string line;
    if (number && occurrence) {
        int seen = 0;
        while (next_line(in, line)) {
            std::vector<std::string_view> w = words_of(line);
            int n = 0;
            if (w.size() < 2 || w[0] != "number" || !parse_int(w[1], n) || n != *number) continue;
            // Occurrences count from 1, so a value of 2 passes over the first setting with this
            // number.
            if (++seen < *occurrence) continue;
            spaceg_init(g);
            // The number line has already been consumed here, so read_record will not meet it and
            // both values must be set by hand.
            g.number = n;
            g.crystal_system = crystal_system_of_number(n);
            g.defined = true;
            if (!read_syminfo_record(in, g, true, err) || err.error) return;
            take_builtin();
            found = true;
            // Moved on after a success, so repeated calls with the same variable walk through the
            // settings of a number. After the last one found stays false and the count stays put.
            ++*occurrence;
            return;
        }
        return;
    }
    if (symbol) {
        std::string req(symbol->substr(0, 40));
        normalise_symbol_text(req);
        bool suffixed = setting_suffix_pos(req) != 0;
        LookupOptions opt = parse_lookup_options(options);
        // Names are tried through the whole file before Hall symbols, so a Hall match cannot hide
        // a name match in a later record. The options can switch off either pass.
        for (int pass = 0; pass < 2 && !found; ++pass) {
            bool hall_mode = pass == 1;
            if ((hall_mode && !opt.hall) || (!hall_mode && !opt.names)) continue;
            // The first pass ends with the stream in a failed state, in which seekg would do
            // nothing.
            in.clear();
            in.seekg(0);
            int num = 0;
            std::string hall;
            std::streampos record_start = in.tellg();
            while (true) {
                std::streampos here = in.tellg();
                if (!next_line(in, line)) break;
                if (line.empty() || line[0] == '#' || line[0] == '!' || line[0] == '>') continue;
                // The position just after the begin line, where read_syminfo_record expects to
                // start once a later line of the record has matched.
                if (line.find("begin_spacegroup") != std::string::npos) record_start = in.tellg();
                std::vector<std::string_view> w = words_of(line);
                if (line.find("number") != std::string::npos && w.size() >= 2) parse_int(w[1], num);
                if (std::size_t p = line.find("Hall"); p != std::string::npos) hall = strip_quotes(line.substr(p + 4));
                // Matching writes into this scratch record, so g keeps its content until a match
                // is certain.
                SPACEG_TYPE scratch;
                spaceg_init(scratch);
                if (!match_library_symbol(line, req, suffixed, in, num, hall, hall_mode, scratch)) continue;
                (void)here;
                in.clear();
                in.seekg(record_start);
                spaceg_init(g);
                g.defined = true;
                // The Hall symbol is not taken from the record, because match_library_symbol has
                // already chosen between the built-in one and the file's.
                if (!read_syminfo_record(in, g, false, err) || err.error) return;
                g.hall_symbol = scratch.hall_symbol;
                if (!scratch.setting_code.empty()) g.setting_code = scratch.setting_code;
                found = true;
                break;
            }
        }
        return;
    }
    if (operators) {
        const int n = int(operators->size());
        while (next_line(in, line)) {
            if (line.find("begin_spacegroup") == std::string::npos || line[0] == '#') continue;
            SPACEG_TYPE rec;
            spaceg_init(rec);
            if (!read_syminfo_record(in, rec, true, err) || err.error) return;
            // The count is compared first to avoid the pairwise search for most unsuitable
            // records. Both lists must be full ones, with centring copies included.
            if (rec.n_operators != n) continue;
            if (!symop_lists_equal(n, operators->data(), rec.n_operators, rec.operators.data())) continue;
            g = rec;
            g.defined = true;
            take_builtin();
            found = true;
            return;
        }
    }
}

}  // namespace spginfom

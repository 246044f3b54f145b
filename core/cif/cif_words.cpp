/*
 * Reads one data block of a CIF file at a time into a table of known words, matching data names
 * against fixed lists and storing numbers as floats or cleaned text. A table is first filled by
 * one of the init functions; cif_read_loop then pulls tokens from the lexer and hands each to a
 * BlockReader, which fills words from single items and from loops. Both share the table, the lexer
 * and a list of problems that ends as one warning. A token that ends an item, loop or block is
 * pushed back, so the next step or call starts with it. Repeated names are kept aside for
 * comparison and for the message of cif_repeat_text.
 */
#include "core/cif/cif_words.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/util/charclass.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace cif_words {

using cif_lex::CifLexer;
using cif_lex::CifToken;
using cif_lex::CifTokenKind;
using cif_lex::cif_is_null;
using cif_lex::cif_parse_number;
using cif_lex::cif_read_file_text;

namespace {

// One row of a fixed table. An empty alias means that the word has no second form, and the lookups
// skip it.
struct WordEntry {
    const char* name;
    const char* alias;
    int kind;
};

constexpr int N = kCifNumeric;
constexpr int T = kCifText;

// The structure-and-powder table, in its fixed order.
constexpr WordEntry kStructureWords[] = {
    {"_pd_meas_2theta_scan", "", N},
    {"_pd_meas_intensity_total", "", N},
    {"_pd_meas_counts_total", "", N},
    {"_pd_meas_2theta_fixed", "", N},
    {"_pd_proc_intensity_total", "", N},
    {"_pd_meas_2theta_range_min", "", N},
    {"_pd_meas_2theta_range_max", "", N},
    {"_pd_meas_2theta_range_inc", "", N},
    {"_pd_meas_2theta_corrected", "", N},
    {"_pd_proc_2theta_corrected", "", N},
    {"_pd_proc_intensity_net", "", N},
    {"_pd_proc_2theta_fixed", "", N},
    {"_pd_proc_d_spacing", "", N},
    {"_diffrn_radiation_wavelength", "", N},
    {"_atom_site_fract_x", "", N},
    {"_atom_site_fract_y", "", N},
    {"_atom_site_fract_z", "", N},
    {"_atom_site_label", "", T},
    {"_atom_site_type_symbol", "", T},
    {"_cell_length_a", "", N},
    {"_cell_length_b", "", N},
    {"_cell_length_c", "", N},
    {"_cell_angle_alpha", "", N},
    {"_cell_angle_beta", "", N},
    {"_cell_angle_gamma", "", N},
    {"_atom_site_cartn_x", "", N},
    {"_atom_site_cartn_y", "", N},
    {"_atom_site_cartn_z", "", N},
    {"_atom_site_U_iso_or_equiv", "", N},
    {"_atom_site_B_iso_or_equiv", "", N},
    {"_atom_site_occupancy", "", N},
    {"_symmetry_Int_Tables_number", "_space_group_IT_number", N},
    {"_symmetry_cell_setting", "_space_group_crystal_system", T},
    {"_symmetry_space_group_name_Hall", "_space_group_name_Hall", T},
    {"_symmetry_space_group_name_H-M", "_space_group_name_H-M_alt", T},
    {"_symmetry_equiv_pos_as_xyz", "_space_group_symop_operation_xyz", T},
    {"_atom_site_aniso_U_11", "", N},
    {"_atom_site_aniso_U_22", "", N},
    {"_atom_site_aniso_U_33", "", N},
    {"_atom_site_aniso_U_12", "", N},
    {"_atom_site_aniso_U_13", "", N},
    {"_atom_site_aniso_U_23", "", N},
    {"_atom_site_aniso_B_11", "", N},
    {"_atom_site_aniso_B_22", "", N},
    {"_atom_site_aniso_B_33", "", N},
    {"_atom_site_aniso_B_12", "", N},
    {"_atom_site_aniso_B_13", "", N},
    {"_atom_site_aniso_B_23", "", N},
    {"_atom_site_aniso_label", "", T},
    {"_atom_site_adp_type", "", T},
    {"_atom_site_thermal_displace_type", "", T},
    {"_atom_site_calc_flag", "", T},
    {"_atom_site_disorder_group", "", N},
    {"_chemical_name_common", "", T},
    {"_chemical_name_systematic", "", T},
    {"_chemical_name_mineral", "", T},
    {"_chemical_formula_sum", "", T},
    {"_pd_meas_number_of_points", "", N},
    {"_pd_proc_number_of_points", "", N},
    {"_cell_volume", "", N},
    {"_atom_site_label_atom_id", "", T},  // _atom_site.label_atom_id of mmCIF
    {"_cod_database_code", "", T},
    {"_cell_formula_units_Z", "", T},  // read as written: a count, checked where it is used
};
// The position of an entry is its word index, used through constants such as kChemicalFormulaSum.
// This check catches a missing or extra entry but not two swapped ones, so the order must be kept
// in step with the constants by hand.
static_assert(std::size(kStructureWords) == kCifWordCount);

constexpr WordEntry kReflectionWords[] = {
    {"_refln_index_h", "", N},        {"_refln_index_k", "", N},
    {"_refln_index_l", "", N},        {"_refln_F_squared_calc", "", N},
    {"_refln_F_squared_meas", "", N}, {"_refln_F_squared_sigma", "", N},
    {"_refln_F_meas", "", N},         {"_refln_F_sigma", "", N},
    {"_refln_observed_status", "", T},
};
// The same rule as for the structure table: position is index, and just the count is checked.
static_assert(std::size(kReflectionWords) == kCifReflnWordCount);

// M is deduced from the array, so the table gets exactly as many words as there are entries. M
// also tells the two tables apart when the special storage rules are set.
template <std::size_t M>
void fill_table(CifWordTable& table, const WordEntry (&entries)[M]) {
    // Clearing before the resize builds each word anew, so flags and values of an earlier filling
    // do not survive.
    table.clear();
    table.resize(M);
    for (std::size_t i = 0; i < M; ++i) {
        table[i].name = entries[i].name;
        table[i].alias = entries[i].alias;
        table[i].kind = entries[i].kind;
    }
    if (M == kCifWordCount) {
        // A width of 0 means no cut, so a long formula is stored whole.
        table[kChemicalFormulaSum].width = 0;
        for (int w : {kAtomSiteLabel, kAtomSiteTypeSymbol, kAtomSiteAnisoLabel, kChemicalFormulaSum,
                      kAtomSiteLabelAtomId, kCodDatabaseCode})
            table[static_cast<std::size_t>(w)].letters_kept = true;
    }
}

// Spellings of a word of the structure-and-powder table beside its two
// forms: the symmetry dictionary names the Hermann-Mauguin symbol of the
// reference setting as _space_group_name_H-M_ref.
struct OtherSpelling {
    const char* name;
    int word;
};
// These spellings carry a word index of the structure table, so they must not be tried against
// another table.
constexpr OtherSpelling kOtherSpellings[] = {{"_space_group_name_H-M_ref", kSymmetrySpaceGroupNameHM}};

// Gives the index of the word a name stands for, -1 when there is none. Main names are tried
// through the whole table before any alias, so a name that is one word's main form and another's
// alias goes to the former.
int find_plain(std::string_view name, const CifWordTable& table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (textutil::equal_ignore_case(name, table[i].name)) return static_cast<int>(i);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!table[i].alias.empty() && textutil::equal_ignore_case(name, table[i].alias)) return static_cast<int>(i);
    if (table.size() >= kCifWordCount)  // the structure-and-powder table, not the reflection one
        for (const OtherSpelling& o : kOtherSpellings)
            if (textutil::equal_ignore_case(name, o.name)) return o.word;
    return -1;
}

// What the lines of a text field are trimmed of: blanks and the C0 codes
// (a DEL stays, and is shown).
bool blank_or_c0(char c) { return c == ' ' || charclass::is_c0(c); }

// The text of a value: the lines of a text field joined by single blanks.
std::string joined_text(const CifToken& tok) {
    if (!tok.text_field) return tok.text;
    std::string out;
    std::size_t start = 0;
    // The test is <= so that an empty last line still gets its turn; start then becomes size + 1
    // and ends the loop. The text "a\n\n b \n" gives the pieces "a", "", "b" and "", joined as "a
    // b".
    while (start <= tok.text.size()) {
        std::size_t end = tok.text.find('\n', start);
        if (end == std::string::npos) end = tok.text.size();
        std::string_view piece(tok.text.data() + start, end - start);
        // Trimmed by class, not by a set of textutil: every control code
        // below 32 goes with the blanks.
        while (!piece.empty() && blank_or_c0(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && blank_or_c0(piece.back())) piece.remove_suffix(1);
        if (!piece.empty()) {
            // The blank goes in before a piece and not after it, so empty lines add none and the
            // result has no trailing blank.
            if (!out.empty()) out.push_back(' ');
            out.append(piece);
        }
        start = end + 1;
    }
    return out;
}

// A stored text: the lines of a text field joined by single blanks, control
// and non-ASCII bytes blanked, trimmed and cut to the text length.
std::string clean_text(const CifToken& tok, std::size_t width = kCifTextLength) {
    std::string out = joined_text(tok);
    textutil::blank_nonprintable(out);
    // The left trim comes before the cut, so leading blanks do not use up the width. The right
    // trim comes after it, since the cut can fall just behind a blank.
    std::string_view t = textutil::trim_left(out);
    if (width > 0 && t.size() > width) t = t.substr(0, width);
    return std::string(textutil::trim_right(t));
}

// A stored text that keeps its letters: as clean_text, but a UTF-8
// character beyond ASCII is kept and any other byte of 128 or above shown
// as \xNN.
std::string text_with_letters(const CifToken& tok, std::size_t width) {
    const std::string joined = joined_text(tok);
    std::string out;
    std::string_view t = joined;
    while (!t.empty()) {
        // The number of bytes to take off the front. It becomes the length of a UTF-8 character
        // when one starts here; a length of 0 marks a stray byte and is set back to 1, without
        // which the loop would not advance.
        std::size_t n = 1;
        if (charclass::is_control(t[0])) {
            out.push_back(' ');
        } else if (charclass::is_high(t[0]) && (n = textutil::utf8_char_length(t)) == 0) {
            out += "\\x" + getnum::byte_code(static_cast<unsigned char>(t[0])).substr(2);
            n = 1;
        } else {
            out.append(t.substr(0, n));
        }
        t.remove_prefix(n);
    }
    // The cut follows the replacement, so the characters of a written-out \xNN count towards the
    // width.
    const std::string_view kept = textutil::trim_both(out);
    if (width > 0 && kept.size() > width) return std::string(textutil::trim_right(kept.substr(0, width)));
    return std::string(kept);
}

// The text a word stores of a value.
std::string word_text(const CIFWORD_TYPE& w, const CifToken& tok) {
    return w.letters_kept ? text_with_letters(tok, w.width) : clean_text(tok, w.width);
}

// The first byte of 128 or above of a value, 0 when there is none.
unsigned char high_byte(std::string_view t) {
    for (char c : t)
        if (charclass::is_high(c)) return static_cast<unsigned char>(c);
    return 0;
}

// A number that a float holds (a value beyond its range is none);
// `beyond` receives whether the text is a number beyond that range.
bool float_number(const std::string& text, double& v, bool* beyond = nullptr) {
    const bool number = cif_parse_number(text, v);
    // The parser works in double, so a text such as 1e39 can be a number and still exceed the
    // largest float, about 3.4e38. It then returns false with beyond set, while a text that is no
    // number returns false with beyond cleared.
    const bool held = number && std::fabs(v) <= double(std::numeric_limits<float>::max());
    if (beyond) *beyond = number && !held;
    return held;
}

// Numeric value of a loop entry; the undefined marker for "?", "." or a
// value that is not a number (listed in the word's not_numbers).
float loop_number(CIFWORD_TYPE& w, const CifToken& tok) {
    // A bare "." or a bare text that starts with "?" counts as unknown, not as a bad number. The
    // same characters in quotes or in a text field go on to the number parser.
    if (!tok.quoted && !tok.text_field && (tok.text == "." || (!tok.text.empty() && tok.text[0] == '?'))) {
        // The value is appended by the caller after this returns, so the present size of values is
        // the index this entry will have. The not_numbers list below relies on the same order.
        w.unknowns.push_back({w.values.size(), textutil::quote_cut(tok.text)});
        return kCifUndefined;
    }
    double v = 0.0;
    // A text field is joined to one line and trimmed first, as its line breaks would otherwise
    // reach the number parser.
    const std::string text = tok.text_field ? clean_text(tok) : tok.text;
    bool beyond = false;
    if (!float_number(text, v, &beyond)) {
        w.not_numbers.push_back({w.values.size(), tok.line, cif_written_text(tok), high_byte(tok.text), beyond});
        return kCifUndefined;
    }
    return static_cast<float>(v);
}

// The values a token would give the word as a single item (none for a
// number that is none).
CIFWORD_TYPE::Repeat repeat_of(const CIFWORD_TYPE& w, const CifToken& tag, const CifToken& v) {
    // The false says that this occurrence is a single item, not a loop. Both lists start empty,
    // and a numeric value that cannot be read leaves them so, which makes cif_repeat_same report a
    // difference.
    CIFWORD_TYPE::Repeat r{tag.text, tag.line, false, cif_written_text(v), {}, {}};
    double x = 0.0;
    if (w.kind != kCifNumeric) r.texts.push_back(word_text(w, v));
    else if (float_number(v.text_field ? clean_text(v) : v.text, x)) r.values.push_back(static_cast<float>(x));
    return r;
}

// Clears what was read in a block. Name, alias, kind, width and the keep flags stay, since they
// are set once when the table is filled.
void reset_word(CIFWORD_TYPE& w) {
    w.found = false;
    w.count = 0;
    w.values.clear();
    w.texts.clear();
    w.ragged = false;
    w.rows = 0;
    w.line = 0;
    w.fraction.clear();
    w.repeated.clear();
    w.repeated_line = 0;
    w.not_numbers.clear();
    w.unknowns.clear();
    w.value_lines.clear();
    w.written_values.clear();
    w.tag.clear();
    w.written.clear();
    w.repeats.clear();
}

// A word that is `word` but for bytes beyond ASCII, put in or standing
// where one letter was ("lo\xB0p_", "loo\xC2\xB0_", "_atom_\xFFsite_label");
// case is ignored.
bool damaged_form_of(std::string_view t, std::string_view word) {
    // Without a byte beyond ASCII the word is not damaged, even if it is misspelt or matches
    // exactly.
    if (high_byte(t) == 0) return false;
    std::string ascii;
    for (char c : t)
        if (!charclass::is_high(c)) ascii.push_back(textutil::to_lower_ascii(c));
    const std::string lower = textutil::lower_case(word);
    // Equal once the high bytes are dropped: they were put in between whole letters, as in
    // "loo\xC2\xB0p_".
    if (ascii == lower) return true;
    // Otherwise exactly one letter may be gone. "lo\xB0p_" leaves "lop_", 4 letters against the 5
    // of "loop_", and leaving out the letter at k = 1 makes them equal.
    if (ascii.size() + 1 != lower.size()) return false;
    for (std::size_t k = 0; k < lower.size(); ++k)
        if (ascii == lower.substr(0, k) + lower.substr(k + 1)) return true;
    return false;
}

// A bare word that is the keyword loop_ but for bytes beyond ASCII.
bool damaged_loop_keyword(std::string_view t) { return t.size() <= 12 && damaged_form_of(t, "loop_"); }

// The word of the table that a data name holding bytes beyond ASCII is
// but for them, -1 when none.
int damaged_word(std::string_view tag, const CifWordTable& table) {
    // The first match in table order is returned, with the name and the alias of a word tried
    // together.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (damaged_form_of(tag, table[i].name) || (!table[i].alias.empty() && damaged_form_of(tag, table[i].alias)))
            return static_cast<int>(i);
    return -1;
}

void note(std::vector<std::string>& problems, int line, std::string text) {
    problems.push_back(textutil::line_ref(line) + ": " + std::move(text));
}

// Fills the table from the tokens of one block. It holds references, so the table and the lexer
// must outlive it, and it gathers problems instead of stopping at them.
struct BlockReader {
    CifWordTable& table;
    CifLexer& lexer;
    std::vector<std::string> problems;
    std::vector<CifDamagedName> every_damaged{};

    // A damaged keyword has no word in the table and gets -1; a damaged data name also gets -1
    // when nothing in the table resembles it.
    void note_damage(const CifToken& t, bool keyword) {
        every_damaged.push_back(
            {cif_written_text(t), t.line, high_byte(t.text), keyword, keyword ? -1 : damaged_word(t.text, table)});
    }
    // The last single item of a text word with a bare value: a bare value
    // right after it on the same line continues it (an unquoted symbol such
    // as P 21/c is a syntax error of CIF, but its meaning is plain).
    int join_word = -1;
    // The line of the value that may be continued; it has a meaning just while join_word is 0 or
    // more.
    int join_line = 0;

    // Reads the value after a data name that stands outside a loop. The word is marked found at
    // the very end, so each early return leaves it open for a later occurrence, except when it was
    // found before.
    void single_item(const CifToken& tag) {
        // A new data name ends the joining of bare values to the item before it.
        join_word = -1;
        if (high_byte(tag.text) != 0) note_damage(tag, false);
        CifToken v = lexer.next();
        if (v.kind != CifTokenKind::Value) {
            note(problems, tag.line, "data name " + tag.text + " has no value");
            // The token belongs to whatever comes next, perhaps another data name or a block
            // header, so it goes back for the main loop to handle.
            lexer.push_back(std::move(v));
            return;
        }
        // The lookup comes after the value has been taken, so the value of an unknown name is
        // passed over with it and is not reported as stray.
        const int pos = cif_find_tag(tag.text, table);
        if (pos < 0) return;
        CIFWORD_TYPE& w = table[pos];
        // A null value neither fills the word nor counts as a repeat; a real value given later in
        // the block can still be stored.
        if (cif_is_null(v)) return;
        if (w.found) {  // the first occurrence in the block wins, the others are noted
            w.repeats.push_back(repeat_of(w, tag, v));
            return;
        }
        if (w.kind == kCifNumeric) {
            double x = 0.0;
            const std::string text = v.text_field ? clean_text(v) : v.text;
            bool beyond = false;
            if (!float_number(text, x, &beyond)) {
                note(problems, v.line,
                     "value '" + cif_written_text(v) + "' of " + tag.text +
                         (beyond ? " is out of range" : " is not a number"));
                // Just the first bad value is listed. Index 0 is used because a single item has
                // one value.
                if (w.not_numbers.empty())
                    w.not_numbers.push_back({0, v.line, cif_written_text(v), high_byte(v.text), beyond});
                return;
            }
            w.values.assign(1, static_cast<float>(x));
            // The float loses the written form of a fraction such as 1/3, so up to 40 characters
            // of it are kept beside the value.
            if (text.find('/') != std::string::npos) w.fraction = clean_text(v, 40);
        } else {
            std::string text = word_text(w, v);
            // A value of nothing but blanks or control codes is cleaned to an empty text and
            // leaves the word not found.
            if (text.empty()) return;
            w.texts.assign(1, std::move(text));
            // Quotes and text fields mark where a value ends, so a bare value alone may be
            // continued by the next token.
            if (!v.quoted && !v.text_field) {
                join_word = pos;
                join_line = v.line;
            }
        }
        w.found = true;
        // A count of 0 on a found word marks a single item; after a loop it is the number of
        // values. The repeat functions and cif_column_defined depend on this.
        w.count = 0;
        w.line = tag.line;
        w.tag = tag.text;
        w.written = cif_written_text(v);
    }

    // Handles a value that no data name or loop has claimed. For a bare P 21/c, single_item stores
    // "P" and this appends "21/c", giving "P 21/c"; further bare values on that line are appended
    // in the same way.
    void stray_value(const CifToken& v) {
        if (join_word >= 0 && !v.quoted && !v.text_field && v.line == join_line) {
            CIFWORD_TYPE& w = table[join_word];
            // The first text exists here, because join_word is set just after a text that is not
            // empty was stored.
            std::string& text = w.texts[0];
            text += ' ';
            text += word_text(w, v);
            // Each piece was cut by itself, so the joined text needs its own cut to the width.
            if (w.width > 0 && text.size() > w.width) text.resize(w.width);
            return;
        }
        // The lexer sees a keyword with a foreign byte in it as a plain value. Noting it lets the
        // caller tell why the data names after it were not read as a loop.
        if (!v.quoted && !v.text_field && damaged_loop_keyword(v.text)) note_damage(v, true);
        note(problems, v.line, "value '" + clean_text(v) + "' without a data name is ignored");
    }

    // Reads the data names of a loop, then deals its values out to them in turn. Unlike a single
    // item, a loop replaces what the block gave for a word before, and the older reading moves to
    // repeats.
    void loop(const CifToken& keyword) {
        join_word = -1;
        // One entry for each data name in order, with -1 for a name that is unknown or repeated.
        // These entries must stay in, or the values after them would fall into the wrong columns.
        std::vector<int> columns;
        std::string first_tag;
        CifToken t = lexer.next();
        while (t.kind == CifTokenKind::Tag) {
            if (first_tag.empty()) first_tag = t.text;
            if (high_byte(t.text) != 0) note_damage(t, false);
            int pos = cif_find_tag(t.text, table);
            if (pos >= 0 && std::find(columns.begin(), columns.end(), pos) != columns.end()) {
                note(problems, t.line, "data name " + t.text + " repeated in one loop; the repeat is ignored");
                // Keeps the first repeat of the word and its line when there are several.
                if (table[pos].repeated.empty()) {
                    table[pos].repeated = t.text;
                    table[pos].repeated_line = t.line;
                }
                pos = -1;
            }
            if (pos >= 0) {
                // Given before in the block: this loop wins, and the repeat is noted.
                CIFWORD_TYPE& w = table[pos];
                // The line is 0 after reset_word and is set when an item or loop claims the word,
                // so it tells whether the word was given before, even by a loop that held no
                // values.
                const bool again = w.line != 0;
                // Taken out before reset_word, which would clear them, and put back after it.
                std::vector<CIFWORD_TYPE::Repeat> repeats = std::move(w.repeats);
                // The earlier reading is worth keeping just if it has data; a loop with names
                // alone leaves nothing to compare.
                if (again && (!w.values.empty() || !w.texts.empty()))
                    repeats.push_back({std::move(w.tag), w.line, w.count > 0, std::move(w.written), std::move(w.values),
                                       std::move(w.texts)});
                reset_word(w);
                w.repeats = std::move(repeats);
                w.line = t.line;
                w.tag = t.text;
                if (again) {
                    w.repeated = t.text;
                    w.repeated_line = t.line;
                }
            }
            columns.push_back(pos);
            t = lexer.next();
        }
        if (columns.empty()) {
            // The token that was read goes back; if it is a value, the main loop treats it as a
            // stray one.
            note(problems, keyword.line, "loop_ without data names is ignored");
            lexer.push_back(std::move(t));
            return;
        }
        const std::size_t n = columns.size();
        std::size_t k = 0;
        while (t.kind == CifTokenKind::Value) {
            // A damaged loop_ inside the values is noted but still takes a place as a value, so it
            // also shifts the columns after it.
            if (!t.quoted && !t.text_field && t.text.size() <= 12 && damaged_loop_keyword(t.text)) note_damage(t, true);
            // Values run row by row: with 3 names, value number 4 (k = 3) goes to column 0 again.
            const int pos = columns[k % n];
            if (pos >= 0) {
                CIFWORD_TYPE& w = table[pos];
                // The first value stands for the column when the word is later quoted as written.
                if (w.count == 0) w.written = cif_written_text(t);
                if (w.kind == kCifNumeric) {
                    // An unknown or bad value is stored as the undefined marker, which keeps the
                    // index in values equal to the row.
                    w.values.push_back(loop_number(w, t));
                    if (w.keep_written) w.written_values.push_back(cif_written_text(t));
                    if (w.fraction.empty() && t.text.find('/') != std::string::npos) w.fraction = clean_text(t, 40);
                }
                else {
                    w.texts.push_back(word_text(w, t));
                    w.value_lines.push_back(t.line);
                }
                ++w.count;
            }
            ++k;
            t = lexer.next();
        }
        lexer.push_back(std::move(t));
        // With 3 names and 7 values the remainder is 1, so the loop is ragged: the first column
        // has 3 values, the others 2, and rows is 7 / 3 = 2, the complete rows.
        const bool ragged = k % n != 0;
        if (ragged)
            note(problems, keyword.line,
                 "loop of " + first_tag + " has " + std::to_string(k) + " values for " +
                     std::to_string(n) + " data names");
        for (int pos : columns) {
            if (pos < 0) continue;
            CIFWORD_TYPE& w = table[pos];
            // Data names without any values leave the word not found, so a single item later in
            // the block can still fill it.
            w.found = w.count > 0;
            w.ragged = ragged;
            w.rows = static_cast<int>(k / n);
        }
    }
};

}  // namespace

// The B list below has the same order of components, with the label last, so one slot number means
// the same component in both. The label is one word shared by the two.
const std::array<int, 7> kAnisoUWords = {kAtomSiteAnisoU11, kAtomSiteAnisoU22, kAtomSiteAnisoU33,
                                         kAtomSiteAnisoU12, kAtomSiteAnisoU13, kAtomSiteAnisoU23,
                                         kAtomSiteAnisoLabel};
const std::array<int, 7> kAnisoBWords = {kAtomSiteAnisoB11, kAtomSiteAnisoB22, kAtomSiteAnisoB33,
                                         kAtomSiteAnisoB12, kAtomSiteAnisoB13, kAtomSiteAnisoB23,
                                         kAtomSiteAnisoLabel};

void cif_init_words(CifWordTable& table) {
    fill_table(table, kStructureWords);
    // This must follow fill_table, which builds the words anew. For these two words loop also
    // stores each number as it was written.
    table[kAtomSiteUIso].keep_written = table[kAtomSiteBIso].keep_written = true;
}

void cif_init_refln_words(CifWordTable& table) { fill_table(table, kReflectionWords); }

// A name is tried as it stands, then with its first dot made an underscore, which turns the mmCIF
// form _cell.length_a into _cell_length_a. Gives -1 when neither is known.
int cif_find_tag(std::string_view name, const CifWordTable& table) {
    int pos = find_plain(name, table);
    if (pos >= 0) return pos;
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return -1;
    std::string flat(name);
    flat[dot] = '_';
    return find_plain(flat, table);
}

// True when a loop gave the word a number in each row. A single item has count 0 and gives false;
// so does a text column, whose values list is empty and so shorter than its count.
bool cif_column_defined(const CIFWORD_TYPE& word) {
    if (word.count <= 0) return false;
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(word.count), word.values.size());
    if (n < static_cast<std::size_t>(word.count)) return false;
    return std::none_of(word.values.begin(), word.values.begin() + static_cast<long>(n),
                        [](float v) { return v == kCifUndefined; });
}

// Makes a value fit for a message: one line, at most 40 characters, with odd bytes shown by their
// codes.
std::string cif_written_text(const CifToken& tok) {
    const std::string text = joined_text(tok);
    std::string_view t = text;
    std::string out;
    // Counts characters and not bytes: a UTF-8 character of several bytes counts as one, and so
    // does a byte written out as \xNN.
    for (std::size_t chars = 0; !t.empty() && chars < 40; ++chars) {
        const auto u = static_cast<unsigned char>(t[0]);
        std::size_t n = 1;
        // Tabs and line ends must be tested before the control codes, which would otherwise show
        // them as \xNN and not as a blank.
        if (u == '\t' || charclass::is_line_end(t[0])) {
            out.push_back(' ');
        } else if (charclass::is_control(t[0]) ||
                   (charclass::is_high(t[0]) && (n = textutil::utf8_char_length(t)) == 0)) {
            out += "\\x" + getnum::byte_code(u).substr(2);
            n = 1;
        } else {
            out.append(t.substr(0, n));
        }
        t.remove_prefix(n);
    }
    // A value cut says so: its first digits are no number of their own.
    const bool cut = !textutil::trim_both(t).empty();
    // The dots are added just when something other than blanks was left over, so trailing blanks
    // do not make a value look cut.
    return std::string(textutil::trim_both(out)) + (cut ? "..." : "");
}

// Tells whether a repeat gives the same data as the word in use. A single item has count 0 and is
// compared as one value, so it can equal a loop of one. Numbers must be equal as stored floats;
// texts may differ in blanks.
bool cif_repeat_same(const CIFWORD_TYPE& w, const CIFWORD_TYPE::Repeat& r) {
    const std::size_t n = w.count > 0 ? static_cast<std::size_t>(w.count) : 1;
    if (w.kind == kCifNumeric) {
        if (r.values.size() != n || w.values.size() < n) return false;
        return std::equal(r.values.begin(), r.values.end(), w.values.begin());
    }
    if (r.texts.size() != n || w.texts.size() < n) return false;
    return std::equal(r.texts.begin(), r.texts.end(), w.texts.begin(),
                      [](const std::string& a, const std::string& b) { return textutil::equal_ignore_blanks(a, b); });
}

std::string cif_repeat_text(const CIFWORD_TYPE& w, std::string_view block) {
    // With no repeats all_of is true, so the common case also ends here with an empty text. One
    // differing repeat is enough for a message, which then lists the equal ones too.
    if (!w.found || std::all_of(w.repeats.begin(), w.repeats.end(),
                                [&](const CIFWORD_TYPE::Repeat& r) { return cif_repeat_same(w, r); }))
        return {};
    // The pointers refer to strings of w and its repeats, which stay unchanged during the call, so
    // nothing is copied.
    struct Given {
        const std::string* tag;
        int line;
        bool loop;
        std::size_t values;
        const std::string* written;
    };
    std::vector<Given> given{{&w.tag, w.line, w.count > 0, static_cast<std::size_t>(w.count), &w.written}};
    for (const CIFWORD_TYPE::Repeat& r : w.repeats)
        given.push_back({&r.tag, r.line, r.loop, r.loop ? std::max(r.values.size(), r.texts.size()) : 1, &r.written});
    // Sorted into file order, since a loop that replaced an earlier item comes first in the list
    // but later in the file. Occurrences on one line keep their order.
    std::stable_sort(given.begin(), given.end(), [](const Given& a, const Given& b) { return a.line < b.line; });
    // Compares each tag with that of the first occurrence, so it must run after the sort. A name
    // that differs in more than case is added as the alias used.
    const auto form = [&](const Given& g) {
        const bool alias = !textutil::equal_ignore_case(*g.tag, *given.front().tag);
        const std::string where = " (" + textutil::line_ref(g.line) + (alias ? ", as " + *g.tag : "") + ")";
        if (g.loop) return "a loop of " + textutil::counted(g.values, "value", "values") + where;
        return "'" + *g.written + "'" + where;
    };
    std::vector<std::string> forms;
    for (const Given& g : given) forms.push_back(form(g));
    const std::string times = given.size() == 2 ? "two" : std::to_string(given.size());
    std::string text = std::string(block) + " gives " + times + " values for " + *given.front().tag + ": " +
                       textutil::joined(forms, " and ") + "; ";
    // A loop wins wherever it stands in the block, so its line is named; without a loop the first
    // single item is the one read.
    if (w.count > 0) return text + "the loop of " + textutil::line_ref(w.line) + " is read";
    return text + "the first, '" + w.written + "', is read";
}

// Reads the next block into the table. On return, stop is true when another block follows and
// false at the end of the input. The last two pointers may be null.
void cif_read_loop(CifWordTable& table, CifLexer& lexer, bool& stop, int& line_count,
                   std::string& block_name, errormod::ERROR_TYPE& err, CifDamagedName* damaged,
                   std::vector<CifDamagedName>* every_damaged) {
    errormod::error_clear(err);
    err.code = 0;
    // The table is reused from block to block, so words of the previous block must not linger in
    // it.
    for (CIFWORD_TYPE& w : table) reset_word(w);
    stop = false;
    block_name.clear();
    BlockReader reader{table, lexer, {}};
    // The lexer may hold problems from before this call; remembering the count keeps them out of
    // this block's warning.
    std::size_t lexer_problems = lexer.problems().size();
    // Items ahead of the first header are read into the same block, as that header just supplies
    // the name.
    bool seen_header = false;
    for (bool done = false; !done;) {
        CifToken t = lexer.next();
        switch (t.kind) {
        case CifTokenKind::End:
            done = true;
            break;
        case CifTokenKind::BlockHeader:
            if (!seen_header) {
                seen_header = true;
                block_name = t.text;
                reader.join_word = -1;
            } else {
                // The second header goes back to the lexer, so the next call finds it as its own
                // first header.
                lexer.push_back(std::move(t));
                stop = true;
                done = true;
            }
            break;
        case CifTokenKind::Tag:
            reader.single_item(t);
            break;
        case CifTokenKind::Loop:
            reader.loop(t);
            break;
        case CifTokenKind::Value:
            reader.stray_value(t);
            break;
        case CifTokenKind::Global:
        case CifTokenKind::Save:
        case CifTokenKind::Stop:
            reader.join_word = -1;  // frames and stop_ occur in dictionaries only
            break;
        }
    }
    line_count = lexer.line();
    // The first damaged name has to be copied before the next line moves the whole list away.
    if (damaged) *damaged = reader.every_damaged.empty() ? CifDamagedName{} : reader.every_damaged.front();
    if (every_damaged) *every_damaged = std::move(reader.every_damaged);
    std::vector<std::string> problems(lexer.problems().begin() + static_cast<long>(lexer_problems),
                                      lexer.problems().end());
    problems.insert(problems.end(), reader.problems.begin(), reader.problems.end());
    // Cleared after the copy above, so this block's problems are not reported again with the next
    // one.
    lexer.clear_problems();
    if (!problems.empty()) {
        // What the reader passes over: the block is read without it.
        std::string msg = "CIF syntax warning in " + lexer.source() + ", " + problems.front();
        // Just the first problem is spelt out, those of the lexer coming before those of the
        // reader: three problems end in "(and 2 more)".
        if (problems.size() > 1)
            msg += " (and " + std::to_string(problems.size() - 1) + " more)";
        errormod::error_set_warning(err, msg);
    }
}

// Scans the tokens and stops at the first match. Just data names count, so the same word inside a
// value does not; a file that cannot be read gives false.
bool cif_file_has_reflections(const std::string& file_name) {
    std::string text, message;
    if (!cif_read_file_text(file_name, text, message)) return false;
    CifLexer lexer(std::move(text), file_name);
    for (CifToken t = lexer.next(); t.kind != CifTokenKind::End; t = lexer.next())
        if (t.kind == CifTokenKind::Tag && t.text == "_refln_index_h") return true;
    return false;
}

}  // namespace cif_words

// Space-group output: the report with alternate origins, the SHELX and CIF
// symmetry blocks, operator listings, the unformatted record, and the
// extinction symbols.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <istream>
#include <ostream>

#include "core/crystal/sequential_records.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"

namespace spginfom {

namespace {

using textutil::lower_case;
using textutil::upper_case;

// Fills with blanks on the right up to w columns. A longer text is left whole, since the new size
// is the larger of the two: 5 letters at width 12 gain 7 blanks, 14 letters stay 14.
std::string pad(std::string s, std::size_t w) {
    s.resize(std::max(s.size(), w), ' ');
    return s;
}

// The lattice numbers of the SHELX LATT instruction, without their sign; write_shelx_symm adds
// that from the centrosymmetry. Letters are matched in upper case only, and any other character
// gives 0.
int lattice_code(char letter) {
    switch (letter) {
        case 'P': return 1;
        case 'I': return 2;
        case 'R': return 3;
        case 'F': return 4;
        case 'A': return 5;
        case 'B': return 6;
        case 'C': return 7;
        default: return 0;
    }
}

// True for a blank symbol as well as for the word "unknown" in any letter case; write_cif_symmetry
// then puts the CIF mark "?" in place of a quoted name.
bool unknown_symbol(const std::string& s) {
    std::string t = trim(s);
    return t.empty() || equal_ignore_case(t, "unknown");
}

}  // namespace

// ---------------------------------------------------------------- SHELX, CIF, LISTS

void write_shelx_symm(const SPACEG_TYPE& g, std::ostream& out) {
    // SHELX builds the centring translations from the LATT number, so the count starts from
    // n_symops, the operators without centring, and not from n_operators.
    const int code = lattice_code(g.lattice_letter);
    int last = g.n_symops;
    // Only an inversion at the origin (value 1) gives a positive LATT. With the inversion
    // elsewhere (value 2) the sign is negative, as for an acentric group, and every operator has
    // to be written out.
    if (g.centrosymmetry == 1) {
        out << "LATT " << code << '\n';
        // SHELX adds the inverted operators itself for a positive LATT. Taking the first half
        // relies on the operator order: no two operators there may be related by the inversion. P
        // 21/c has 4, so last is 2 and one SYMM line follows; P -1 has 2, so last is 1 and none
        // does.
        last = g.n_symops / 2;
    } else {
        out << "LATT " << -code << '\n';
    }
    // Starts at the second operator because SHELX takes x,y,z for granted; the first place must
    // therefore hold the identity.
    for (int k = 2; k <= last; ++k) out << "SYMM " << upper_case(trim(g.operator_texts[std::size_t(k - 1)])) << '\n';
}

void write_cif_symmetry(const SPACEG_TYPE& g, std::ostream& out) {
    // The longest tag, the one for the Hall name, has 31 characters, so 36 columns leave at least
    // 5 blanks before the value.
    auto tag = [&](const char* t) { out << pad(t, 36); };
    // A group without a number, such as one built from operators alone, gets no number line at
    // all, whereas the missing texts below are written as "?".
    if (g.number > 0) {
        tag("_symmetry_Int_Tables_number");
        out << g.number << '\n';
    }
    tag("_symmetry_cell_setting");
    out << (g.crystal_system < 1 ? std::string("?") : pad(lower_case(crystal_system_name(g.crystal_system)), 12)) << '\n';
    tag("_symmetry_space_group_name_H-M");
    // The quotes are needed because the symbols contain blanks, which would otherwise end a CIF
    // value.
    out << (unknown_symbol(g.hm_symbol) ? std::string("?") : "'" + trim(g.hm_symbol) + "'") << '\n';
    tag("_symmetry_space_group_name_hall");
    out << (unknown_symbol(g.hall_symbol) ? std::string("?") : "'" + trim(g.hall_symbol) + "'") << '\n';
    // A CIF loop header must be followed by values, so it is left out when there are no operators.
    // Unlike the SHELX block, the loop runs over n_operators, centring included, because CIF
    // readers take this list as complete.
    if (g.n_operators >= 1) {
        out << "\nloop_\n    _symmetry_equiv_pos_site_id\n    _symmetry_equiv_pos_as_xyz\n";
        for (int k = 1; k <= g.n_operators; ++k) {
            out << numfmt::int_text_width(k, 5) << "   '" << trim(g.operator_texts[std::size_t(k - 1)]) << "'\n";
        }
    }
}

// Mode 1 lists the operators without centring, mode 2 the full set; any other mode writes nothing.
// Both modes read the same operator_texts from the start, so the operators without centring must
// come first there.
void print_symmetry_operators(const SPACEG_TYPE& g, int mode, std::ostream& out) {
    int count = 0;
    if (mode == 1) {
        out << '\n'
            << (g.n_centring > 1 ? " List of symmetry operators without centring translation: "
                                 : " List of all symmetry operators: ")
            << "\n\n";
        count = g.n_symops;
    } else if (mode == 2) {
        out << "\n List of all symmetry operators: \n\n";
        count = g.n_operators;
    } else {
        return;
    }
    // The heading has already been written at this point, so an empty list still shows its title.
    if (count < 1) return;
    // Up to 8 operators go two to a line and longer lists three: 8 fill four lines, 12 fill four
    // as well.
    const int per_line = count > 8 ? 3 : 2;
    for (int k = 1; k <= count; ++k) {
        const std::string& text = g.operator_texts[std::size_t(k - 1)];
        // Texts are cut to 30 characters so that one long operator cannot push the next column out
        // of line.
        out << numfmt::int_text_width(k, 3) << ") " << numfmt::left_aligned(std::string_view(text).substr(0, 30), 30);
        // The test on count ends a last line that is only partly filled: 16 operators at three to
        // a line give five full lines and one holding a single operator.
        if (k % per_line == 0 || k == count) out << '\n';
    }
}

// Splits each operator without centring into its x, y and z parts and writes them in three columns
// of 14. Parts are separated at commas and blanks alike, so a part must not contain a blank
// itself: "x,-y,z+1/2" gives the words x, -y and z+1/2.
void print_symops_columns(const SPACEG_TYPE& g, std::ostream& out) {
    for (int k = 0; k < g.n_symops; ++k) {
        std::string t = g.operator_texts[std::size_t(k)];
        for (char& c : t)
            if (c == ',') c = ' ';
        std::vector<std::string> w;
        std::size_t i = 0;
        while (i < t.size() && w.size() < 3) {
            while (i < t.size() && t[i] == ' ') ++i;
            std::size_t j = i;
            while (j < t.size() && t[j] != ' ') ++j;
            // Blanks at the end of the text leave j equal to i; without the test they would add an
            // empty word.
            if (j > i) w.push_back(t.substr(i, j - i));
            i = j;
        }
        // A text with fewer than three parts is filled up with empty words, which keeps the
        // columns in place.
        w.resize(3);
        for (const std::string& word : w) out << numfmt::right_aligned(word, 14);
        out << '\n';
    }
}

// ---------------------------------------------------------------- REPORT

namespace {

// Along a polar axis the origin may slide freely, so the axis letter replaces the number: with
// only the third axis polar, the triple ends in z whatever s[2] holds.
std::string origin_triple(const SPACEG_TYPE& g, const Vec3& s) {
    static const char* axes[3] = {"x", "y", "z"};
    std::string t = "(";
    for (int i = 0; i < 3; ++i) {
        if (i) t += ",";
        t += g.polar[std::size_t(i)] ? axes[i] : fraction_text(s[std::size_t(i)]);
    }
    return t + ")";
}

// Writes the title and the n triples on one line, except when all three axes are polar; then each
// triple ends its own line.
void write_origin_list(const SPACEG_TYPE& g, std::ostream& out, const char* title, const Vec3* list, int n) {
    const bool all_polar = g.polar[0] && g.polar[1] && g.polar[2];
    out << title;
    for (int k = 0; k < n; ++k) {
        out << ' ' << origin_triple(g, list[k]);
        if (all_polar) out << '\n';
    }
    if (!all_polar) out << '\n';
}

}  // namespace

// The number of polar axes decides what the listed shifts stand for: separate points with none,
// lines with one, planes with two, and all of space with three.
void find_alternate_origins(const SPACEG_TYPE& g, std::ostream& out) {
    const bool x = g.polar[0], y = g.polar[1], z = g.polar[2];
    const std::string n = std::to_string(g.n_origin_shifts);
    std::string count, message;
    if (x && y && z) {
        count = " Number of Alternate origins is infinite.";
        message = " This is P1: origin anywhere";
    } else if (int(x) + int(y) + int(z) == 2) {
        count = " Number of Alternate origin containing planes is: " + n;
        // The plane is named by finding the one axis that is not polar. For P m with unique axis
        // b, x and z are polar and y is not, which gives "A C".
        message = std::string(" This is a Polar spacegroup: origin anywhere in ") + (!z ? "A B" : !y ? "A C" : "B C") + " plane";
    } else if (x || y || z) {
        count = " Number of Alternate origin containing lines is: " + n;
        message = std::string(" This is a Polar spacegroup: origin is not fixed along ") + (x ? "A" : y ? "B" : "C") + " axis";
    } else {
        // The message stays empty here, so no second line is written for a group without polar
        // axes.
        count = " Number of Alternate origins is: " + n;
    }
    out << count << '\n';
    if (!message.empty()) out << pad(message, 80) << '\n';
    // The shifts are written in every case; the second list, of origins that are not equivalent,
    // is added only when its count differs.
    write_origin_list(g, out, " Origins: ", g.origin_shifts.data(), g.n_origin_shifts);
    if (g.n_alternate_origins != g.n_origin_shifts)
        write_origin_list(g, out, " Non-equivalent origins: ", g.alternate_origins.data(), g.n_alternate_origins);
}

// Level 0 or less stops after the symbols. Level 1 adds the description, the operators without
// centring and the alternate origins. Higher levels add the full operator list of a centred group
// and the SHELX and CIF blocks.
void print_spacegroup_info(const SPACEG_TYPE& g, std::ostream& out, int level) {
    if (spaceg_is_undefined(g)) {
        out << " Undefined space group!\n";
        return;
    }
    out << '\n';
    out << " Space Group Number:     " << g.number << '\n';
    if (!trim(g.setting_code).empty()) out << " Table Setting Choice:   " << pad(g.setting_code, 8) << '\n';
    out << " Crystal System:         " << pad(crystal_system_name(g.crystal_system), 12) << '\n';
    out << " Hall Symbol:            " << trim(g.hall_symbol) << '\n';
    out << " Hermann-Mauguin Symbol: " << trim(g.hm_symbol) << '\n';
    if (level <= 0) return;
    const std::string o1 = trim(g.old_symbols[0]), o2 = trim(g.old_symbols[1]);
    if (o1.empty() != o2.empty()) out << " Alternative symbol:     " << o1 << '\n';
    if (!o1.empty() && !o2.empty()) out << " Alternative symbols:    " << o1 << ", " << o2 << '\n';
    out << " Laue Group Symbol:      " << pad(spaceg_laue_symbol(g), 7) << '\n';
    out << " Point Group Symbol:     " << pad(spaceg_point_group_symbol(g), 7) << '\n';
    out << " Schoenflies Notation:   " << pad(g.schoenflies, 6) << '\n';
    out << " Patterson Space Group:  " << pad(g.patterson_symbol, 8) << '\n';
    out << " Extinction Symbol:      " << spaceg_extinction_symbol(g) << '\n';
    out << '\n';
    static const char* centro[3] = {"Acentric", "Centric (-1 at origin)", "Centric (-1 not at origin)"};
    // The limits keep the index within the three texts. They matter for a record from
    // read_spacegroup, which stores this value as it finds it.
    out << " Centrosymmetry:         " << pad(centro[std::max(0, std::min(2, g.centrosymmetry))], 26) << '\n';
    out << " Asymmetric Unit:        " << trim(g.asu_text) << '\n';
    out << " Cheshire Cell:          " << trim(g.cheshire_text) << '\n';
    out << " Bravais Lattice:        " << g.lattice_letter << '\n';
    out << " Lattice Symbol:         " << bravais_type_text(g) << '\n';
    out << " Multiplicity:           " << g.n_operators << '\n';
    out << " Frequency(no. in CSD):  " << g.csd_count << "(" << numfmt::fixed_text(g.csd_percentage, 2)
        << "%), rank:" << g.csd_rank << '\n';
    // standard_index counts from 1 and 0 means none, so the range is tested before 1 is subtracted
    // for the table.
    if (!g.is_standard && g.standard_index > 0 && g.standard_index <= int(spacegroup_table.size()))
        out << " The standard setting of the space group " << g.number << " is "
            << trim(spacegroup_table[std::size_t(g.standard_index - 1)].hm_symbol) << '\n';
    if (spaceg_is_sohncke(g)) out << " Chiral space group (Sohncke space group) found!\n";
    out << '\n';
    out << " List of centering operators: ";
    // The zero translation is counted as a centring vector, so a primitive group has one and a
    // face-centred group has four.
    for (int c = 0; c < g.n_centring; ++c) {
        const Vec3& v = g.centring_vectors[std::size_t(c)];
        out << " (" << fraction_text(v[0]) << "," << fraction_text(v[1]) << "," << fraction_text(v[2]) << ")+";
    }
    out << '\n';
    print_symmetry_operators(g, 1, out);
    out << '\n';
    if (level == 1) {
        find_alternate_origins(g, out);
        return;
    }
    // With a single centring vector the full list would only repeat the one printed above.
    if (g.n_centring >= 2) {
        print_symmetry_operators(g, 2, out);
        out << '\n';
    }
    find_alternate_origins(g, out);
    out << '\n';
    write_shelx_symm(g, out);
    out << '\n';
    write_cif_symmetry(g, out);
}

void print_all_spacegroups(std::ostream& out) {
    for (const SPACEG_TYPE& g : spacegroup_table) {
        print_spacegroup_info(g, out, 2);
        out << ' ' << std::string(100, '=') << '\n';
    }
}

// ---------------------------------------------------------------- UNFORMATTED RECORD

void write_spacegroup(std::ostream& out, const SPACEG_TYPE& g) {
    // The record is put together in memory and written in one piece. Order, widths and padding
    // must match read_spacegroup step by step, and the total must come to kSpacegroupRecordBytes,
    // or the reader rejects it.
    std::vector<unsigned char> buf;
    buf.reserve(kSpacegroupRecordBytes);
    seqrec::Writer w(buf);
    // texts are blank-padded; the limit texts of a record never set stay zero bytes
    auto text = [&](const std::string& t, std::size_t width) { w.put_text(t.empty() ? std::string(width, ' ') : t, width); };
    // True is stored as -1, with all bits set, and false as 0. The reader tests the lowest bit
    // alone, so it also accepts a true stored as 1.
    auto logical = [&](bool v) { w.put(std::int32_t(v ? -1 : 0)); };
    w.put(std::int32_t(g.number));
    text(g.hall_symbol, 40);
    text(g.hm_symbol, 40);
    text(g.old_symbols[0], 40);
    text(g.old_symbols[1], 40);
    text(g.schoenflies, 6);
    text(g.patterson_symbol, 8);
    text(g.setting_code, 8);
    // The number and the texts take 4 + 4*40 + 6 + 8 + 8 = 186 bytes; two more make 188, so the
    // integers that follow start on a multiple of four.
    w.pad(2);
    for (int v : {g.n_operators, g.n_symops, g.n_independent}) w.put(std::int32_t(v));
    // Runs over the whole list and not just n_operators, so the record length does not depend on
    // the group.
    for (std::size_t k = 0; k < g.operators.size(); ++k) {
        const symmetry_operator& op = g.operators[k];
        for (int v : op.rotation) w.put(std::int32_t(v));
        w.put_all(op.translation);
    }
    for (std::size_t k = 0; k < g.operator_texts.size(); ++k) text(g.operator_texts[k], 40);
    w.put(std::int32_t(g.n_centring));
    for (const Vec3& v : g.centring_vectors) w.put_all(v);
    w.put(g.lattice_letter);
    // One byte of lattice letter and three of padding make up four.
    w.pad(3);
    for (int v : {g.laue_code, g.point_group_code, g.centrosymmetry, g.crystal_system, g.n_origin_shifts})
        w.put(std::int32_t(v));
    for (const Vec3& v : g.origin_shifts) w.put_all(v);
    w.put(std::int32_t(g.n_alternate_origins));
    for (const Vec3& v : g.alternate_origins) w.put_all(v);
    for (bool b : g.polar) logical(b);
    w.put_all(g.asu_upper);
    for (int v : g.asu_upper_inclusive) w.put(std::int32_t(v));
    w.put_text(g.asu_text, 80);
    w.put_all(g.cheshire_upper);
    w.put_text(g.cheshire_text, 80);
    logical(g.defined);
    w.put(std::int32_t(g.csd_count));
    w.put(g.csd_percentage);
    w.put(std::int32_t(g.csd_rank));
    logical(g.is_standard);
    w.put(std::int32_t(g.standard_index));
    text(g.basis_from_standard, 46);
    text(g.basis_to_standard, 17);
    // The two basis texts take 46 + 17 = 63 bytes, and one more makes 64.
    w.pad(1);
    w.put(std::int32_t(g.table_position));
    seqrec::write_record(out, buf);
}

void read_spacegroup(std::istream& in, SPACEG_TYPE& g, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    // Cleared before reading, so after a failure the caller holds a default group together with
    // the error, not the previous contents.
    g = SPACEG_TYPE{};
    std::optional<std::vector<unsigned char>> rec = seqrec::read_record(in);
    // The length must match exactly. This is tested before any field is taken, so a short or
    // foreign record never fills the group halfway.
    if (!rec || rec->size() != std::size_t(kSpacegroupRecordBytes)) {
        errormod::error_set(error, "Error on reading space group");
        return;
    }
    seqrec::Reader r(rec->data(), rec->size());
    auto i32 = [&] { return int(r.get<std::int32_t>()); };
    auto logical = [&] { return (r.get<std::int32_t>() & 1) != 0; };
    g.number = i32();
    g.hall_symbol = r.get_text(40);
    g.hm_symbol = r.get_text(40);
    g.old_symbols[0] = r.get_text(40);
    g.old_symbols[1] = r.get_text(40);
    g.schoenflies = r.get_text(6);
    g.patterson_symbol = r.get_text(8);
    g.setting_code = r.get_text(8);
    r.skip(2);
    g.n_operators = i32();
    g.n_symops = i32();
    g.n_independent = i32();
    // Operators and texts past the count are held only when the file has
    // something there.
    const std::size_t count = std::size_t(std::clamp(g.n_operators, 0, kMaxOperators));
    // Each slot is read even when it is not kept, because the reader moves forward only by
    // reading; leaving one out would shift all later fields.
    for (std::size_t k = 0; k < g.operators.size(); ++k) {
        symmetry_operator op;
        for (int& v : op.rotation) v = i32();
        r.get_all(op.translation);
        const symmetry_operator blank{};
        if (k < count || std::memcmp(&op, &blank, sizeof op) != 0) g.operators[k] = op;
    }
    // The text is taken in the first part of the if, before the test, so the reader advances for
    // dropped texts too.
    for (std::size_t k = 0; k < g.operator_texts.size(); ++k)
        if (std::string t = r.get_text(40); k < count || !t.empty()) g.operator_texts[k] = std::move(t);
    g.n_centring = i32();
    for (Vec3& v : g.centring_vectors) r.get_all(v);
    g.lattice_letter = r.get<char>();
    r.skip(3);
    g.laue_code = i32();
    g.point_group_code = i32();
    g.centrosymmetry = i32();
    g.crystal_system = i32();
    g.n_origin_shifts = i32();
    for (Vec3& v : g.origin_shifts) r.get_all(v);
    g.n_alternate_origins = i32();
    for (Vec3& v : g.alternate_origins) r.get_all(v);
    for (bool& b : g.polar) b = logical();
    r.get_all(g.asu_upper);
    for (int& v : g.asu_upper_inclusive) v = i32();
    g.asu_text = r.get_text(80);
    r.get_all(g.cheshire_upper);
    g.cheshire_text = r.get_text(80);
    g.defined = logical();
    g.csd_count = i32();
    g.csd_percentage = r.get<float>();
    g.csd_rank = i32();
    g.is_standard = logical();
    g.standard_index = i32();
    g.basis_from_standard = r.get_text(46);
    g.basis_to_standard = r.get_text(17);
    r.skip(1);
    // Kept as read, like standard_index and the symmetry codes; only the counts are limited below.
    // Code that indexes the table with it has to test the range first, as spaceg_extinction_symbol
    // does.
    g.table_position = i32();
    // counts from a damaged file must not index past the record's lists
    g.n_operators = std::max(0, std::min(g.n_operators, kMaxOperators));
    g.n_symops = std::max(0, std::min(g.n_symops, kMaxOperators));
    g.n_independent = std::max(0, std::min(g.n_independent, kMaxOperators));
    g.n_centring = std::max(0, std::min(g.n_centring, kMaxCentring));
    g.n_origin_shifts = std::max(0, std::min(g.n_origin_shifts, kMaxOriginShifts));
    g.n_alternate_origins = std::max(0, std::min(g.n_alternate_origins, kMaxAlternateOrigins));
}

// ---------------------------------------------------------------- EXTINCTION SYMBOLS

int extinction_symbol_lookup(int k) {
    // Both k, a row of the built-in settings, and the result count from 1, with 0 for not found.
    // The search does not stop at a match, so if several entries list the same row the last one
    // counts.
    int entry = 0;
    for (int e = 0; e < kExtinctionEntries; ++e) {
        const ExtinctionEntry& x = extinction_entries[std::size_t(e)];
        for (int i = 0; i < x.count; ++i)
            if (x.settings[std::size_t(i)] == k) entry = e + 1;
    }
    return entry;
}

// Goes from the Hermann-Mauguin symbol to its row in the built-in settings, and from that row to
// the extinction entry. A single blank is returned when the group has no number or either step
// finds nothing.
std::string spaceg_extinction_symbol(const SPACEG_TYPE& g) {
    if (g.number == 0) return " ";
    int row = 0;
    // Only the row number passed back through the pointer is used. With short_names false the
    // symbol must match a name key of the settings.
    lookup_hm_symbol(g.hm_symbol, false, &row);
    // A record named otherwise than the library (C m c e) has the row of
    // its library symbol.
    if (row == 0 && g.table_position >= 0 && std::size_t(g.table_position) < spacegroup_table.size())
        lookup_hm_symbol(spacegroup_table[std::size_t(g.table_position)].hm_symbol, false, &row);
    const int entry = row == 0 ? 0 : extinction_symbol_lookup(row);
    return entry == 0 ? std::string(" ") : trim(extinction_entries[std::size_t(entry - 1)].symbol);
}

void write_extinction_symbols(std::ostream& out) {
    out << "#;Extinction Symbol;Space Groups\n";
    // Starting at -1 gives the first entry a heading even when it lists no settings and so has
    // system 0.
    int previous = -1;
    for (int e = 0; e < kExtinctionEntries; ++e) {
        const ExtinctionEntry& x = extinction_entries[std::size_t(e)];
        // The crystal system of an entry is that of its first listed setting, whose row number
        // counts from 1.
        int system = x.count > 0 ? crystal_system_of_number(builtin_settings[std::size_t(x.settings[0] - 1)].number) : 0;
        // Systems 5 and 6 share one heading; without the merge a new heading would appear at each
        // change between them.
        if (system == 5) system = 6;
        // A heading is written whenever the system changes from one entry to the next, so the
        // grouping rests on the order of the table.
        if (system != previous) {
            out << (system == 6 ? std::string("Trigonal/Hexagonal") : std::string(crystal_system_name(system))) << '\n';
            previous = system;
        }
        out << e + 1 << ';' << trim(x.symbol) << ';';
        for (int i = 0; i < x.count; ++i) {
            const SettingRow& r = builtin_settings[std::size_t(x.settings[std::size_t(i)] - 1)];
            std::string hm;
            // Blanks are dropped to keep each name in one piece: P 1 21/c 1 of number 14 is
            // written as P121/c1(14).
            for (const char* c = r.hm; *c; ++c)
                if (*c != ' ') hm.push_back(*c);
            out << (i ? ", " : "") << hm << '(' << r.number << ')';
        }
        out << '\n';
    }
}

}  // namespace spginfom

// XYZ coordinate lists and FRA fractional-coordinate files.

#include "core/crystal/cell_check.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text_names.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace structure_formats {

namespace {

// A free-format integer at the start of a line: its first word (ended by a
// blank or a comma) must be a whole number.
bool first_integer(std::string_view line, int& value) {
    // The word must be a number from end to end: "12,5" gives 12 and "+7" gives 7, while "12abc"
    // and "1.5" are refused. On failure value keeps what it held before.
    const std::string t = trimmed(line);
    std::size_t end = 0;
    while (end < t.size() && t[end] != ' ' && t[end] != ',' && t[end] != '\t') ++end;
    const std::string word = t.substr(0, end);
    if (word.empty()) return false;
    std::size_t i = (word[0] == '+' || word[0] == '-') ? 1 : 0;
    // A sign with no digit after it is not a number.
    if (i >= word.size()) return false;
    for (std::size_t k = i; k < word.size(); ++k)
        if (!textutil::is_digit(word[k])) return false;
    // The digits have been checked, but a number too large for an int still makes stoi throw; it
    // then counts as unreadable like any other bad word.
    try {
        value = std::stoi(word);
    } catch (...) {
        return false;
    }
    return true;
}

// The label is the only source of the element in these formats. The readers call this as their
// last step, once the atom list is complete and accepted.
void set_elements_from_labels(AtomList& atoms) {
    for (auto& a : atoms) a.element_index = elements::element_entry_of_symbol(trimmed(a.label));
}

// Makes the symbol exactly two characters wide, so that the coordinate columns line up for
// one-letter and two-letter elements alike.
std::string symbol2(const atom_basic::ATOM_TYPE& a) {
    std::string s = atom_basic::atom_element_symbol_trim(a);
    s.resize(2, ' ');
    return s;
}

}  // namespace

void read_coord_list(TEXT_SOURCE& source, const CELL_TYPE& cell, AtomList& atoms, ERROR_TYPE& err) {
    errormod::error_clear(err);
    atoms.clear();
    std::string line;
    int n = 0;
    if (!next_line(source, line, kLineWidth) || !first_integer(line, n)) {
        errormod::error_set(err, line_error(1));
        return;
    }
    if (n <= 0) {
        // A negative count is no more a structure than a zero one.
        errormod::error_set(err, "Cannot read this file");
        return;
    }
    if (!next_line(source, line, kLineWidth)) {
        errormod::error_set(err, line_error(2));
        return;
    }
    for (int k = 1; k <= n; ++k) {
        if (!next_line(source, line, kLineWidth)) {
            // The line for atom k is missing, so k - 1 atoms were found.
            errormod::error_set(err, "Line 1 of file " + trimmed(source.name()) + " gives " + std::to_string(n) +
                                         " atoms, but the file ends after " + std::to_string(k - 1));
            return;
        }
        std::string rest = trimmed(line);
        const std::size_t sp = rest.find(' ');
        const std::string word = rest.substr(0, sp);
        rest = sp == std::string::npos ? std::string() : rest.substr(sp);
        const std::vector<float> v = numbers_of(rest);
        // The form is strict: a symbol of one or two letters and exactly three numbers. A label
        // such as C1, or a fourth number on the line, is an error. Atom k stands on line k + 2,
        // after the two heading lines.
        if (word.empty() || word.size() > 2 || !textutil::all_letters(word, static_cast<int>(word.size())) || v.size() != 3) {
            errormod::error_set(err, line_error(k + 2));
            return;
        }
        atom_basic::ATOM_TYPE a;
        a.label = word;
        atom_basic::atom_set_position(a, {v[0], v[1], v[2]});
        atoms.push_back(a);
    }
    // What follows the atoms is nothing, or the count line of a further
    // frame (the first frame is read); another atom line means the count
    // is wrong.
    for (int k = n + 3; next_line(source, line, kLineWidth); ++k) {
        if (blank(line)) continue;
        int next = 0;
        if (!first_integer(line, next))
            errormod::error_set(err, line_error(k) + " in file " + trimmed(source.name()) +
                                         ": more atom lines than the " + std::to_string(n) + " given on line 1");
        break;
    }
    if (err.error) {
        atoms.clear();
        return;
    }
    // The file's positions are Cartesian and the atom list holds fractional ones, so the caller's
    // cell must be set before the call. The conversion waits until the whole list has been
    // accepted.
    atomlist::atoms_apply_matrix(atoms, cell.deorth);
    set_elements_from_labels(atoms);
}

std::string coord_list_text(const AtomList& atoms, const CELL_TYPE& cell, const std::string& title) {
    AtomList copy = atoms;
    atomlist::atoms_apply_matrix(copy, cell.orth);
    std::string out = std::to_string(copy.size()) + "\n" + std::string(textutil::trim_right(title)) + "\n";
    for (const auto& a : copy)
        out += symbol2(a) + " " + fmt_f(a.x, 10, 5) + " " + fmt_f(a.y, 10, 5) + " " + fmt_f(a.z, 10, 5) + "\n";
    return out;
}

namespace {

// One atom line of either FRA form; false when it has fewer than 3 numbers.
bool fra_atom(const std::string& line, atom_basic::ATOM_TYPE& a, bool& b_flag, bool& occ_flag) {
    // The two flags are only ever cleared here, so the caller sets them to true before the first
    // atom; after the last one they tell whether every line had the value. With "C1 0.1 0.2 0.3
    // 0.5" the B is set to 0.5 and occ_flag is cleared.
    std::string rest = trimmed(line);
    const std::size_t sp = rest.find(' ');
    std::string label = rest.substr(0, sp);
    rest = sp == std::string::npos ? std::string() : rest.substr(sp);
    const std::vector<float> v = numbers_of(rest);
    if (v.size() < 3) return false;
    if (label.size() > atom_basic::kLabelLength) label.resize(atom_basic::kLabelLength);
    // Starting from a fresh record gives a missing B or occupancy its default, not the value of an
    // earlier atom.
    a = atom_basic::ATOM_TYPE{};
    a.label = label;
    atom_basic::atom_set_position(a, {v[0], v[1], v[2]});
    if (v.size() >= 4) a.b_iso = v[3];
    else b_flag = false;
    if (v.size() >= 5) a.occupancy = v[4];
    else occ_flag = false;
    return true;
}

}  // namespace

// This form has no title and no cell: each line is an atom unless it is blank or starts with ! or
// >. Skipped lines are still counted, so a message names the line as an editor shows it. The
// coordinates are kept as they stand.
void read_fra_simple(TEXT_SOURCE& source, AtomList& atoms, bool& b_on_every_line,
                     bool& occupancy_on_every_line, ERROR_TYPE& err) {
    errormod::error_clear(err);
    atoms.clear();
    b_on_every_line = occupancy_on_every_line = true;
    std::string line;
    int line_no = 0;
    while (next_line(source, line, kLineWidth)) {
        ++line_no;
        textutil::blank_nonprintable(line);
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '!' || t[0] == '>') continue;
        atom_basic::ATOM_TYPE a;
        if (!fra_atom(t, a, b_on_every_line, occupancy_on_every_line)) {
            errormod::error_set(err, line_error(line_no) + " in file " + trimmed(source.name()));
            return;
        }
        atoms.push_back(a);
    }
    if (atoms.empty()) {
        errormod::error_set(err, "Cannot read file " + trimmed(source.name()));
        return;
    }
    set_elements_from_labels(atoms);
}

// The form with a heading: a title line that is ignored, a line with exactly six cell parameters,
// then the atoms. The caller's cell is left alone until the atoms have been read, so a failed read
// does not change it.
void read_fra_file(TEXT_SOURCE& source, CELL_TYPE& cell, bool keep_cell, AtomList& atoms,
                   bool& b_on_every_line, bool& occupancy_on_every_line, ERROR_TYPE& err) {
    errormod::error_clear(err);
    atoms.clear();
    b_on_every_line = occupancy_on_every_line = true;
    const std::string name = trimmed(source.name());
    std::string line;
    if (!next_line(source, line, kLineWidth)) {
        errormod::error_set(err, line_error(1) + " in file " + name);
        return;
    }
    if (!next_line(source, line, kLineWidth)) {
        errormod::error_set(err, line_error(2) + " in file " + name);
        return;
    }
    textutil::blank_nonprintable(line);
    const std::vector<float> p = numbers_of(line);
    if (p.size() != 6) {
        errormod::error_set(err, line_error(2) + " in file " + name);
        return;
    }
    // The cell is tested before it is used, since with impossible angles or lengths the matrices
    // built from it below would be meaningless.
    if (const std::string fault = unit_cell::cell_parameters_fault({p[0], p[1], p[2], p[3], p[4], p[5]});
        !fault.empty()) {
        errormod::error_set(err, line_error(2) + " in file " + name + ": the cell is no unit cell (" + fault + ")");
        return;
    }
    int line_no = 2;
    while (next_line(source, line, kLineWidth)) {
        ++line_no;
        textutil::blank_nonprintable(line);
        if (blank(line)) continue;
        textutil::remove_parentheses(line);
        atom_basic::ATOM_TYPE a;
        if (!fra_atom(line, a, b_on_every_line, occupancy_on_every_line)) {
            errormod::error_set(err, line_error(line_no) + " in file " + name);
            return;
        }
        atoms.push_back(a);
    }
    if (atoms.empty()) {
        errormod::error_set(err, "Cannot read this file");
        return;
    }
    const unit_cell::Cell6 params{p[0], p[1], p[2], p[3], p[4], p[5]};
    if (!keep_cell) {
        unit_cell::cell_init_from_parameters(cell, params);
    } else {
        // The caller's cell stays, so the atoms are moved into it: fractional in the file's cell,
        // then Cartesian, then fractional in the caller's. With right-angled cells of edge 10 in
        // the file and 20 in the program, x = 0.5 becomes 5 and then 0.25, and distances between
        // atoms are kept.
        atomlist::atoms_apply_matrix(atoms, unit_cell::orth_matrix_from_parameters2(params));
        atomlist::atoms_apply_matrix(atoms, cell.deorth);
    }
    set_elements_from_labels(atoms);
}

// Writes the form read_fra_file takes, with the coordinates left fractional. B and occupancy are
// not written, so reading the text back clears both flags.
std::string fra_text(const AtomList& atoms, const CELL_TYPE& cell, const std::string& title) {
    std::string out = std::string(textutil::trim_right(title)) + "\n";
    for (float v : unit_cell::cell_get_parameters(cell)) out += " " + fmt_f(v, 10, 5);
    out += "\n";
    for (const auto& a : atoms)
        out += symbol2(a) + " " + fmt_f(a.x, 10, 5) + " " + fmt_f(a.y, 10, 5) + " " + fmt_f(a.z, 10, 5) + "\n";
    return out;
}

}  // namespace structure_formats

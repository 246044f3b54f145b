// z-matrix files and MOPAC input: molecules by internal coordinates (or, in
// MOPAC, Cartesian ones) in the default or a kept cell.
#include <algorithm>
#include <cmath>

#include "core/crystal/geometry.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text_names.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_geometry.hpp"
#include "core/structure/zmatrix.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace structure_formats {

namespace {

// A torsion as read into (-180, 180]; an infinite one is kept as the file
// gave it, so that what the reader stores still shows it.
float read_torsion(float t) {
    return std::isfinite(t) ? geometry::wrap_angle_deg(t, geometry::AngleEnds::HalfOpen) : t;
}

// The first word of an atom line and the numbers after it. reals and ints run in parallel: the
// readers take a value from reals and a reference from ints by the number's place in the line.
struct SplitLine {
    std::string word;
    std::vector<float> reals;
    std::vector<int> ints;
};

// Cuts at the first blank. A line of one word gives that word and no numbers, so the callers'
// check on the count of reals also covers it. Text after the numbers ends the list without an
// error.
SplitLine split_line(std::string_view line) {
    SplitLine s;
    std::string t = trimmed(line);
    const std::size_t sp = t.find(' ');
    s.word = t.substr(0, sp);
    s.reals = numbers_of(sp == std::string::npos ? std::string_view() : std::string_view(t).substr(sp), &s.ints);
    return s;
}

// Runs once the atoms are placed, on the labels the reader took as they stood in the file.
void set_elements_from_labels(AtomList& atoms) {
    for (auto& a : atoms) a.element_index = elements::element_entry_of_symbol(trimmed(a.label));
}

// Places the atoms of the z-matrix and expresses them in the cell; false
// when an atom names a reference outside the list or references that give
// no direction (its 0-based position in `bad`).
bool place_atoms(AtomList& atoms, atomlist::InternalTable& table, atomlist::ReferenceTable& refs,
                 const CELL_TYPE& cell, int& bad, std::string& why) {
    const int n = static_cast<int>(atoms.size());
    // Atom i (1-based) is placed from min(i - 1, 3) distinct atoms before it,
    // at a distance above 0 from the first of them.
    for (int k = 0; k < n; ++k) {
        // refs is indexed from 0 but holds numbers from 1, so atom k + 1 may only name 1..k. For k
        // = 2, the third atom, two references are checked and each must be 1 or 2.
        const auto& r = refs[static_cast<std::size_t>(k)];
        const int needed = std::min(k, 3);
        for (int j = 0; j < needed; ++j) {
            const int ref = r[static_cast<std::size_t>(j)];
            if (ref < 1 || ref > k) {
                bad = k;
                why = "atom " + std::to_string(k + 1) + " is placed from atom " + std::to_string(ref) +
                      (ref == k + 1 ? ", itself" : ref < 1 ? ", which does not exist" : ", which comes after it");
                return false;
            }
            // Compares with the references already accepted for this atom: a repeated atom would
            // leave the angle or the torsion undefined.
            for (int i = 0; i < j; ++i)
                if (r[static_cast<std::size_t>(i)] == ref) {
                    bad = k;
                    why = "atom " + std::to_string(k + 1) + " is placed from atom " + std::to_string(ref) + " twice";
                    return false;
                }
        }
        // Written as a negated comparison so that a distance that is not a number is refused too.
        // The first atom has no distance to check.
        if (k >= 1 && !(table[static_cast<std::size_t>(k)][0] > 0.0f)) {
            bad = k;
            why = "atom " + std::to_string(k + 1) + " has the distance " +
                  numfmt::short_real(table[static_cast<std::size_t>(k)][0], 6) + ", not above 0";
            return false;
        }
    }
    // Converts table in place: until here a row holds distance, angle and torsion, afterwards the
    // Cartesian position that the loop below stores. The references must have been checked first.
    // A result above 0 is the number, from 1, of the atom that could not be placed.
    const int failed = atomlist::zmatrix_to_cartesian(n, table, refs);
    if (failed > 0) {
        bad = failed - 1;
        why = "atom " + std::to_string(failed) + " cannot be placed: its reference atoms give no direction";
        return false;
    }
    for (int k = 0; k < n; ++k) {
        atom_basic::atom_set_position(atoms[static_cast<std::size_t>(k)], table[static_cast<std::size_t>(k)]);
    }
    // Only now, with all positions set, do the atoms go from Cartesian to fractional coordinates.
    atomlist::atoms_apply_matrix(atoms, cell.deorth);
    return true;
}

std::string neutral_symbol(const atom_basic::ATOM_TYPE& a) { return atom_basic::atom_element_symbol_trim(a); }

// Pads to w characters; a longer text is kept whole, not cut.
std::string left(std::string s, std::size_t w) {
    if (s.size() < w) s.resize(w, ' ');
    return s;
}

}  // namespace

// Reads a line that is ignored, a line with the atom count, then one line per atom, so atom k
// stands on line k + 2. The rows are only collected while reading; place_atoms turns them into
// positions at the end, and elements are set last.
void read_zmt(TEXT_SOURCE& source, const CELL_TYPE& cell, AtomList& atoms, ERROR_TYPE& err) {
    errormod::error_clear(err);
    atoms.clear();
    auto fail = [&](int line) { errormod::error_set(err, line_error(line) + " of zmt file"); };
    std::string line;
    if (!next_line(source, line, kLineWidth)) return fail(1);
    if (!next_line(source, line, kLineWidth)) return fail(2);
    std::vector<int> ints;
    const std::vector<float> first = numbers_of(line, &ints);
    // The count must be a whole number: 3 or 3.0 passes, 2.5 fails. Testing for an empty list
    // first also protects the use of ints[0] below.
    if (first.empty() || std::floor(first[0]) != first[0]) return fail(2);
    const int n = ints[0];
    if (n < 1) {
        errormod::error_set(err, "Error in zmt file: not atoms are defined");
        return;
    }
    atomlist::InternalTable table;
    atomlist::ReferenceTable refs;
    // Numbers required of atoms 1, 2 and 3: a reference; then also a distance; then also a second
    // reference and an angle. From atom 4 on it is six. The first atom must carry a reference
    // although nothing is placed from it.
    static constexpr std::size_t kNeeded[] = {1, 2, 4};
    for (int k = 1; k <= n; ++k) {
        if (!next_line(source, line, kLineWidth)) return fail(k + 2);
        textutil::blank_nonprintable(line);
        const SplitLine s = split_line(line);
        const std::size_t need = k <= 3 ? kNeeded[k - 1] : 6;
        if (s.word.empty() || s.word.size() > 2 || s.reals.size() < need) return fail(k + 2);
        std::array<float, 3> v{};
        std::array<int, 3> r{};
        // References and values alternate, so references sit at even places and values at odd
        // ones. As a fourth atom, "H 1 1.09 2 109.5 3 120" gives r = {1, 2, 3} and v = {1.09,
        // 109.5, -120}.
        r[0] = s.ints[0];
        if (k >= 2) v[0] = s.reals[1];
        if (k >= 3) {
            r[1] = s.ints[2];
            v[1] = s.reals[3];
        }
        if (k >= 4) {
            r[2] = s.ints[4];
            // Wrapped first, negated second: 270 in the file becomes -90 and enters the table as
            // 90.
            v[2] = -read_torsion(s.reals[5]);
        }
        atom_basic::ATOM_TYPE a;
        a.label = s.word;
        atoms.push_back(a);
        table.push_back(v);
        refs.push_back(r);
    }
    int bad = 0;
    std::string why;
    if (!place_atoms(atoms, table, refs, cell, bad, why)) {
        atoms.clear();
        fail(bad + 3);
        err.message += ": " + why;
        return;
    }
    set_elements_from_labels(atoms);
}

std::string zmt_text(const AtomList& atoms, const BondList& bonds, const CELL_TYPE& cell) {
    AtomList copy = atoms;
    BondList b = bonds;
    // Bonds naming atoms outside the list place nothing.
    std::erase_if(b, [&](const connect_mod::BOND_TYPE& x) {
        return x.atom1 < 1 || x.atom2 < 1 || x.atom1 > static_cast<int>(copy.size()) ||
               x.atom2 > static_cast<int>(copy.size());
    });
    // Gives atoms without a bond one to their nearest neighbour, so that the z-matrix can reach
    // them. The test reads b afresh for each atom, so bonds added for earlier atoms count. A lone
    // atom has no neighbour to look for.
    for (int i = 1; i <= static_cast<int>(copy.size()); ++i) {
        bool bonded = false;
        for (const auto& x : b) bonded = bonded || x.atom1 == i || x.atom2 == i;
        if (!bonded && copy.size() > 1) atomlist::bond_to_nearest_atom(copy, b, i, cell);
    }
    // The neighbour search above works on the fractional atoms and the cell; the internal
    // coordinates are measured on Cartesian ones, so the conversion has to stand between the two.
    atomlist::atoms_apply_matrix(copy, unit_cell::orth_matrix_from_parameters2(unit_cell::cell_get_parameters(cell)));
    atomlist::InternalTable table;
    atomlist::ReferenceTable refs;
    atomlist::cartesian_to_zmatrix(copy, b, table, refs);
    // An empty first line and the count on the second, the layout read_zmt expects.
    std::string out = "\n" + std::to_string(copy.size()) + "\n";
    for (std::size_t k = 0; k < copy.size(); ++k) {
        // The neutral symbol: the reader takes words of two characters only.
        std::string line = left(neutral_symbol(copy[k]), 8) + "  " + fmt_i(refs[k][0], 6);
        if (k >= 1) line += fmt_f(table[k][0], 8, 3);
        if (k >= 2) line += fmt_i(refs[k][1], 6) + fmt_f(table[k][1], 10, 3);
        if (k >= 3) {
            float t = table[k][2];
            // Torsions are written from 0 up: -60 becomes 300.0, which read_torsion wraps back to
            // -60.
            if (t < 0) t += 360.0f;
            line += fmt_i(refs[k][2], 6) + fmt_f(t, 10, 1);
        }
        out += line + "\n";
    }
    return out;
}

namespace {

// The lines of a MOPAC file, and the number of header lines before the
// first line with `numbers` numbers after a word of one or two characters.
int mopac_header(const std::vector<std::string>& lines, std::size_t numbers) {
    // Stops at three header lines even when none of them looks like an atom; reading then starts
    // at the fourth line, and a bad line there is reported. A title such as "H2 in water" has a
    // short first word but not the required numbers, so it stays in the header.
    int h = 0;
    for (const std::string& line : lines) {
        if (h >= 3) break;
        const SplitLine s = split_line(line);
        if (!s.word.empty() && s.word.size() <= 2 && s.reals.size() == numbers) break;
        ++h;
    }
    return h;
}

// Collects the whole text first, because the header length is found by looking ahead and
// read_zmt_file needs it again for its error message.
std::vector<std::string> all_lines(TEXT_SOURCE& source) {
    std::vector<std::string> lines;
    std::string line;
    while (next_line(source, line, kLineWidth)) {
        textutil::blank_nonprintable(line);
        lines.push_back(line);
    }
    return lines;
}

// Reads atoms from the end of the header to the first blank line or the end of the text. take is
// called right after an atom is added, which keeps the caller's own rows in step with atoms. On
// failure the atoms read so far remain, and the callers clear them.
template <class Take>
bool read_mopac_atoms(const std::vector<std::string>& lines, std::size_t numbers, AtomList& atoms, int& bad_line,
                      Take take) {
    const int h = mopac_header(lines, numbers);
    for (std::size_t i = static_cast<std::size_t>(h); i < lines.size(); ++i) {
        if (blank(lines[i])) break;
        const SplitLine s = split_line(lines[i]);
        if (s.word.empty() || s.word.size() > 2 || s.reals.size() < numbers) {
            // Line numbers count from 1 and include the header.
            bad_line = static_cast<int>(i) + 1;
            return false;
        }
        atom_basic::ATOM_TYPE a;
        a.label = s.word;
        atoms.push_back(a);
        take(s);
    }
    return true;
}

}  // namespace

// Each atom line, the first three included, needs nine numbers: distance, angle and torsion, each
// followed by a number that is skipped, then three references. "H 1.09 1 109.5 1 120 1 1 2 3" as
// fourth atom gives {1.09, 109.5, -120} and references {1, 2, 3}.
void read_zmt_file(TEXT_SOURCE& source, const CELL_TYPE& cell, AtomList& atoms, ERROR_TYPE& err) {
    errormod::error_clear(err);
    atoms.clear();
    const std::vector<std::string> lines = all_lines(source);
    atomlist::InternalTable table;
    atomlist::ReferenceTable refs;
    int bad = 0;
    const bool ok = read_mopac_atoms(lines, 9, atoms, bad, [&](const SplitLine& s) {
        // The number of the atom being added, taken before its row is pushed; from the fourth on
        // the torsion is wrapped and negated.
        const std::size_t j = table.size() + 1;
        const float t = j >= 4 ? -read_torsion(s.reals[4]) : s.reals[4];
        table.push_back({s.reals[0], s.reals[2], t});
        refs.push_back({s.ints[6], s.ints[7], s.ints[8]});
    });
    if (ok && atoms.empty()) {
        errormod::error_set(err, "No atoms in zmt file " + trimmed(source.name()));
        return;
    }
    int placed_bad = 0;
    std::string why;
    if (ok && !place_atoms(atoms, table, refs, cell, placed_bad, why)) {
        bad = mopac_header(lines, 9) + placed_bad + 1;
    } else if (ok) {
        set_elements_from_labels(atoms);
        return;
    }
    atoms.clear();
    // Reached from a bad line and from a failed placement; why is empty in the first case.
    errormod::error_set(err, line_error(bad) + " of zmt file" + (why.empty() ? std::string() : ": " + why));
}

// An atom line holds six numbers: x, y and z, each followed by one that is skipped. Positions wait
// in xyz, at the same index as their atoms, until the whole text has been read.
void read_mopac_file(TEXT_SOURCE& source, const CELL_TYPE& cell, AtomList& atoms, ERROR_TYPE& err) {
    errormod::error_clear(err);
    atoms.clear();
    const std::vector<std::string> lines = all_lines(source);
    int bad = 0;
    std::vector<std::array<float, 3>> xyz;
    if (!read_mopac_atoms(lines, 6, atoms, bad, [&](const SplitLine& s) {
            xyz.push_back({s.reals[0], s.reals[2], s.reals[4]});
        })) {
        atoms.clear();
        errormod::error_set(err, line_error(bad) + " of MOPAC file");
        return;
    }
    if (atoms.empty()) {
        errormod::error_set(err, "No atoms in MOPAC file " + trimmed(source.name()));
        return;
    }
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        atom_basic::atom_set_position(atoms[k], xyz[k]);
    }
    atomlist::atoms_apply_matrix(atoms, cell.deorth);
    set_elements_from_labels(atoms);
}

std::string mopac_text(const AtomList& atoms, const CELL_TYPE& cell, const std::string& title) {
    AtomList copy = atoms;
    atomlist::atoms_apply_matrix(copy, cell.orth);
    // Three header lines, the most that mopac_header passes over.
    std::string out = "PM6\n" + trimmed(title) + "\nAll coordinates are cartesian\n";
    for (const auto& a : copy) {
        // The neutral symbol: MOPAC (and the reader) take symbols of two characters.
        std::string line = left(neutral_symbol(a), 8);
        // The 1 after each coordinate brings the line to the six numbers read_mopac_file asks for;
        // 1.5 is written as 1.5000 in ten columns, then 1 in five.
        for (float v : atom_basic::atom_position(a)) line += fmt_f(v, 10, 4) + fmt_i(1, 5);
        out += line + "\n";
    }
    return out;
}

}  // namespace structure_formats

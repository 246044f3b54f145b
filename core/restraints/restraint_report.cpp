/*
 * Writes restraints as fixed-column text, one section for each kind asked for. A section takes its
 * title and header from a small table, then walks the whole list and formats the records of that
 * kind, summing differences on the way for the closing average. Atom numbers become labels through
 * helpers that turn a missing or out-of-range atom into a question mark, so an incomplete record
 * still prints a row. The list is only read, and output goes to the caller's stream.
 */
#include "core/restraints/restraint_report.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/restraints/restraint_geometry.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace rrestr {

namespace {

// Takes the absolute value because the first atom of an anti-bump pair may be stored negated.
std::string label_of(const atom_basic::AtomList& atoms, int number) {
    const int k = std::abs(number);
    if (k < 1 || k > static_cast<int>(atoms.size())) return "?";
    return std::string(textutil::trim_right(atoms[k - 1].label));
}

// The first 8 characters of the label, blank-padded to 8.
std::string label8(const atom_basic::AtomList& atoms, int number) {
    std::string s = label_of(atoms, number).substr(0, 8);
    s.resize(8, ' ');
    return s;
}

// The 0 for an absent atom is outside the valid numbers, so label_of shows it as "?".
int atom_at(const RESTRAINT_TYPE& r, std::size_t i) { return i < r.atoms.size() ? r.atoms[i] : 0; }

std::string centred_title(std::string_view title) {
    const int len = static_cast<int>(title.size());
    // Centres on an 80-column line: a title of 24 characters gets start 29, thus 28 blanks, and
    // fills columns 29 to 52. Titles must not exceed 80 characters, or start drops below 1.
    const int start = 41 - (len + 1) / 2;  // 1-based column
    std::string line(static_cast<std::size_t>(start - 1), ' ');
    line += title;
    if (line.size() < 80) line.resize(80, ' ');
    return line;
}

// The words are all padded to six characters, which keeps the column width constant.
const char* scope_word(int code) {
    switch (code) {
    case kScopeIntra: return "Intra ";
    case kScopeInter: return "Inter ";
    default: return "All   ";
    }
}

// The mean with 4 decimals in the shortest width, with a zero before the point.
std::string mean_text(double mean) {
    // The width of 20 is only room to format in; trimming then brings the text to its shortest
    // form.
    std::string s = numfmt::edit_f(mean, 20, 4);
    s = std::string(textutil::trim_both(s));
    if (!s.empty() && s[0] == '.') s.insert(0, "0");
    // Turns "-.5000" into "-0.5000"; the line before does the same for text without a sign.
    if (s.size() > 1 && s[0] == '-' && s[1] == '.') s.insert(1, "0");
    return s;
}

struct Section {
    const char* title;
    const char* header;
};

// The default branch stands for bond valence, which holds because print_restraints rejects kinds
// outside 1 to 5 first.
Section section_of(int kind) {
    switch (kind) {
    case kDistance:
        return {"Restraint(s) on distance", "   Num.    Atoms              Observed  Expected       Weight"};
    case kAngle:
        return {"Restraint(s) on angle", "   Num.    Atoms              Observed  Expected Angle            Weight"};
    case kPlane:
        return {"Restraint(s) on plane", "   Num.  Distance      Weight              Atoms"};
    case kAntiBump:
        return {"Anti-bump restraint(s)", "   Num.    Atoms               Observed       dmin        Weight"};
    default:
        return {"Bond valence restraint(s)",
                "   Num.   Atom               Observed   Expected   Sigma     Weight"};
    }
}

}  // namespace

void print_restraints(std::ostream& out, const RestraintList& list, int kind, const atom_basic::AtomList& atoms,
                      const unit_cell::CELL_TYPE& cell, bool show_scope) {
    using numfmt::edit_f;
    using numfmt::edit_i;
    if (kind < kDistance || kind > kBondValence) return;
    // The count is also the divisor of the averages below, so the return on 0 rules out a division
    // by zero.
    const int n = count_restraints_of_kind(list, kind);
    if (n == 0) return;
    const Section s = section_of(kind);
    out << '\n' << centred_title(s.title) << '\n' << s.header;
    if (kind == kDistance && show_scope) out << "   Type";
    out << '\n';
    double differences = 0.0;
    bool short_chain = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const RESTRAINT_TYPE& r = list[i];
        if (r.kind != kind) continue;
        // Numbers are places in the whole list, not in the section: after two distances the first
        // angle is listed as 3. They are therefore the positions that restraint_delete expects.
        const int num = static_cast<int>(i) + 1;
        std::string row;
        switch (kind) {
        case kDistance:
            row = "  " + edit_i(num, 3) + ")  " + label8(atoms, atom_at(r, 0)) + "  " + label8(atoms, atom_at(r, 1)) +
                  "  " + edit_f(r.value, 8, 3) + "  " + edit_f(r.target, 8, 3) + "  " +
                  numfmt::edit_es(r.weight, 15, 3);
            if (show_scope) row += std::string("   ") + scope_word(r.scope1);
            differences += std::fabs(r.value - r.target);
            break;
        case kAngle:
            row = "  " + edit_i(num, 3) + ") " + label8(atoms, atom_at(r, 0)) + " " + label8(atoms, atom_at(r, 1)) +
                  " " + label8(atoms, atom_at(r, 2)) + " " + edit_f(r.value, 8, 3) + "  " + edit_f(r.target, 8, 3) +
                  "  " + numfmt::edit_es(r.weight, 15, 3);
            differences += std::fabs(r.value - r.target);
            break;
        case kPlane: {
            atom_basic::AtomList copies;
            // The deviation is worked out anew from the present atoms instead of being read from
            // r.value; 0 is printed when restraint_atoms returns false.
            const float dev = restraint_atoms(r, atoms, copies) ? plane_mean_deviation(copies, cell) : 0.0f;
            row = "  " + edit_i(num, 3) + ") " + edit_f(dev, 8, 3) + "  " + edit_f(r.weight, 13, 3);
            // Trailing blanks go first, so exactly one blank precedes the atom list. The labels
            // here are not cut to 8 characters.
            row = std::string(textutil::trim_right(row)) + " ";
            for (std::size_t k = 0; k < r.atoms.size(); ++k) {
                if (k > 0) row += ",";
                row += label_of(atoms, r.atoms[k]);
            }
            break;
        }
        case kAntiBump: {
            const int first = atom_at(r, 0);
            // The "<" marks a pair closer than its target distance. Both alternatives are five
            // characters long, so the columns after them stay aligned.
            row = "  " + edit_i(num, 5) + ")  " + label8(atoms, first) + "  " + label8(atoms, atom_at(r, 1)) + "  " +
                  edit_f(r.value, 8, 3) + (r.value < r.target ? "<    " : "     ") + edit_f(r.target, 8, 3) +
                  std::string(10, ' ') + numfmt::edit_g(r.weight, 12, 5);
            // The negative sign is the short-chain flag. One such row is enough to print the
            // explanatory footnote after the section.
            if (first < 0) {
                row += " (*)";
                short_chain = true;
            }
            break;
        }
        default:
            row = "  " + edit_i(num, 5) + ")  " + label8(atoms, atom_at(r, 0)) + std::string(10, ' ') +
                  edit_f(r.value, 8, 3) + "  " + edit_f(r.target, 8, 3) + "  " + edit_f(r.sigma, 8, 3) + "  " +
                  edit_f(r.weight, 8, 3);
            break;
        }
        out << row << '\n';
    }
    if (kind == kDistance)
        out << "  Average of differences on distances = " << mean_text(differences / n) << '\n';
    else if (kind == kAngle)
        out << "  Average of differences on angles = " << mean_text(differences / n) << '\n';
    else if (kind == kAntiBump && short_chain)
        out << "  (*) Pair of atoms separated by chain shorter than 4 bonds\n";
}

void print_all_restraints(std::ostream& out, const RestraintList& list, const atom_basic::AtomList& atoms,
                          const unit_cell::CELL_TYPE& cell, bool show_scope) {
    if (list.empty()) return;
    // Kinds without records print nothing, not even a title. An anti-bump section needs its own
    // call to print_restraints.
    for (int kind : {kDistance, kAngle, kPlane, kBondValence}) print_restraints(out, list, kind, atoms, cell, show_scope);
}

}  // namespace rrestr

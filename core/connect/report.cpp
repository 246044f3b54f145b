/*
 * Turns bond, angle, torsion and neighbour lists into plain text. The stream version does all the
 * formatting; the file version runs it into a string first and then writes that string in one go.
 * Row lays out the bond, angle and torsion tables and applies the column switches, while the pair
 * list, the neighbour table and the semicolon lines build their own text and ignore them. Atom
 * numbers without a name appear as "?", except in the bond table, which prints a message line
 * instead.
 */
#include "core/connect/report.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

#include "core/crystal/atoms.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace connect_mod {

namespace {

// Resizing pads and cuts alike: "C1" gains eight blanks, and a 12-character name loses its last
// two characters.
std::string cell(std::string text) {
    text.resize(10, ' ');
    return text;
}

// Keeps only a pointer and a reference, so the switches and the stream must outlive it.
class Row {
public:
    Row(const std::vector<int>* columns, std::ostream& out) : columns_(columns), out_(out) {}
    void line(const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (shown(c)) text += cell(cells[c]);
        out_ << text << '\n';
    }

private:
    // Columns beyond the end of the switch list are shown: switches {0, 1} on a four-cell row hide
    // the first cell only.
    bool shown(std::size_t c) const { return !columns_ || c >= columns_->size() || (*columns_)[c] != 0; }
    const std::vector<int>* columns_;
    std::ostream& out_;
};

}  // namespace

void write_connectivity_report(const std::vector<std::string>& names, const ReportParts& parts, std::ostream& out) {
    const int n = static_cast<int>(names.size());
    auto name = [&](int a) { return (a >= 1 && a <= n) ? names[static_cast<std::size_t>(a - 1)] : std::string("?"); };
    auto atom_text = [&](int a) {
        return std::string(textutil::trim_both(atom_basic::atom_list_text(textutil::trim_both(name(a)), a)));
    };
    const std::string rule = "  " + std::string(50, '-');
    Row row(parts.columns, out);

    if (parts.pairs) {
        const PairList& p = *parts.pairs;
        // Only as many pairs as the list holds, whatever its count says.
        const int count = p.empty() ? 0 : std::clamp(p[0], 0, static_cast<int>((p.size() - 1) / 3));
        out << '\n' << rule << '\n' << std::string(25, ' ') << "ICONN table\n\n";
        out << "    bond                    ICONN(3)\n" << rule << '\n';
        for (int k = 0; k < count; ++k) {
            // p[0] is the count, so pair k starts at p[3k + 1]: for k = 1 the atoms are p[4] and
            // p[5], and the flag is p[6].
            const std::size_t at = static_cast<std::size_t>(3 * k);
            std::string line = "    " + atom_text(p[at + 1]) + "-" + atom_text(p[at + 2]);
            if (line.size() < 39) line.resize(39, ' ');  // the flag from column 40
            out << line << numfmt::int_text(p[at + 3]) << '\n';
        }
    }

    if (parts.neighbours) {
        out << '\n' << rule << '\n' << std::string(15, ' ') << "Table of connectivity\n\n";
        out << "    atom          bonds           with atom(s)\n" << rule << '\n';
        for (std::size_t i = 0; i < parts.neighbours->size(); ++i) {
            const auto& c = (*parts.neighbours)[i];
            const int count = std::clamp(c.count, 0, static_cast<int>(c.items.size()));
            std::string with;
            // Walks mark entries by negating them, so the absolute value names the right atom even
            // in a marked list.
            for (int k = 0; k < count; ++k) with += (k ? "," : "") + atom_text(std::abs(c.items[static_cast<std::size_t>(k)]));
            std::string line = "    " + atom_text(static_cast<int>(i) + 1);
            // Pads but never cuts: a longer atom text pushes the count to the right.
            if (line.size() < 21) line.resize(21, ' ');
            line += numfmt::int_text(count) + std::string(10, ' ') + with;
            out << line << '\n';
        }
    }

    // An empty bond list prints nothing, not even the heading, whereas empty angle and torsion
    // lists still get their heading row.
    if (parts.bonds && !parts.bonds->empty()) {
        if (parts.semicolons) {
            for (const BOND_TYPE& b : *parts.bonds)
                out << ';' << textutil::trim_both(parts.tag) << ';' << textutil::trim_both(name(b.atom1)) << ';'
                    << textutil::trim_both(name(b.atom2)) << ';' << numfmt::real_text(b.length) << '\n';
        } else {
            row.line({"Number  ", "Atom 1  ", "Atom 2  ", "Distance"});
            int k = 0;
            for (const BOND_TYPE& b : *parts.bonds) {
                // Counted before the check, so a rejected bond uses up its number and the others
                // keep their position in the list.
                ++k;
                if (b.atom1 > n || b.atom2 > n || b.atom1 < 1 || b.atom2 < 1) {
                    out << "Wrong bond between atom " << numfmt::int_text(b.atom1) << " and "
                        << numfmt::int_text(b.atom2) << "  N. of atoms: " << numfmt::int_text(n) << '\n';
                    continue;
                }
                row.line({numfmt::int_text(k), name(b.atom1), name(b.atom2), numfmt::real_text(b.length, 3)});
            }
        }
    }

    if (parts.angles) {
        row.line({"Number", "Atom 1", "Atom 2", "Atom 3", "Angle "});
        int k = 0;
        for (const angle_record& a : *parts.angles)
            row.line({numfmt::int_text(++k), name(a.atom1), name(a.atom2), name(a.atom3), numfmt::real_text(a.angle, 2)});
    }

    if (parts.torsions) {
        row.line({"Number", "Atom 1", "Atom 2", "Atom 3", "Atom 4", "Angle "});
        int k = 0;
        for (const TORSION_TYPE& t : *parts.torsions)
            row.line({numfmt::int_text(++k), name(t.t1), name(t.t2), name(t.t3), name(t.t4),
                      numfmt::real_text(t.angle, 2)});
    }
}

int write_connectivity_report(const std::vector<std::string>& names, const ReportParts& parts,
                              const std::string& file_name, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    // The text is complete before the file is opened, so an existing file is not truncated until
    // there is something to replace it with.
    std::ostringstream text;
    write_connectivity_report(names, parts, text);
    const std::string name(textutil::trim_both(file_name));
    auto fail = [&](const char* what) {
        errormod::error_set(err, what + name + "\nMessage: " + std::strerror(errno));
        return 1;
    };
    // Cleared so that a message from an earlier, unrelated failure is not reported for this file.
    errno = 0;
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    if (name.empty() || !file) return fail("Cannot open: ");
    const std::string body = text.str();
    file.write(body.data(), static_cast<std::streamsize>(body.size()));
    file.close();
    // Tested after close, because buffered text may reach the file only then; a failed write or a
    // failed flush both show up here.
    if (!file) return fail("Cannot write: ");
    return 0;
}

}  // namespace connect_mod

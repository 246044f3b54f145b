/*
 * Finds bond-valence parameters for a pair of elements with given valences in one global table,
 * and prints table rows or generates them from a parameter file. The table holds default rows
 * until init_bval_table has run, so lookups must come after it. A lookup takes the first row of
 * the pair in either element order and then searches on for nearer valences, which relies on rows
 * with the same first element standing together. Results are turned to the caller's element order
 * before they are returned.
 */
#include "core/restraints/bond_valence.hpp"

#include <cstdlib>
#include <ostream>

#include "core/crystal/chemtables.hpp"
#include "core/crystal/elements.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace bond_valence {

std::array<BOND_VALENCE_T, kBvalTableSize> bval_table{};

namespace {

// Sum of the two valence differences; 0 is an exact match. The unspecified valence 9 is treated as
// a plain number: asked for (4, -2), row (9, -2) is at 5 and row (3, -2) at 1, so the latter is
// preferred.
int distance(int v1, int v2, int p, int q) { return std::abs(v1 - p) + std::abs(v2 - q); }

int match_of(const BOND_VALENCE_T& row, int vp, int vq) {
    return ((row.val1 == vp && row.val2 == 9) || (row.val1 == 9 && row.val2 == vq)) ? 4 : 3;
}

// Row copied into result in the caller's order (a first).
void oriented_copy(BOND_VALENCE_T& result, const BOND_VALENCE_T& row, bool reversed) {
    result = row;
    // Elements and valences are exchanged together so that each valence stays with its element;
    // the other fields do not depend on the order.
    if (reversed) {
        std::swap(result.z1, result.z2);
        std::swap(result.val1, result.val2);
    }
}

std::string fixed10(float v) { return numfmt::fixed_text(v, 3, 10); }

}  // namespace

void init_bval_table() {
    const auto& rows = builtin_bval_rows();
    for (int n = 0; n < kBvalTableSize; ++n) {
        // A fresh record per row keeps the default match code and bond window, which the built-in
        // rows do not supply.
        BOND_VALENCE_T r;
        r.z1 = rows[n].z1;
        r.z2 = rows[n].z2;
        r.val1 = rows[n].val1;
        r.val2 = rows[n].val2;
        r.r0 = rows[n].r0;
        r.b = rows[n].b;
        bval_table[n] = r;
    }
}

void bval_lookup(BOND_VALENCE_T& result, int a, int b, int va, int vb) {
    result = BOND_VALENCE_T{};
    int first = -1;
    bool reversed = false;
    // The first hit fixes the orientation for the whole search. For two equal elements the first
    // branch applies and nothing is reversed.
    for (int n = 0; n < kBvalTableSize && first < 0; ++n) {
        const BOND_VALENCE_T& r = bval_table[n];
        if (r.z1 == a && r.z2 == b) {
            first = n;
        } else if (r.z1 == b && r.z2 == a) {
            first = n;
            reversed = true;
        }
    }
    // match_code stays 1 from the default record, and rmax 0 marks the pair as never bonded.
    if (first < 0) {
        result.z1 = a;
        result.z2 = b;
        result.rmax = 0.0f;
        return;
    }
    const int p = bval_table[first].z1, q = bval_table[first].z2;
    // The asked valences are put into the row's order. For a = 8, b = 26, va = -2, vb = 3 and a
    // row stored as 26, 8, the comparison uses vp = 3 and vq = -2, and the result is swapped back
    // to 8, 26.
    const int vp = reversed ? vb : va, vq = reversed ? va : vb;
    oriented_copy(result, bval_table[first], reversed);
    int m = distance(bval_table[first].val1, bval_table[first].val2, vp, vq);
    if (m == 0) {
        result.match_code = 2;
        return;
    }
    result.match_code = match_of(bval_table[first], vp, vq);
    // Stops at the first row with another z1, so a row of this pair placed after that would not be
    // found.
    for (int n = first + 1; n < kBvalTableSize && bval_table[n].z1 == p; ++n) {
        const BOND_VALENCE_T& r = bval_table[n];
        if (r.z2 != q) continue;
        const int u = distance(r.val1, r.val2, vp, vq);
        // Only a strictly nearer row replaces the current one; on a tie the earlier row stays.
        if (u >= m) continue;
        oriented_copy(result, r, reversed);
        if (u == 0) {
            result.match_code = 2;
            return;
        }
        result.match_code = match_of(r, vp, vq);
        m = u;
    }
}

void bval_entry_oriented(BOND_VALENCE_T& result, int n, int element) {
    if (n < 1 || n > kBvalTableSize) {
        result = BOND_VALENCE_T{};
        return;
    }
    const BOND_VALENCE_T& row = bval_table[n - 1];
    oriented_copy(result, row, row.z1 != element);
}

// Valence 3 of Fe gives "Fe3+" and -2 of O gives "O2-"; 1 and 0 show no number. The text is padded
// or cut to six characters, which keeps the printed columns aligned.
std::string bval_label(int z, int valence) {
    std::string s(textutil::trim_right(elements::element_get_by_z(z).symbol));
    if (valence == 0) {
        s += ' ';
    } else if (valence != 1) {
        s += std::to_string(std::abs(valence)) + (valence > 0 ? "+" : "-");
    }
    s.resize(6, ' ');
    return s;
}

void print_bval_entry(const BOND_VALENCE_T& e, std::ostream& out, bool header) {
    if (header) {
        const std::string rule = "  " + std::string(72, '-');
        out << '\n' << rule << '\n'
            << "              Bond Valence Parameters and bond windows\n"
            << "  Atom1           Atom2                  Ro        B       rmin      rmax\n"
            << rule << '\n';
    }
    out << "  " << bval_label(e.z1, e.val1) << std::string(10, ' ') << bval_label(e.z2, e.val2)
        << std::string(10, ' ') << fixed10(e.r0) << fixed10(e.b) << fixed10(e.rmin) << fixed10(e.rmax) << '\n';
}

// Only hands over the function; the table is filled when the loader calls it.
void install_bval_table() { chemtables::set_bond_valence_table_init(&init_bval_table); }

}  // namespace bond_valence

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/util/textutil.hpp"

namespace bond_valence {

int write_bval_table_source(const std::string& input_name, const std::string& output_name) {
    // Reads errno, so it has to be called directly after the failed open, before another library
    // call can change it.
    auto message = [](const std::string& name) {
        std::string m = name + ": " + std::strerror(errno);
        if (m.size() > 200) m.resize(200);
        std::cerr << m << '\n';
    };
    std::ifstream in(input_name, std::ios::binary);
    if (!in) {
        message(input_name);
        return 0;
    }
    // Opened after the input, so a missing input file does not empty an existing output file.
    std::ofstream out(output_name, std::ios::binary | std::ios::trunc);
    if (!out) {
        message(output_name);
        return 0;
    }
    std::string line;
    bool found = false;
    while (std::getline(in, line))
        if (line.find("_valence_param_details") != std::string::npos) {
            found = true;
            break;
        }
    if (!found || !std::getline(in, line)) return 0;
    int n = 0;
    std::array<int, 4> previous{0, 0, 0, 0};
    while (std::getline(in, line)) {
        line = std::string(
            textutil::trim_left(textutil::trim_right(line, charclass::kWordBlanks), charclass::kBlankOrTab));
        if (line.empty()) continue;  // an empty line inside the rows is passed over
        if (line[0] == '#') break;
        std::istringstream words(line);
        std::array<std::string, 6> w;
        for (auto& x : w) words >> x;
        int v1 = 0, v2 = 0, status = 0;
        textutil::parse_integer(w[1], v1, status);
        textutil::parse_integer(w[3], v2, status);
        const std::array<int, 4> key{elements::atomic_number_of_symbol(w[0]), elements::atomic_number_of_symbol(w[2]),
                                     v1, v2};
        // Only the row just before is compared. Of consecutive rows with one key the first
        // supplies R0 and b; the same key further down is written again.
        if (key == previous) continue;
        previous = key;
        // The number is raised only for rows written, so numbering has no gaps. R0 and b are
        // copied as text and keep the digits of the input.
        out << "   bval_table(" << ++n << ") = bond_valence_t(" << key[0] << ", " << key[1] << ", " << key[2] << ", "
            << key[3] << ", " << w[4] << ", " << w[5] << ")\n";
    }
    return n;
}

}  // namespace bond_valence

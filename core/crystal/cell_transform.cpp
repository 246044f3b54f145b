// Cell listing with standard uncertainties and the transformations of a cell
// between settings of its space group.
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "core/crystal/listing_format.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace unit_cell {

namespace {

// Pads the line with blanks up to 1-based column `col` (or cuts it back there).
void tab_to(std::string& line, std::size_t col) { line.resize(col - 1, ' '); }

// Right-aligns by padding on the left; text already as wide as w is returned whole, never cut.
std::string right(std::string_view s, std::size_t w) {
    return s.size() >= w ? std::string(s) : std::string(w - s.size(), ' ') + std::string(s);
}

}  // namespace

// Without esd all six parameters are printed in two rows, lengths with 5 decimals and angles with
// 3. With esd the crystal system decides which parameters appear, and each value carries its
// uncertainty.
void print_cell_parameters(const Cell6& p, const Cell6* esd, std::string_view system, std::ostream& out) {
    static const char* names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    if (!esd) {
        out << " Cell parameters\n";
        for (int row = 0; row < 2; ++row) {
            std::string line = " ";
            static const std::size_t cols[3] = {2, 25, 43};
            for (int k = 0; k < 3; ++k) {
                int i = 3 * row + k;
                // Columns are 1-based, and tab_to also shortens a line that is already past the
                // column, so a wider number format needs wider column steps.
                tab_to(line, cols[k]);
                line += right(std::string(names[i]) + " = ", 8) + listfmt::real_text(p[std::size_t(i)], row == 0 ? 5 : 3);
            }
            out << line << '\n';
        }
        out << " Cell volume: " << listfmt::real_text(cell_volume(p), 2) << '\n';
        return;
    }
    const float v = cell_volume(p);
    const float sv = cell_volume_esd(v, p, *esd);
    struct Pair {
        std::string label, value;
    };
    // An empty dec leaves the number of decimals to value_esd_text.
    auto item = [&](int i, std::optional<int> dec) {
        return Pair{std::string(names[i]) + "= ", numfmt::value_esd_text(p[std::size_t(i)], (*esd)[std::size_t(i)], dec)};
    };
    const Pair vol{"Volume= ", numfmt::value_esd_text(v, sv)};
    std::vector<std::vector<Pair>> lines;
    // Only the free parameters of the system are listed: a for CU, a and c for TE and HE, three
    // lengths for OR, and beta (index 4) as well for MO. Any other code, an empty one included,
    // falls through to all six with fixed decimals.
    if (system == "CU") {
        lines = {{item(0, {}), vol}};
    } else if (system == "TE" || system == "HE") {
        lines = {{item(0, {}), item(2, {}), vol}};
    } else if (system == "OR") {
        lines = {{item(0, {}), item(1, {}), item(2, {})}, {vol}};
    } else if (system == "MO") {
        lines = {{item(0, {}), item(1, {}), item(2, {})}, {item(4, {}), vol}};
    } else {
        lines = {{item(0, 5), item(1, 5), item(2, 5)}, {item(3, 3), item(4, 3), item(5, 3)}, {vol}};
    }
    static const std::size_t cols[3] = {5, 30, 50};
    for (const auto& pairs : lines) {
        std::string line;
        for (std::size_t k = 0; k < pairs.size() && k < 3; ++k) {
            tab_to(line, cols[k]);
            line += right(pairs[k].label, 8) + pairs[k].value;
        }
        out << line << '\n';
    }
}

// ---------------------------------------------------------------- TRANSFORMATIONS

void cell_transform(const CELL_TYPE& cell, const Mat3& p, CELL_TYPE& new_cell) {
    // The columns of p are the new axes in terms of the old, so the metric becomes P^T G P. With p
    // = diag(2, 1, 1) the first diagonal term grows fourfold and a doubles. The result is built in
    // fresh before new_cell is written, so both arguments may be the same object.
    Mat3 g = mat_mul(mat_mul(transpose3(p), cell.metric), p);
    CELL_TYPE fresh;
    cell_set_parameters(fresh, parameters_from_metric(g));
    new_cell = fresh;
}

namespace {

bool integral(float v) { return v == std::ceil(v); }

void write_heading(std::ostream* out, const char* title, const spginfom::SPACEG_TYPE& g, const CELL_TYPE& cell) {
    *out << title << '\n' << " Input cell in " << textutil::trim_both(g.hm_symbol, charclass::kBlankTabOrNul) << '\n';
    cell_print(cell, *out);
    *out << '\n';
}

}  // namespace

// The twelve numbers share one format: integers if all of them are whole, otherwise three decimals
// throughout. A single shift of 0.25 is enough to switch the whole matrix. The test is exact, so
// 0.9999 counts as a fraction.
void print_transformation(std::ostream& out, const Mat3& p, const Vec3& s, std::string_view text) {
    bool ints = true;
    for (float v : p) ints = ints && integral(v);
    for (float v : s) ints = ints && integral(v);
    auto num = [&](float v, int w) { return ints ? numfmt::int_text_width(int(v), w) : numfmt::fixed_text(v, 3, 10); };
    std::string t(textutil::trim_both(text, charclass::kBlankTabOrNul));
    if (!t.empty()) {
        out << " Transformation matrix (P,p): " << t << "; ";
        for (int i = 0; i < 3; ++i) out << num(s[std::size_t(i)], 0) << (i < 2 ? ", " : "");
        out << '\n';
    } else {
        out << " Transformation matrix (P,p)\n";
    }
    for (int i = 0; i < 3; ++i) {
        out << (i == 1 ? " (P,p): " : "        ") << '[';
        for (int j = 0; j < 3; ++j) out << num(at(p, i, j), 3);
        out << "]  [" << num(s[std::size_t(i)], 3) << "]\n";
    }
}

// On status 0 both group and cell have been replaced by the standard setting. On status 1 nothing
// was done and atom_matrix and atom_shift are untouched, so test status before using them. The
// atom transform is delivered only when both pointers are given.
void transform_to_standard(spginfom::SPACEG_TYPE& group, CELL_TYPE& cell, std::ostream* out, int& status,
                           Mat3* atom_matrix, Vec3* atom_shift) {
    status = 1;
    if (!spginfom::spaceg_needs_transform(group)) return;
    status = 0;
    if (out) write_heading(out, " Transformation to standard setting", group, cell);
    Mat3 p{};
    Vec3 s{};
    spginfom::spaceg_std_basis_transform(group, p, s);
    if (atom_matrix && atom_shift) spginfom::spaceg_std_coord_transform(group, *atom_matrix, *atom_shift);
    if (out) {
        // Printing and the cell change come before group is overwritten, since basis_to_standard
        // and p describe the old setting.
        print_transformation(*out, p, s, group.basis_to_standard);
        *out << '\n';
    }
    CELL_TYPE new_cell;
    cell_transform(cell, p, new_cell);
    spginfom::SPACEG_TYPE standard;
    spginfom::spaceg_standard_setting(standard, group);
    group = standard;
    cell = new_cell;
    if (out) {
        *out << " Output cell in " << textutil::trim_both(group.hm_symbol, charclass::kBlankTabOrNul) << '\n';
        cell_print(cell, *out);
    }
}

void transform_setting(const spginfom::SPACEG_TYPE& source, const spginfom::SPACEG_TYPE& target, CELL_TYPE& cell,
                       std::ostream* out, int& status, Mat3* atom_matrix, Vec3* atom_shift) {
    status = 1;
    // Settings can be converted only within one space-group number; a different number, or
    // operators that already agree, leaves the cell alone with status 1.
    if (source.number != target.number || spginfom::spaceg_same_operators(source, target)) return;
    if (target.is_standard) {
        // transform_to_standard replaces the group it is given, so it works on a copy and source
        // stays as it is. The status then comes from that call.
        spginfom::SPACEG_TYPE copy = source;
        if (atom_matrix && atom_shift) {
            transform_to_standard(copy, cell, out, status, atom_matrix, atom_shift);
        } else {
            transform_to_standard(copy, cell, out, status);
        }
        return;
    }
    status = 0;
    Mat3 p{}, q{};
    Vec3 s{}, t{};
    if (source.is_standard) {
        // The roles are swapped here: going away from the standard setting is the inverse of
        // target's own transform, so its coordinate matrix changes the basis and its basis matrix
        // moves the atoms.
        spginfom::spaceg_std_coord_transform(target, p, s);
        if (atom_matrix && atom_shift) spginfom::spaceg_std_basis_transform(target, q, t);
    } else {
        // (P1, p1) then (P2, p2) compose to (P1 P2, p1 + P1 p2); the atoms
        // move by the inverse of that change of basis.
        Mat3 p1{}, p2{};
        Vec3 s1{}, s2{};
        spginfom::spaceg_std_basis_transform(source, p1, s1);
        spginfom::spaceg_std_coord_transform(target, p2, s2);
        p = mat_mul(p1, p2);
        Vec3 carried = mat_vec(p1, s2);
        for (int i = 0; i < 3; ++i) s[std::size_t(i)] = s1[std::size_t(i)] + carried[std::size_t(i)];
        // Atoms follow x' = Qx + t with Q = P^-1 and t = -Qp. For P = diag(2, 1, 1) and p = (0.5,
        // 0, 0), t is (-0.25, 0, 0), and an atom at x = 0.5, the new origin, lands on 0.
        q = inverse3(p);
        Vec3 back = mat_vec(q, s);
        for (int i = 0; i < 3; ++i) t[std::size_t(i)] = -back[std::size_t(i)];
    }
    if (atom_matrix && atom_shift) {
        *atom_matrix = q;
        *atom_shift = t;
    }
    CELL_TYPE new_cell;
    if (!out) {
        cell_transform(cell, p, new_cell);
        cell = new_cell;
        return;
    }
    *out << " Transformation to setting " << textutil::trim_both(target.hm_symbol, charclass::kBlankTabOrNul) << '\n'
         << " Input cell in " << textutil::trim_both(source.hm_symbol, charclass::kBlankTabOrNul) << '\n';
    cell_print(cell, *out);
    *out << '\n';
    print_transformation(*out, p, s);
    *out << '\n';
    cell_transform(cell, p, new_cell);
    cell = new_cell;
    *out << "Output cell in " << textutil::trim_both(target.hm_symbol, charclass::kBlankTabOrNul) << '\n';
    cell_print(cell, *out);
}

// Builds three unit vectors as the columns of frame, in components along the cell axes: z along
// the reciprocal vector h, x perpendicular to it, and y = z × x. A zero h returns early and leaves
// frame unchanged.
void frame_along_direction(const Vec3& h, const CELL_TYPE& cell, Mat3& frame) {
    const Mat3& g = cell.metric;
    // The cell axes need not be orthogonal, so lengths go through the metric rather than a plain
    // sum of squares.
    auto norm = [&](const Vec3& v) {
        Vec3 gv = mat_vec(g, v);
        return std::sqrt(v[0] * gv[0] + v[1] * gv[1] + v[2] * gv[2]);
    };
    Vec3 z = mat_vec(cell.recip_metric, h);
    const float len = norm(z);
    if (len == 0.0f) return;
    for (float& v : z) v /= len;
    int zeros = 0, first_zero = -1;
    for (int i = 0; i < 3; ++i)
        if (h[std::size_t(i)] == 0.0f) {
            ++zeros;
            if (first_zero < 0) first_zero = i;
        }
    Vec3 x{};
    // Each branch picks x with h·x = 0, which makes it perpendicular to z. (0,0,1) gives (1,0,0),
    // (1,2,1) gives (1,0,-1), (1,2,3) gives (2,-1,0), (2,1,1) gives (0,1,-1) and (1,1,1) gives
    // (1,-1,0).
    if (zeros >= 1) {
        x[std::size_t(first_zero)] = 1.0f;
    } else if (h[0] != h[1]) {
        if (h[0] == h[2]) {
            x = {h[0], 0.0f, -h[2]};
        } else if (h[1] != h[2]) {
            x = {h[1], -h[0], 0.0f};
        } else {
            x = {0.0f, h[1], -h[2]};
        }
    } else {
        x = {h[0], -h[1], 0.0f};
    }
    const float lx = norm(x);
    for (float& v : x) v /= lx;
    // A cross product of direct components yields reciprocal components divided by the volume; the
    // reciprocal metric turns them back into direct ones and the factor volume restores the
    // length.
    Vec3 zx{z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    Vec3 y = mat_vec(cell.recip_metric, zx);
    for (float& v : y) v *= cell.volume;
    for (int i = 0; i < 3; ++i) {
        at(frame, i, 0) = x[std::size_t(i)];
        at(frame, i, 1) = y[std::size_t(i)];
        at(frame, i, 2) = z[std::size_t(i)];
    }
}

}  // namespace unit_cell

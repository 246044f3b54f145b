/*
 * Finds the symmetry operators that leave an atom position in place, moves the atom onto the exact
 * site, and derives which coordinates and displacement components stay free and which symbol the
 * site has. site_symmetry runs the steps: site_stabiliser fills a file-wide object, the two
 * constraint functions sum the rotations recorded there, and the symbol functions combine the
 * resulting codes with the rotation orders. The later steps read that shared object instead of an
 * argument, so they have to follow site_stabiliser for the same atom and space group, with no call
 * for another atom in between.
 */
#include "core/crystal/sitesym.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <ostream>

#include "core/crystal/geometry.hpp"
#include "core/crystal/site_symbol_keys.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/util/numfmt.hpp"

namespace speclib {

namespace {

// Rewritten by each site_stabiliser call and shared by all callers, so two sites cannot be worked
// on at once. operators holds signed 1-based operator numbers, entries and orders run parallel to
// it, and the identity is left out.
Stabiliser stabiliser;

// ---------------------------------------------------------------- ROTATION TABLE

constexpr const char* kProperRotations[32] = {
    "x,y,z",   "x,-y,-z",  "x-y,-y,-z", "x,z,-y",   "x,-z,y",   "-x,y,-z",  "-x,-x+y,-z", "-z,y,x",
    "z,y,-x",  "-x,-y,z",  "-y,x-y,z",  "-x+y,-x,z", "-y,x,z",  "y,-x,z",   "x-y,x,z",    "y,-x+y,z",
    "y,x,-z",  "-y,-x,-z", "-x,z,y",    "z,-y,x",   "-z,-y,-x", "-x,-z,-y", "z,x,y",      "y,z,x",
    "-y,z,-x", "-z,-x,y",  "-y,-z,x",   "z,-x,-y",  "y,-z,-x",  "-z,x,-y",  "x,x-y,-z",   "-x+y,y,-z"};
constexpr int kProperOrders[32] = {1, 2, 2, 4, 4, 2, 2, 4, 4, 2, 3, 3, 4, 4, 6, 6,
                                   2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2};

// Rows 0 to 31 hold the proper rotations and row k + 32 holds row k negated; xdepac relies on this
// split to give improper rotations a negative order.
struct RotationTable {
    std::array<int, 64> codes{};
    std::array<std::array<int, 9>, 64> matrices{};
};

const RotationTable& rotation_table() {
    static const RotationTable t = [] {
        RotationTable r;
        for (int k = 0; k < 32; ++k) {
            spginfom::symmetry_operator op;
            spginfom::parse_symop(kProperRotations[k], op);
            r.matrices[std::size_t(k)] = op.rotation;
            // The proper matrix is already stored, so the same operator can be negated in place
            // for its improper partner.
            for (int& e : op.rotation) e = -e;
            r.matrices[std::size_t(k + 32)] = op.rotation;
        }
        for (int k = 0; k < 64; ++k) r.codes[std::size_t(k)] = xdepac2(r.matrices[std::size_t(k)]);
        return r;
    }();
    return t;
}

// number counts from 1, and its minus sign means the operator combined with the inversion. 0 is
// not valid, as it would index before the first operator.
std::array<int, 9> signed_rotation(const spginfom::SPACEG_TYPE& g, int number) {
    std::array<int, 9> r = g.operators[std::size_t(std::abs(number) - 1)].rotation;
    if (number < 0)
        for (int& e : r) e = -e;
    return r;
}

// Matrices lie column by column: row i, column j is at i + 3j. Swapping i and j would read the
// transpose.
int rot(const std::array<int, 9>& r, int i, int j) { return r[std::size_t(i + 3 * j)]; }

// ---------------------------------------------------------------- SYMBOL TABLES

constexpr const char* kSymbols[85] = {
    "h.y.s.", "1",      "-1",    "2..",    ".2.",   "..2",   "..2",   "..2",   "..2",   "..2",   "m 011",
    "m 101",  "m -101", "m 01-1", "m..",   ".m.",   "..m",   "2/m..", ".2/m.", "..2/m", "222",   "222.",
    "222..",  "2mm",    "m2m",   "mm2",    "mmm",   "2.mm",  "2.22",  "m.2m",  "m.m2",  "m.mm",  "4..",
    "-4..",   "422",    "42.2",  "4m2",    "-42m",  "-4m2",  "4m.m",  "-42.m", "-4m.2", "4/m..", "4/mmm",
    "4/mm.m", "3..",    "-3..",  ".3.",    "32.",   "3.2",   ".32",   "3m.",   ".3m",   ".-3m",  "-3m.",
    "-3.m",   ".-3m",   "m-3.",  "m-3m",   "6..",   "-6..",  "6mm",   "-6m2",  "6/m..", "622",   "6/mmm",
    "23.",    "-43m",   "432",   "mmm.",   "2mm.",  "m2m.",  ".-3.",  "32",    "3.",    ".2",    "4mm",
    "3.m",    "-3m",    "3m",    "mm2..",  "mmm..", ".m",    ".2/m",  "-3."};

// Returns a 1-based number, the first one where a string occurs twice in the table. An unknown
// string gives 1, the "h.y.s." entry that site_symmetry_symbol treats as no symbol.
int symbol_number(const char* s) {
    for (int i = 0; i < 85; ++i)
        if (std::string(kSymbols[i]) == s) return i + 1;
    return 1;
}

// Coordinate patterns (x, y, z codes) and ADP patterns (U11..U12 codes).
constexpr std::array<int, 3> kCoordPatterns[28] = {
    {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {0, 2, 3}, {1, 0, 3}, {1, 2, 0}, {0, 0, 0}, {1, 1, 0}, {1, -1, 0}, {1, 1, 3},
    {1, -1, 3}, {1, 2, 3}, {1, 21, 0}, {21, 1, 0}, {1, 21, 3}, {21, 1, 3}, {0, 2, 2}, {0, 2, -2}, {1, 0, 1},
    {1, 0, -1}, {1, 2, -2}, {1, 2, 2}, {1, 2, 1}, {1, 2, -1}, {1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
// The row position plus 1 becomes u in the site key, so reordering rows changes the keys. Codes 4
// to 9 name U11, U22, U33, U23, U13 and U12; 14 is half of U11, 15 half of U22, 27 twice U23, and
// a minus sign the negative.
constexpr std::array<int, 6> kAdpPatterns[30] = {
    {4, 5, 6, 0, 8, 0},   {4, 5, 6, 0, 0, 9},   {4, 5, 6, 7, 0, 0},   {4, 5, 6, 0, 0, 0},   {4, 4, 6, 0, 0, 9},
    {4, 4, 6, 7, 7, 9},   {4, 4, 6, 7, -7, 9},  {4, 4, 6, 0, 0, 0},   {4, 5, 5, 7, 0, 0},   {4, 5, 5, 7, 8, 8},
    {4, 5, 5, 7, 8, -8},  {4, 5, 5, 0, 0, 0},   {4, 5, 6, 0, 8, 15},  {4, 5, 6, 0, 0, 15},  {4, 5, 6, 27, 7, 15},
    {4, 4, 6, 0, 0, 14},  {4, 4, 4, 0, 0, 0},   {4, 4, 4, 7, 7, 7},   {4, 5, 6, 7, 8, 9},   {4, 5, 6, 7, 27, 14},
    {4, 5, 6, 7, 0, 14},  {4, 5, 6, 0, 0, 14},  {4, 4, 4, 7, -7, 7},  {4, 4, 4, 7, -7, -7}, {4, 4, 4, 7, 7, -7},
    {4, 5, 4, 7, 8, -7},  {4, 5, 4, 7, 8, 7},   {4, 5, 4, 0, 0, 0},   {4, 5, 4, 0, 8, 0},   {0, 0, 0, 0, 0, 0}};

// Sites whose key alone does not decide the symbol, by their second key.
// Where the rotation orders cannot tell two orientations apart (-42m and
// -4m2, 32. and 3.2, ...) one symbol stands for both, or the unoriented one.
struct SecondKey {
    int key;
    const char* symbol;
};
// A key is order + 10000 w + 1000 times the largest rotation order + 100 times the mirrors,
// negative with an inversion centre: 64208 is w 6, a fourfold rotation, 2 mirrors and order 8.
constexpr SecondKey kSecondKeys[] = {
    {64208, "-4m.2"}, {-53006, "-3.."}, {-64108, "4/m.."}, {56006, "6.."},   {44008, "422"},   {63006, ".32"},
    {56106, "-6.."},  {42002, ".2."},   {64008, "42.2"},   {44208, "-4m2"},  {62004, "2.22"},  {56412, "-6m2"},
    {-53312, "-3m"},  {-63324, "m-3."}, {56012, "622"},    {53306, "3m"},    {-44108, "4/m.."}, {-56112, "6/m.."},
    {53006, "32"},    {64024, "432"},   {64624, "-43m"},   {63012, "23."},   {-63006, ".-3."}, {-73006, "-3."},
    {73006, "32"}};

}  // namespace

// The reference points to the shared object, so its content changes with the next site_stabiliser
// call; copy what has to outlast that.
const Stabiliser& last_stabiliser() { return stabiliser; }

// ---------------------------------------------------------------- ROTATION CODES

int xdepac2(const std::array<int, 9>& m) {
    // Bits 0 to 8 mark non-zero elements and bits 9 to 17 negative ones, so matrices made of -1, 0
    // and 1 get distinct codes. The identity gives 1 + 16 + 256 = 273; the inversion adds 512 *
    // 273 and gives 140049.
    int code = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int p = 3 * i + j;  // row by row
            const int e = rot(m, i, j);
            code += std::abs(e) << p;
            if (e < 0) code += 1 << (p + 9);
        }
    return code;
}

// Identifies a matrix by its code. entry becomes 1 to 64, or 0 with order 0 and a false return
// when the table has no such rotation.
bool xdepac(const std::array<int, 9>& m, int& entry, int& order, std::ostream& report) {
    const RotationTable& t = rotation_table();
    const int code = xdepac2(m);
    entry = 0;
    for (int k = 0; k < 64; ++k)
        if (t.codes[std::size_t(k)] == code) entry = k + 1;
    if (entry == 0) {
        report << "stop speclib - xdepac";
        for (int e : m) report << ' ' << e;
        report << ' ' << code << '\n';
        order = 0;
        return false;
    }
    // Entries above 32 are negated rotations, so the inversion gets -1 and a mirror, the negated
    // twofold rotation, gets -2.
    order = entry <= 32 ? kProperOrders[entry - 1] : -kProperOrders[entry - 33];
    return true;
}

// ---------------------------------------------------------------- STABILISER

float site_stabiliser(const Position& in, Position& out, site_constraints& result, int& found,
                      const spginfom::SPACEG_TYPE& g, const Mat3& metric, float tolerance, std::ostream& report) {
    // Copies the whole position first, because just the three coordinates and element 10 are
    // replaced further down.
    out = in;
    stabiliser = Stabiliser{};
    found = 0;
    result.order = 1;
    const geometry::Vec3 x{in[0], in[1], in[2]};
    // Starting from x counts the identity, which the loop skips and which the order includes as
    // found + 1.
    geometry::Vec3 sum = x;
    const bool centric = g.centrosymmetry == 1;
    for (int c = 0; c < g.n_centring; ++c) {
        for (int k = 0; k < g.n_independent; ++k) {
            for (int s : {1, -1}) {
                // +1 is tried before -1, so leaving the loop here skips just the inverted
                // operator.
                if (s < 0 && !centric) break;
                // Skips the bare identity; its inversion and its centring copies still have to be
                // tested.
                if (k == 0 && s == 1 && c == 0) continue;
                const geometry::Vec3 y = symop_image(g, x, k + 1, s, c + 1);
                geometry::ImageDistance d = geometry::nearest_image_distance(x, y, metric);
                if (d.distance > tolerance) continue;
                stabiliser.operators.push_back(s * (k + 1));
                // x plus the difference is the copy of the image next to x, not one a cell away,
                // so the mean lands on the symmetry element. With an inversion centre at 0 and x =
                // 0.01, the image at -0.01 brings both sum and mean to 0.
                for (int i = 0; i < 3; ++i) sum[std::size_t(i)] += x[std::size_t(i)] + d.difference[std::size_t(i)];
            }
        }
    }
    bool ok = true;
    for (int number : stabiliser.operators) {
        int entry = 0, order = 0;
        // xdepac stands left of && so that it runs for each operator even after a failure, which
        // keeps entries and orders as long as operators.
        ok = xdepac(signed_rotation(g, number), entry, order, report) && ok;
        stabiliser.entries.push_back(entry);
        stabiliser.orders.push_back(order);
    }
    found = int(stabiliser.operators.size());
    result.order = found + 1;
    for (int i = 0; i < 3; ++i) out[std::size_t(i)] = sum[std::size_t(i)] / float(result.order);
    out[10] = 1.0f / float(result.order);
    // The reciprocal of the order is above 0, which leaves 0 free to report an unrecognised
    // rotation.
    return ok ? out[10] : 0.0f;
}

// ---------------------------------------------------------------- CONSTRAINTS

void site_coordinate_constraints(int found, site_constraints& result, const spginfom::SPACEG_TYPE& g) {
    // The three numbers stand for x, y and z, so a sum over the site's rotations fits in one
    // integer per coordinate. For y,x,-z the sums are 3 + 11, 11 + 3 and 13 - 13; halved they are
    // 7, 7, 0, which ends as x, x, 0.
    const int base[3] = {3, 11, 13};
    int s[3] = {3, 11, 13};
    for (int n = 0; n < found; ++n) {
        std::array<int, 9> r = signed_rotation(g, stabiliser.operators[std::size_t(n)]);
        for (int c = 0; c < 3; ++c) {
            // A sum that has reached 0 is held there: a rotation that turns a coordinate into its
            // own negative fixes it at 0, whatever later operators add.
            if (s[c] == 0) continue;
            s[c] += rot(r, c, 0) * base[0] + rot(r, c, 1) * base[1] + rot(r, c, 2) * base[2];
        }
    }
    const int order = result.order;
    // The sums are divided together or not at all, since the ratios between them are what relate
    // compares.
    bool divisible = true;
    for (int v : s)
        if (v != 0 && v % order != 0) divisible = false;
    if (divisible)
        for (int& v : s) v /= order;
    // Makes the first non-zero sum positive and flips all three together to keep their ratios, so
    // that -x, x is written x, -x.
    for (int v : s) {
        if (v == 0) continue;
        if (v < 0)
            for (int& w : s) w = -w;
        break;
    }
    int mark[3] = {0, 0, 0};
    // Records the ratio of two sums as marks 1 and -1, 1 and 1, 1 and 2, or 2 and 1. For -x+y,y,z
    // the sums are 11, 22, 26 with order 2; 11 is odd, so nothing was divided, and 22 = 2 * 11
    // gives marks 1 and 2.
    auto relate = [&](int a, int b) {
        if (s[b] == -s[a]) {
            mark[a] = 1, mark[b] = -1;
        } else if (s[b] == s[a]) {
            mark[a] = 1, mark[b] = 1;
        } else if (s[b] == 2 * s[a]) {
            mark[a] = 1, mark[b] = 2;
        } else if (s[a] == 2 * s[b]) {
            mark[a] = 2, mark[b] = 1;
        } else {
            return false;
        }
        return true;
    };
    // Rewrites related sums as multiples of the first marked coordinate's number: marks 1 and 2
    // turn 11, 22 into 3, 6, which are then coded as x and 2x.
    auto apply_marks = [&] {
        int f = 0;
        while (f < 3 && mark[f] == 0) ++f;
        for (int c = 0; c < 3; ++c)
            if (mark[c] != 0) s[c] = mark[c] * base[f];
    };
    if (mark[0] == 0 && s[0] != 0) {
        bool any = relate(0, 1);
        // relate stands left of || so that the third coordinate is compared even when the second
        // already matched.
        any = relate(0, 2) || any;
        if (any) apply_marks();
    }
    if (mark[1] == 0 && s[1] != 0) {
        if (relate(1, 2)) apply_marks();
    }
    static const int allowed[10] = {0, 3, -3, 6, 11, -11, 22, 13, -13, 26};
    static const int codes_of[10] = {0, 1, -1, 21, 2, -2, 22, 3, -3, 23};
    for (int c = 0; c < 3; ++c) {
        const int* p = std::find(std::begin(allowed), std::end(allowed), s[c]);
        if (p == std::end(allowed)) {
            // A sum that is no listed multiple counts as a free coordinate with its own code.
            s[c] = base[c];
            p = std::find(std::begin(allowed), std::end(allowed), s[c]);
        }
        result.codes[std::size_t(c)] = codes_of[p - std::begin(allowed)];
    }
    // A minus sign means something only beside a coordinate with the same positive code; alone it
    // is the same free parameter, so it is dropped.
    for (int c = 0; c < 3; ++c) {
        int& code = result.codes[std::size_t(c)];
        if (code >= 0) continue;
        bool taken = false;
        for (int o = 0; o < 3; ++o)
            if (o != c && result.codes[std::size_t(o)] == -code) taken = true;
        if (!taken) code = -code;
    }
    // z needs neither sign nor factor here: the undivided sum 26 of -x+y,y,z was coded 23 and
    // becomes 3.
    if (result.codes[2] == -3 || result.codes[2] == 23) result.codes[2] = 3;
}

void site_adp_constraints(int found, site_constraints& result, const spginfom::SPACEG_TYPE& g, int lattice_system) {
    // components in the order U11, U22, U33, U23, U13, U12
    static const int ci[6] = {0, 1, 2, 1, 0, 0}, cj[6] = {0, 1, 2, 2, 2, 1};
    // The stabiliser leaves out the identity; without it the sums would not be the order times the
    // site average.
    std::vector<std::array<int, 9>> ops{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    for (int n = 0; n < found; ++n) ops.push_back(signed_rotation(g, stabiliser.operators[std::size_t(n)]));
    // Each rotation transforms the tensor as R U R^T. row[out][in] sums how much of component in
    // goes into component out; an off-diagonal input gets a second product because U(k,l) and
    // U(l,k) are one component. Proportional rows then mean tied components, and a zero row a
    // component forced to 0.
    std::array<std::array<int, 6>, 6> row{};
    for (int out = 0; out < 6; ++out)
        for (int in = 0; in < 6; ++in) {
            int sum = 0;
            for (const auto& r : ops) {
                const int i = ci[out], j = cj[out], k = ci[in], l = cj[in];
                sum += rot(r, i, k) * rot(r, j, l);
                if (in >= 3) sum += rot(r, i, l) * rot(r, j, k);
            }
            row[std::size_t(out)][std::size_t(in)] = sum;
        }
    // Doubling lets a component that is half a diagonal one compare as equal. For a threefold axis
    // with -y,x-y,z the U11 row is 2, 2, 0, 0, 0, -2 and the U12 row is 1, 1, 0, 0, 0, -1, which
    // doubles to the same.
    if (lattice_system == 5)
        for (int out = 3; out < 6; ++out)
            for (int& v : row[std::size_t(out)]) v *= 2;
    auto is_zero = [](const std::array<int, 6>& r) { return std::all_of(r.begin(), r.end(), [](int v) { return v == 0; }); };
    auto scaled_equal = [](const std::array<int, 6>& a, int fa, const std::array<int, 6>& b, int fb) {
        for (int i = 0; i < 6; ++i)
            if (fa * a[std::size_t(i)] != fb * b[std::size_t(i)]) return false;
        return true;
    };
    // 0 means forced to zero, 1 independent, and a number from 2 up a group of tied components,
    // with its factor or sign multiplied in.
    std::array<int, 6> value{};
    std::array<bool, 6> open{};
    for (int a = 0; a < 6; ++a) open[std::size_t(a)] = !is_zero(row[std::size_t(a)]);
    int n_groups = 1;
    for (int a = 0; a < 5; ++a) {
        if (!open[std::size_t(a)]) continue;
        bool first = true;
        for (int b = a + 1; b < 6; ++b)
            for (int s : {-1, 1})
                for (auto [p, q] : {std::pair{1, 2}, std::pair{2, 1}}) {
                    if (scaled_equal(row[std::size_t(b)], s, row[std::size_t(a)], 1)) {
                        // The group number is drawn once per a, at its first partner, so that
                        // further partners join the same group.
                        if (first) ++n_groups, first = false;
                        value[std::size_t(a)] = n_groups;
                        value[std::size_t(b)] = s * n_groups;
                        open[std::size_t(a)] = open[std::size_t(b)] = false;
                    }
                    // Handles a factor of 2: with p = 1 and q = 2, row a is twice row b, so a gets
                    // 2n and b gets n, with the sign s on b.
                    if (scaled_equal(row[std::size_t(a)], p, row[std::size_t(b)], s * q)) {
                        if (first) ++n_groups, first = false;
                        value[std::size_t(a)] = q * n_groups;
                        value[std::size_t(b)] = p * s * n_groups;
                        open[std::size_t(a)] = open[std::size_t(b)] = false;
                    }
                }
        if (open[std::size_t(a)]) {
            value[std::size_t(a)] = 1;
            open[std::size_t(a)] = false;
        }
    }
    // The loop over a ends at the fifth component, so an unpaired U12 is settled here.
    if (open[5]) value[5] = 1;
    int r2 = 0, r3 = 0;
    for (int slot = 1; slot <= 6; ++slot) {
        const int v = value[std::size_t(slot - 1)];
        int w = 0;
        if (v == 0) {
            w = 0;
        } else if (v == 1) {
            w = slot;
        } else if (v == 2) {
            if (!r2) r2 = slot;
            w = r2;
        } else if (v == 3 || v == 6 || v == -3) {
            if (!r3) r3 = slot;
            // The first slot seen in the group gives it its name. With slot 4 (U23), the values 3,
            // 6 and -3 become 4, 24 and -4, and then the codes 7, 27 and -7.
            w = v == 3 ? r3 : (v == 6 ? 20 + r3 : -r3);
        } else {
            w = 6 - v;
        }
        int code = 0;
        if (w > 0 && w < 10) code = w + 3;
        else if (w < 0) code = w - 3;
        else if (w >= 10) code = (w % 20) + 23;
        result.codes[std::size_t(2 + slot)] = code;
    }
    int& u12 = result.codes[8];
    // U12 tied to a diagonal component was matched through its doubled row, so the code moves to
    // the half: 4 becomes 14, U11/2.
    if (u12 >= 4 && u12 <= 6) u12 += 10;
}

SiteSymbolKey site_symbol_key(const site_constraints& result, int lattice_system, const spginfom::SPACEG_TYPE& g) {
    SiteSymbolKey k;
    const auto& c = result.codes;
    for (int i = 0; i < 28; ++i)
        if (kCoordPatterns[i] == std::array<int, 3>{c[0], c[1], c[2]}) k.e = i + 1;
    for (int i = 0; i < 30; ++i)
        if (kAdpPatterns[i] == std::array<int, 6>{c[3], c[4], c[5], c[6], c[7], c[8]}) k.u = i + 1;
    k.order = result.order;
    k.w = g.lattice_letter == 'R' ? 7 : lattice_system;
    const int pattern = k.u + 100 * k.e + 10000 * k.order;
    // These are the general position (order 1, e 12, u 19) and a bare inversion centre (order 2, e
    // 7, u 19); both are looked up under one value in every lattice.
    k.lookup_w = (pattern == 11219 || pattern == 20719) ? 1 : k.w;
    int largest = 0, mirrors = 0, a = 1;
    for (int o : stabiliser.orders) {
        largest = std::max(largest, std::abs(o));
        if (o == -2) ++mirrors;
        if (o == -1) a = -1;
    }
    // Built from the orders that site_stabiliser left. Order 6 with w 5, a threefold rotation and
    // 3 mirrors gives 6 + 50000 + 3000 + 300 = 53306, the 3m entry.
    k.second = a * (k.order + 10000 * k.w + 1000 * largest + 100 * mirrors);
    return k;
}

void site_symmetry_symbol(const site_constraints& result, int flag, int lattice_system,
                          const spginfom::SPACEG_TYPE& g, std::string& symbol, int& pattern) {
    symbol.clear();
    const auto& c = result.codes;
    const SiteSymbolKey k = site_symbol_key(result, lattice_system, g);
    pattern = k.e;
    // With flag 0 the caller gets the coordinate pattern number and an empty symbol.
    if (flag == 0) return;
    if (k.e == 0 || k.u == 0) {
        std::cerr << " site symmetry pattern not found:";
        for (int v : c) std::cerr << ' ' << v;
        // Adding 101010 shifts each two-digit field by 10, which keeps negative codes readable: 1,
        // -1, 3 prints as 110913, that is 11, 09, 13.
        std::cerr << ' ' << 10000 * c[0] + 100 * c[1] + c[2] + 101010 << ' '
                  << 10000 * c[3] + 100 * c[4] + c[5] + 101010 << ' ' << 10000 * c[6] + 100 * c[7] + c[8] + 101010
                  << ' ' << k.e << ' ' << k.u << '\n';
    }
    pattern = k.u + 100 * k.e + 10000 * k.order;
    // The last row whose key matches counts; a negative key marks a site
    // whose symbol the stabiliser's rotations decide.
    int number = 1;
    bool ambiguous = false;
    const int key = k.first();
    for (int i = 0; i < tables::kSiteKeys_count; ++i)
        if (std::abs(tables::kSiteKeys[i].key) == key) {
            ambiguous = tables::kSiteKeys[i].key < 0;
            number = ambiguous ? 1 : symbol_number(tables::kSiteKeys[i].symbol);
        }
    // A second key that is not listed leaves number at 1, so the symbol is "h.y.s." and pattern
    // becomes -1.
    if (ambiguous)
        for (const SecondKey& s : kSecondKeys)
            if (s.key == k.second) number = symbol_number(s.symbol);
    symbol = kSymbols[number - 1];
    if (number == 1) pattern = -1;
}

void print_site_constraints(const site_constraints& result, const std::string& label, int serial, std::ostream& out,
                            int& header_flag, const std::string& symbol) {
    static const char* names[9] = {" x", " y", " z", "11", "22", "33", "23", "13", "12"};
    static const int cols[9] = {1, 5, 9, 13, 18, 23, 28, 33, 38};
    std::string text(42, ' ');
    for (int i = 1; i <= 9; ++i) {
        const int c = result.codes[std::size_t(i - 1)];
        std::string f;
        if (c == 0) {
            f = "  0  ";
        } else if (c > 0 && c <= i) {
            f = std::string(" ") + names[c - 1] + "   ";
        } else if (c > 10 && c <= 20) {
            f = std::string(names[c - 11]) + "/2 ";
        } else if (c > 20) {
            f = std::string(names[c - 21]) + "*2 ";
        } else if (c < 0) {
            f = i <= 3 ? std::string(" -") + names[-c - 1][1] + "  " : std::string("-") + names[-c - 1] + "  ";
        }
        // Fields are up to six characters long but start four or five columns apart, so each
        // overwrites trailing blanks of its left neighbour and the loop has to run left to right.
        // The size test cuts the last field at column 42.
        for (std::size_t k = 0; k < f.size() && cols[i - 1] - 1 + k < text.size(); ++k)
            text[std::size_t(cols[i - 1] - 1) + k] = f[k];
    }
    // The caller keeps the flag between atoms, so the heading is printed once per listing.
    if (header_flag == 0) {
        out << " Atom Serial    Symmetry Restrictions on Atomic Parameters  Site\n";
        header_flag = 1;
    }
    const std::string num = numfmt::int_text_width(serial, 4);
    std::string lab = label.substr(0, 4);
    lab.resize(4, ' ');
    out << "  " << lab << num << "    " << text << "    " << symbol << '\n';
}

int site_symmetry(const Position& in, Position& out, site_constraints& result, const spginfom::SPACEG_TYPE& g,
                  int lattice_system, const Mat3& metric, int level, const int* serial, const std::string* label,
                  int* header_flag, float tolerance, std::ostream* listing) {
    result = site_constraints{};
    int found = 0;
    std::ostream& report = listing ? *listing : std::cerr;
    // The return value is 0 when a rotation was not recognised, 1 for a general position and -1
    // for a special one.
    if (site_stabiliser(in, out, result, found, g, metric, tolerance, report) == 0.0f) return 0;
    if (result.order < 2) return 1;
    // Levels up to 1 stop with the averaged position and the order; the constraint codes are not
    // worked out.
    if (level <= 1) return -1;
    site_coordinate_constraints(found, result, g);
    site_adp_constraints(found, result, g, lattice_system);
    if (level != 2 && label && serial) {
        std::string symbol;
        int pattern = 0;
        site_symmetry_symbol(result, 2, lattice_system, g, symbol, pattern);
        // Stands in when no flag is passed, in which case the heading is repeated on each call.
        int local_flag = 0;
        print_site_constraints(result, *label, *serial, listing ? *listing : std::cout,
                               header_flag ? *header_flag : local_flag, symbol);
    }
    return -1;
}

std::array<float, 3> symop_image(const spginfom::SPACEG_TYPE& g, const std::array<float, 3>& x, int k, int sign,
                                 int centring) {
    // k and centring count from 1. The sign acts on the rotation and not on the translation, which
    // fits an inversion centre at the origin. The image is not reduced into the cell.
    const spginfom::symmetry_operator& op = g.operators[std::size_t(k - 1)];
    const auto& cv = g.centring_vectors[std::size_t(centring - 1)];
    // sign·(R x) + t is R (sign·x) + t to the last bit: negation is exact.
    const float f = float(sign);
    std::array<float, 3> y = spginfom::apply_symop_to_point({f * x[0], f * x[1], f * x[2]}, op);
    for (int i = 0; i < 3; ++i) y[std::size_t(i)] += cv[std::size_t(i)];
    return y;
}

}  // namespace speclib

// The space-group record, its derived properties, polar axes and origin
// shifts, and groups built from bare operator lists.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostream>

#include "core/crystal/spginfo.hpp"
#include "core/util/fractions.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace spginfom {

std::vector<SPACEG_TYPE> spacegroup_table;
std::array<std::vector<int>, 230> settings_by_number;

// ---------------------------------------------------------------- TEXTS

// Tabs go at both ends, and the NULs of a C buffer at the end too.
std::string trim(std::string_view s) {
    return std::string(textutil::trim_right(textutil::trim_left(s, charclass::kBlankOrTab), charclass::kBlankTabOrNul));
}

std::string fraction_text(float value) { return fractionm::fract_to_text(fractionm::fraction_of_real(value)); }

// ---------------------------------------------------------------- RECORD

void spaceg_init(SPACEG_TYPE& g) {
    // The operators, their texts, the basis strings and table_position are left as they were; with
    // the counts at zero any old entries are simply not reached by loops over n_operators.
    g.number = 0;
    g.hall_symbol = "Unknown";
    g.hm_symbol = "Unknown";
    g.old_symbols = {"", ""};
    g.schoenflies.clear();
    g.patterson_symbol = "Unknown";
    g.setting_code = "Unknown";
    g.n_operators = g.n_symops = g.n_independent = 0;
    g.n_centring = 0;
    g.centring_vectors = {};
    g.lattice_letter = ' ';
    g.laue_code = g.point_group_code = g.centrosymmetry = g.crystal_system = 0;
    g.n_origin_shifts = 0;
    g.origin_shifts = {};
    g.n_alternate_origins = 0;
    g.alternate_origins = {};
    g.polar = {false, false, false};
    g.asu_upper = {1.0f, 1.0f, 1.0f};
    g.asu_upper_inclusive = {0, 0, 0};
    g.asu_text = "Unknown";
    g.cheshire_upper = {0, 0, 0};
    g.cheshire_text = "Unknown";
    g.defined = false;
}

// Only operator slot 0 is written, so later slots keep what they held and must not be read beyond
// n_operators. The counts for centring vectors, origin shifts and alternate origins are 1, not 0,
// because each list includes the zero vector.
void spaceg_set_p1(SPACEG_TYPE& g) {
    g.number = 1;
    g.hall_symbol = "P 1";
    g.hm_symbol = "P 1";
    g.old_symbols = {"", ""};
    g.schoenflies = "C1^1";
    g.patterson_symbol = "P-1";
    g.setting_code.clear();
    g.n_operators = g.n_symops = g.n_independent = 1;
    g.operators[0] = symmetry_operator{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
    g.operator_texts[0] = "x, y, z";
    g.n_centring = 1;
    g.centring_vectors = {};
    g.lattice_letter = 'P';
    g.laue_code = 1;
    g.point_group_code = 1;
    g.centrosymmetry = 0;
    g.crystal_system = 1;
    g.n_origin_shifts = 1;
    g.origin_shifts = {};
    g.n_alternate_origins = 1;
    g.alternate_origins = {};
    // The identity moves no coordinate, so the origin is free along all three axes; that is also
    // why the Cheshire ranges below shrink to a single point.
    g.polar = {true, true, true};
    g.asu_upper = {1, 1, 1};
    g.asu_upper_inclusive = {0, 0, 0};
    g.asu_text = "0<=x<1; 0<=y<1; 0<=z<1";
    g.cheshire_upper = {0, 0, 0};
    g.cheshire_text = "0<=x<=0; 0<=y<=0; 0<=z<=0";
    g.defined = true;
    g.basis_from_standard = "a,b,c";
    g.basis_to_standard = "a,b,c";
    g.table_position = 0;
}

// Numbers outside 1 to 230 give an empty string, never a null pointer.
const char* schoenflies_of_number(int number) {
    if (number < 1 || number > 230) return "";
    return schoenflies_symbols[std::size_t(number - 1)];
}

// ---------------------------------------------------------------- PROPERTIES

namespace {
// The order of these three tables defines the codes stored in the record: code n is entry n - 1,
// so Laue code 4 reads "4/m". Inserting or reordering entries would change the meaning of every
// stored code.
constexpr const char* kLaue[13] = {"-1", "2/m", "mmm", "4/m", "4/mmm", "-3m", "-3",
                                   "-3m1", "-31m", "6/m", "6/mmm", "m-3", "m-3m"};
constexpr const char* kPointGroups[40] = {
    "1", "-1", "2", "m", "2/m", "222", "mm2", "mmm", "4", "-4", "4/m", "422", "4mm", "-42m",
    "-4m2", "4/mmm", "3", "-3", "321", "312", "32", "3m1", "31m", "3m", "-3m1", "-31m", "-3m",
    "6", "-6", "6/m", "622", "6mm", "-6m2", "-62m", "6/mmm", "23", "m-3", "432", "-43m", "m-3m"};
constexpr const char* kSystems[7] = {"Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal",
                                     "Trigonal", "Hexagonal", "Cubic"};
// The 65 space groups whose operators are only rotations, screws and translations, with no
// inversion, mirror or glide.
constexpr int kSohncke[] = {1, 3, 4, 5, 16, 17, 18, 19, 20, 21, 22, 23, 24, 75, 76, 77, 78, 79, 80,
                            89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 143, 144, 145, 146, 149, 150,
                            151, 152, 153, 154, 155, 168, 169, 170, 171, 172, 173, 177, 178, 179,
                            180, 181, 182, 195, 196, 197, 198, 199, 207, 208, 209, 210, 211, 212,
                            213, 214};

bool near(float a, float b, float tol) { return std::fabs(a - b) <= tol; }
}  // namespace

const char* laue_symbol(int code) { return (code >= 1 && code <= 13) ? kLaue[code - 1] : "Unknown"; }
const char* point_group_symbol(int code) {
    return (code >= 1 && code <= 40) ? kPointGroups[code - 1] : "Unknown";
}
const char* crystal_system_name(int code) {
    return (code >= 1 && code <= 7) ? kSystems[code - 1] : "Unknown";
}
std::string spaceg_laue_symbol(const SPACEG_TYPE& g) { return laue_symbol(g.laue_code); }
std::string spaceg_point_group_symbol(const SPACEG_TYPE& g) { return point_group_symbol(g.point_group_code); }

// Returns 0 for text that matches no entry, and laue_symbol turns that 0 back into "Unknown".
int laue_code_of_symbol(std::string_view text) {
    std::string t = trim(text).substr(0, 7);
    for (int i = 0; i < 13; ++i)
        if (equal_ignore_case(t, kLaue[i])) return i + 1;
    return 0;
}

int point_group_code_of_symbol(std::string_view text) {
    std::string t = trim(text).substr(0, 7);
    for (int i = 0; i < 40; ++i)
        if (equal_ignore_case(t, kPointGroups[i])) return i + 1;
    return 0;
}

int crystal_system_of_number(int n) {
    // Out-of-range numbers count as monoclinic. Table rows with number 0 therefore land in system
    // 2, which symbols_of_crystal_system depends on when it lists them.
    if (n < 1 || n > 230) return 2;
    if (n <= 2) return 1;
    if (n <= 15) return 2;
    if (n <= 74) return 3;
    if (n <= 142) return 4;
    if (n <= 167) return 5;
    if (n <= 194) return 6;
    return 7;
}

// Classifies by cell shape alone, testing the most symmetric shapes first, since a cubic cell
// would also pass the orthorhombic and monoclinic tests. For 5, 5, 8, 90, 90, 120 the edges a and
// b agree, c differs and gamma is 120, giving 6. A trigonal group on hexagonal axes thus also
// yields 6; 5 is returned only for equal edges with equal angles that are not 90.
int crystal_system_of_cell(float a, float b, float c, float al, float be, float ga) {
    const float lt = 0.001f, at = 0.01f;
    bool ab = near(a, b, lt), bc = near(b, c, lt), ac = near(a, c, lt);
    bool alb = near(al, be, at), bg = near(be, ga, at), alg = near(al, ga, at);
    bool ra = near(al, 90.0f, at), rb = near(be, 90.0f, at), rg = near(ga, 90.0f, at);
    if (ab && bc && alb && bg) return ra ? 7 : 5;
    if (ab && !ac && alb && bg && ra) return 4;
    if (ab && !ac && alb && !bg && ra && near(ga, 120.0f, at)) return 6;
    if (alb && ra && bg && rb) return 3;
    // Two right angles are enough here, whichever pair it is, so the unique axis may be a, b or c.
    if ((alb && ra) || (bg && rb) || (alg && ra)) return 2;
    (void)rg;
    return 1;
}

// The result uses a different numbering from crystal_system_name: 5 covers trigonal on hexagonal
// axes and hexagonal, 6 is cubic and 7 is rhombohedral axes. Don't pass it to functions that
// expect the record's own codes.
int crystal_system_of_group(const SPACEG_TYPE& g, const Cell6& p) {
    switch (g.crystal_system) {
        case 2: case 3: case 4: return g.crystal_system;
        case 5: {
            // The sum is zero only when a = b = c and alpha = beta = gamma. A cell of 10, 10, 10,
            // 80, 80, 80 gives 0 and so 7; a cell of 10, 10, 15, 90, 90, 120 gives 5 + 5 + 30 + 30
            // = 70 and so 5.
            float sum = std::fabs(p[0] - p[2]) + std::fabs(p[1] - p[2]) + std::fabs(p[3] - p[5]) +
                        std::fabs(p[4] - p[5]);
            return (g.hm_symbol.find(":R") != std::string::npos || sum < 0.01f) ? 7 : 5;
        }
        case 6: return 5;
        case 7: return 6;
        default: return 1;
    }
}

bool is_rhombohedral_setting(std::string_view symbol, const Cell6& p) {
    if (symbol.find(":R") != std::string_view::npos) return true;
    float sum = std::fabs(p[0] - p[2]) + std::fabs(p[1] - p[2]) + std::fabs(p[3] - p[5]) +
                std::fabs(p[4] - p[5]);
    // A cubic cell also has a zero sum, so the test on alpha is what keeps it from being taken as
    // rhombohedral.
    return sum < 0.01f && p[3] != 90.0f;
}

// Triclinic, trigonal and hexagonal groups are accepted without looking at the cell. For the rest
// the cell may be more regular than the group asks: an orthorhombic group (3) accepts a cell with
// equal edges and right angles (7), but not one with beta at 100 (2).
bool cell_matches_group_system(const SPACEG_TYPE& g, const Cell6& p) {
    int s = g.crystal_system;
    if (s != 2 && s != 3 && s != 4 && s != 7) return true;
    return crystal_system_of_cell(p[0], p[1], p[2], p[3], p[4], p[5]) >= s;
}

// Finds the axis whose diagonal term differs from the other two in the second operator. A twofold
// along b has the diagonal -1, 1, -1, so the first and third agree and the answer is 'b'. Slot 1
// must hold a real operator; an inversion has three equal terms and falls out at the first test as
// 'c'.
char unique_axis_letter(const SPACEG_TYPE& g) {
    const symmetry_operator& op = g.operators[1];
    if (op.r(0, 0) == op.r(1, 1)) return 'c';
    if (op.r(0, 0) == op.r(2, 2)) return 'b';
    if (op.r(1, 1) == op.r(2, 2)) return 'a';
    return ' ';
}

bool spaceg_is_sohncke(const SPACEG_TYPE& g) {
    return std::find(std::begin(kSohncke), std::end(kSohncke), g.number) != std::end(kSohncke);
}

// The number must lie in 1 to 230, because it indexes the table directly. The same holds for
// csd_rank_of_number below.
int general_multiplicity_of_number(int number) {
    return general_multiplicities[std::size_t(number - 1)];
}

int csd_rank_of_number(int number) { return csd_ranks[std::size_t(number - 1)]; }

void spaceg_set_csd_frequency(SPACEG_TYPE& g) {
    // Without a valid number the three frequency fields keep their previous values.
    if (g.number < 1 || g.number > 230) return;
    g.csd_count = csd_counts[std::size_t(g.number - 1)];
    g.csd_percentage = float(g.csd_count) * 0.00012388657f;
    g.csd_rank = csd_rank_of_number(g.number);
}

// Prints two blocks of 230 values, ten to a line: first the counts, then the rank worked out from
// them.
void print_csd_frequency_table(const std::array<int, 230>& counts, std::ostream& out) {
    for (int i = 0; i < 230; ++i) {
        out << numfmt::int_text_width(counts[std::size_t(i)], 7) << ',';
        if (i % 10 == 9 || i == 229) out << "  &\n";
    }
    std::array<int, 230> order{};
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return counts[std::size_t(x)] < counts[std::size_t(y)]; });
    std::array<int, 230> rank{};
    // The sort is ascending, so the last position, j = 229, gets rank 230 - 229 = 1 for the
    // largest count. Equal counts get different ranks, the higher group number receiving the
    // better one because the sort is stable.
    for (int j = 0; j < 230; ++j) rank[std::size_t(order[std::size_t(j)])] = 230 - j;
    for (int i = 0; i < 230; ++i) {
        out << numfmt::int_text_width(rank[std::size_t(i)], 4) << ',';
        if (i % 10 == 9 || i == 229) out << "  &\n";
    }
}

bool spaceg_is_undefined(const SPACEG_TYPE& g) { return !g.defined; }

bool spaceg_same_operators(const SPACEG_TYPE& a, const SPACEG_TYPE& b) {
    return symop_lists_equal(a.n_operators, a.operators.data(), b.n_operators, b.operators.data());
}

namespace {
// Every operator of `looked_up` has an equal one in `given`, counts equal.
bool lists_match(const SPACEG_TYPE& looked_up, const SPACEG_TYPE& given) {
    // A record without operators never matches, so two empty lists do not pass as agreement.
    if (looked_up.n_operators < 1 || looked_up.n_operators != given.n_operators) return false;
    return symop_lists_equal(looked_up.n_operators, looked_up.operators.data(), given.n_operators,
                             given.operators.data());
}
}  // namespace

// Compares the given symbols with the operators in the record by looking each symbol up and
// comparing operator lists. A symbol that equals the record's own needs no lookup, and one that
// cannot be found raises no warning by itself. A Hall symbol that agrees does not end the check: a
// Hermann-Mauguin symbol, if given, is tested too.
void check_hall_symbol(errormod::ERROR_TYPE& error, const SPACEG_TYPE& g, std::string_view hall,
                       std::string_view hm) {
    errormod::error_clear(error);
    std::string th = trim(hall), tm = trim(hm);
    if (!tm.empty() && (equal_ignore_blanks(tm, g.hm_symbol) || names_by_glide_e(g, tm))) return;
    if (!th.empty() && equal_ignore_blanks(th, g.hall_symbol)) return;
    SPACEG_TYPE scratch;
    bool found = false;
    if (!th.empty()) {
        get_spacegroup(scratch, found, std::nullopt, th);
        if (found && !lists_match(scratch, g)) {
            errormod::error_set_warning(error, "Hall symbol '" + th + "' and symmetry operators are inconsistent");
            return;
        }
        if (tm.empty()) return;
    }
    if (tm.empty()) return;
    get_spacegroup(scratch, found, std::nullopt, tm);
    if (!found || lists_match(scratch, g)) return;
    const std::string warning = "Symbol '" + tm + "' and symmetry operators are inconsistent";
    std::string sym = trim(scratch.hm_symbol);
    // The second chance below is only for a symbol given without a setting suffix whose looked-up
    // group has one. If the caller named the setting, or there is none to switch, the mismatch is
    // final.
    if (sym.find(':') == std::string::npos || tm.find(':') != std::string::npos) {
        errormod::error_set_warning(error, warning);
        return;
    }
    // Pairs each origin choice or axis choice with its counterpart, so that operators in the other
    // setting of the same group are accepted.
    static const std::pair<const char*, const char*> swaps[] = {
        {":1", ":2"}, {":2", ":1"}, {":R", ":H"}, {":H", ":R"}};
    bool swapped = false;
    for (const auto& [from, to] : swaps) {
        std::size_t p = sym.find(from);
        if (p != std::string::npos) {
            sym.replace(p, 2, to);
            swapped = true;
            // Stopping at the first hit matters: after ":1" has become ":2", the next pair would
            // turn it back.
            break;
        }
    }
    if (!swapped) return;
    get_spacegroup(scratch, found, std::nullopt, sym);
    if (!found || !lists_match(scratch, g)) errormod::error_set_warning(error, warning);
}

// Joins the small first letter of the crystal system and the lattice letter, so cubic with F gives
// "cF". Triclinic, tetragonal and trigonal all give 't', and a system code of 0 gives 'u' from
// "Unknown".
std::string bravais_type_text(const SPACEG_TYPE& g) {
    std::string out(1, textutil::to_lower_ascii(crystal_system_name(g.crystal_system)[0]));
    out.push_back(g.lattice_letter);
    return out;
}

// The index handed back counts from 1, with 0 for not found, and is the form
// crystal_system_of_setting expects. Number 0 is refused at once, since the table has rows with
// that number which belong to no single group. The index pointer may be null.
SettingEntry first_setting_of_number(int number, int* index) {
    if (index) *index = 0;
    if (number == 0) return {};
    for (int k = 0; k < kBuiltinSettings; ++k) {
        const SettingRow& r = builtin_settings[std::size_t(k)];
        if (r.number != number) continue;
        if (index) *index = k + 1;
        return {r.number, r.code, r.name, r.hm, trim(r.hall), r.from_standard, r.to_standard};
    }
    return {};
}

int crystal_system_of_setting(int k) {
    return crystal_system_of_number(builtin_settings[std::size_t(k - 1)].number);
}

// Lists the symbols of one system, best frequency rank first. Repeats are dropped only when they
// follow each other in the table.
void symbols_of_crystal_system(int system, std::ostream& out) {
    std::vector<std::string> symbols;
    std::vector<float> keys;
    std::string last;
    float key = 0.0f;
    for (const SettingRow& r : builtin_settings) {
        if (crystal_system_of_number(r.number) != system || equal_ignore_case(r.hm, last)) continue;
        last = r.hm;
        // A row with number 0 has no rank of its own, so it takes the key of the last ranked row
        // listed before it. The stable sort then keeps it behind that row.
        if (r.number != 0) key = float(csd_rank_of_number(r.number));
        symbols.push_back(r.hm);
        keys.push_back(key);
    }
    std::vector<std::size_t> order(symbols.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](auto x, auto y) { return keys[x] < keys[y]; });
    for (auto i : order) {
        std::string s = symbols[i];
        // Pads short symbols with blanks and cuts longer ones, so each line is exactly 11
        // characters wide.
        s.resize(11, ' ');
        out << s << '\n';
    }
}

// ---------------------------------------------------------------- POLAR AXES

namespace {
// The order here decides the order in which shifts are recorded, and so which ones are kept when a
// list fills up.
constexpr float kCandidates[8] = {0.0f, 1.0f / 6.0f, 0.5f, 1.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.75f, 5.0f / 6.0f};

// Whole-cell differences are not wrapped here, so the caller has to reduce its sum first.
bool close_vec(const Vec3& a, const Vec3& b) {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a[i] - b[i]) >= 1e-5f) return false;
    return true;
}
}  // namespace

// An axis is polar when no rotation changes that coordinate of a probe vector. The twofold (-x, y,
// -z) turns the probe into (-0.13, 0.17, -0.19), leaving only y polar. The probe's components
// differ by at least 0.02, above the 0.01 tolerance, so a swap of two axes is noticed as well. The
// second half then collects the permitted origin shifts, using the polar flags just found.
void spaceg_find_polar_axes(SPACEG_TYPE& g) {
    const Vec3 v{0.13f, 0.17f, 0.19f};
    // Both tests below read only an operator's rotation, so each distinct
    // rotation is tried once (the centring blocks repeat the first one's).
    std::vector<symmetry_operator> ops;
    ops.reserve(std::size_t(std::max(g.n_operators, 1)));
    // Starts at 1 because slot 0 is taken to be the identity, which rules out nothing.
    for (int k = 1; k < g.n_operators; ++k) {
        const symmetry_operator& op = g.operators[std::size_t(k)];
        if (std::none_of(ops.begin(), ops.end(), [&](const symmetry_operator& o) { return o.rotation == op.rotation; }))
            ops.push_back(op);
    }
    g.polar = {true, true, true};
    for (const symmetry_operator& op : ops) {
        for (int i = 0; i < 3; ++i) {
            float img = float(op.r(i, 0)) * v[0] + float(op.r(i, 1)) * v[1] + float(op.r(i, 2)) * v[2];
            if (std::fabs(img - v[i]) > 0.01f) g.polar[std::size_t(i)] = false;
        }
    }
    g.origin_shifts = {};
    // The zero shift is already entry 0, which is why the all-zero triple is skipped in the loop.
    g.n_origin_shifts = 1;
    // At least one centring vector is tried, so a record whose count is still 0 is tested against
    // slot 0.
    int nc = std::max(g.n_centring, 1);
    for (float cx : kCandidates) {
        for (float cy : kCandidates) {
            for (float cz : kCandidates) {
                // Once the list is full the search ends, and later candidates are not recorded.
                if (g.n_origin_shifts >= kMaxOriginShifts) return;
                Vec3 p{cx, cy, cz};
                if (cx == 0.0f && cy == 0.0f && cz == 0.0f) continue;
                bool skip = false;
                // Any shift along a polar axis is allowed, so listing fractions there would be
                // pointless; only zero is tried.
                for (int i = 0; i < 3; ++i)
                    if (g.polar[std::size_t(i)] && p[std::size_t(i)] != 0.0f) skip = true;
                if (skip) continue;
                bool ok = true;
                // A shift p is permitted if, for each rotation R, R p - p is a lattice
                // translation, centring included. Under an inversion p = (1/2, 0, 0) gives (-1, 0,
                // 0), a whole cell, and passes; p = (1/3, 0, 0) gives (-2/3, 0, 0) and needs a
                // matching centring vector. The candidates are multiples of 1/12, about 0.083, so
                // the 0.05 tolerance absorbs rounding without merging neighbouring values.
                for (std::size_t k = 0; k < ops.size() && ok; ++k) {
                    const symmetry_operator& op = ops[k];
                    Vec3 d{};
                    for (int i = 0; i < 3; ++i)
                        d[i] = float(op.r(i, 0)) * p[0] + float(op.r(i, 1)) * p[1] + float(op.r(i, 2)) * p[2] - p[i];
                    bool any = false;
                    for (int c = 0; c < nc && !any; ++c) {
                        const Vec3& cv = g.centring_vectors[std::size_t(c)];
                        bool all = true;
                        for (int i = 0; i < 3 && all; ++i)
                            all = reduce_translation(std::fabs(d[i] - cv[i])) <= 0.05f;
                        any = all;
                    }
                    ok = any;
                }
                if (ok) g.origin_shifts[std::size_t(g.n_origin_shifts++)] = p;
            }
        }
    }
}

// Drops shifts that differ from another one only by a centring vector, since both describe the
// same origin. It reads the polar flags, shifts and shift count, so spaceg_find_polar_axes must
// have run. A primitive lattice keeps all of its shifts.
void reduce_origin_shifts(SPACEG_TYPE& g) {
    int n = g.n_origin_shifts;
    std::vector<bool> kept(std::size_t(n), true);
    if (g.n_centring > 1) {
        for (int i = 0; i < n; ++i) {
            if (!kept[std::size_t(i)]) continue;
            for (int c = 1; c < g.n_centring; ++c) {
                Vec3 sum{};
                for (int j = 0; j < 3; ++j) {
                    // Recorded shifts are zero along polar axes, so the centring part there is
                    // ignored; otherwise the sum could never match an entry.
                    float cv = g.polar[std::size_t(j)] ? 0.0f : g.centring_vectors[std::size_t(c)][std::size_t(j)];
                    sum[std::size_t(j)] = reduce_translation(g.origin_shifts[std::size_t(i)][std::size_t(j)] + cv);
                }
                int k = -1;
                // The search starts at 1, so the zero shift is never the partner that gets
                // removed.
                for (int m = 1; m < n && k < 0; ++m)
                    if (m != i && kept[std::size_t(m)] && close_vec(g.origin_shifts[std::size_t(m)], sum)) k = m;
                if (k < 0) continue;
                const Vec3& sk = g.origin_shifts[std::size_t(k)];
                // With more than one non-zero centring vector, a partner with three equal
                // components is preferred over the current shift. In an F lattice (0, 0, 1/2) plus
                // (1/2, 1/2, 0) gives (1/2, 1/2, 1/2), so the former goes and the latter stays.
                // Exact comparison works because recorded components are copied unchanged from
                // kCandidates.
                if (g.n_centring > 2 && sk[0] == sk[1] && sk[1] == sk[2]) {
                    kept[std::size_t(i)] = false;
                    break;
                }
                kept[std::size_t(k)] = false;
            }
        }
    }
    g.alternate_origins = {};
    g.n_alternate_origins = 0;
    for (int i = 0; i < n; ++i) {
        if (!kept[std::size_t(i)]) continue;
        // the record holds at most eight; further ones are not kept
        if (g.n_alternate_origins >= kMaxAlternateOrigins) break;
        g.alternate_origins[std::size_t(g.n_alternate_origins++)] = g.origin_shifts[std::size_t(i)];
    }
}

// The order is fixed, as the reduction works on the flags and shifts that the first call writes.
void spaceg_polar_and_origins(SPACEG_TYPE& g) {
    spaceg_find_polar_axes(g);
    reduce_origin_shifts(g);
}

bool spaceg_is_polar(const SPACEG_TYPE& g) { return g.polar[0] || g.polar[1] || g.polar[2]; }

// Axes count from 1 here, while the polar array counts from 0; any other axis number gives false.
bool spaceg_is_polar_axis(const SPACEG_TYPE& g, int axis) {
    return axis >= 1 && axis <= 3 && g.polar[std::size_t(axis - 1)];
}

// Only coordinates along polar axes are overwritten; the others stay as passed in.
void spaceg_fix_polar_coordinates(const SPACEG_TYPE& g, Vec3& position, float value) {
    for (int i = 0; i < 3; ++i)
        if (g.polar[std::size_t(i)]) position[std::size_t(i)] = value;
}

void polar_origins_of_matrices(int count, const std::vector<Mat3>& m, int& shift_count,
                               std::vector<Vec3>& shifts, bool& px, bool& py, bool& pz) {
    // Follows the same idea as spaceg_find_polar_axes, but for bare matrices: no centring vectors
    // are considered and the list has no upper limit. The matrix at index 0 must be the identity,
    // as it is skipped here and subtracted from the others below.
    const Vec3 v{0.13f, 0.17f, 0.19f};
    bool polar[3] = {true, true, true};
    for (int k = 1; k < count; ++k) {
        Vec3 img = unit_cell::mat_vec(m[std::size_t(k)], v);
        for (int i = 0; i < 3; ++i)
            if (std::fabs(img[std::size_t(i)] - v[std::size_t(i)]) > 0.01f) polar[i] = false;
    }
    px = polar[0];
    py = polar[1];
    pz = polar[2];
    shifts.assign(1, Vec3{0, 0, 0});
    // Shifts are tried in whole twelfths to keep the sums free of rounding: 0, 1/2, 1/3, 2/3, 1/4
    // and 3/4.
    static const int twelfths[6] = {0, 6, 4, 8, 3, 9};
    for (int ix : twelfths)
        for (int iy : twelfths)
            for (int iz : twelfths) {
                if (ix == 0 && iy == 0 && iz == 0) continue;
                Vec3 p{float(ix), float(iy), float(iz)};
                if ((px && ix) || (py && iy) || (pz && iz)) continue;
                bool ok = true;
                for (int k = 1; k < count && ok; ++k) {
                    for (int i = 0; i < 3 && ok; ++i) {
                        float d = 0.0f;
                        for (int j = 0; j < 3; ++j)
                            d += (unit_cell::at(m[std::size_t(k)], i, j) - unit_cell::at(m[0], i, j)) * p[std::size_t(j)];
                        // Adding 12000, a multiple of 12, makes negative values positive without
                        // changing the remainder. Under an inversion 6 gives -12, then 11988 and
                        // remainder 0, so it passes; 4 gives -8, then 11992 and remainder 4, so it
                        // fails.
                        ok = std::fmod(d + 12000.0f, 12.0f) <= 0.05f;
                    }
                }
                if (ok) shifts.push_back(Vec3{p[0] / 12.0f, p[1] / 12.0f, p[2] / 12.0f});
            }
    shift_count = int(shifts.size());
}

// ---------------------------------------------------------------- FROM OPERATORS

void spaceg_from_operators(SPACEG_TYPE& g, const std::vector<symmetry_operator>& ops,
                           std::string_view hm, std::string_view hall, int number,
                           std::string_view system) {
    // Starts from P 1 so that each field has a value. Only the operators, their counts and texts,
    // the symbols, the number and the crystal system are replaced; the others, such as the Laue
    // code and polar flags, keep their P 1 values.
    g = SPACEG_TYPE{};
    spaceg_set_p1(g);
    // the record holds at most 192 operators; further ones are dropped
    int n = std::min(int(ops.size()), kMaxOperators);
    g.n_operators = g.n_symops = g.n_independent = n;
    for (int k = 0; k < n; ++k) {
        g.operators[std::size_t(k)] = ops[std::size_t(k)];
        g.operator_texts[std::size_t(k)] = symop_to_text(ops[std::size_t(k)]);
    }
    SPACEG_TYPE found_group;
    bool found = false;
    std::string th = trim(hall), tm = trim(hm);
    if (th.empty()) {
        g.hall_symbol = "Unknown";
    } else {
        g.hall_symbol = th;
        get_spacegroup(found_group, found, std::nullopt, th);
    }
    if (tm.empty()) {
        g.hm_symbol = "Unknown";
    } else {
        g.hm_symbol = tm;
        // The Hall symbol has priority, and the second lookup runs only if the first found
        // nothing. The record keeps the symbols as given, trimmed, not the spelling of the group
        // found.
        if (!found) get_spacegroup(found_group, found, std::nullopt, tm);
    }
    // A group found by symbol overrides the number and system arguments, which are then not looked
    // at.
    if (found) {
        g.number = found_group.number;
        g.crystal_system = found_group.crystal_system;
        return;
    }
    // A number of zero or less leaves the 1 set by P 1, so without a recognised system name the
    // result below is triclinic.
    if (number > 0) g.number = number;
    g.crystal_system = 0;
    for (int i = 0; i < 7; ++i)
        if (equal_ignore_case(trim(system), kSystems[i])) g.crystal_system = i + 1;
    // A system name that is given and recognised wins over the number; the number decides only
    // when the name matches nothing.
    if (g.crystal_system == 0) g.crystal_system = crystal_system_of_number(g.number);
}

}  // namespace spginfom

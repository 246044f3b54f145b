#include "core/crystal/symcheck.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include "core/crystal/geometry.hpp"
#include "core/numerics/angles.hpp"
#include "core/util/numfmt.hpp"

namespace spginfom {

namespace {

// Translations of operators written with decimals (0.3333 for 1/3) and of
// their products stay within this of the exact value.
constexpr float kTranslationTolerance = 2e-3f;
// How far a cell parameter may lie from the nearest cell that the
// rotations keep.  Real files give their cells off their system by rounding
// only: among the shared structure files the largest departures are 2e-5
// of a length and 0.05 degrees of an angle.  A card ties the parameters of
// a cell a little off (0.2 %, 0.2 degrees) to their group's, so every cell
// that passes gives the card of its group; a rotation the lattice does not
// have (a threefold axis on a monoclinic cell), or a parameter mistyped
// (a digit of a length lost, gamma 90.4 or 91 in a tetragonal group), lies
// beyond.
constexpr double kLengthTolerance = 2e-4;  // relative
constexpr double kAngleTolerance = 0.1;    // degrees

// The translation of the product a·b, reduced into [0, 1).
std::array<float, 3> product_translation(const symmetry_operator& a, const symmetry_operator& b) {
    std::array<float, 3> out = apply_symop_to_point(b.translation, a);
    for (float& t : out) t = geometry::cell_fraction(t);
    return out;
}

bool same_translation_modulo_lattice(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    for (std::size_t i = 0; i < 3; ++i) {
        const float d = a[i] - b[i];
        if (std::fabs(d - std::round(d)) > kTranslationTolerance) return false;
    }
    return true;
}

}  // namespace

symmetry_operator symop_product_unreduced(const symmetry_operator& a, const symmetry_operator& b) {
    symmetry_operator p;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            int s = 0;
            for (int k = 0; k < 3; ++k) s += a.r(i, k) * b.r(k, j);
            p.rotation[std::size_t(i + 3 * j)] = s;
        }
    }
    p.translation = apply_symop_to_point(b.translation, a);
    return p;
}

symmetry_operator symop_product(const symmetry_operator& a, const symmetry_operator& b) {
    symmetry_operator p = symop_product_unreduced(a, b);
    for (float& t : p.translation) t = geometry::cell_fraction(t);
    return p;
}

bool symop_same_modulo_lattice(const symmetry_operator& a, const symmetry_operator& b) {
    return a.rotation == b.rotation && same_translation_modulo_lattice(a.translation, b.translation);
}

std::string operator_group_fault(const std::vector<symmetry_operator>& ops) {
    const std::size_t n = ops.size();
    if (n == 0) return "are missing";
    symmetry_operator identity;
    identity.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The distinct rotations, and per rotation the positions of its
    // operators in ascending order: an operator can equal only those of its
    // rotation.  The group test looks up n^2 products; the rotation of a
    // product comes from a table over the distinct rotations (a centred
    // cubic list of 192 operators has 48), only its translation is formed.
    std::vector<std::array<int, 9>> rotations;
    std::vector<std::vector<std::size_t>> members;
    std::vector<int> rotationOf(n);
    auto rotationIndex = [&](const std::array<int, 9>& r) -> int {
        for (std::size_t q = 0; q < rotations.size(); ++q)
            if (rotations[q] == r) return int(q);
        return -1;
    };
    for (std::size_t k = 0; k < n; ++k) {
        int q = rotationIndex(ops[k].rotation);
        if (q < 0) {
            q = int(rotations.size());
            rotations.push_back(ops[k].rotation);
            members.emplace_back();
        }
        rotationOf[k] = q;
        members[std::size_t(q)].push_back(k);
    }
    auto found = [&](const std::array<float, 3>& t, int q) {
        if (q < 0) return false;
        for (std::size_t k : members[std::size_t(q)])
            if (same_translation_modulo_lattice(t, ops[k].translation)) return true;
        return false;
    };
    if (!found(identity.translation, rotationIndex(identity.rotation))) return "do not include the identity x,y,z";
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j : members[std::size_t(rotationOf[i])])
            if (j > i && same_translation_modulo_lattice(ops[i].translation, ops[j].translation))
                return "repeat '" + symop_to_text(ops[i]) + "' (operators " + std::to_string(i + 1) + " and " +
                       std::to_string(j + 1) + " differ by a lattice translation only)";
    const std::size_t nr = rotations.size();
    std::vector<int> productRotation(nr * nr, -2);  // -2 not yet formed, -1 not among the rotations
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            int& q = productRotation[std::size_t(rotationOf[i]) * nr + std::size_t(rotationOf[j])];
            if (q == -2) q = rotationIndex(symop_product(ops[i], ops[j]).rotation);
            if (!found(product_translation(ops[i], ops[j]), q)) {
                const symmetry_operator p = symop_product(ops[i], ops[j]);
                return "do not form a group: the product of '" + symop_to_text(ops[i]) + "' and '" +
                       symop_to_text(ops[j]) + "' is '" + symop_to_text(p) + "', which is not in the list";
            }
        }
    return {};
}

namespace {

// The cell nearest to the given one that every rotation keeps: a, b, c (A)
// and the angles (degrees) of the mean of R^T G R over the rotations.
std::array<double, 6> cell_kept_by(const symmetry_operator* ops, int count, const std::array<float, 6>& cell) {
    double g[3][3];
    const double len[3] = {cell[0], cell[1], cell[2]};
    const double cosines[3] = {std::cos(cell[3] * numutil::kDegToRad<double>),
                               std::cos(cell[4] * numutil::kDegToRad<double>),
                               std::cos(cell[5] * numutil::kDegToRad<double>)};
    for (int i = 0; i < 3; ++i) g[i][i] = len[i] * len[i];
    g[1][2] = g[2][1] = len[1] * len[2] * cosines[0];
    g[0][2] = g[2][0] = len[0] * len[2] * cosines[1];
    g[0][1] = g[1][0] = len[0] * len[1] * cosines[2];
    // The mean over the rotations is the metric they all keep nearest to G
    // (G itself when they keep it).
    double kept[3][3] = {};
    for (int k = 0; k < count; ++k) {
        const symmetry_operator& op = ops[k];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q) kept[i][j] += double(op.r(p, i)) * g[p][q] * double(op.r(q, j));
    }
    if (count <= 0) return {len[0], len[1], len[2], cell[3], cell[4], cell[5]};
    std::array<double, 6> out{};
    for (int i = 0; i < 3; ++i) out[std::size_t(i)] = std::sqrt(kept[i][i] / count);
    const int pair[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (int n = 0; n < 3; ++n) {
        const double c =
            kept[pair[n][0]][pair[n][1]] / count / (out[std::size_t(pair[n][0])] * out[std::size_t(pair[n][1])]);
        out[std::size_t(3 + n)] = std::acos(std::clamp(c, -1.0, 1.0)) * numutil::kRadToDeg<double>;
    }
    return out;
}

}  // namespace

std::string operator_metric_fault(const symmetry_operator* ops, int count, const std::array<float, 6>& cell) {
    static const char* const names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    const std::array<double, 6> kept = cell_kept_by(ops, count, cell);
    // The parameter furthest off, measured by its tolerance.
    int worst = -1;
    double most = 1.0;
    for (std::size_t i = 0; i < 6; ++i) {
        const double off = i < 3 ? std::fabs(double(cell[i]) - kept[i]) / (kept[i] * kLengthTolerance)
                                 : std::fabs(double(cell[i]) - kept[i]) / kAngleTolerance;
        if (!(off <= most)) {
            most = off;
            worst = int(i);
        }
    }
    if (worst < 0) return {};
    const std::size_t w = std::size_t(worst);
    const char* unit = w < 3 ? " A" : " degrees";
    return std::string(names[w]) + " = " + numfmt::short_real(cell[w], 6) + unit + " departs from the " +
           numfmt::short_real(kept[w], 5) + unit + " that the group's rotations keep";
}

double stated_allowance(double esd, double half_digit, double fixed) { return fixed + 3.0 * esd + half_digit; }

namespace {

// The metric components in the order of the cell parameters: g11, g22,
// g33 (a, b, c), g23, g13, g12 (alpha, beta, gamma).
constexpr int kPair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};

using Row = std::array<double, 6>;

// The mean over the rotations of G -> R^T G R as a matrix on the six
// components: row k gives component k of the kept metric from the six of
// any metric.  It is a projection (the rotations form a group), so its
// trace is the number of parameters the rotations leave free.
std::array<Row, 6> kept_metric_map(const symmetry_operator* ops, int count) {
    std::array<Row, 6> map{};
    for (int n = 0; n < count; ++n) {
        const symmetry_operator& op = ops[n];
        for (int k = 0; k < 6; ++k) {
            const int i = kPair[k][0], j = kPair[k][1];
            for (int l = 0; l < 6; ++l) {
                const int p = kPair[l][0], q = kPair[l][1];
                double v = double(op.r(p, i)) * op.r(q, j);
                if (p != q) v += double(op.r(q, i)) * op.r(p, j);
                map[std::size_t(k)][std::size_t(l)] += v;
            }
        }
    }
    for (Row& row : map)
        for (double& v : row) v /= count;
    return map;
}

bool same_row(const Row& x, const Row& y, double factor = 1.0) {
    for (std::size_t l = 0; l < 6; ++l)
        if (std::fabs(x[l] - factor * y[l]) > 1e-9) return false;
    return true;
}

const char* const kParameterNames[6] = {"a", "b", "c", "alpha", "beta", "gamma"};

std::string parameter_text(const StatedCellParameter& p, std::size_t k) {
    return (p.written.empty() ? numfmt::short_real(p.value, 6) : p.written) + (k < 3 ? " A" : " degrees");
}

// How far a parameter (k), or two compared, lie off: 0 within what they
// are allowed, else in units of the fixed tolerance, so that of several
// that depart the one furthest off is named.
double departure(std::size_t k, double off, double allowed, double value) {
    allowed = std::min(allowed, k < 3 ? kStatedLengthBound * value : kStatedAngleBound);
    if (!(off > allowed)) return 0.0;
    return k < 3 ? off / (kLengthTolerance * value) : off / kAngleTolerance;
}

}  // namespace

std::vector<CellCondition> cell_conditions(const symmetry_operator* ops, int count, bool& whole) {
    std::vector<CellCondition> out;
    whole = true;
    if (count <= 0) return out;
    const std::array<Row, 6> map = kept_metric_map(ops, count);
    // Lengths tied: equal rows.
    std::array<int, 6> cls{-1, -1, -1, -1, -1, -1};
    int free_parameters = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (cls[i] >= 0) continue;
        cls[i] = int(i);
        ++free_parameters;
        CellCondition c;
        c.equal.push_back(int(i));
        for (std::size_t j = i + 1; j < 3; ++j)
            if (cls[j] < 0 && same_row(map[i], map[j])) {
                cls[j] = int(i);
                c.equal.push_back(int(j));
            }
        if (c.equal.size() > 1) out.push_back(std::move(c));
    }
    // Angles fixed: a zero row (90 degrees), or a row that is a constant
    // times that of its two lengths when they are tied (120 degrees).
    std::array<bool, 6> fixed{};
    for (std::size_t k = 3; k < 6; ++k) {
        const int i = kPair[k][0], j = kPair[k][1];
        double cosine = 0.0;
        bool is_fixed = same_row(map[k], Row{});
        if (!is_fixed && cls[std::size_t(i)] == cls[std::size_t(j)]) {
            const Row& length = map[std::size_t(i)];
            const std::size_t l = std::size_t(std::max_element(length.begin(), length.end(), [](double x, double y) {
                                                   return std::fabs(x) < std::fabs(y);
                                               }) -
                                               length.begin());
            cosine = length[l] != 0.0 ? map[k][l] / length[l] : 0.0;
            is_fixed = std::fabs(cosine) < 1.0 && same_row(map[k], length, cosine);
        }
        if (!is_fixed) continue;
        fixed[k] = true;
        CellCondition c;
        c.fixed = int(k);
        c.degrees = std::acos(cosine) * numutil::kRadToDeg<double>;
        out.push_back(c);
    }
    // Angles tied (alpha = beta = gamma on rhombohedral axes): equal rows
    // with all their lengths tied.
    std::array<bool, 6> counted{};
    for (std::size_t k = 3; k < 6; ++k) {
        if (fixed[k] || counted[k]) continue;
        counted[k] = true;
        ++free_parameters;
        CellCondition c;
        c.equal.push_back(int(k));
        for (std::size_t m = k + 1; m < 6; ++m) {
            if (fixed[m] || counted[m] || !same_row(map[k], map[m])) continue;
            const int ends[4] = {kPair[k][0], kPair[k][1], kPair[m][0], kPair[m][1]};
            if (!std::all_of(std::begin(ends), std::end(ends),
                             [&](int e) { return cls[std::size_t(e)] == cls[std::size_t(ends[0])]; }))
                continue;
            counted[m] = true;
            c.equal.push_back(int(m));
        }
        if (c.equal.size() > 1) out.push_back(std::move(c));
    }
    double trace = 0.0;
    for (std::size_t k = 0; k < 6; ++k) trace += map[k][k];
    whole = free_parameters == int(std::lround(trace));
    return out;
}

namespace {

// The fault of parameters that must be equal, and how far off (0: they
// agree within what they are allowed).  One that departs from all the
// others, which agree, is named against them; else the pair furthest off.
std::string equality_fault(const CellCondition& c, const StatedCell& cell, double& off) {
    const std::size_t n = c.equal.size();
    const auto at = [&](std::size_t i) { return std::size_t(c.equal[i]); };
    const auto named = [&](std::size_t i) {
        return std::string(kParameterNames[at(i)]) + " = " + parameter_text(cell[at(i)], at(i));
    };
    std::vector<int> departures(n, 0);
    std::size_t wi = 0, wj = 0;
    off = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const StatedCellParameter &p = cell[at(i)], &q = cell[at(j)];
            const double d =
                departure(at(i), std::fabs(p.value - q.value), p.allowance + q.allowance, std::max(p.value, q.value));
            if (d > 0.0) ++departures[i], ++departures[j];
            if (d > off) off = d, wi = i, wj = j;
        }
    if (off == 0.0) return {};
    std::string asks;
    for (std::size_t i = 0; i < n; ++i) asks += (i ? " = " : "") + std::string(kParameterNames[at(i)]);
    const auto odd = std::size_t(std::max_element(departures.begin(), departures.end()) - departures.begin());
    if (n < 3 || departures[odd] != int(n) - 1)
        return named(wi) + " and " + named(wj) + " differ; the group asks " + asks;
    // "b = c = 5.12 A" when the others are written alike, else each.
    const std::size_t first = odd == 0 ? 1 : 0;
    const std::string value = parameter_text(cell[at(first)], at(first));
    std::string names, against;
    bool alike = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == odd) continue;
        alike = alike && parameter_text(cell[at(i)], at(i)) == value;
        names += (names.empty() ? "" : " = ") + std::string(kParameterNames[at(i)]);
        against += (against.empty() ? "" : " and ") + named(i);
    }
    if (alike) against = names + " = " + value;
    return named(odd) + " departs from " + against + "; the group asks " + asks;
}

}  // namespace

namespace {

// The parameters of one condition met by the values the file writes: the
// mean of those it writes, each weighted by 1 / sigma^2 (a plain mean when
// it writes none of them).
double tied_value(const std::vector<int>& equal, const StatedCell& cell) {
    double sum = 0.0, weights = 0.0, plain = 0.0;
    for (int k : equal) {
        const StatedCellParameter& p = cell[std::size_t(k)];
        plain += p.value;
        if (!(p.sigma > 0.0)) continue;
        const double w = 1.0 / (p.sigma * p.sigma);
        sum += w * p.value;
        weights += w;
    }
    return weights > 0.0 ? sum / weights : plain / double(equal.size());
}

// The fixed angle of a condition, exactly 90 or 120 degrees when it is one.
float fixed_angle(double degrees) {
    const double whole = std::round(degrees);
    return float(std::fabs(degrees - whole) < 1e-6 ? whole : degrees);
}

}  // namespace

GroupCell group_cell(const symmetry_operator* ops, int count, const StatedCell& cell) {
    GroupCell out;
    for (std::size_t k = 0; k < 6; ++k) out.cell[k] = float(cell[k].value);
    out.fault = stated_cell_fault(ops, count, cell);
    if (!out.fault.empty() || count <= 0) return out;
    bool whole = false;
    const std::vector<CellCondition> conditions = cell_conditions(ops, count, whole);
    if (!whole) {
        const std::array<double, 6> kept = cell_kept_by(ops, count, out.cell);
        for (std::size_t k = 0; k < 6; ++k) out.cell[k] = float(kept[k]);
        return out;
    }
    for (const CellCondition& c : conditions) {
        if (c.fixed >= 0) {
            out.cell[std::size_t(c.fixed)] = fixed_angle(c.degrees);
            continue;
        }
        const float v = float(tied_value(c.equal, cell));
        for (int k : c.equal) out.cell[std::size_t(k)] = v;
    }
    return out;
}

std::string stated_cell_fault(const symmetry_operator* ops, int count, const StatedCell& cell) {
    std::array<float, 6> values{};
    for (std::size_t k = 0; k < 6; ++k) values[k] = float(cell[k].value);
    const std::string kept_fault = operator_metric_fault(ops, count, values);
    if (kept_fault.empty()) return {};
    bool whole = false;
    const std::vector<CellCondition> conditions = cell_conditions(ops, count, whole);
    if (!whole) return kept_fault;
    // The condition furthest off of those that depart.
    double most = 0.0;
    std::string fault;
    for (const CellCondition& c : conditions) {
        double off = 0.0;
        std::string text;
        if (c.fixed >= 0) {
            const auto k = std::size_t(c.fixed);
            off = departure(k, std::fabs(cell[k].value - c.degrees), cell[k].allowance, cell[k].value);
            text = std::string(kParameterNames[k]) + " = " + parameter_text(cell[k], k) + " departs from the " +
                   numfmt::short_real(c.degrees, 6) + " degrees that the group asks";
        } else {
            text = equality_fault(c, cell, off);
        }
        if (off > most) most = off, fault = std::move(text);
    }
    return fault;
}

bool same_operator_set(const symmetry_operator* a, int count_a, const symmetry_operator* b, int count_b) {
    if (count_a != count_b) return false;
    auto all_in = [](const symmetry_operator* x, int nx, const symmetry_operator* y, int ny) {
        for (int i = 0; i < nx; ++i) {
            bool found = false;
            for (int j = 0; j < ny && !found; ++j) found = symop_same_modulo_lattice(x[i], y[j]);
            if (!found) return false;
        }
        return true;
    };
    return all_in(a, count_a, b, count_b) && all_in(b, count_b, a, count_a);
}

bool same_operator_set_up_to_origin(const symmetry_operator* a, int count_a, const symmetry_operator* b,
                                    int count_b, std::array<float, 3>* shift) {
    if (count_a != count_b || count_a <= 0) return false;
    const std::size_t n = std::size_t(count_a);
    // Per operator of `a`, the operators of `b` with its rotation.
    std::vector<std::vector<std::size_t>> partners(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            if (a[i].rotation == b[j].rotation) partners[i].push_back(j);
        if (partners[i].empty()) return false;
    }
    // An axis that no rotation moves is polar: a shift along it changes no
    // operator, so it stays 0.
    std::array<int, 3> steps{1, 1, 1};
    for (int c = 0; c < 3; ++c)
        for (std::size_t j = 0; j < n && steps[std::size_t(c)] == 1; ++j)
            for (int r = 0; r < 3; ++r)
                if (b[j].r(r, c) != (r == c ? 1 : 0)) steps[std::size_t(c)] = 24;
    auto fits = [&](const std::array<float, 3>& s) {
        for (std::size_t i = 0; i < n; ++i) {
            bool found = false;
            for (std::size_t j : partners[i]) {
                std::array<float, 3> t = b[j].translation;
                for (int r = 0; r < 3; ++r) {
                    float moved = 0.0f;
                    for (int c = 0; c < 3; ++c) moved += float(b[j].r(r, c)) * s[std::size_t(c)];
                    t[std::size_t(r)] += s[std::size_t(r)] - moved;
                }
                if (same_translation_modulo_lattice(a[i].translation, t)) {
                    found = true;
                    break;
                }
            }
            if (!found) return false;
        }
        return true;
    };
    for (int x = 0; x < steps[0]; ++x)
        for (int y = 0; y < steps[1]; ++y)
            for (int z = 0; z < steps[2]; ++z) {
                const std::array<float, 3> s{float(x) / 24.0f, float(y) / 24.0f, float(z) / 24.0f};
                if (!fits(s)) continue;
                if (shift) *shift = s;
                return true;
            }
    return false;
}

}  // namespace spginfom

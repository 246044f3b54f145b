/*
 * Builds, registers, searches and merges linear relations between atom parameters; each record
 * keeps its entries in the parallel arrays par, atom and coef. Registration is written once as
 * templates over codes_of_atom, so a table of codes and the atoms' own codes are handled alike.
 * New relations are filled, registered and then appended, while merging folds records that share
 * an entry into the later one. Positions passed in and out are 1-based, with 0 for none.
 */
#include "core/restraints/constraint_record.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/numerics/epsilon.hpp"

namespace constraints {

namespace {

// The five refinement codes of one atom, from a table of codes or from the
// atom record itself.
std::array<int, 5>& codes_of_atom(std::array<int, 5>& c) { return c; }
const std::array<int, 5>& codes_of_atom(const std::array<int, 5>& c) { return c; }
std::array<int, 5>& codes_of_atom(atom_basic::ATOM_TYPE& a) { return a.codes; }
const std::array<int, 5>& codes_of_atom(const atom_basic::ATOM_TYPE& a) { return a.codes; }

// Parameter par of atom `atom` (both 1-based); null outside the list.
template <class Codes>
auto code_ptr(Codes& codes, int atom, int par) -> decltype(&codes_of_atom(codes[0])[0]) {
    // Out-of-range entries yield null, which callers treat as having no code, so they are skipped
    // rather than read past the list; atom 3, parameter 4 becomes element [2][3].
    if (atom < 1 || atom > static_cast<int>(codes.size()) || par < 1 || par > 5) return nullptr;
    return &codes_of_atom(codes[static_cast<std::size_t>(atom - 1)])[static_cast<std::size_t>(par - 1)];
}
template <class Codes>
int code_of(const Codes& codes, int atom, int par) {
    const int* p = code_ptr(codes, atom, par);
    return p ? *p : 0;
}

template <class Codes>
bool has_fixed(const CONSTRAINT_TYPE& c, const Codes& codes) {
    for (int i = 0; i < c.n; ++i)
        if (code_of(codes, c.atom[i], c.par[i]) < 0) return true;
    return false;
}

// Sets the state and clears the entries' positive codes, even for state 0, so that they stop being
// variables of their own. Negative codes stay: 7 and -1 become 0 and -1.
template <class Codes>
void register_record(CONSTRAINT_TYPE& c, Codes& codes, int state) {
    if (c.n <= 0) {
        c.state = state;
        return;
    }
    // This test must come before any change, so that a refused record keeps its earlier state and
    // its entries keep their codes. Only kTiedXyz with state exactly 1 can be refused.
    if (c.kind == kTiedXyz && state == 1 && has_fixed(c, codes)) return;
    c.state = state;
    for (int i = 0; i < c.n; ++i)
        if (int* p = code_ptr(codes, c.atom[i], c.par[i]); p && *p > 0) *p = 0;
}

template <class Codes>
void add_record(ConstraintList& list, int kind, const std::vector<int>& par, const std::vector<int>& atom,
                Codes& codes, const std::vector<float>* coef, int nfree, int origin, float sumc) {
    const std::size_t m = atom.size();
    std::vector<float> c = coef ? std::vector<float>(coef->begin(), coef->begin() + std::min(m, coef->size()))
                                : std::vector<float>(m, 1.0f);
    // Coefficients are fitted to the number of atoms: surplus ones are cut above and absent ones
    // become 1 here, so a single 0.5 for three atoms gives 0.5, 1, 1.
    c.resize(m, 1.0f);
    CONSTRAINT_TYPE record;
    constraint_set(record, kind, par, atom, c, sumc, nfree, 0, origin);
    register_record(record, codes, 0);
    constraint_append(list, record);
}

bool is_unit(float c) { return std::fabs(c - 1.0f) <= numutil::kEpsilonF; }

}  // namespace

// The count comes from par alone, so atom and coef need at least as many entries: the loops over a
// record index them up to n.
void constraint_set(CONSTRAINT_TYPE& c, int kind, const std::vector<int>& par, const std::vector<int>& atom,
                    const std::vector<float>& coef, float sumc, int nfree, int state, int origin) {
    c.kind = kind;
    c.n = static_cast<int>(par.size());
    c.par = par;
    c.atom = atom;
    c.coef = coef;
    c.sumc = sumc;
    c.nfree = nfree;
    c.state = state;
    c.origin = origin;
}

bool constraint_has_fixed_par(const CONSTRAINT_TYPE& c, const RefinementCodes& codes) { return has_fixed(c, codes); }
bool constraint_has_fixed_par(const CONSTRAINT_TYPE& c, const atom_basic::AtomList& atoms) {
    return has_fixed(c, atoms);
}

void constraint_register(CONSTRAINT_TYPE& c, RefinementCodes& codes, int state) { register_record(c, codes, state); }
void constraint_register(CONSTRAINT_TYPE& c, atom_basic::AtomList& atoms, int state) {
    register_record(c, atoms, state);
}

// The order of the records does not decide which are refused, because registration tests for
// negative codes but changes only positive ones.
void constraint_register_all(ConstraintList& list, RefinementCodes& codes, int state) {
    for (CONSTRAINT_TYPE& c : list) constraint_register(c, codes, state);
}
void constraint_register_all(ConstraintList& list, atom_basic::AtomList& atoms, int state) {
    for (CONSTRAINT_TYPE& c : list) constraint_register(c, atoms, state);
}

RefinementCodes refinement_codes_of(const atom_basic::AtomList& atoms) {
    RefinementCodes codes;
    codes.reserve(atoms.size());
    for (const atom_basic::ATOM_TYPE& a : atoms) codes.push_back(a.codes);
    return codes;
}

bool constraint_contains(const CONSTRAINT_TYPE& c, int atom, int par) {
    for (int i = 0; i < c.n; ++i)
        if (c.atom[i] == atom && c.par[i] == par) return true;
    return false;
}

// The scan does not stop at a match: a repeated entry yields its last coefficient, an absent one
// 0.
float constraint_coef_of(const CONSTRAINT_TYPE& c, int atom, int par) {
    float value = 0.0f;
    for (int i = 0; i < c.n; ++i)
        if (c.atom[i] == atom && c.par[i] == par) value = c.coef[i];
    return value;
}

int constraint_find(const ConstraintList& list, int atom, int par, int* pos) {
    for (std::size_t k = 0; k < list.size(); ++k)
        for (int i = 0; i < list[k].n; ++i)
            if (list[k].atom[i] == atom && list[k].par[i] == par) {
                if (pos) *pos = i + 1;
                return static_cast<int>(k) + 1;
            }
    return 0;
}

float constraint_mean_b(const CONSTRAINT_TYPE& c, const std::vector<float>& b_values, float lo, float hi) {
    if (c.n <= 0) return std::min(hi, lo);  // no entries: the lower limit, within the upper
    float sum = 0.0f;
    for (int i = 0; i < c.n; ++i) {
        const int a = c.atom[i];
        if (a >= 1 && a <= static_cast<int>(b_values.size())) sum += b_values[static_cast<std::size_t>(a - 1)];
    }
    // The upper limit is applied last and wins if the limits cross. B values 1 and 3 with limits 0
    // and 1.5 average to 2 and return 1.5.
    return std::min(hi, std::max(lo, sum / static_cast<float>(c.n)));
}

int constraint_count(const ConstraintList& list) { return static_cast<int>(list.size()); }

int constraint_active_free_count(const ConstraintList& list) {
    int s = 0;
    for (const CONSTRAINT_TYPE& c : list)
        if (c.state > 0) s += c.nfree;
    return s;
}

void constraint_list_alloc(ConstraintList& list, int n) {
    if (n < 0 || n == constraint_count(list)) return;
    list.assign(static_cast<std::size_t>(n), CONSTRAINT_TYPE{});
}

void constraint_list_resize(ConstraintList& list, int n, bool keep) {
    if (n == 0) {
        constraint_reset(list);
        return;
    }
    const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
    if (m == list.size()) return;
    if (keep) list.resize(m);
    else list.assign(m, CONSTRAINT_TYPE{});
}

// Swapping with an empty temporary gives the storage back, which clear() alone would not
// guarantee.
void constraint_reset(ConstraintList& list) { ConstraintList().swap(list); }

void constraint_list_assign(ConstraintList& dst, const ConstraintList& src) {
    if (src.empty()) constraint_reset(dst);
    else dst = src;
}

void constraint_append(ConstraintList& list, const CONSTRAINT_TYPE& c) { list.push_back(c); }

void constraint_copy(ConstraintList& dst, const ConstraintList& src) { dst.insert(dst.end(), src.begin(), src.end()); }

void constraint_delete(ConstraintList& list, int pos) {
    if (pos < 1 || pos > constraint_count(list)) return;
    list.erase(list.begin() + (pos - 1));
    if (list.empty()) constraint_reset(list);
}

void constraint_remove_kind(ConstraintList& list, int kind, std::optional<int> origin) {
    std::erase_if(list, [&](const CONSTRAINT_TYPE& c) { return c.kind == kind && (!origin || c.origin == *origin); });
    if (list.empty()) constraint_reset(list);
}

void constraint_add(ConstraintList& list, int kind, const std::vector<int>& par, const std::vector<int>& atom,
                    RefinementCodes& codes, const std::vector<float>* coef, int nfree, int origin, float sumc) {
    add_record(list, kind, par, atom, codes, coef, nfree, origin, sumc);
}
void constraint_add(ConstraintList& list, int kind, const std::vector<int>& par, const std::vector<int>& atom,
                    atom_basic::AtomList& atoms, const std::vector<float>* coef, int nfree, int origin, float sumc) {
    add_record(list, kind, par, atom, atoms, coef, nfree, origin, sumc);
}

std::pair<int, int> constraint_common_entry(const CONSTRAINT_TYPE& a, const CONSTRAINT_TYPE& b) {
    if (a.kind != b.kind) return {0, 0};
    for (int i = 0; i < a.n; ++i)
        for (int j = 0; j < b.n; ++j)
            if (a.atom[i] == b.atom[j] && a.par[i] == b.par[j]) return {i + 1, j + 1};
    return {0, 0};
}

// Takes all entries of a, then those of b that a lacks, so {x1, x2} and {x2, x3} give {x1, x2,
// x3}. Kind and nfree come from a; the result is active if either record is, and counts as input
// if either does. A pair of (0, 0) returns a default record.
CONSTRAINT_TYPE constraint_union(const CONSTRAINT_TYPE& a, const CONSTRAINT_TYPE& b, std::pair<int, int> pair) {
    CONSTRAINT_TYPE u;
    if (pair.first == 0) return u;
    std::vector<int> par = a.par, atom = a.atom;
    std::vector<float> coef = a.coef;
    for (int j = 0; j < b.n; ++j)
        if (!constraint_contains(a, b.atom[j], b.par[j])) {
            par.push_back(b.par[j]);
            atom.push_back(b.atom[j]);
            coef.push_back(b.coef[j]);
        }
    constraint_set(u, a.kind, par, atom, coef, 0.0f, a.nfree, a.state > 0 || b.state > 0 ? 1 : 0,
                   a.origin == kOriginInput || b.origin == kOriginInput ? kOriginInput : kOriginDerived);
    constraint_put_unit_last(u);
    return u;
}

void constraint_put_unit_last(CONSTRAINT_TYPE& c) {
    const int n = c.n;
    if (n < 2 || is_unit(c.coef[n - 1])) return;
    for (int e = 0; e < n - 1; ++e)
        if (is_unit(c.coef[e])) {
            std::swap(c.par[e], c.par[n - 1]);
            std::swap(c.atom[e], c.atom[n - 1]);
            std::swap(c.coef[e], c.coef[n - 1]);
            return;
        }
}

// Each record is folded into every later one it overlaps, and the inner loop goes on after a
// match. With {1,2}, {2,3}, {1,4} the first turns the others into {1,2,3} and {1,2,4}; these now
// share entries, so the next pass joins them and one record remains, in the last position. Records
// of different kinds never join.
void constraint_merge_overlapping(ConstraintList& list) {
    const int n = constraint_count(list);
    if (n == 0) return;
    std::vector<bool> merged(static_cast<std::size_t>(n), false);
    for (int m = 0; m < n - 1; ++m) {
        if (merged[m] || list[m].n < 1) continue;
        for (int t = m + 1; t < n; ++t) {
            if (merged[t]) continue;
            const auto pair = constraint_common_entry(list[m], list[t]);
            if (pair.first == 0) continue;
            list[t] = constraint_union(list[m], list[t], pair);
            merged[m] = true;
        }
    }
    // Deleting from the end keeps the lower positions valid, since each deletion shifts the
    // records after it.
    for (int p = n; p >= 1; --p)
        if (merged[p - 1]) constraint_delete(list, p);
}

}  // namespace constraints

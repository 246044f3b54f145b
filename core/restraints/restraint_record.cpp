/*
 * Keeps a vector of restraint records and its edits, lookups and penalty bookkeeping. The list
 * itself is the only state, and positions go in and out counted from 1 while the vector is indexed
 * from 0. Lookups build a probe record and run it through one comparison, whose result, 0
 * included, can go straight to the deletion function. Insertion relies on the list being ordered
 * by kind, whereas appending does not keep that order, so a sort has to follow appends of mixed
 * kinds before inserting again.
 */
#include "core/restraints/restraint_record.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace rrestr {

namespace {

int size_of(const RestraintList& list) { return static_cast<int>(list.size()); }

bool same_pair(int a1, int a2, int b1, int b2) { return (a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1); }

// Compares atoms only; find_restraint has already checked that the kinds agree. An angle 1-2-3
// matches 3-2-1 but not 1-3-2, because the middle atom must be the same.
bool matches(const RESTRAINT_TYPE& candidate, const RESTRAINT_TYPE& probe) {
    const std::vector<int>& c = candidate.atoms;
    const std::vector<int>& p = probe.atoms;
    switch (probe.kind) {
    case kDistance:
        return c.size() >= 2 && p.size() >= 2 && same_pair(c[0], c[1], p[0], p[1]);
    case kAngle:
        return c.size() >= 3 && p.size() >= 3 && c[1] == p[1] && same_pair(c[0], c[2], p[0], p[2]);
    case kPlane: {
        if (c.size() != p.size()) return false;
        // Sorting copies makes the order of the plane's atoms irrelevant and leaves both records
        // untouched; repeated atoms still count.
        std::vector<int> cs = c, ps = p;
        std::sort(cs.begin(), cs.end());
        std::sort(ps.begin(), ps.end());
        return cs == ps;
    }
    case kAntiBump:
        // The sign of the first atom is only a flag, so it is dropped here: {-5, 9} matches {5, 9}
        // and {9, 5}.
        return c.size() >= 2 && p.size() >= 2 && same_pair(std::abs(c[0]), c[1], std::abs(p[0]), p[1]);
    default:
        return false;
    }
}

}  // namespace

int restraint_count(const RestraintList& list) { return size_of(list); }

int count_restraints_of_kind(const RestraintList& list, int kind) {
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [kind](const RESTRAINT_TYPE& r) { return r.kind == kind; }));
}

void restraints_reset(RestraintList& list, RestraintWeights& weights) {
    weights = {1000.0, 1000.0, 1000.0};
    restraint_list_free(list);
}

void restraint_list_alloc(RestraintList& list, int n) {
    // A list that already has n records returns with its contents intact, so this is no way to
    // reset records.
    if (n < 0 || n == size_of(list)) return;
    list.assign(static_cast<std::size_t>(n), RESTRAINT_TYPE{});
}

// Swapping with an empty temporary also gives up the storage, which clear() would keep.
void restraint_list_free(RestraintList& list) { RestraintList().swap(list); }

void resize_list(RestraintList& list, int n, bool keep) {
    if (n == 0) {
        restraint_list_free(list);
        return;
    }
    const int m = std::max(n, 0);
    if (m == size_of(list)) return;
    if (keep) {
        list.resize(static_cast<std::size_t>(m));
    } else {
        list.assign(static_cast<std::size_t>(m), RESTRAINT_TYPE{});
    }
}

void restraint_insert(RestraintList& list, const RESTRAINT_TYPE& record) {
    const int k = record.kind;
    // The count serves as an insertion index only while the list is ordered by kind. With kinds 1,
    // 1, 2, 4 a new record of kind 2 counts 3 and lands just ahead of the 4.
    const auto before = std::count_if(list.begin(), list.end(),
                                      [k](const RESTRAINT_TYPE& r) { return r.kind >= 1 && r.kind <= k; });
    list.insert(list.begin() + (k <= 0 ? 0 : before), record);
}

void restraint_append(RestraintList& list, int kind, const std::vector<int>& atoms, float target, float sigma,
                      float value) {
    RESTRAINT_TYPE r;
    r.kind = kind;
    r.atoms = atoms;
    r.target = target;
    r.sigma = sigma;
    r.value = value;
    list.push_back(std::move(r));
}

void restraint_delete(RestraintList& list, int position) {
    if (position < 1 || position > size_of(list)) return;
    list.erase(list.begin() + (position - 1));
}

void restraints_compact(RestraintList& list) {
    // Only the marked records go; records of kind 0 or other negative kinds
    // (which the system never makes) are kept rather than pushing out
    // positive ones at the end.
    std::erase_if(list, [](const RESTRAINT_TYPE& r) { return r.kind == kMarkedForRemoval; });
}

void restraints_sort_by_kind(RestraintList& list) {
    // Stability keeps the order of restraints within a kind. Marked records, being negative, move
    // to the front.
    std::stable_sort(list.begin(), list.end(),
                     [](const RESTRAINT_TYPE& a, const RESTRAINT_TYPE& b) { return a.kind < b.kind; });
}

void restraints_set_kind_weight(RestraintList& list, int kind, double weight) {
    for (RESTRAINT_TYPE& r : list)
        if (r.kind == kind) r.weight = static_cast<float>(weight);
}

float restraint_penalty_sum(const RestraintList& list) {
    float s = 0.0f;
    for (const RESTRAINT_TYPE& r : list) s += r.penalty;
    return s;
}

void restraints_save_penalties(RestraintList& list) {
    for (RESTRAINT_TYPE& r : list) r.saved_penalty = r.penalty;
}

void restraints_restore_penalties(RestraintList& list) {
    for (RESTRAINT_TYPE& r : list) r.penalty = r.saved_penalty;
}

float restraint_flat_bottom_penalty(const RESTRAINT_TYPE& r) {
    // Inside target ± sigma the penalty is 0; outside it grows with the square of the distance to
    // the nearer edge. Target 1.5, sigma 0.25, value 2.0 and weight 1 give high 1.75 and a penalty
    // of 0.0625.
    const float low = r.target - r.sigma;
    const float high = r.target + r.sigma;
    if (r.value <= low) return (r.value - low) * (r.value - low) * r.weight;
    if (r.value >= high) return (r.value - high) * (r.value - high) * r.weight;
    return 0.0f;
}

int find_restraint(const RestraintList& list, const RESTRAINT_TYPE& probe) {
    for (int i = 0; i < size_of(list); ++i)
        if (list[i].kind == probe.kind && matches(list[i], probe)) return i + 1;
    return 0;
}

int find_restraint_on_atoms(const RestraintList& list, const std::vector<int>& atoms) {
    if (atoms.size() < 2) return 0;
    RESTRAINT_TYPE probe;
    probe.kind = atoms.size() == 2 ? kDistance : atoms.size() == 3 ? kAngle : kPlane;
    probe.atoms = atoms;
    return find_restraint(list, probe);
}

void delete_restraint_on_atoms(RestraintList& list, const std::vector<int>& atoms, int kind) {
    RESTRAINT_TYPE probe;
    probe.kind = kind;
    probe.atoms = atoms;
    // When nothing matches, the position is 0, which restraint_delete ignores.
    restraint_delete(list, find_restraint(list, probe));
}

}  // namespace rrestr

#include "core/calc/reflpos.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/crystal/unitcell.hpp"
#include "core/numerics/sort.hpp"
#include "core/numerics/angles.hpp"

namespace reflection_type_util {

void reflections_twotheta(ReflectionList& list, const std::array<float, 6>& cell,
                          std::span<const float> wavelengths) {
    const unit_cell::Mat3d g = unit_cell::reciprocal_metric_double(cell);
    const std::size_t nw = std::min<std::size_t>(wavelengths.size(), 2);
    // The metric, the form and the angle are evaluated in double precision
    // and stored in single.  Reflections of equal d (333 and 511, 666 and
    // 10 2 2) then get the same 2θ, where single-precision sums and arcsines
    // left them a few units of the last place apart (beyond the card's
    // grouping tolerance at high angles, splitting their line in two); and
    // cells with a small angle, whose single-precision metric loses four
    // digits to cancellation, keep their positions (R -3 m :R with
    // α = 13.9° put 7 7 6 onto 1 0 -1, 0.0013° away).
    auto gd = [&g](int i, int j) { return unit_cell::at(g, i, j); };
    for (REFLECTION_TYPE& r : list) {
        const double h = r.h, k = r.k, l = r.l;
        const double q = h * (gd(0, 0) * h + gd(0, 1) * k + gd(0, 2) * l) +
                         k * (gd(1, 0) * h + gd(1, 1) * k + gd(1, 2) * l) +
                         l * (gd(2, 0) * h + gd(2, 1) * k + gd(2, 2) * l);
        const double s2 = 0.25 * q;
        r.stl2 = float(s2);
        for (std::size_t j = 0; j < nw; ++j)
            r.two_theta[j] =
                float(numutil::two_theta_of_sine_short(std::min(double(wavelengths[j]) * std::sqrt(s2), 1.0)));
    }
}

float twotheta_from_stl2(float s2, float lambda) {
    const float x = std::min(lambda * std::sqrt(s2), 1.0f);
    return numutil::two_theta_of_sine_f(x);
}

void sort_reflections(ReflectionList& list, int key, std::vector<float>* companion, std::vector<int>* index) {
    if (key < 1 || key > 3) return;
    if (key == 2 && (companion == nullptr || companion->size() < list.size())) return;
    const std::size_t n = list.size();
    // Work lists kept per thread with their room; the sorted list takes the
    // place of the given one, whose storage becomes the next sort's.
    thread_local std::vector<float> keys;
    thread_local std::vector<int> perm;
    thread_local ReflectionList sorted;
    keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = key == 1 ? list[i].two_theta[0] : key == 2 ? (*companion)[i] : list[i].stl2;
    }
    perm.resize(n);
    if (n > 0) numutil::indexx_sp(keys, perm);
    if (key == 2) std::reverse(perm.begin(), perm.end());
    sorted.resize(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = list[std::size_t(perm[i])];
    list.swap(sorted);
    if (companion != nullptr && key != 3 && companion->size() >= n) {
        for (std::size_t i = 0; i < n; ++i) keys[i] = (*companion)[std::size_t(perm[i])];
        std::copy(keys.begin(), keys.end(), companion->begin());
    }
    if (index != nullptr) *index = perm;
}

std::vector<int> mark_reflection_groups(const ReflectionList& list, float c) {
    const int n = int(list.size());
    std::vector<int> mark(std::size_t(n), 1);
    for (int i = 0; i + 1 < n; ++i) {
        if (mark[std::size_t(i)] == 0) continue;
        mark[std::size_t(i)] = 1;
        for (int j = i + 1; j < n; ++j) {
            const float gap = std::fabs(list[std::size_t(j)].two_theta[0] - list[std::size_t(j - 1)].two_theta[0]);
            if (!(c * list[std::size_t(j)].fwhm[0] >= gap)) break;
            mark[std::size_t(j)] = 0;
            ++mark[std::size_t(i)];
        }
    }
    return mark;
}

void group_reflections(const ReflectionList& list, GroupList& groups, float c, int min_size) {
    const std::vector<int> mark = mark_reflection_groups(list, c);
    // The groups already in the list are refilled in place, their member
    // lists keeping their room: a caller that keeps its list allocates only
    // the groups it has not had before.
    std::size_t used = 0;
    for (std::size_t i = 0; i < mark.size(); ++i) {
        if (mark[i] == 0 || mark[i] < min_size) continue;
        if (used == groups.size()) groups.emplace_back();
        GREF_TYPE& g = groups[used++];
        g.nrefs = mark[i];
        g.refs.resize(std::size_t(mark[i]));
        std::iota(g.refs.begin(), g.refs.end(), int(i));
        g.i_obs = 0.0f;
        g.i_calc = 0.0f;
        for (int m : g.refs) {
            const REFLECTION_TYPE& r = list[std::size_t(m)];
            g.i_obs += float(r.mult) * r.lp[0] * (r.fo * r.fo);
            g.i_calc += float(r.mult) * r.lp[0] * (r.fc * r.fc);
        }
    }
    groups.resize(used);
}

int reflection_group_of(const GroupList& groups, int k) {
    auto it = std::upper_bound(groups.begin(), groups.end(), k,
                               [](int v, const GREF_TYPE& g) { return v < (g.refs.empty() ? 0 : g.refs.front()); });
    return int(it - groups.begin()) - 1;
}

int find_group_containing(int k, const GroupList& groups) {
    for (int i = int(groups.size()) - 1; i >= 0; --i) {
        const auto& refs = groups[std::size_t(i)].refs;
        if (std::find(refs.begin(), refs.end(), k) != refs.end()) return i;
    }
    return -1;
}

void reduce_overlapping_reflections(ReflectionList& list, int mode) {
    if (mode != 3) return;
    const std::vector<int> mark = mark_reflection_groups(list, 0.6f);
    ReflectionList kept;
    for (std::size_t i = 0; i < mark.size(); ++i) {
        if (mark[i] == 1 || mark[i] == 2)
            for (int m = 0; m < mark[i]; ++m) kept.push_back(list[i + std::size_t(m)]);
    }
    list.swap(kept);
}

}  // namespace reflection_type_util

/*
 * Pairs the atoms of two models, or of a peak list and a reference model, by the shortest distance
 * over symmetry images and cell translations, and moves one model onto another fragment by
 * fragment. The comparisons take their shift and sign from one shared state, which also keeps the
 * peak results. Pairing is greedy: atoms are taken in list order and a used partner is not offered
 * again, so the order of the input can change the result. The combined routine copies the
 * transform out of the state and passes it to the alignment, which reads no shared state itself.
 */
#include "core/fragments/model_compare.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/calc/reflgen.hpp"
#include "core/calc/strfac.hpp"
#include "core/crystal/geometry.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/fragments.hpp"
#include "core/pattern/geometry.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace compare_struct {

namespace {

// Equals the score fragment_nearest_image gives when no operator is usable, so the strict
// comparison in align_models lets such a result replace nothing.
constexpr float kHuge = 3.4028235e38f;

// One instance serves the whole process: a transform or peak result stays until a later call
// overwrites it, and calls running at the same time would mix their values.
ComparisonState g_state;

using unit_cell::Vec3;

using atom_basic::atom_position;
using atom_basic::atom_set_position;
using spginfom::apply_symop_to_point;

// A number right-aligned in a field, or asterisks when it does not fit.
std::string field(float v, int width, int decimals) {
    return numfmt::right_field(numfmt::fixed_text(v, decimals), width);
}
std::string field(int v, int width) { return numfmt::right_field(std::to_string(v), width); }
std::string shortest(float v) { return numfmt::fixed_text(v, 3); }
// Cuts or pads to exactly eight characters to keep the table columns aligned; a two-character
// label gets six spaces.
std::string label8(const atom_basic::ATOM_TYPE& a) {
    std::string l = a.label.substr(0, std::min<std::size_t>(8, a.label.size()));
    l.resize(8, ' ');
    return l;
}

// Every coordinate x becomes x - s (same hand) or -(x + s) (inverted).
void place(AtomList& atoms, const Vec3& s, float sign) {
    for (atom_basic::ATOM_TYPE& a : atoms) {
        Vec3 p = atom_position(a);
        // With x = 0.30 and s = 0.10 this gives 0.20 for a positive sign and -0.40 otherwise; a
        // sign of zero also inverts.
        for (std::size_t k = 0; k < 3; ++k) p[k] = sign > 0.0f ? p[k] - s[k] : -(p[k] + s[k]);
        atom_set_position(a, p);
    }
}

// Whole-cell move bringing the mean of the coordinates into [0, 1).
void centre_into_cell(AtomList& atoms) {
    // Guards the division by the atom count below.
    if (atoms.empty()) return;
    Vec3 c{};
    for (const atom_basic::ATOM_TYPE& a : atoms) {
        c[0] += a.x;
        c[1] += a.y;
        c[2] += a.z;
    }
    bool inside = true;
    for (float& v : c) {
        v /= static_cast<float>(atoms.size());
        inside = inside && v >= 0.0f && v < 1.0f;
    }
    if (inside) return;
    Vec3 t{};
    // A mean of 1.3 reduced to 0.3 gives t = -1. Adding the same t to every atom keeps the shape
    // of the model, though single atoms may still lie outside the cell.
    for (std::size_t k = 0; k < 3; ++k) t[k] = spginfom::reduce_translation(c[k]) - c[k];
    for (atom_basic::ATOM_TYPE& a : atoms) {
        a.x += t[0];
        a.y += t[1];
        a.z += t[2];
    }
}

// Element number 6 is carbon. Numbers outside the atom list are passed over, so an empty or wholly
// invalid selection gives false.
bool has_carbon(const AtomList& atoms, const std::vector<int>& numbers) {
    for (int n : numbers)
        if (n >= 1 && n <= static_cast<int>(atoms.size()) &&
            atom_basic::atom_element_number(atoms[static_cast<std::size_t>(n - 1)]) == 6)
            return true;
    return false;
}

// Reflections to d = 1.7 Å when none are given; K their number.
ReflectionList reflections_for(const ReflectionList& given, const unit_cell::CELL_TYPE& cell,
                               const spginfom::SPACEG_TYPE& group, float wavelength) {
    // Returned by value, so callers can fill in structure factors without changing the list they
    // were given.
    if (!given.empty()) return given;
    ReflectionList list;
    const float w[1] = {wavelength};
    // By Bragg's law, sin(theta) = wavelength / (2 d): a wavelength of 1.54 gives 1.54 / 3.4 =
    // 0.453, a 2theta of about 54 degrees.
    const float tmax = diffgeom::twotheta_from_d(1.7f, wavelength);
    // Without a positive upper angle the list stays empty, and the callers then fall back to the
    // identity transform.
    if (tmax > 0.0f)
        reflection_type_util::generate_reflections_for_phase(0.0f, tmax, unit_cell::cell_get_parameters(cell), group,
                                                             w, list);
    return list;
}

}  // namespace

// Hands out the live object, not a copy: what a caller writes here, such as peak_limit, takes
// effect in the next comparison.
ComparisonState& comparison_state() { return g_state; }

// Zero shift with a positive sign, which makes place leave coordinates unchanged; the last three
// slots are the alternative shift used by align_models.
void reset_origin_transform() { g_state.origin_transform = {0, 0, 0, 1, 0, 0, 0}; }

// Gives each match array n slots. compare_models passes the size of model 1 and adds at most one
// match per atom, so nlist cannot run past the end. A negative n counts as 0, and fields not set
// here keep their values.
void compare_info_init(COMPARE_INFO_TYPE& info, int n) {
    info.nmatch = 0;
    info.mean_dist = 0.0f;
    info.nlist = 0;
    const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
    info.match_atom1.assign(m, 0);
    info.match_atom2.assign(m, 0);
    info.match_dist.assign(m, 0.0f);
}

void compare_phases(const ReflectionList& reflections) { (void)reflections; }

// When called from compare_models, model1 holds shifted coordinates, and its matched atoms already
// sit beside their partners, so the rows do not show the input positions.
void print_compare_info(const COMPARE_INFO_TYPE& info, std::ostream& out) {
    out << "Atoms in model1:      " << info.model1.size() << '\n';
    out << "Atoms in model2:      " << info.model2.size() << '\n';
    out << "Matches found:        " << info.nmatch << '\n';
    out << "Shift applied:        " << field(info.shift[0], 10, 3) << field(info.shift[1], 10, 3)
        << field(info.shift[2], 10, 3) << (info.sign > 0.0f ? " Sign is +" : " Sign is -") << '\n';
    out << "Mean Phase Error:     " << shortest(info.phase_error) << " using " << info.nrefl << " reflections\n";
    out << "Distance limit:       " << shortest(info.dist_limit) << '\n';
    out << "<Dist>                " << shortest(info.mean_dist) << '\n';
    out << std::string(14, '-') << " Model 1 " << std::string(15, '-') << "     Distance    " << std::string(10, '-')
        << " Model 2 " << std::string(10, '-') << '\n';
    // Atom numbers are 1-based and unfilled slots hold 0, so the loop must stop at nmatch; a 0
    // would index before the start of the model.
    for (int k = 0; k < info.nmatch && k < static_cast<int>(info.match_atom1.size()); ++k) {
        const atom_basic::ATOM_TYPE& a = info.model1[static_cast<std::size_t>(info.match_atom1[static_cast<std::size_t>(k)] - 1)];
        const atom_basic::ATOM_TYPE& b = info.model2[static_cast<std::size_t>(info.match_atom2[static_cast<std::size_t>(k)] - 1)];
        out << label8(a) << field(a.x, 10, 3) << field(a.y, 10, 3) << field(a.z, 10, 3)
            << field(info.match_dist[static_cast<std::size_t>(k)], 12, 5) << field(b.x, 10, 3) << field(b.y, 10, 3)
            << field(b.z, 10, 3) << "  " << label8(b) << '\n';
    }
}

// Works on copies, so both input models stay as passed and the moved coordinates exist only in the
// result. If either model is empty, nothing is printed and a given result is left at its defaults.
void compare_models(const AtomList& model1, const AtomList& model2, const ReflectionList& reflections,
                    const spginfom::SPACEG_TYPE& group, const unit_cell::CELL_TYPE& cell,
                    const elements::ElementList& species, float wavelength, int sf_option, bool sf_variant,
                    float dist_limit, std::ostream* out, COMPARE_INFO_TYPE* result) {
    if (result) *result = COMPARE_INFO_TYPE{};
    const int na = static_cast<int>(model1.size());
    const int nb = static_cast<int>(model2.size());
    if (na == 0 || nb == 0) return;
    COMPARE_INFO_TYPE info;
    compare_info_init(info, na);
    info.model2 = model2;
    info.model1 = model1;

    ReflectionList list = reflections_for(reflections, cell, group, wavelength);
    const int k = static_cast<int>(list.size());
    if (k == 0) {
        // The state may still hold values from an earlier call; they are cleared because the lines
        // below read them whether or not there are reflections.
        g_state.mean_phase_error = 0.0f;
        reset_origin_transform();
    } else {
        ReflectionList second = list;
        strfacmod::calc_structure_factors(list, model1, group, species, sf_option, sf_variant);
        strfacmod::calc_structure_factors(second, model2, group, species, sf_option, sf_variant);
        compare_phases(list);
    }
    info.phase_error = g_state.mean_phase_error;
    info.nrefl = k;
    info.shift = {g_state.origin_transform[0], g_state.origin_transform[1], g_state.origin_transform[2]};
    info.sign = g_state.origin_transform[3];
    // Must come before the matching, since distances are measured between the shifted model 1 and
    // model 2 as given.
    place(info.model1, info.shift, info.sign);
    info.dist_limit = dist_limit;

    // Turns a fractional difference v into a length, the square root of v·Gv, so the distances
    // hold for oblique cells too.
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    // Entry i - 1 holds the 1-based model 1 atom that took model 2 atom i, with 0 for a free one.
    std::vector<int> mark(static_cast<std::size_t>(nb), 0);
    std::vector<float> mind(static_cast<std::size_t>(na), kHuge);
    int nflag = 0, nheavy = 0;
    for (int n = 1; n <= na; ++n) {
        atom_basic::ATOM_TYPE& atom = info.model1[static_cast<std::size_t>(n - 1)];
        // Built once per atom from its position before any move, then reused for every candidate
        // in model 2.
        std::vector<Vec3> images;
        for (int j = 0; j < group.n_operators; ++j)
            images.push_back(apply_symop_to_point(atom_position(atom), group.operators[static_cast<std::size_t>(j)]));
        int best = 0;
        float q = kHuge;
        Vec3 v{};
        bool got = false;
        for (int i = 1; i <= nb; ++i) {
            // A taken atom is closed to later ones even if they lie nearer: if atom 1 matched it
            // at 0.4, atom 2 at 0.1 must look elsewhere.
            if (mark[static_cast<std::size_t>(i - 1)] != 0) continue;
            const Vec3 p = atom_position(info.model2[static_cast<std::size_t>(i - 1)]);
            for (const Vec3& image : images) {
                const geometry::ImageDistance d = geometry::nearest_image_distance(p, image, g);
                // This minimum ignores the limit and feeds the rms values, while q below accepts
                // only distances under dist_limit and decides the match. With a limit of 0.5 and
                // the nearest free atom at 0.8, the 0.8 enters the rms but no match is made.
                if (d.distance < mind[static_cast<std::size_t>(n - 1)]) {
                    mind[static_cast<std::size_t>(n - 1)] = d.distance;
                    got = true;
                }
                if (d.distance < q && d.distance < dist_limit) {
                    best = i;
                    q = d.distance;
                    v = d.difference;
                }
            }
        }
        // False once all atoms of model 2 are taken, for example for the third atom when model 2
        // has two and both are matched. The start value is then replaced by 0, because its square
        // would overflow to infinity and spoil the sums.
        if (got) {
            ++nflag;
            if (atom_basic::atom_element_number(atom) != 1) ++nheavy;
        } else {
            mind[static_cast<std::size_t>(n - 1)] = 0.0f;
        }
        if (best > 0) {
            const std::size_t slot = static_cast<std::size_t>(info.nlist++);
            info.match_atom1[slot] = n;
            info.match_atom2[slot] = best;
            info.match_dist[slot] = q;
            const Vec3 p = atom_position(info.model2[static_cast<std::size_t>(best - 1)]);
            // Stores the image lying next to the partner, built from the partner's position and
            // the kept difference, instead of the original site.
            atom_set_position(atom, {p[0] + v[0], p[1] + v[1], p[2] + v[2]});
            // Only unmarked atoms become candidates, so this holds for each match and nmatch rises
            // in step with nlist.
            if (mark[static_cast<std::size_t>(best - 1)] == 0) ++info.nmatch;
            mark[static_cast<std::size_t>(best - 1)] = n;
        }
    }
    float sum = 0.0f, sum_heavy = 0.0f;
    for (int n = 0; n < na; ++n) {
        const float m2 = mind[static_cast<std::size_t>(n)] * mind[static_cast<std::size_t>(n)];
        sum += m2;
        if (atom_basic::atom_element_number(model1[static_cast<std::size_t>(n)]) != 1) sum_heavy += m2;
    }
    // Divides by the atoms that still found a free candidate, not by the matches. Distances of 0.3
    // and 0.4 give sqrt(0.25 / 2) = 0.354.
    info.rms_dist = nflag > 0 ? std::sqrt(sum / static_cast<float>(nflag)) : 0.0f;
    // Where model 1 has no hydrogen, the heavy-atom value is the full rms with a minus sign: 0.354
    // becomes -0.354.
    if (atomlist::list_has_hydrogen(model1))
        info.rms_dist_heavy = nheavy == 0 ? 0.0f : std::sqrt(sum_heavy / static_cast<float>(nheavy));
    else
        info.rms_dist_heavy = -info.rms_dist;
    if (info.nmatch > 0) {
        float s = 0.0f;
        for (int i = 0; i < info.nmatch; ++i) s += info.match_dist[static_cast<std::size_t>(i)];
        info.mean_dist = s / static_cast<float>(info.nmatch);
    }
    if (out) print_compare_info(info, *out);
    // Comes after printing, because the move may leave info without its contents.
    if (result) *result = std::move(info);
}

void nearest_translation(std::array<float, 3>& point, const std::array<float, 3>& reference,
                         const unit_cell::Mat3& metric) {
    float best = 9999.0f;
    Vec3 chosen = point;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            for (int k = -2; k <= 2; ++k) {
                const Vec3 c{point[0] + static_cast<float>(i), point[1] + static_cast<float>(j), point[2] + static_cast<float>(k)};
                const float d = geometry::dist_metric(c, reference, metric);
                if (d < best) {
                    best = d;
                    chosen = c;
                }
            }
    point = chosen;
}

// Here the reference atoms choose among the peaks, the first reference first. A negative option
// prints nothing, 0 prints the summary, 1 and above add the table, and 2 selects its peak layout;
// the shared results are stored in each case. An empty peak list returns early and leaves the
// earlier results in place.
void compare_peaks(int option, const AtomList& program_atoms, const unit_cell::CELL_TYPE& cell,
                   const spginfom::SPACEG_TYPE& group, std::ostream* out, const AtomList& reference_atoms) {
    const int np = static_cast<int>(program_atoms.size());
    if (np == 0) return;
    // Also discards a transform left by an earlier comparison, so code that needs the old one must
    // copy it before this call.
    reset_origin_transform();
    AtomList work = program_atoms;
    place(work, {g_state.origin_transform[0], g_state.origin_transform[1], g_state.origin_transform[2]},
          g_state.origin_transform[3]);
    const int nr = static_cast<int>(reference_atoms.size());
    // -1 marks a reference atom that met no free peak; the RMSD loop skips these entries.
    std::vector<float> dref(static_cast<std::size_t>(nr), -1.0f);
    g_state.peak_match.assign(static_cast<std::size_t>(np), 0);
    g_state.peak_match_dist.assign(static_cast<std::size_t>(np), 0.0f);
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    int pairs = 0;
    float sum = 0.0f;
    for (int r = 1; r <= nr; ++r) {
        const Vec3 p = atom_position(reference_atoms[static_cast<std::size_t>(r - 1)]);
        float dmin = 9999.0f, dbest = 9999.0f;
        int m = 0;
        Vec3 kept{};
        for (int l = 1; l <= np; ++l) {
            if (g_state.peak_match[static_cast<std::size_t>(l - 1)] != 0) continue;
            for (int s = 0; s < group.n_operators; ++s) {
                const Vec3 image = apply_symop_to_point(atom_position(work[static_cast<std::size_t>(l - 1)]),
                                                        group.operators[static_cast<std::size_t>(s)]);
                const float e = geometry::nearest_image_distance(p, image, g).distance;
                // As in compare_models, two minima are kept: this one without a limit for the
                // RMSD, the next one under peak_limit for the pairing.
                if (e < dmin) {
                    dref[static_cast<std::size_t>(r - 1)] = e;
                    dmin = e;
                }
                if (e < dbest && e < g_state.peak_limit) {
                    m = l;
                    dbest = e;
                    kept = image;
                }
            }
        }
        if (m != 0) {
            g_state.peak_match[static_cast<std::size_t>(m - 1)] = r;
            g_state.peak_match_dist[static_cast<std::size_t>(m - 1)] = dbest;
            // The symmetry image may lie whole cells away from the reference atom, so it is
            // brought beside it before being stored; dbest already is the nearest-image distance.
            nearest_translation(kept, p, g);
            atom_set_position(work[static_cast<std::size_t>(m - 1)], kept);
            ++pairs;
            sum += dbest;
        }
    }
    int counted = 0;
    float sq = 0.0f;
    for (float d : dref)
        if (d >= 0.0f) {
            ++counted;
            sq += d * d;
        }
    // Covers references without a match too, whereas the mean takes accepted pairs only. With a
    // limit of 0.5, a pair at 0.2 and a nearest free peak at 1.0 give an RMSD of sqrt(1.04 / 2) =
    // 0.721 and a mean of 0.2.
    g_state.peak_rmsd = counted > 0 ? std::sqrt(sq / static_cast<float>(counted)) : 0.0f;
    const float mean = pairs >= 1 ? sum / static_cast<float>(pairs) : 0.0f;
    const std::array<float, 7>& t = g_state.origin_transform;
    if (option >= 0 && out) {
        *out << "velmo coordinates: " << field(np, 6) << '\n'
             << "Model coordinates:" << field(nr, 6) << '\n'
             << "Matches found:    " << field(pairs, 6) << '\n'
             << "Shift applied:    " << field(t[0], 6, 3) << field(t[1], 6, 3) << field(t[2], 6, 3) << "  Sign is "
             << (t[3] > 0.0f ? '+' : '-') << '\n'
             << "Mean Phase Error: " << field(g_state.mean_phase_error, 6, 3) << " using "
             << field(g_state.phase_reflections, 8) << " reflections\n"
             << "Distance limit:   " << field(g_state.peak_limit, 6, 3) << '\n'
             << "<Dist>:           " << field(mean, 6, 3) << '\n'
             << "RMSD:             " << field(g_state.peak_rmsd, 6, 3) << '\n';
    }
    g_state.peak_summary = {static_cast<float>(nr), static_cast<float>(np), static_cast<float>(pairs), mean};
    if (option >= 1 && pairs >= 1 && out) {
        if (option == 2)
            *out << "  --- velmo peaks ---------              ------ publ. coord. -------    distance\n";
        else
            *out << "----- velmo -----    Distance  --- Model coordinates ---\n";
        // Rows follow the peak order, not the order in which references were matched; peaks
        // without a partner are left out.
        for (int l = 1; l <= np; ++l) {
            const int r = g_state.peak_match[static_cast<std::size_t>(l - 1)];
            if (r == 0) continue;
            const atom_basic::ATOM_TYPE& a = work[static_cast<std::size_t>(l - 1)];
            const atom_basic::ATOM_TYPE& ref = reference_atoms[static_cast<std::size_t>(r - 1)];
            const float d = g_state.peak_match_dist[static_cast<std::size_t>(l - 1)];
            if (option == 2) {
                *out << field(l, 6) << "  " << field(a.x, 6, 3) << field(a.y, 6, 3) << field(a.z, 6, 3)
                     << field(a.height, 9, 0) << ".   " << label8(ref) << field(r, 6) << "  " << field(ref.x, 6, 3)
                     << field(ref.y, 6, 3) << field(ref.z, 6, 3) << field(d, 10, 5) << '\n';
            } else {
                const std::string_view rl = textutil::trim_right(ref.label);
                *out << label8(a) << field(a.x, 7, 3) << field(a.y, 7, 3) << field(a.z, 7, 3) << field(d, 10, 5) << "  "
                     << field(ref.x, 7, 3) << field(ref.y, 7, 3) << field(ref.z, 7, 3) << "   " << rl << '\n';
            }
        }
    }
}

// Rewrites model2 in place, and bonds2 as well when fragments are split; model1 is only read. A
// null transform skips the shift, but centring and fragment placement still take place.
void align_models(const AtomList& model1, const connect_mod::BondList& bonds1, AtomList& model2,
                  connect_mod::BondList& bonds2, const unit_cell::CELL_TYPE& cell,
                  const spginfom::SPACEG_TYPE& group, const std::array<float, 7>* transform, bool invert,
                  bool split_inorganic) {
    if (transform) {
        const std::array<float, 7>& t = *transform;
        // A positive sign applies the first shift. Otherwise, a group whose centrosymmetry is not
        // 1 keeps its hand and uses the shift in slots 4 to 6, unless invert is set; in the
        // remaining cases the model is inverted with the first shift.
        if (t[3] > 0.0f) {
            place(model2, {t[0], t[1], t[2]}, 1.0f);
        } else if (group.centrosymmetry != 1 && !invert) {
            place(model2, {t[4], t[5], t[6]}, 1.0f);
        } else {
            place(model2, {t[0], t[1], t[2]}, -1.0f);
        }
    }
    centre_into_cell(model2);
    int count1 = 0, count2 = 0;
    fragmentmod::FragmentList f1, f2;
    fragmentmod::fragment_list_build(model1, cell, bonds1, count1, f1);
    fragmentmod::fragment_list_build(model2, cell, bonds2, count2, f2);
    bool research = false;
    if (split_inorganic) {
        // Fixed before the loop because fragment_add appends to f2; the new one-atom fragments
        // need no visit.
        const std::size_t nf = f2.size();
        for (std::size_t f = 0; f < nf; ++f) {
            if (f2[f].atom_numbers.size() < 2 || has_carbon(model2, f2[f].atom_numbers)) continue;
            // A copy is needed: adding to f2 may move its elements in memory, and the original
            // list is cleared below.
            const std::vector<int> members = f2[f].atom_numbers;
            atomlist::bonds_select(bonds2, members, false);
            // Each atom becomes its own fragment, so it can take a different operator and
            // translation from its former neighbours.
            for (int a : members) fragmentmod::fragment_add(f2, model2, {a});
            // Emptied here and erased only after the loop, so that the index f and the bound nf
            // stay valid.
            f2[f].natoms = 0;
            f2[f].atom_numbers.clear();
            research = true;
        }
        if (research)
            std::erase_if(f2, [](const fragmentmod::FRAGMENT_TYPE& x) { return x.natoms == 0 && x.atom_numbers.empty(); });
    }
    for (const fragmentmod::FRAGMENT_TYPE& f : f2) {
        float best = kHuge;
        int op = 1;
        Vec3 shift{};
        for (const fragmentmod::FRAGMENT_TYPE& gfrag : f1) {
            const fragmentmod::NearestImage n = fragmentmod::fragment_nearest_image(gfrag, f, model1, model2, false, cell, group);
            // If model 1 has no fragments or no score is usable, operator 1 with a zero
            // translation remains.
            if (n.score < best) {
                best = n.score;
                op = n.op;
                shift = n.translation;
            }
        }
        // The fragment is moved in a copy and written back by the same index, so atoms keep their
        // numbers and the bonds inside an unsplit fragment still name the right atoms.
        AtomList moved;
        for (int a : f.atom_numbers) moved.push_back(model2[static_cast<std::size_t>(a - 1)]);
        if (op >= 1 && op <= group.n_operators)
            fragmentmod::atoms_move_by_symop(moved, group.operators[static_cast<std::size_t>(op - 1)], shift);
        for (std::size_t i = 0; i < moved.size(); ++i)
            model2[static_cast<std::size_t>(f.atom_numbers[i] - 1)] = moved[i];
    }
    // Must wait until all fragments are placed, since the split atoms may have new neighbours.
    if (research) bondsearch::find_bonds(model2, &bonds2, cell, group);
}

void compare_and_align_models(const AtomList& model1, const connect_mod::BondList& bonds1, AtomList& model2,
                              connect_mod::BondList& bonds2, const ReflectionList& reflections,
                              const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                              const elements::ElementList& species, float wavelength, int sf_option,
                              bool sf_variant) {
    ReflectionList list = reflections_for(reflections, cell, group, wavelength);
    // With the identity transform, align_models only centres model 2 and places its fragments.
    if (list.empty()) reset_origin_transform();
    if (!list.empty()) {
        ReflectionList second = list;
        strfacmod::calc_structure_factors(list, model1, group, species, sf_option, sf_variant);
        strfacmod::calc_structure_factors(second, model2, group, species, sf_option, sf_variant);
        compare_phases(list);
    }
    const std::array<float, 7> transform = g_state.origin_transform;
    // The call omits invert and split_inorganic, so their declared defaults apply.
    align_models(model1, bonds1, model2, bonds2, cell, group, &transform);
}

}  // namespace compare_struct

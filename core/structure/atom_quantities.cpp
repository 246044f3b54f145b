/*
 * Derives numbers and classifications from an atom list: element counts, formula units, label
 * numbers, density and absorption, site fractions and a compound class. The sums over atoms mostly
 * weight an atom by occupancy times doc_factor, so the functions that write doc_factor
 * (atoms_site_multiplicity and the overlap_site_fractions family) have to run before counts,
 * masses or absorption are taken. Formula units are found by grouping atoms that share a site,
 * summing per element and taking a common divisor of the near-whole sums. Lists of atoms hold
 * 1-based numbers, which are checked and lowered by one before they index storage. Failures that
 * carry a message go through an optional error record, with 0 as the result.
 */
#include "core/structure/atom_quantities.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/crystal/cell_content.hpp"
#include "core/crystal/element_data.hpp"
#include "core/crystal/geometry.hpp"
#include "core/util/fractions.hpp"
#include "core/util/randoms.hpp"
#include "core/util/textutil.hpp"

namespace atomlist {

namespace {

int count_of(const AtomList& atoms) { return static_cast<int>(atoms.size()); }

using textutil::equal_ignore_case;

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int nint(float v) { return static_cast<int>(std::lround(v)); }

using atom_basic::atom_position;

// One entry per atom in list order, repeats included; atoms_mass relies on this to pair the
// indices with its weights.
std::vector<int> element_indices(const AtomList& atoms) {
    std::vector<int> idx;
    idx.reserve(atoms.size());
    for (const auto& a : atoms) idx.push_back(a.element_index);
    return idx;
}

// Callers may pass null when they want no message; the returned 0 is then the only sign of
// failure.
void set_error(errormod::ERROR_TYPE* error, const std::string& text) {
    if (error) errormod::error_set(*error, text);
}

}  // namespace

// ------------------------------------------------------------ QUERIES
int count_atoms_with_z(const AtomList& atoms, int z) {
    return static_cast<int>(std::count_if(atoms.begin(), atoms.end(), [z](const ATOM_TYPE& a) { return atom_has_z(a, z); }));
}

int count_atoms_with_symbol(const AtomList& atoms, std::string_view symbol) {
    return static_cast<int>(
        std::count_if(atoms.begin(), atoms.end(), [&](const ATOM_TYPE& a) { return atom_has_symbol(a, symbol); }));
}

// Compares the table index, not the atomic number, so two table entries with the same atomic
// number would be counted apart.
int count_atoms_with_element(const AtomList& atoms, const elements::ELEMENT_TYPE& entry) {
    return static_cast<int>(std::count_if(atoms.begin(), atoms.end(),
                                          [&](const ATOM_TYPE& a) { return a.element_index == entry.table_index; }));
}

// The first matching key wins and surplus entries of the longer vector are ignored: key 6 in {6,
// 8, 6} with values {1, 2, 3} gives 1. A missing key gives 0, which a caller cannot tell from a
// stored 0.
int lookup_parallel(int key, const std::vector<int>& keys, const std::vector<int>& values) {
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
        if (keys[i] == key) return values[i];
    return 0;
}

bool atom_has_symbol(const ATOM_TYPE& atom, std::string_view symbol) {
    return textutil::equal_ignore_blanks(atom_basic::atom_element_symbol(atom), symbol);
}

bool atom_element_in_list(const ATOM_TYPE& atom, const std::vector<std::string>& symbols) {
    return std::any_of(symbols.begin(), symbols.end(), [&](const std::string& s) { return atom_has_symbol(atom, s); });
}

bool atom_has_z(const ATOM_TYPE& atom, int z) { return atom_basic::atom_element_number(atom) == z; }
bool list_has_z(const AtomList& atoms, int z) { return count_atoms_with_z(atoms, z) > 0; }
// False when either the atom list or zs is empty.
bool list_has_any_z(const AtomList& atoms, const std::vector<int>& zs) {
    for (const auto& a : atoms)
        for (int z : zs)
            if (atom_has_z(a, z)) return true;
    return false;
}
bool atom_is_hydrogen(const ATOM_TYPE& atom) { return atom_has_z(atom, 1); }
bool list_has_hydrogen(const AtomList& atoms) { return list_has_z(atoms, 1); }
int count_hydrogens(const AtomList& atoms) { return count_atoms_with_z(atoms, 1); }
// The find result is a position, so 0 is a hit and the test must be >= 0.
bool content_has_hydrogen(const ElementList& content) { return elements::cell_content_find(content, 1) >= 0; }

// One usable component is enough. NaN compares unequal to zero, so without the isnan test an
// undefined value would pass as a given one.
bool atom_has_coord_esd(const ATOM_TYPE& atom) {
    for (float v : atom.su_xyz)
        if (v != 0.0f && !std::isnan(v)) return true;
    return false;
}

// Hydrogen gets 6, the listed light elements, phosphorus, sulphur and halogens get 3, and anything
// else, an unknown number included, gets 1.
float default_b_of_z(int z) {
    switch (z) {
        case 5: case 6: case 7: case 8: case 9: case 15: case 16: case 17: case 35: case 53: return 3.0f;
        case 1: return 6.0f;
        default: return 1.0f;
    }
}

// A given z overrides the atom's own element for this choice; the element stored in the atom is
// not changed.
void atom_set_default_b(ATOM_TYPE& atom, std::optional<int> z) {
    atom.b_iso = default_b_of_z(z.value_or(atom_basic::atom_element_number(atom)));
}

// Uses a coarser scale than atom_set_default_b: hydrogen gets 4 and everything else 1, so carbon
// ends at 1 here but at 3 there.
void atom_set_default_b_h(ATOM_TYPE& atom, std::optional<int> z) {
    atom.b_iso = z.value_or(atom_basic::atom_element_number(atom)) == 1 ? 4.0f : 1.0f;
}

// ------------------------------------------------------------ SHARED SITES AND SMALL UTILITIES
void shared_site_groups(const AtomList& atoms, std::vector<arrayutil::CONTAINER_TYPE>& groups) {
    // Greedy grouping: the lowest unassigned atom opens a group and collects later unassigned
    // atoms close to it. Distance is measured to that first atom, not between members. Two atoms
    // at one place with occupancies 0.6 and 0.4 give a single group {1, 2}. Each atom lands in
    // exactly one group, and items[0] is its lowest atom number, which phase_formula_counts relies
    // on.
    groups.clear();
    const int n = count_of(atoms);
    if (n == 0) return;
    // There can be as many groups as atoms, so n containers are made up front and the unused tail
    // is cut off after the loop.
    arrayutil::container_array_init(groups, n);
    std::vector<bool> assigned(static_cast<std::size_t>(n), false);
    int g = 0;
    for (int e = 0; e < n; ++e) {
        if (assigned[std::size_t(e)]) continue;
        auto& c = groups[std::size_t(g++)];
        arrayutil::container_push(c, e + 1);
        assigned[std::size_t(e)] = true;
        // A fully occupied atom leaves no room for partners, so it gathers none. It can still be
        // collected by an earlier, partly occupied atom.
        if (atoms[std::size_t(e)].occupancy >= 1.0f) continue;
        // No metric tensor enters this distance, so 0.01 is in the units of the stored coordinates
        // and cell translations are not considered.
        for (int f = e + 1; f < n; ++f)
            if (!assigned[std::size_t(f)] && geometry::dist_cartesian(atom_position(atoms[std::size_t(e)]),
                                                                      atom_position(atoms[std::size_t(f)])) < 0.01f) {
                arrayutil::container_push(c, f + 1);
                assigned[std::size_t(f)] = true;
            }
    }
    arrayutil::container_array_resize(groups, g, true);
}

// Trailing blanks are not counted, leading and inner ones are: "C1  " has length 2.
int max_label_length(const AtomList& atoms) {
    std::size_t n = 0;
    for (const auto& a : atoms) {
        std::size_t e = a.label.size();
        while (e > 0 && a.label[e - 1] == ' ') --e;
        n = std::max(n, e);
    }
    return static_cast<int>(n);
}

// The value of atom_z serves here as a 1-based position in species, not as an atomic number. A
// position outside the list gives charge 0, the same as a neutral species.
int atom_species_charge(const ATOM_TYPE& atom, const ElementList& species) {
    const int s = atom_basic::atom_z(atom);
    if (s < 1 || s > static_cast<int>(species.size())) return 0;
    return species[std::size_t(s - 1)].charge;
}

void atoms_random_positions(AtomList& atoms) {
    for (auto& a : atoms) {
        std::array<float, 3> r{};
        randoms::random_uniform_array(r, 3, 0.0f, 1.0f);
        atom_basic::atom_set_position(a, r);
    }
}

// Looks for the one listed atom with more than one neighbour; neighbours outside the list count
// too. For list {1, 2, 3} with neighbour counts 2, 1, 1 the result is 1. It is 0 when there is no
// such atom, when a second one turns up (the same number listed twice included), or when the list
// has fewer than three entries. Numbers without a neighbour container are skipped.
int sole_branching_atom(const std::vector<arrayutil::CONTAINER_TYPE>& neighbours, const std::vector<int>& list) {
    if (list.size() < 3) return 0;
    int found = 0;
    for (int a : list) {
        if (a < 1 || a > static_cast<int>(neighbours.size())) continue;
        if (neighbours[std::size_t(a - 1)].count > 1) {
            if (found != 0) return 0;
            found = a;
        }
    }
    return found;
}

// ------------------------------------------------------------ FORMULA UNITS
void atoms_cell_content(const AtomList& atoms, ElementList& content) {
    elements::cell_content_from_indices(content, element_indices(atoms));
}

// Sums the occupied sites of each element, scales by m and takes the common divisor as the number
// of formula units. With m = 4 and one full Na and one full Cl site of doc_factor 1, the counts
// are {4, 4}, the result is 4, and content receives 1 of each. An empty list or one without
// species gives 1 and an empty content.
int phase_formula_counts(const AtomList& atoms, int m, ElementList* content) {
    if (content) content->clear();
    if (atoms.empty()) return 1;
    ElementList species;
    atoms_cell_content(atoms, species);
    if (species.empty()) return 1;
    std::vector<arrayutil::CONTAINER_TYPE> sites;
    shared_site_groups(atoms, sites);
    std::vector<float> counts;
    for (const auto& entry : species) {
        float c = 0.0f;
        for (const auto& site : sites) {
            // A shared site is credited as a whole to the element of its first atom. Fe 0.7 and Mg
            // 0.3 on one site with m = 4 give counts 4 and 0; taken separately they would be 2.8
            // and 1.2, both too far from whole numbers to help find the divisor. The content
            // filled at the end does count each atom under its own element.
            const ATOM_TYPE& first = atoms[std::size_t(site.items[0] - 1)];
            if (first.element_index != entry.table_index) continue;
            float occ = 0.0f;
            for (int k = 0; k < site.count; ++k) occ += atoms[std::size_t(site.items[std::size_t(k)] - 1)].occupancy;
            c += occ * first.doc_factor;
        }
        counts.push_back(c * float(m));
    }
    const int z = formula_units_from_counts(counts);
    if (content) {
        *content = species;
        formula_counts_per_unit(atoms, z, m, *content);
    }
    return z;
}

// Counts that round to less than 1 or lie more than 0.1 from a whole number do not take part: {8,
// 12.05, 3.4} reduces to {8, 12} and gives 4. The result is at least 1, so callers can divide by
// it.
int formula_units_from_counts(const std::vector<float>& counts) {
    std::vector<int> whole;
    for (float c : counts) {
        const float r = std::round(c);
        // A count beyond the range of int cannot share a divisor with the others.
        if (r < 1.0f || r >= 2147483648.0f || std::fabs(c - r) > 0.1f) continue;
        whole.push_back(int(r));
    }
    const int z = whole.empty() ? 1 : fractionm::gcd_int_array(whole);
    return z < 1 ? 1 : z;
}

// Overwrites number_in_cell of each entry with m times the weighted atom sum over z. z must not be
// 0; both callers here make sure of that.
void formula_counts_per_unit(const AtomList& atoms, int z, int m, ElementList& content) {
    const float inv = 1.0f / float(z);
    for (auto& entry : content) {
        float s = 0.0f;
        for (const auto& a : atoms)
            if (a.element_index == entry.table_index) s += a.occupancy * a.doc_factor;
        entry.number_in_cell = float(m) * s * inv;
    }
}

void formula_counts_with_divisor(const AtomList& atoms, int d, int m, ElementList& content) {
    content.clear();
    // A zero divisor leaves content empty instead of filling it with infinities.
    if (d == 0) return;
    atoms_cell_content(atoms, content);
    if (!content.empty()) formula_counts_per_unit(atoms, d, m, content);
}

// Unlike formula_counts_per_unit, atoms are matched by species number, so content must be in the
// species order the atoms refer to. The entries themselves stay, only their counts are reset and
// rebuilt; atoms whose number is outside the list add nothing.
void content_counts_from_atoms(const AtomList& atoms, ElementList& content, const spginfom::SPACEG_TYPE& group) {
    for (auto& e : content) e.number_in_cell = 0.0f;
    for (const auto& a : atoms) {
        const int s = atom_basic::atom_z(a);
        if (s < 1 || s > static_cast<int>(content.size())) continue;
        content[std::size_t(s - 1)].number_in_cell += float(group.n_operators) * a.occupancy * a.doc_factor;
    }
}

float atoms_per_cell(const AtomList& atoms, int m, bool skip_hydrogen) {
    float s = 0.0f;
    for (const auto& a : atoms) {
        if (skip_hydrogen && atom_is_hydrogen(a)) continue;
        s += a.occupancy * a.doc_factor;
    }
    return float(m) * s;
}

// Adds the stored counts, so number_in_cell must have been filled beforehand.
float content_total_count(const ElementList& content, bool skip_hydrogen) {
    float s = 0.0f;
    for (const auto& e : content)
        if (!(skip_hydrogen && e.atomic_number == 1)) s += e.number_in_cell;
    return s;
}

// The mass covers the listed atoms once, without symmetry copies; density_from_mass takes the
// number of copies as its n.
float atoms_mass(const AtomList& atoms) {
    std::vector<float> weights;
    weights.reserve(atoms.size());
    for (const auto& a : atoms) weights.push_back(a.occupancy * a.doc_factor);
    return elements::sum_element_property(element_indices(atoms), weights);
}

// ------------------------------------------------------------ LABELS AND CLASSES
int atom_label_number(const ATOM_TYPE& atom) {
    // The -1 for a label that cannot be split keeps that case apart from a label numbered 0.
    const auto parts = atom_basic::split_atom_label(textutil::trim_both(atom.label));
    return parts.status == 0 ? parts.number : -1;
}

namespace {
// A label that cannot be split is returned whole, so callers still have a name to compare or to
// append a number to.
std::string label_name_part(std::string_view label) {
    const auto parts = atom_basic::split_atom_label(textutil::trim_both(label));
    return parts.status == 0 ? parts.name : std::string(textutil::trim_both(label));
}
}  // namespace

// A label takes precedence over a name. With C1, c7 and N9 in the list, label "C2" gives 7: the
// name parts are compared without regard to case and N9 does not match. No match gives 0, so
// adding 1 to the result starts a new series at 1.
int highest_label_number(const AtomList& atoms, std::optional<std::string_view> label,
                         std::optional<std::string_view> name) {
    std::string reference;
    if (label) reference = label_name_part(*label);
    else if (name)
        reference = std::string(textutil::trim_both(*name)).substr(0, atom_basic::kLabelLength);
    int h = 0;
    for (const auto& a : atoms) {
        const auto parts = atom_basic::split_atom_label(textutil::trim_both(a.label));
        if (parts.status != 0) continue;
        if (equal_ignore_case(parts.name, reference)) h = std::max(h, parts.number);
    }
    return h;
}

// n is 1-based, and only atoms before it are compared; the first holder of a label is therefore
// not reported as a repeat. An n outside 2..count gives false.
bool label_repeats_earlier(const AtomList& atoms, int n) {
    if (n < 2 || n > count_of(atoms)) return false;
    for (int i = 0; i < n - 1; ++i)
        if (equal_ignore_case(atoms[std::size_t(i)].label, atoms[std::size_t(n - 1)].label)) return true;
    return false;
}

// Walks forward, so the first holder keeps its label and later ones are renumbered. The highest
// number is taken over the whole list, not just the earlier atoms: C1, C1, C2 becomes C1, C3, C2,
// as C2 is already in use further down. Each new label is stored at once and so counts for the
// atoms that follow.
void make_labels_unique(AtomList& atoms) {
    for (int i = 2; i <= count_of(atoms); ++i) {
        if (!label_repeats_earlier(atoms, i)) continue;
        ATOM_TYPE& a = atoms[std::size_t(i - 1)];
        const int h = highest_label_number(atoms, std::string_view(a.label));
        a.label = (label_name_part(a.label) + std::to_string(h + 1)).substr(0, atom_basic::kLabelLength);
    }
}

// What is not in the table counts as a metal for the functions below, including boron (5), silicon
// (14) and the number 0.
bool is_non_metal(int z) {
    static constexpr int kNonMetals[16] = {1, 2, 6, 7, 8, 9, 10, 15, 16, 17, 18, 35, 36, 53, 54, 86};
    return std::find(std::begin(kNonMetals), std::end(kNonMetals), z) != std::end(kNonMetals);
}

bool atom_is_metal_a(const ATOM_TYPE& atom) { return !is_non_metal(atom_basic::atom_element_number(atom)); }
bool list_has_metal(const AtomList& atoms) { return std::any_of(atoms.begin(), atoms.end(), atom_is_metal_a); }
// True for an empty list, where list_has_metal is false.
bool list_all_metals(const AtomList& atoms) { return std::all_of(atoms.begin(), atoms.end(), atom_is_metal_a); }

// ------------------------------------------------------------ DENSITY AND ABSORPTION
float density_from_mass(float mass, float volume, int n, errormod::ERROR_TYPE* error) {
    // Written as a negated comparison so that a NaN volume is refused along with zero and negative
    // ones.
    if (!(volume > 0.0f)) {
        set_error(error, "Density not computed: the cell volume is zero");
        return 0.0f;
    }
    // n is the number of copies of mass in the volume: mass 100, n = 4 and volume 200 give about
    // 3.32.
    const float rho = ((float(n) * 1.6605438f) * mass) / volume;
    if (!std::isfinite(rho)) {
        set_error(error, "Density not computed: the cell mass or volume is not a number");
        return 0.0f;
    }
    return rho;
}

// Spreads q over the atoms that are not hydrogen: {"C", "H"} with counts {6, 6} and q = 120 gives
// 20. With nothing but hydrogen, or no entries, the result is 0 rather than a division by zero.
// The two variants below differ just in where the count comes from.
float value_per_non_h_entry(const std::vector<std::string>& symbols, const std::vector<int>& counts, float q) {
    float s = 0.0f;
    for (std::size_t i = 0; i < symbols.size() && i < counts.size(); ++i)
        if (!equal_ignore_case(symbols[i], "H")) s += float(counts[i]);
    return s > 0.0f ? q / s : 0.0f;
}

float value_per_non_h_content(const ElementList& content, float q) {
    const float s = content_total_count(content, true);
    return s > 0.0f ? q / s : 0.0f;
}

float value_per_non_h_atom(const AtomList& atoms, int m, float q) {
    const float s = atoms_per_cell(atoms, m, true);
    return s > 0.0f ? q / s : 0.0f;
}

// Each atom counts in full; occupancy and doc_factor do not enter, unlike in atoms_per_cell.
float atomic_volume_sum(const AtomList& atoms) {
    float s = 0.0f;
    for (const auto& a : atoms) s += elements::atomic_volume(atom_basic::atom_element_number(a));
    return s;
}

float estimate_copies_per_asu(const AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                              const spginfom::SPACEG_TYPE& group) {
    const float v = unit_cell::cell_get_volume(cell);
    const int n = group.n_operators;
    const float s = atomic_volume_sum(atoms);
    const float e = (0.7f * v) / (s * float(n));
    const float a = atoms_per_cell(atoms, n, true);
    const float r = a > 0.0f ? v / a : 0.0f;
    const int k = nint(e);
    // k would be a divisor below, so zero copies is settled here: one is added as long as there
    // are non-hydrogen atoms.
    if (k == 0) return r > 0.0f ? e + 1.0f : e;
    return r / float(k) > 30.0f ? e + 1.0f : e;
}

// Multiplies the density by the mean of the elements' mu_rho, weighted by their share of the mass.
// Masses 10 and 30 with mu_rho 4 and 8 give 280 / 40 = 7, times rho. Only ratios of the weights
// matter, so no symmetry multiplier is needed. An empty content returns 0 without a message; the
// other failures set one.
float phase_linear_absorption(const AtomList& atoms, float rho, float lambda, errormod::ERROR_TYPE* error) {
    ElementList content;
    atoms_cell_content(atoms, content);
    if (content.empty()) return 0.0f;
    std::vector<float> w(content.size(), 0.0f);
    float total = 0.0f;
    for (std::size_t i = 0; i < content.size(); ++i) {
        float n = 0.0f;
        for (const auto& a : atoms)
            if (a.element_index == content[i].table_index) n += a.occupancy * a.doc_factor;
        w[i] = n * content[i].atomic_weight;
        total += w[i];
    }
    // Checked before the lookup so that the message can name the element. One element out of range
    // rejects the whole result, even if its atoms have zero weight.
    for (const auto& e : content)
        if (e.atomic_number < 1 || e.atomic_number > 92) {
            set_error(error, "Absorption coefficient unknown: no attenuation data for " +
                                 std::string(textutil::trim_both(e.symbol)));
            return 0.0f;
        }
    // A local record lets the lookup report failure even when the caller passed no error pointer,
    // and lets its message be given a prefix.
    errormod::ERROR_TYPE lookup;
    elements::cell_content_fill_properties(content, lambda, 0, lookup);
    if (lookup.error) {
        set_error(error, "Absorption coefficient unknown: " + std::string(textutil::trim_both(lookup.message)));
        return 0.0f;
    }
    // total is the divisor below; the negated test also stops a NaN.
    if (!(total > 0.0f)) {
        set_error(error, "Absorption coefficient unknown: the atoms have no weight");
        return 0.0f;
    }
    float sum = 0.0f;
    // fma rounds once per term; a separate multiply and add can change the last digits of the
    // result.
    for (std::size_t i = 0; i < content.size(); ++i) sum = std::fma(w[i], content[i].mu_rho, sum);
    const float mu = (sum * rho) / total;
    if (!std::isfinite(mu)) {
        set_error(error, "Absorption coefficient unknown: the result is not a number");
        return 0.0f;
    }
    return mu;
}

// ------------------------------------------------------------ SITE FRACTIONS
int atoms_site_multiplicity(AtomList& atoms, const spginfom::SPACEG_TYPE& group, const Mat3& g, float tolerance) {
    // Sets each atom's doc_factor to its number of distinct symmetry images divided by the number
    // of operators: 4 distinct images out of 8 give 0.5. The return value is the image count of
    // the last atom, so it describes a particular site only when the list holds one atom. A group
    // without operators gives fraction 1 throughout.
    if (atoms.empty()) return 0;
    const int n = group.n_operators;
    if (n < 1) {
        for (auto& a : atoms) a.doc_factor = 1.0f;
        return 1;
    }
    const float r = 1.0f / float(n);
    // A pair of images whose nearest-image distance certainly exceeds the
    // tolerance needs no search over the cell translations: for any
    // difference e, e·G·e >= lambda_min |e|^2 >= det G / (trace G)^2 |e|^2,
    // and the nearest image's |e|^2 is at least the sum over the axes of
    // the smaller square of the two candidate differences.  The factors
    // leave room for the rounding of the single-precision search.
    double lower = 0.0;
    // Otherwise lower stays 0, which switches the shortcut off and sends each pair that is still
    // kept through the full search.
    if (tolerance >= 0.0f && std::isfinite(tolerance)) {
        double gd[3][3], largest = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Element (i, j) of the metric is stored column by column, at i + 3 * j.
                gd[i][j] = double(g[std::size_t(i + 3 * j)]);
                largest = std::max(largest, std::fabs(gd[i][j]));
            }
        const double det = gd[0][0] * (gd[1][1] * gd[2][2] - gd[1][2] * gd[2][1]) -
                           gd[0][1] * (gd[1][0] * gd[2][2] - gd[1][2] * gd[2][0]) +
                           gd[0][2] * (gd[1][0] * gd[2][1] - gd[1][1] * gd[2][0]);
        const double trace = gd[0][0] + gd[1][1] + gd[2][2];
        // The bound is deliberately loose. For a cubic cell of edge 10 the metric is 100 on the
        // diagonal, det is 1e6 and trace 300, so lower is about 10.9 while the true smallest
        // eigenvalue is 100. Too small a bound merely costs extra searches; too large a one would
        // skip coincident images.
        if (trace > 0.0 && std::isfinite(det)) lower = 0.98 * det / (trace * trace) - 1e-5 * largest;
    }
    const double limit = 1.001 * double(tolerance) * double(tolerance);
    // False means undecided, not close: the exact distance still has to be computed.
    auto certainly_apart = [&](const Vec3& x1, const Vec3& x2) {
        if (!(lower > 0.0)) return false;
        double e2 = 0.0;
        for (std::size_t i = 0; i < 3; ++i) {
            float d = x2[i] - x1[i];
            // Leaves d between -1 and 1, and alt is the same difference taken the other way round
            // the cell: 0.9 becomes -0.1, and 0.01 enters the sum instead of 0.81.
            d -= std::trunc(d);
            const float alt = d <= 0.0f ? d + 1.0f : d - 1.0f;
            e2 += std::min(double(d) * d, double(alt) * alt);
        }
        return lower * e2 > limit;
    };
    int m = 0;
    for (auto& a : atoms) {
        const std::vector<Vec3> images = geometry::symmetry_image_scan(atom_position(a), group);
        // The first image of a coincident set stays and strikes out the later ones; a struck image
        // is not used to strike others. The cheap tests come first in the condition, so the
        // translation search runs for undecided pairs only.
        std::vector<bool> kept(images.size(), true);
        for (std::size_t k = 0; k + 1 < images.size(); ++k) {
            if (!kept[k]) continue;
            for (std::size_t l = k + 1; l < images.size(); ++l)
                if (kept[l] && !certainly_apart(images[k], images[l]) &&
                    geometry::nearest_image_distance(images[k], images[l], g).distance <= tolerance)
                    kept[l] = false;
        }
        m = static_cast<int>(std::count(kept.begin(), kept.end(), true));
        a.doc_factor = r * float(m);
    }
    return m;
}

// Coordinate c of image k of atom a (all 0-based) sits at (k * 3 + c) * n_atoms + a: with 2 atoms,
// the y of image 1 of atom 1 is entry 9. The atom count is part of the layout, so a table filled
// for a different number of atoms cannot be read with the present one. With a list, the slots of
// the other atoms keep what they held.
void atom_symmetry_images(const AtomList& atoms, const spginfom::SPACEG_TYPE& group, std::vector<float>& table,
                          const std::vector<int>* list) {
    const std::size_t n_atoms = atoms.size();
    const std::size_t n_ops = static_cast<std::size_t>(std::max(group.n_operators, 0));
    // The table grows when needed but does not shrink, so it may be longer than the present atoms
    // and operators require.
    if (table.size() < n_atoms * 3 * n_ops) table.resize(n_atoms * 3 * n_ops, 0.0f);
    auto fill = [&](std::size_t a) {
        const std::vector<Vec3> images = geometry::symmetry_image_scan(atom_position(atoms[a]), group);
        for (std::size_t k = 0; k < images.size() && k < n_ops; ++k)
            for (std::size_t c = 0; c < 3; ++c) table[(k * 3 + c) * n_atoms + a] = images[k][c];
    };
    if (list) {
        for (int k : *list)
            if (k >= 1 && k <= static_cast<int>(n_atoms)) fill(std::size_t(k - 1));
    } else {
        for (std::size_t a = 0; a < n_atoms; ++a) fill(a);
    }
}

namespace {
// Overlap-weighted fractions over the atoms `which` (0-based positions).
void overlap_core(AtomList& atoms, const spginfom::SPACEG_TYPE& group, const Mat3& g, float tau,
                  const std::vector<std::size_t>& which, const std::vector<float>* table) {
    // Gathers 1 plus the sum of (tau - d) over the images closer than tau, then inverts it. With
    // tau = 1, an atom with one further image of its own exactly on top of it gets 1 / (1 + 1) =
    // 0.5.
    const std::size_t n_atoms = atoms.size();
    const std::size_t n_ops = static_cast<std::size_t>(std::max(group.n_operators, 0));
    // All selected atoms are reset before the pair loop, because a pair also adds to the later
    // atom j; resetting inside the loop would erase those contributions.
    for (std::size_t i : which) atoms[i].doc_factor = 1.0f;
    for (std::size_t p = 0; p < which.size(); ++p) {
        const std::size_t i = which[p];
        std::vector<Vec3> images;
        // A given table must hold at least n_atoms * 3 * n_ops entries in the layout written by
        // atom_symmetry_images.
        if (table) {
            images.resize(n_ops);
            for (std::size_t k = 0; k < n_ops; ++k)
                for (std::size_t c = 0; c < 3; ++c) images[k][c] = (*table)[(k * 3 + c) * n_atoms + i];
        } else {
            images = geometry::symmetry_image_scan(atom_position(atoms[i]), group);
        }
        // Starting at p visits each pair once, with the overlap credited to both atoms; q = p
        // covers the atom against its own images.
        for (std::size_t q = p; q < which.size(); ++q) {
            const std::size_t j = which[q];
            if (atoms[j].type_code != atoms[i].type_code) continue;
            for (std::size_t k = 0; k < images.size(); ++k) {
                // The first image is taken to be the atom itself. Counting it would add the full
                // tau to each atom, even one in a general position.
                if (k == 0 && j == i) continue;
                const float d = geometry::nearest_image_distance(atom_position(atoms[j]), images[k], g).distance;
                if (tau > d) {
                    const float s = std::fabs(d - tau);
                    atoms[i].doc_factor += s;
                    if (j != i) atoms[j].doc_factor += s;
                }
            }
        }
    }
    // Inverted only after all pairs are in, since the sums are still growing until then. The
    // results lie above 0 and at most at 1.
    for (std::size_t i : which) atoms[i].doc_factor = 1.0f / atoms[i].doc_factor;
}

std::vector<std::size_t> all_positions(const AtomList& atoms) {
    std::vector<std::size_t> w(atoms.size());
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = i;
    return w;
}
}  // namespace

void overlap_site_fractions(AtomList& atoms, const spginfom::SPACEG_TYPE& group, const Mat3& g, float tolerance) {
    overlap_core(atoms, group, g, tolerance, all_positions(atoms), nullptr);
}

void overlap_site_fractions_cell(AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                                 const spginfom::SPACEG_TYPE& group, float tolerance) {
    overlap_site_fractions(atoms, group, unit_cell::cell_metric_tensor(cell), tolerance);
}

// Atoms off the list keep their doc_factor and are not considered as overlap partners of the
// listed ones. Numbers outside the list of atoms are skipped.
void overlap_site_fractions_listed(AtomList& atoms, const spginfom::SPACEG_TYPE& group, const Mat3& g,
                                   float tolerance, const std::vector<int>& list) {
    std::vector<std::size_t> which;
    for (int k : list)
        if (k >= 1 && k <= count_of(atoms)) which.push_back(std::size_t(k - 1));
    overlap_core(atoms, group, g, tolerance, which, nullptr);
}

// The images come from the table but the partner positions from the atoms, so the table must be
// refilled whenever atoms have moved.
void overlap_site_fractions_from_images(AtomList& atoms, const spginfom::SPACEG_TYPE& group, const Mat3& g,
                                        float tolerance, const std::vector<float>& table) {
    overlap_core(atoms, group, g, tolerance, all_positions(atoms), &table);
}

// With a group, the images of the earlier atom are compared with the later one by nearest-image
// distance; without one, just the direct distance in the cell metric counts. An atom is not tested
// against its own images. A distance equal to the tolerance counts as close here, while the
// overlap fractions need it to be strictly smaller.
bool has_close_same_type_pair(const AtomList& atoms, float tolerance, const unit_cell::CELL_TYPE& cell,
                              const spginfom::SPACEG_TYPE* group) {
    const Mat3 g = unit_cell::cell_metric_tensor(cell);
    const std::size_t n = atoms.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            if (atoms[i].type_code != atoms[j].type_code) continue;
            if (group) {
                for (const Vec3& image : geometry::symmetry_image_scan(atom_position(atoms[i]), *group))
                    if (tolerance >= geometry::nearest_image_distance(atom_position(atoms[j]), image, g).distance)
                        return true;
            } else if (tolerance >= geometry::dist_metric(atom_position(atoms[j]), atom_position(atoms[i]), g)) {
                return true;
            }
        }
    return false;
}

// ------------------------------------------------------------ COMPOUND CLASS
const char* compound_class_name(int code) {
    // An unknown code is named like the inorganic class.
    switch (code) {
        case kOrganic: return "organic";
        case kMetallorganic: return "metallorganic";
        default: return "inorganic";
    }
}

// Expects one entry per element, with z and counts in parallel. Carbon and hydrogen are both
// required to get past inorganic; then no metal means organic, and otherwise the share of metal
// and metal-bound oxygen decides. One metal of main oxidation state 2 with 4 C, 6 H and 4 O gives
// d = 1 + 1 = 2 of 15 atoms, 13 percent, so metallorganic; with 1 C, 1 H and 3 O it is 2 of 6, 33
// percent, so inorganic.
int compound_class_from_z(const std::vector<int>& z, const std::vector<int>& counts) {
    const std::size_t n = std::min(z.size(), counts.size());
    bool carbon = false, hydrogen = false;
    for (std::size_t k = 0; k < n; ++k) {
        if (z[k] == 6) carbon = true;
        if (z[k] == 1 && counts[k] > 0) hydrogen = true;
    }
    if (!carbon) return kInorganic;
    // Without C-H there is no organic molecule: graphite, diamond, carbides,
    // CO2, carbonates and cyanides are inorganic.
    if (!hydrogen) return kInorganic;
    std::vector<int> metal(n, 0);
    long total_metal = 0;
    for (std::size_t k = 0; k < n; ++k) {
        // Here metal stands for any element that is_organic_element does not accept.
        if (!elements::is_organic_element(z[k])) metal[k] = counts[k];
        total_metal += metal[k];
    }
    if (total_metal == 0) return kOrganic;
    long d = total_metal;
    for (std::size_t j = 0; j < n; ++j) {
        if (z[j] != 8) continue;
        if (counts[j] >= 1) {
            // Estimates how much oxygen the metals and phosphorus can bind, as 0.7 times the
            // oxidation state rounded per atom: state 2 gives nint(1.4) = 1, state 3 gives
            // nint(2.1) = 2. The amount is capped by the oxygen present, so d cannot take in more
            // oxygen than there is.
            long s = 0;
            for (std::size_t k = 0; k < n; ++k)
                if (metal[k] > 0 || z[k] == 15)
                    s += long(nint(0.7f * float(elements::main_oxidation_state(z[k])))) * counts[k];
            d = total_metal + std::min<long>(counts[j], s);
        }
        break;
    }
    long t = 0;
    for (std::size_t k = 0; k < n; ++k) t += counts[k];
    if (t <= 0) return kInorganic;
    // Integer division drops the fraction, so 20.9 percent still counts as below 21.
    return (100 * d) / t < 21 ? kMetallorganic : kInorganic;
}

// Only the element indices are passed on, so occupancies and site fractions have no influence on
// the class. A list that yields no content is classed as inorganic.
int atoms_compound_class(const AtomList& atoms) {
    ElementList content;
    elements::cell_content_from_indices(content, element_indices(atoms));
    if (content.empty()) return kInorganic;
    std::vector<int> z, counts;
    for (const auto& e : content) {
        z.push_back(e.atomic_number);
        counts.push_back(nint(e.number_in_cell));
    }
    return compound_class_from_z(z, counts);
}

}  // namespace atomlist

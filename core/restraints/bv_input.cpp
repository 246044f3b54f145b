/*
 * Reads pair parameters from a text line into the species-pair matrix, and sums bond valences of
 * one atom directly over symmetry images without the box grid. Both parts work on a matrix that
 * has already been set up for the species. For the sum, symmetry_positions has to run first on the
 * same atoms and group, since atom_bv_sum_images takes the neighbour positions from its flat array
 * and only the centre and species from the atoms.
 */
#include "core/restraints/bv_input.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "core/crystal/cell_content.hpp"
#include "core/crystal/geometry.hpp"
#include "core/util/charclass.hpp"

namespace bond_valence {

namespace {

std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> w;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && charclass::is_blank_or_tab(line[k])) ++k;
        const std::size_t start = k;
        while (k < line.size() && !charclass::is_blank_or_tab(line[k])) ++k;
        // Trailing blanks would otherwise add an empty word.
        if (k > start) w.emplace_back(line.substr(start, k - start));
    }
    return w;
}

bool number_of(const std::string& word, float& value) {
    const char* first = word.data();
    // std::from_chars does not accept a leading plus sign, so it is stepped over.
    if (*first == '+') ++first;
    const auto r = std::from_chars(first, word.data() + word.size(), value);
    // The whole word must be consumed, so "1.9x" is no number. The last test turns away "inf" and
    // "nan", which from_chars does read.
    return r.ec == std::errc() && r.ptr == word.data() + word.size() && std::isfinite(value);
}

}  // namespace

void read_valence_input(std::string_view line, PairMatrix& pairs, const elements::ElementList& species,
                        errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    const std::vector<std::string> w = words_of(line);
    int c = -1, d = -1;
    for (int k = 0; k < 2; ++k) {
        // The line is expected without the directive word, as its first word is already looked up
        // as a species. A missing symbol becomes an empty word and ends in the same error as an
        // unknown one.
        const std::string word = k < static_cast<int>(w.size()) ? w[k] : std::string();
        const int s = word.empty() ? -1 : elements::cell_content_find_symbol(species, word);
        if (s < 0) {
            errormod::error_set(error, "Error reading " + word);
            return;
        }
        (k == 0 ? c : d) = s;
    }
    std::vector<float> q;
    for (std::size_t k = 2; k < w.size(); ++k) {
        float v = 0.0f;
        // Reading stops at the first word that is no number, so text after two or four numbers is
        // ignored. "1.967 0.37 1.5 x" leaves three numbers and is refused below.
        if (!number_of(w[k], v)) break;
        q.push_back(v);
    }
    const int n = pair_matrix_order(pairs);
    // All checks come before the first write, which is what leaves the matrix unchanged on an
    // error. An index beyond the order means the matrix was not set up for these species.
    if ((q.size() != 2 && q.size() != 4) || (q.size() == 4 && q[2] > q[3]) || c >= n || d >= n) {
        errormod::error_set(error, "Error");
        return;
    }
    // Both mirror cells must stay equal in parameters and window, because sums read the cell by
    // neighbour and central species. Two numbers leave the existing window in place.
    for (BOND_VALENCE_T* cell : {&pair_cell(pairs, n, c, d), &pair_cell(pairs, n, d, c)}) {
        cell->r0 = q[0];
        cell->b = q[1];
        if (q.size() == 4) {
            cell->rmin = q[2];
            cell->rmax = q[3];
        }
    }
}

std::vector<float> symmetry_positions(const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group) {
    const std::size_t n = atoms.size(), ops = static_cast<std::size_t>(std::max(group.n_operators, 0));
    std::vector<float> p(n * 3 * ops);
    for (std::size_t i = 0; i < ops; ++i)
        for (std::size_t f = 0; f < n; ++f) {
            const spginfom::symmetry_operator& op = group.operators[i];
            const unit_cell::Vec3 y = spginfom::apply_symop_to_point(atom_basic::atom_position(atoms[f]), op);
            // With 2 atoms, z of the second atom under the second operator lands at 1 + 2 * (2 + 3
            // * 1) = 11, the last of 12 entries.
            for (std::size_t c = 0; c < 3; ++c) p[f + n * (c + 3 * i)] = y[c];
        }
    return p;
}

float atom_bv_sum_images(int m, const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                         const unit_cell::CELL_TYPE& cell, const PairMatrix& pairs, float dmax,
                         const std::vector<float>& positions) {
    const int n = static_cast<int>(atoms.size()), ops = group.n_operators;
    if (m < 1 || m > n || ops <= 0) return 0.0f;
    if (positions.size() < static_cast<std::size_t>(n) * 3 * static_cast<std::size_t>(ops)) return 0.0f;
    const int order = pair_matrix_order(pairs);
    const int l = atom_basic::atom_z(atoms[m - 1]);
    const unit_cell::Vec3 centre = atom_basic::atom_position(atoms[m - 1]);
    struct Accepted {
        unit_cell::Vec3 x;
        int species;
    };
    std::vector<Accepted> accepted;
    std::array<int, 3> reach{};
    for (int k = 0; k < 3; ++k) {
        const float g = unit_cell::at(cell.recip_metric, k, k);
        // dmax times the reciprocal axis length is the number of cells the sphere spans along that
        // axis. With g = 0.0625 and dmax = 10 this is 2.5, rounded up to 3. The cap limits the
        // loop to 101 steps per axis.
        reach[k] = g > 0.0f ? std::min(50, static_cast<int>(std::ceil(dmax * std::sqrt(g)))) : 0;
    }
    float sum = 0.0f;
    for (int f = 1; f <= n; ++f) {
        const int g = atom_basic::atom_z(atoms[f - 1]);
        if (g < 1 || l < 1 || g > order || l > order) continue;
        const BOND_VALENCE_T& c = pair_cell(pairs, order, g - 1, l - 1);
        // A record without a first element was never filled in.
        if (c.z1 <= 0) continue;
        for (int i = 1; i <= ops; ++i) {
            unit_cell::Vec3 y;
            for (int k = 0; k < 3; ++k) y[k] = positions[(f - 1) + n * (k + 3 * (i - 1))];
            const geometry::ImageDistance near = geometry::nearest_image_distance(centre, y, cell.metric);
            // Every lattice image within dmax counts, not only the nearest one: a
            // neighbour site repeated along a short axis gives several bonds.
            for (int ta = -reach[0]; ta <= reach[0]; ++ta)
                for (int tb = -reach[1]; tb <= reach[1]; ++tb)
                    for (int tc = -reach[2]; tc <= reach[2]; ++tc) {
                        const unit_cell::Vec3 x{centre[0] + near.difference[0] + ta, centre[1] + near.difference[1] + tb,
                                                centre[2] + near.difference[2] + tc};
                        const float d = geometry::dist_metric(centre, x, cell.metric);
                        // The lower bound drops the central atom itself and images that fall
                        // almost on top of it.
                        if (!(d > 0.5f && d <= dmax)) continue;
                        bool seen = false;
                        // On a special position several operators produce the same point, and each
                        // would otherwise add its valence again. The list is shared by all atoms,
                        // so two atoms of one species at the same site also count once.
                        for (const Accepted& a : accepted)
                            if (a.species == g && geometry::dist_metric(a.x, x, cell.metric) < 0.1f) {
                                seen = true;
                                break;
                            }
                        if (seen) continue;
                        accepted.push_back({x, g});
                        // Neither occupancy nor doc_factor weighs this term, unlike in
                        // atom_bond_valence_sum.
                        if (c.b > 0.0f) sum += std::exp((c.r0 - d) / c.b);
                    }
        }
    }
    return sum;
}

}  // namespace bond_valence

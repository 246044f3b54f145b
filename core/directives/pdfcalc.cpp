/*
 * Computes the pair distribution function of a crystal: a block of unit cells is filled with
 * atoms, pairs of sites are counted by distance bin, the counts are weighted by scattering power,
 * and the sum becomes a curve over r, smoothed by a termination kernel when qmax is positive. A
 * directive is read into a request, then pdf_compute builds the block, pdf_setup checks limits and
 * sizes the tables, pdf_evaluate counts and convolves, and pdf_result_curve cuts out the requested
 * range. These steps share one PDF_TYPE, so pdf_setup must succeed before pdf_evaluate indexes its
 * tables. pdf_run takes the same path with fixed settings and no thermal displacement.
 */
#include "core/directives/pdfcalc.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <span>

#include "core/connect/supercell.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/crystal/displacement.hpp"
#include "core/crystal/element_data.hpp"
#include "core/crystal/geometry.hpp"
#include "core/directives/job_files.hpp"
#include "core/pattern/dataset.hpp"
#include "core/numerics/fft.hpp"
#include "core/util/keywords.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/randoms.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"
#include "core/numerics/angles.hpp"

namespace pdfcalc {

namespace {

// Limit in bytes for the tables of one calculation, shared by the whole process. pdf_setup
// compares its estimate with it before allocating them.
std::size_t g_memory_limit = kDefaultMemoryLimit;

// A trace record on the listing output; nothing is formatted while no
// listing file is named.
void trace(const char* head, std::initializer_list<float> values) {
    if (!fileutil::unit_stream(fileutil::kListingUnit)) return;
    std::string line = head;
    for (float v : values) {
        line += " " + textutil::upper_case(numfmt::exp_text(v, 8, 15));
    }
    fileutil::unit_write_line(fileutil::kListingUnit, line);
}

// "1.3E+10" style for the messages of the limits.
std::string count_text(double v) { return textutil::upper_case(numfmt::short_real(v, 2)); }

// The factor 1.442695 turns the natural logarithm into log2, so the length is a power of two about
// two to four times ndat: 1000 bins give int(9.97) + 2 = 11 and 2048 points, raised to 8192 when
// qmax is positive. The clamp keeps the shift inside an int.
int nfft_for(int ndat, float qmax) {
    const int p = static_cast<int>(std::log(static_cast<float>(ndat)) * 1.442695f) + 2;
    int n = 1 << std::clamp(p, 1, 30);
    // The termination kernel must fit into the transformed array.
    if (qmax > 0.0f) n = std::max(n, 8192);
    return n;
}

// Block cell ranges along one axis, as build_supercell_atoms lays them out.
void block_range(int n, int& lo, int& hi) {
    // An odd count is centred on cell 0 and an even one has its extra cell on the positive side: n
    // = 3 gives -1..1, n = 4 gives -1..2. Zero or negative counts act as one cell.
    n = std::max(n, 1);
    hi = n / 2;
    lo = n % 2 ? -(n / 2) : 1 - n / 2;
}

// Flat index with the bin slowest and sj fastest. Sites count from 1, so each bin has nscat + 1
// rows and columns and row 0 stays empty. With nscat = 2, bin 1, si 2, sj 1 gives (1 * 3 + 2) * 3
// + 1 = 16.
std::size_t count_index(const PDF_TYPE& pdf, int bin, int si, int sj) {
    const std::size_t s = static_cast<std::size_t>(pdf.nscat) + 1;
    return (static_cast<std::size_t>(bin) * s + static_cast<std::size_t>(si)) * s + static_cast<std::size_t>(sj);
}

// One row per axis, holding offsets -nbnd..nbnd. There is no range check: an offset beyond nbnd
// would land in the row of another axis or outside the table.
int& wrap_at(PDF_TYPE& pdf, int axis, int offset) {
    const std::size_t w = 2 * static_cast<std::size_t>(pdf.nbnd) + 1;
    return pdf.cell_wrap[static_cast<std::size_t>(axis) * w + static_cast<std::size_t>(offset + pdf.nbnd)];
}

// Adding deltar_half before truncating centres a bin on k * deltar, the r that convolve gives it,
// as long as deltar_half is half the step. With a step of 0.02, d = 2.513 gives int(126.15) = 126,
// that is r = 2.52.
int bin_of(const PDF_TYPE& pdf, float d) { return static_cast<int>((d + pdf.deltar_half) / pdf.deltar); }

bool selected_i(const PDF_TYPE& pdf, int site) { return pdf.site_select_i[static_cast<std::size_t>(site - 1)] != 0; }
bool selected_j(const PDF_TYPE& pdf, int site) { return pdf.site_select_j[static_cast<std::size_t>(site - 1)] != 0; }

// Periodic counting in fractional coordinates. Each block atom looks into the cells around its
// own; a cell outside the block is replaced by its equivalent inside, whose atoms are shifted by
// whole blocks. The block therefore has no surface, and a pair is met once from each of its ends.
void pair_sums_cells(PDF_TYPE& pdf, const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell) {
    // Atoms of each block cell.
    std::map<std::array<int, 3>, std::vector<int>> by_cell;
    // The key is the cell shift stored with the atom, which has to follow the same numbering as
    // block_range, because the wrapped indices are looked up in this map.
    for (int i = 0; i < static_cast<int>(atoms.size()); ++i)
        by_cell[atoms[static_cast<std::size_t>(i)].symop.lattice_shift].push_back(i);
    // The metric tensor gives distances in Å directly from fractional differences, so the atoms
    // need no conversion here.
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    const std::array<float, 3> len{cell.a, cell.b, cell.c};
    std::array<int, 3> n{};
    // Cells to visit on either side of the atom's own: rmax = 10 and an edge of 4 give 3.
    // pdf_setup sizes the wrap table from the same rmax, so rmax must not grow between the two.
    for (int h = 0; h < 3; ++h) n[h] = static_cast<int>(std::ceil(pdf.rmax / len[h]));
    for (const atom_basic::ATOM_TYPE& a : atoms) {
        const int sa = a.source_atom;
        if (sa < 1 || sa > pdf.nscat) continue;
        if (!selected_i(pdf, sa) && !selected_j(pdf, sa)) continue;
        const std::array<int, 3>& c = a.symop.lattice_shift;
        const unit_cell::Vec3 xa = atom_basic::atom_position(a);
        for (int I = c[0] - n[0]; I <= c[0] + n[0]; ++I)
            for (int J = c[1] - n[1]; J <= c[1] + n[1]; ++J)
                for (int K = c[2] - n[2]; K <= c[2] + n[2]; ++K) {
                    const std::array<int, 3> w{wrap_at(pdf, 0, I), wrap_at(pdf, 1, J), wrap_at(pdf, 2, K)};
                    const auto it = by_cell.find(w);
                    if (it == by_cell.end()) continue;
                    // The difference is a whole number of block lengths. With three cells, I = 2
                    // wraps to -1 and ox = 3, which moves the atom from cell -1 to its image in
                    // cell 2.
                    const float ox = static_cast<float>(I - w[0]);
                    const float oy = static_cast<float>(J - w[1]);
                    const float oz = static_cast<float>(K - w[2]);
                    for (int ib : it->second) {
                        const atom_basic::ATOM_TYPE& b = atoms[static_cast<std::size_t>(ib)];
                        const int sb = b.source_atom;
                        if (sb < 1 || sb > pdf.nscat || !selected_i(pdf, sb) || !selected_j(pdf, sb)) continue;
                        const float d = geometry::dist_metric({b.x + ox, b.y + oy, b.z + oz}, xa, g);
                        if (d > pdf.rmax) continue;
                        const int k = bin_of(pdf, d);
                        // The atom also meets itself at d = 0, which goes to the lowest bin. The
                        // test against ndat keeps the index inside pair_count.
                        if (k <= pdf.ndat) ++pdf.pair_count[count_index(pdf, k, sa, sb)];
                    }
                }
    }
}

// Direct counting without periodicity: only atoms of the block itself are paired, and positions
// must already be Cartesian in Å. Each unordered pair is visited once and entered under both site
// orders, which matches the two-ended count of pair_sums_cells. The work grows with the square of
// the number of atoms.
void pair_histogram(PDF_TYPE& pdf, const atom_basic::AtomList& atoms) {
    const int top = static_cast<int>(pdf.rmax / pdf.deltar) + 1;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const int si = atoms[i].source_atom;
        if (si < 1 || si > pdf.nscat) continue;
        ++pdf.pair_count[count_index(pdf, 0, si, si)];
        for (std::size_t j = i + 1; j < atoms.size(); ++j) {
            const int sj = atoms[j].source_atom;
            if (sj < 1 || sj > pdf.nscat) continue;
            const float dx = atoms[i].x - atoms[j].x, dy = atoms[i].y - atoms[j].y, dz = atoms[i].z - atoms[j].z;
            const int k = bin_of(pdf, std::sqrt(dx * dx + dy * dy + dz * dz));
            if (k > top || k > pdf.ndat) continue;
            ++pdf.pair_count[count_index(pdf, k, si, sj)];
            ++pdf.pair_count[count_index(pdf, k, sj, si)];
        }
    }
}

// Collapses the counts by site pair into one histogram over distance, pdf_corr, multiplying each
// count by the weight of its pair. It adds to pdf_corr, so the caller has to clear that first.
float weighted_histogram(PDF_TYPE& pdf, float factor) {
    float sum = 0.0f;
    const int top = std::min(static_cast<int>(pdf.rmax / pdf.deltar) + 1, pdf.ndat);
    for (int i = 1; i <= pdf.nscat; ++i)
        for (int j = 1; j <= pdf.nscat; ++j) {
            // A pair of sites takes part when one belongs to selection i and the other to
            // selection j, whichever way round.
            if (!((selected_j(pdf, j) && selected_i(pdf, i)) || (selected_i(pdf, j) && selected_j(pdf, i)))) continue;
            const float w = pdf.pair_weight[static_cast<std::size_t>(i - 1) +
                                            static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(pdf.nscat)];
            // Bin 0 is left out because it holds the atoms' pairs with themselves.
            for (int l = 1; l <= top; ++l) {
                const int m = pdf.pair_count[count_index(pdf, l, i, j)];
                if (m <= 0) continue;
                if (!pdf.pdf_gauss && !(pdf.pdf_qalp > 0.0f))
                    pdf.pdf_corr[static_cast<std::size_t>(l)] += factor * static_cast<float>(m) * w;
                sum += w;
            }
        }
    return sum;
}

void convolve(PDF_TYPE& pdf, int natoms, const unit_cell::CELL_TYPE& cell) {
    float h = pdf.scale / static_cast<float>(natoms);
    if (!pdf.pdf_gauss && pdf.pdf_qalp == 0.0f) h /= pdf.deltar;
    // Atoms per cubic Å of the whole block: 108 atoms in 3 x 3 x 3 cells of 100 cubic Å give 108 /
    // 2700 = 0.04.
    const float rho0 = static_cast<float>(natoms) /
                       (unit_cell::cell_get_volume(cell) * static_cast<float>(pdf.ncell[0] * pdf.ncell[1] * pdf.ncell[2]));
    std::fill(pdf.pdf_curve.begin(), pdf.pdf_curve.end(), 0.0f);
    const int top = std::min(pdf.bin, static_cast<int>(pdf.pdf_curve.size()));
    // Entry k - 1 belongs to r = k * deltar. There is no entry for r = 0, so the division by r is
    // always defined. pdf_result_curve relies on the same offset.
    for (int k = 1; k <= top; ++k) {
        const float r = static_cast<float>(k) * pdf.deltar;
        const float corr = k <= pdf.ndat ? pdf.pdf_corr[static_cast<std::size_t>(k)] : 0.0f;
        pdf.pdf_curve[static_cast<std::size_t>(k - 1)] = h * corr / r - numutil::kFourPiF * r * rho0 * pdf.dnorm;
    }
    if (pdf.qmax <= 0.0f) return;
    std::vector<float> result(pdf.pdf_curve.size());
    numutil::convlv(result, pdf.pdf_curve, pdf.sinc, 1);
    // The step stands for dr in the convolution integral, and 1 / pi normalises the kernel
    // sin(qmax r) / r to unit area.
    const float f = pdf.deltar * numutil::kOneOverPiF;
    trace(" FACTOR=", {f});
    for (int k = 1; k <= top; ++k) pdf.pdf_curve[static_cast<std::size_t>(k - 1)] = f * result[static_cast<std::size_t>(k - 1)];
}

// "r G" with six decimals each, "." whatever the locale.
std::string fixed6(float v) { return numfmt::fixed_text(v, 6); }

// The sites typed against the species of the source atoms' elements.
void typed_sites(const atom_basic::AtomList& atoms, const atom_basic::AtomList& source, int radiation,
                 atom_basic::AtomList& sites, elements::ElementList& species) {
    // Each element of the source atoms enters the list once, in order of first appearance. Atoms
    // without an element are passed over.
    species.clear();
    for (const atom_basic::ATOM_TYPE& a : source) {
        const int z = atom_basic::atom_element_number(a);
        if (a.element_index <= 0 || z < 1) continue;
        if (elements::cell_content_find(species, z) < 0)
            elements::cell_content_add(species, z, datasetmod::kDefaultWavelength<float>, radiation);
    }
    elements::cell_content_set_flag(species, radiation);
    sites = atoms;
    for (atom_basic::ATOM_TYPE& a : sites) {
        const int z = atom_basic::atom_element_number(a);
        const int k = a.element_index > 0 && z >= 1 ? elements::cell_content_find(species, z) : -1;
        // The 1-based position in the species list, in hundreds: the third species gives 300. An
        // atom whose element is not among the source atoms gets 0.
        a.type_code = k >= 0 ? 100 * (k + 1) : 0;
    }
}

// Whole words in any case. Anything else, including an empty text, gives -1, on which
// read_pdf_request refuses the line.
int radiation_code(std::string_view text) {
    const std::string t = textutil::lower_case(textutil::trim_both(text));
    if (t == "x-ray" || t == "xray") return 0;
    if (t == "neutron") return 1;
    if (t == "electron") return 2;
    return -1;
}

}  // namespace

// An estimate made before allocation. The pair counts dominate and grow with the square of the
// sites: 10000 bins and 100 sites need 10001 * 101 * 101 * 4 bytes, about 389 MB. The curve is
// counted as if qmax were positive, so its 8192-point minimum is always included.
std::size_t pdf_table_bytes(int ndat, int nscat) {
    const std::size_t s = static_cast<std::size_t>(std::max(nscat, 0)) + 1;
    const std::size_t bins = static_cast<std::size_t>(std::max(ndat, 0)) + 1;
    return bins * s * s * sizeof(int)                       // pair counts
           + bins * sizeof(float)                           // histogram
           + static_cast<std::size_t>(nfft_for(std::max(ndat, 1), 1.0f)) * sizeof(float)
           + s * s * sizeof(float);                         // pair weights
}

std::size_t pdf_memory_limit() { return g_memory_limit; }
void set_pdf_memory_limit(std::size_t bytes) { g_memory_limit = bytes; }

// Checks the input, derives the ranges, refuses oversized work and only then allocates the tables
// and fills the wrap table, weights and kernel. Refusals over size carry kSizeRefused, which
// pdf_directive uses to choose the line to blame. The call may enlarge pdf.rmax; rfmax keeps the
// range to be reported.
void pdf_setup(PDF_TYPE& pdf, const unit_cell::CELL_TYPE& cell, const elements::ElementList& species,
               const atom_basic::AtomList& atoms, int radiation, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    if (atoms.empty() || pdf.nscat < 1 || pdf.nscat > static_cast<int>(atoms.size())) {
        errormod::error_set(error, "The pair distribution function needs at least one atom");
        return;
    }
    // The negated comparisons also reject NaN, which would pass a plain test for values at or
    // below zero.
    if (!(pdf.deltar > 0.0f) || !(pdf.rmax > 0.0f) || !std::isfinite(pdf.rmax) || !std::isfinite(pdf.rfmax) ||
        !std::isfinite(pdf.qmax)) {
        errormod::error_set(error, "The pair distribution function needs a positive rmax and step");
        return;
    }
    for (float len : {cell.a, cell.b, cell.c}) {
        if (!(len > 0.0f) || !std::isfinite(len)) {
            errormod::error_set(error, "The pair distribution function needs a cell with positive edges");
            return;
        }
    }
    pdf.rmin = pdf.rmin_start;
    pdf.rfmin = pdf.rmin_start;
    // c is the extra distance in Å that the termination ripples need: qmax = 25 gives 1.6. With
    // rfmax = 10 and a step of 0.02 the table then has about (1.6 + 10) * 50 + 1 = 581 bins.
    const float c = pdf.qmax > 0.0f ? 40.0f / pdf.qmax : 1.0f;
    const float d = 1.0f / pdf.deltar;
    // The size is worked out in floating point first, because converting an oversized value to
    // int, as the assignment to ndat does, is undefined.
    const double want = std::max(static_cast<double>(c * d) + 100.0, static_cast<double>((c + pdf.rfmax) * d)) + 1.0;
    if (want > 1.0e9) {
        errormod::error_set(error, "The pair distribution function range is too long for its step", kSizeRefused);
        return;
    }
    pdf.ndat = std::max(static_cast<int>(c * d) + 100, static_cast<int>((c + pdf.rfmax) * d)) + 1;
    const std::size_t bytes = pdf_table_bytes(pdf.ndat, pdf.nscat);
    if (bytes > g_memory_limit) {
        errormod::error_set(error,
                            "The pair distribution function of " + std::to_string(pdf.nscat) + " sites and " +
                                std::to_string(pdf.ndat) + " distance bins needs " + std::to_string(bytes >> 20) +
                                " MB, more than the limit of " + std::to_string(g_memory_limit >> 20) +
                                " MB: lower rmax, raise qmax (the termination adds 40 / qmax A) or use a model with fewer sites",
                            kSizeRefused);
        return;
    }
    // The search radius with the termination margin, before the wrap table
    // is sized from it (the pair search visits cells up to that radius).
    pdf.bin = static_cast<int>(pdf.rmax / pdf.deltar) + 1;
    // The convolution mixes each point with its neighbours, so points near rfmax need pairs from
    // beyond it. With rfmax = 10 and qmax = 25 the search goes out to 11.6 Å.
    if (pdf.qmax > 0.0f) {
        const float t = 40.0f / pdf.qmax + pdf.rfmax;
        if (pdf.rmax < t && pdf.ndat >= static_cast<int>(t * d)) {
            pdf.rmax = t;
            pdf.bin = static_cast<int>(t * d);
        }
    }
    // The pairs the counting will measure: every block atom against the
    // atoms of the cells within rmax of its own.
    double cells_visited = 1.0;
    for (float len : {cell.a, cell.b, cell.c}) cells_visited *= 2.0 * std::ceil(pdf.rmax / len) + 1.0;
    const double block_cells = static_cast<double>(pdf.ncell[0]) * pdf.ncell[1] * pdf.ncell[2];
    // Atoms times atoms per cell times cells visited: 108 atoms in 27 cells, with edges of 5 and
    // rmax = 11.6, visit 7 cells along each axis, so 108 * 4 * 343 = 148176 pairs.
    const double pairs = static_cast<double>(atoms.size()) * (static_cast<double>(atoms.size()) / block_cells) *
                         cells_visited;
    if (!(pairs <= kMaxPairVisits)) {
        errormod::error_set(error,
                            "The pair distribution function to r = " + numfmt::shortest_text(pdf.rmax) +
                                " A would measure " + count_text(pairs) +
                                " atom pairs of this phase, more than the limit of " + count_text(kMaxPairVisits) +
                                ": lower rmax",
                            kSizeRefused);
        return;
    }
    int g = 1;
    // Makes the wrap table reach every cell index the search can ask for, which is at most half
    // the block plus ceil(rmax / edge). For 3 cells, rmax = 10 and an edge of 4, nbnd is 3 + 2 + 1
    // = 6 while the search stops at 1 + 3 = 4.
    for (float len : {cell.a, cell.b, cell.c}) g = std::max(g, static_cast<int>(pdf.rmax / len));
    pdf.nbnd = *std::max_element(pdf.ncell.begin(), pdf.ncell.end()) + g + 1;

    // Tables.
    const int nfft = nfft_for(pdf.ndat, pdf.qmax);
    pdf.pdf_curve.assign(static_cast<std::size_t>(nfft), 0.0f);
    pdf.pair_weight.assign(static_cast<std::size_t>(pdf.nscat) * static_cast<std::size_t>(pdf.nscat), 0.0f);
    pdf.cell_wrap.assign(3 * (2 * static_cast<std::size_t>(pdf.nbnd) + 1), 0);
    // Selections already sized to nscat are kept; otherwise all sites are selected. Only the size
    // of site_select_i is tested, so a caller presetting one vector must set both.
    if (pdf.site_select_i.size() != static_cast<std::size_t>(pdf.nscat)) {
        pdf.site_select_i.assign(static_cast<std::size_t>(pdf.nscat), 1);
        pdf.site_select_j.assign(static_cast<std::size_t>(pdf.nscat), 1);
    }
    pdf.pdf_corr.assign(static_cast<std::size_t>(pdf.ndat) + 1, 0.0f);
    pdf.sinc.assign(kSincLength, 0.0f);
    const std::size_t s = static_cast<std::size_t>(pdf.nscat) + 1;
    pdf.pair_count.assign((static_cast<std::size_t>(pdf.ndat) + 1) * s * s, 0);

    // Maps any reachable cell index to the equivalent cell of the block by steps of the block
    // length. For three cells, 2 becomes -1, -2 becomes 1 and 4 becomes 1.
    for (int k = 0; k < 3; ++k) {
        int lo = 0, hi = 0;
        block_range(pdf.ncell[k], lo, hi);
        const int m = std::max(pdf.ncell[k], 1);
        for (int i = -pdf.nbnd; i <= pdf.nbnd; ++i) {
            int w = i;
            while (w < lo) w += m;
            while (w > hi) w -= m;
            wrap_at(pdf, k, i) = w;
        }
    }

    elements::ElementList scattering_species = species;
    elements::cell_content_set_flag(scattering_species, radiation);
    // The scattering factors are taken at the single value xq, scaled by 1 / (4 pi), so the pair
    // weights do not vary with Q.
    const float sol = pdf.xq * 0.07957747f;
    const std::vector<float> f = elements::scattering_factor(scattering_species, sol * sol, radiation);
    const auto factor = [&](const atom_basic::ATOM_TYPE& a) {
        // Used here as a 1-based position in the species list, not as an atomic number. An atom
        // outside the list scatters with 0 but still counts in the mean.
        const int z = atom_basic::atom_z(a);
        return z >= 1 && z <= static_cast<int>(f.size()) ? f[static_cast<std::size_t>(z - 1)] : 0.0f;
    };
    float bave = 0.0f;
    for (const atom_basic::ATOM_TYPE& a : atoms) bave += factor(a);
    bave /= static_cast<float>(atoms.size());
    if (bave == 0.0f) {
        errormod::error_set(error, "The atoms of the pair distribution function do not scatter: no species");
        return;
    }
    // Weight of a site pair relative to the mean scattering: factors 14 and 8 in equal numbers
    // have the mean 11 and give 196/121, 112/121 and 64/121. The first nscat block atoms stand for
    // sites 1..nscat, so the block must begin with one atom per site in that order.
    for (int i = 0; i < pdf.nscat; ++i)
        for (int j = 0; j < pdf.nscat; ++j)
            pdf.pair_weight[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(pdf.nscat)] =
                factor(atoms[static_cast<std::size_t>(i)]) * factor(atoms[static_cast<std::size_t>(j)]) / (bave * bave);
    pdf.dnorm = 1.0f;

    // The kernel sin(qmax r) / r has the limit qmax at r = 0. It is even, so its negative side is
    // stored from the end of the array backwards, the wrapped layout of a convolution by Fourier
    // transform.
    if (pdf.qmax > 0.0f) {
        pdf.sinc[0] = pdf.qmax;
        for (int k = 1; k <= 2049; ++k) {
            const float r = static_cast<float>(k) * pdf.deltar;
            const float v = std::sin(r * pdf.qmax) / r;
            pdf.sinc[static_cast<std::size_t>(k)] = v;
            pdf.sinc[static_cast<std::size_t>(kSincLength - k)] = v;
        }
    }
}

// Counts, weights and convolves with the tables of pdf_setup. Histogram and counts are cleared
// first, so it can be repeated for moved atoms without a new setup. In direct mode the atoms are
// made Cartesian for the counting and turned back at the end, so their coordinates return only to
// within rounding.
void pdf_evaluate(PDF_TYPE& pdf, atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell) {
    const unit_cell::Mat3 orth = unit_cell::cell_orth_matrix(cell);
    const unit_cell::Mat3 deorth = unit_cell::cell_deorth_matrix(cell);
    const auto apply = [&](const unit_cell::Mat3& m) {
        for (atom_basic::ATOM_TYPE& a : atoms) {
            atom_basic::atom_set_position(a, unit_cell::mat_vec(m, atom_basic::atom_position(a)));
        }
    };
    if (pdf.direct_mode) apply(orth);
    std::fill(pdf.pdf_corr.begin(), pdf.pdf_corr.end(), 0.0f);
    std::fill(pdf.pair_count.begin(), pdf.pair_count.end(), 0);
    if (pdf.direct_mode)
        pair_histogram(pdf, atoms);
    else
        pair_sums_cells(pdf, atoms, cell);
    weighted_histogram(pdf, 1.0f);
    convolve(pdf, static_cast<int>(atoms.size()), cell);
    if (pdf.direct_mode) apply(deorth);
}

// Samples the curve at whole multiples of the step from rfmin to rfmax, both rounded to the
// nearest bin. Points at r = 0 or beyond the curve give 0, and a reversed range gives empty
// vectors.
void pdf_result_curve(const PDF_TYPE& pdf, std::vector<float>& r, std::vector<float>& g) {
    const int k0 = static_cast<int>(std::lround(pdf.rfmin / pdf.deltar));
    const int k1 = static_cast<int>(std::lround(pdf.rfmax / pdf.deltar));
    r.clear();
    g.clear();
    if (k1 < k0) return;
    r.resize(static_cast<std::size_t>(k1 - k0 + 1));
    g.resize(r.size());
    for (int k = k0; k <= k1; ++k) {
        const std::size_t o = static_cast<std::size_t>(k - k0);
        r[o] = static_cast<float>(k) * pdf.deltar;
        g[o] = k >= 1 && k <= static_cast<int>(pdf.pdf_curve.size())
                   ? pdf.scale * pdf.pdf_curve[static_cast<std::size_t>(k - 1)]
                   : 0.0f;
    }
}

// Gives each atom one random normal shift whose spread along each axis is the root of U = B / (8
// pi squared): B = 0.5 gives about 0.08 Å. A negative B counts as 0. Results therefore differ with
// the state of the random generator.
void atoms_thermal_displace(atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell) {
    unit_cell::Mat3 m = unit_cell::identity3();
    unit_cell::frame_along_direction({0.0f, 0.0f, 1.0f}, cell, m);
    for (atom_basic::ATOM_TYPE& a : atoms) {
        const float u = std::sqrt(displacement::b_to_u(std::max(a.b_iso, 0.0f)));
        trace(" =====A =", {u, a.b_iso});
        // Three numbers are drawn even when u is 0, so the sequence seen by later atoms does not
        // depend on this atom's B.
        const float z1 = randoms::random_normal() * u;
        const float z2 = randoms::random_normal() * u;
        const float z3 = randoms::random_normal() * u;
        // The result is added straight to the fractional coordinates, so m has to turn shifts in Å
        // into fractions of the cell edges.
        const unit_cell::Vec3 s = unit_cell::mat_vec(m, {z1, z2, z3});
        a.x += s[0];
        a.y += s[1];
        a.z += s[2];
    }
}

void pdf_compute(PDF_TYPE& pdf, const crystal_phase::CRYSTAL_PHASE_T& phase, int radiation,
                 errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    // The requested range is saved before pdf_setup, which may raise rmax by the termination
    // margin.
    pdf.rfmax = pdf.rmax;
    pdf.rfmin = pdf.rmin;
    if (phase.atoms.empty()) {
        errormod::error_set(error, "The pair distribution function needs a phase with atoms");
        return;
    }
    // Species by element, and the block atoms typed against them.
    elements::ElementList species;
    atom_basic::AtomList sites;
    // Works on copies, so the random displacements applied to the block never reach the phase's
    // own atoms.
    typed_sites(phase.atoms, phase.atoms, radiation, sites, species);
    pdf.nscat = static_cast<int>(sites.size());
    atom_basic::AtomList block;
    connect_mod::build_supercell_atoms(sites, phase.cell, phase.spacegroup, pdf.ncell, block);
    atoms_thermal_displace(block, phase.cell);
    pdf_setup(pdf, phase.cell, species, block, radiation, error);
    if (error.error) return;
    pdf_evaluate(pdf, block, phase.cell);
}

// Curve for X-rays from a 3 x 3 x 3 block out to 10 Å with qmax = 25. The atoms stay undisplaced,
// so no random numbers are drawn here. Species come from species_source, and r and g stay empty on
// failure.
void pdf_run(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
             const atom_basic::AtomList& species_source, std::vector<float>& r, std::vector<float>& g,
             errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    r.clear();
    g.clear();
    if (atoms.empty()) {
        errormod::error_set(error, "The pair distribution function needs at least one atom");
        return;
    }
    PDF_TYPE pdf;
    pdf.ncell = {3, 3, 3};
    pdf.rmax = 10.0f;
    pdf.qmax = 25.0f;
    pdf.rfmax = 10.0f;
    pdf.rfmin = 0.001f;
    elements::ElementList species;
    atom_basic::AtomList sites;
    typed_sites(atoms, species_source, 0, sites, species);
    pdf.nscat = static_cast<int>(sites.size());
    atom_basic::AtomList block;
    connect_mod::build_supercell_atoms(sites, cell, group, pdf.ncell, block);
    pdf_setup(pdf, cell, species, block, 0, error);
    if (error.error) return;
    pdf_evaluate(pdf, block, cell);
    pdf_result_curve(pdf, r, g);
}

// Fills the request from defaults and then line by line; a repeated keyword overrides the earlier
// one and unknown words are ignored. On refusal it returns false and failed_line receives the
// 1-based number of the directive.
bool read_pdf_request(const commandsmod::COMMAND_TYPE& command, std::string_view phase_name, PdfRequest& request,
                      errormod::ERROR_TYPE& error, int* failed_line) {
    errormod::error_clear(error);
    if (failed_line) *failed_line = 0;
    request = PdfRequest{};
    request.output = std::string(textutil::trim_right(phase_name)) + "_pdf.xy";
    int first = 1;
    // An inline directive is the output file name, so keywords start at the second one.
    if (command.ndirectives > 0 && command.inline_directive) {
        request.output = std::string(textutil::trim_both(commandsmod::command_directive(command, 1)));
        request.output_line = 1;
        first = 2;
    }
    const auto refuse = [&](int k, const std::string& line, std::string_view reason) {
        errormod::error_set(error, "Error reading directive " + line + (reason.empty() ? "" : ": ") + std::string(reason));
        if (failed_line) *failed_line = k;
        return false;
    };
    for (int k = first; k <= command.ndirectives; ++k) {
        const std::string line = commandsmod::command_directive(command, k);
        const std::string_view t = textutil::trim_both(line);
        const std::size_t b = t.find(' ');
        const std::string word(b == std::string_view::npos ? t : t.substr(0, b));
        const std::string rest(b == std::string_view::npos ? std::string_view{} : textutil::trim_both(t.substr(b)));
        const bool is_rmax = keywordmod::abbreviation_of(word, "rmax", 4);
        if (is_rmax || keywordmod::abbreviation_of(word, "qmax", 4)) {
            float v = 0.0f;
            if (textutil::parse_real(rest, v) != 0) return refuse(k, line, {});
            if (!std::isfinite(v)) return refuse(k, line, "the value is too large to be a number");
            if (is_rmax) {
                if (!(v > 0.0f) || v > kMaxRmax)
                    return refuse(k, line,
                                  "rmax must lie above 0 and at most " + numfmt::shortest_text(kMaxRmax) + " Angstrom");
                request.rmax = v;
                request.rmax_line = k;
            } else {
                // Zero or a negative qmax is accepted and switches the termination kernel off.
                request.qmax = v;
                request.qmax_line = k;
            }
        } else if (keywordmod::abbreviation_of(word, "radiation", 4)) {
            request.radiation = radiation_code(rest);
            if (request.radiation < 0) return refuse(k, line, {});
        }
    }
    return true;
}

// Runs the whole directive and writes the curve. The text is complete in memory before the file is
// written, so a refused request or calculation leaves the output file untouched.
void pdf_directive(const commandsmod::COMMAND_TYPE& command, const crystal_phase::CRYSTAL_PHASE_T& phase,
                   errormod::ERROR_TYPE& error, int* failed_line) {
    PDF_TYPE pdf;
    PdfRequest request;
    if (!read_pdf_request(command, phase.name, request, error, failed_line)) return;
    const std::string& output = request.output;
    const float rmax = request.rmax, qmax = request.qmax;
    const int radiation = request.radiation;
    pdf.rmax = rmax;
    pdf.qmax = qmax;
    pdf_compute(pdf, phase, radiation, error);
    if (error.error) {
        // A calculation too large for its limits: the rmax line asked for it,
        // or the qmax line when its termination margin of 40 / qmax is the longer.
        if (error.code == kSizeRefused && failed_line)
            *failed_line = qmax > 0.0f && 40.0f / qmax > rmax && request.qmax_line > 0 ? request.qmax_line
                                                                                     : request.rmax_line;
        return;
    }
    std::vector<float> r, g;
    pdf_result_curve(pdf, r, g);

    std::string text;
    text.reserve(r.size() * 24);
    for (std::size_t i = 0; i < r.size(); ++i) text += fixed6(r[i]) + ' ' + fixed6(g[i]) + '\n';
    std::string reason;
    if (!job_files::write_output_file(output, text, reason)) {
        errormod::error_set(error, "Cannot write the pair distribution function file " + output + ": " + reason);
        if (failed_line) *failed_line = request.output_line;
    }
}

}  // namespace pdfcalc

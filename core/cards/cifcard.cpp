#include "core/cards/cifcard.hpp"

#include "core/numerics/epsilon.hpp"
#include "core/numerics/vector_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "core/calc/refllist.hpp"
#include "core/calc/reflpos.hpp"
#include "core/crystal/displacement.hpp"
#include "core/crystal/formula.hpp"
#include "core/crystal/geometry.hpp"
#include "core/formats/cif_atoms.hpp"
#include "core/formats/structure_files.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"
#include "core/util/listing_warning.hpp"
#include "core/util/units.hpp"
#include "core/util/numfmt.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/numerics/angles.hpp"

namespace cifcard {

using cardmod::CardPhase;
using cardmod::CardQuantities;

namespace {
// Parameters that the crystal system ties (b = a, a rhombohedral α = β = γ)
// or fixes (90°, 120°) but the file gives a little off (a = 24.433,
// b = c = 24.4328 in a cubic group; α = 90.033° in a monoclinic one) are
// set to their values: otherwise lines that coincide by the symmetry of the
// lattice, such as hkl and khl of a cubic or rhombohedral group without the
// mirror, fall apart and the strongest line of the card is split.  A cell
// further off than 0.2 % or 0.2° does not fit the group and stays as given.
// (A CIF's cell is judged by the file's own precision when it is read.)
void tie_nearly_equal_parameters(unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group) {
    const unit_cell::Cell6 given = unit_cell::cell_get_parameters(cell);
    std::array<int, 6> codes{};
    int unfit = 0;
    spginfom::cell_angles_for_system(group, given, codes, unfit);
    if (unfit != 0) return;
    unit_cell::Cell6 tied = given;
    for (std::size_t i = 0; i < 6; ++i) {
        const int code = codes[i];
        if (code == -1) tied[i] = given[i < 3 ? 0 : 3];
        else if (code == -90 || code == -120) tied[i] = float(-code);
        const float limit = i < 3 ? 0.002f * tied[i] : 0.2f;
        if (std::fabs(given[i] - tied[i]) > limit) return;
    }
    if (tied != given) unit_cell::cell_set_parameters(cell, tied);
}

// A _cod_database_code that is no whole number ('90\xB0', 9OO9005,
// '900 9005'): the builder takes no card id from it (a code of a lost or
// changed byte would name another card).  Empty when the code is one, or
// not given (?, .).
std::string code_fault(const cif_frm::CIF_STRUCTURE_T& s) {
    const std::string_view code = textutil::trim_both(s.cod_code);
    if (code.empty() || code == "?" || code == "." ||
        std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return "The _cod_database_code '" + std::string(code) + "' of " + cif_frm::block_label(s.block_name) +
           textutil::line_note(s.cod_code_line) + " is no whole number; the card's id is not taken from it";
}

thread_local std::string refusal;
// What the user should know of a card that was made (several structures in
// the file, the first taken).
thread_local std::string notice;

// The reader's error in a person's words: the coded errors of the card road
// get short texts, other messages are kept, their lines joined.
std::string reader_refusal(const errormod::ERROR_TYPE& err) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    const std::string m(textutil::trim_right(err.message, textutil::kWhiteSpace));
    while (from <= m.size()) {
        const std::size_t to = std::min(m.find('\n', from), m.size());
        if (std::string line(textutil::trim_right(m.substr(from, to - from), textutil::kWhiteSpace)); !line.empty())
            lines.push_back(line);
        from = to + 1;
    }
    const std::string unknown = "Unknown space group name: ";
    for (const std::string& line : lines) {
        if (err.code == cif_frm::kCodeUnknownSpaceGroup && line.rfind(unknown, 0) == 0)
            return "unknown space group \"" + line.substr(unknown.size()) + "\"";
        if (err.code == cif_frm::kCodeMissingSpaceGroup && line.rfind("Missing space group", 0) == 0)
            return "no space group";
    }
    if (err.code == cif_frm::kCodeNoStructure) {
        // What the reader knows of why the block has no atoms.
        for (const std::string& line : lines) {
            if (line == cif_frm::kMessageEmptyFile) return "the file is empty";
            if (line == cif_frm::kMessageNoDataBlock) return "no data block";
            if (line.rfind(cif_frm::kMessageLoopTagPrefix, 0) == 0) return "t" + line.substr(1);
        }
        return "no atoms";
    }
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : "; ") + line;
    if (err.code == cif_frm::kCodeCellIncomplete) return "cell parameters missing (" + joined + ")";
    return joined.empty() ? std::string("the structure could not be read") : joined;
}

// Occupancy above 1 that rounding in the file may give.
constexpr float kOccupancyRounding = 0.01f;
// Atoms closer than this (A) after symmetry stand on one site.
constexpr float kSameSiteDistance = 0.05f;
// Occupancies of one site may add up past 1 by rounding and by split
// positions, and genuine files list an atom twice under two labels (the
// card then counts both, as the files' own calculations do, and names the
// site); more than two atoms on one site is a list that cannot describe a
// crystal.
constexpr float kSiteOccupancyLimit = 2.05f;
// The occupancies of a site that atoms share add up past 1 by their
// rounding and by refinements left unconstrained: by 0.03 at most in the
// shared real files (three atoms of two decimals).
constexpr float kSiteFillRounding = 0.05f;
// Densest solids are near 22.6 g/cm3 (osmium): a cell giving far more holds
// its atoms in too small a volume (lengths in nm, a dropped digit).
constexpr float kDensityLimit = 30.0f;

using cif_frm::four_digits_text;

// The atoms of one kind (isotropic or anisotropic displacements) whose
// displacements the card replaced by their element's default, all named in
// one line; a value that all of them share is said once.
std::string default_displacement_text(const std::vector<CardQuantities::DefaultDisplacement>& atoms) {
    const auto& first = atoms.front();
    const bool anisotropic = first.anisotropic;
    const auto given_b = [&](float b) {
        return anisotropic ? four_digits_text(b) + " A^2"
                           : four_digits_text(b) + " A^2 (U = " + four_digits_text(displacement::b_to_u(b)) + " A^2)";
    };
    if (atoms.size() == 1) {
        const std::string given = anisotropic ? "the equivalent B = " + given_b(first.b) + " of its anisotropic displacements"
                                              : "its isotropic displacement B = " + given_b(first.b);
        return "Atom " + first.label + ": " + given + " lies outside 0 < B <= 100 A^2; " +
               cif_frm::default_b_used_text({first.b_default}, " of its element");
    }
    bool same_b = true;
    std::vector<float> defaults;
    for (const auto& d : atoms) {
        same_b = same_b && four_digits_text(d.b) == four_digits_text(first.b);
        defaults.push_back(d.b_default);
    }
    std::vector<std::string> names;
    for (const auto& d : atoms) {
        if (same_b)
            names.push_back(d.label);
        else if (d.label.starts_with("number ") && d.label.back() == ')')
            // An atom without a label is named "number N (El)": its B joins the bracket.
            names.push_back(d.label.substr(0, d.label.size() - 1) + ", B = " + four_digits_text(d.b) + " A^2)");
        else
            names.push_back(d.label + " (B = " + four_digits_text(d.b) + " A^2)");
    }
    std::string given = anisotropic ? "the equivalent B" + (same_b ? " = " + given_b(first.b) : std::string()) +
                                          " of their anisotropic displacements lies"
                                    : "their isotropic displacements" +
                                          (same_b ? " B = " + given_b(first.b) : std::string()) + " lie";
    const std::string used = cif_frm::default_b_used_text(std::move(defaults), " of their element");
    // A structure of thousands of atoms names a few and counts the rest.
    return textutil::counted_names("Atom", "Atoms", names) + ": " + given + " outside 0 < B <= 100 A^2; " + used;
}

// An atom of the card's phase in messages: its label, else (files without
// labels, macromolecular ones) "number N (El)", N its place from 1.
std::string atom_text(const CardPhase& phase, std::size_t i) {
    const auto& a = phase.atoms[i];
    const std::string label(textutil::trim_both(a.label, charclass::kBlankTabOrNul));
    if (!label.empty()) return label;
    return "number " + std::to_string(i + 1) + " (" +
           elements::element_symbol(elements::atomic_number_of_entry(a.element_index)) + ")";
}

// An occupancy below 0 or above 1 (rounding aside) of an atom with an
// element; empty when none.  An occupancy of exactly 0 is an atom the
// authors left empty (genuine files carry such disorder parts); it adds
// nothing.
std::string occupancy_fault(const CardPhase& phase) {
    for (std::size_t i = 0; i < phase.atoms.size(); ++i) {
        const auto& a = phase.atoms[i];
        if (a.element_index == 0) continue;
        if (!(a.occupancy >= 0.0f && a.occupancy <= 1.0f + kOccupancyRounding))
            return "the occupancy " + four_digits_text(a.occupancy) + " of atom " + atom_text(phase, i) +
                   " is outside (0, 1]";
    }
    return {};
}

// Whether two atoms stand on one site: an image of the second under an
// operator of the group lies within kSameSiteDistance of the first.
class SiteTest {
public:
    explicit SiteTest(const CardPhase& phase)
        : group_(phase.spacegroup),
          n_ops_(phase.has_spacegroup ? std::max(phase.spacegroup.n_operators, 1) : 1),
          apply_ops_(phase.has_spacegroup && phase.spacegroup.n_operators >= 1),
          metric_(unit_cell::cell_metric_tensor(phase.cell)) {}

    int operators() const { return n_ops_; }
    const unit_cell::Mat3& metric() const { return metric_; }

    std::array<float, 3> image(const atom_basic::ATOM_TYPE& b, int k) const {
        const std::array<float, 3> own = atom_basic::atom_position(b);
        return apply_ops_ ? spginfom::apply_symop_to_point(own, group_.operators[std::size_t(k)]) : own;
    }

    bool same(const atom_basic::ATOM_TYPE& a, const atom_basic::ATOM_TYPE& b) const {
        const float limit2 = kSameSiteDistance * kSameSiteDistance;
        for (int k = 0; k < n_ops_; ++k) {
            const std::array<float, 3> p = image(b, k);
            float d[3] = {p[0] - a.x, p[1] - a.y, p[2] - a.z};
            for (float& v : d) v -= std::round(v);
            float s = 0.0f;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) s += d[i] * unit_cell::at(metric_, i, j) * d[j];
            if (s < limit2) return true;
        }
        return false;
    }

private:
    const spginfom::SPACEG_TYPE& group_;
    int n_ops_;
    bool apply_ops_;
    unit_cell::Mat3 metric_;
};

bool finite3(const std::array<float, 3>& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The images of all atoms with an element on a grid of the cell, to find
// the atoms that may stand on an atom's site.  An image within the site
// distance d of atom a differs from it along axis i by at most d |a*_i| (a
// fractional length, |a*_i|² = (G⁻¹)_ii), and by at most a little more in
// the single-precision differences the site test takes (relative 2^-24 of
// the coordinates): with bins at least that wide, the atoms on a site lie
// in the bins next to it.  Without a positive definite metric there is no
// grid and every later atom is a candidate.
class ImageGrid {
public:
    ImageGrid(const atom_basic::AtomList& atoms, const SiteTest& test) : atoms_(atoms) {
        double gd[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) gd[i][j] = double(unit_cell::at(test.metric(), i, j));
        const double c00 = gd[1][1] * gd[2][2] - gd[1][2] * gd[2][1], c11 = gd[0][0] * gd[2][2] - gd[0][2] * gd[2][0],
                     c22 = gd[0][0] * gd[1][1] - gd[0][1] * gd[1][0];
        const double det = gd[0][0] * c00 - gd[0][1] * (gd[1][0] * gd[2][2] - gd[1][2] * gd[2][0]) +
                           gd[0][2] * (gd[1][0] * gd[2][1] - gd[1][1] * gd[2][0]);
        gridded_ = gd[0][0] > 0.0 && c22 > 0.0 && det > 0.0 && std::isfinite(det);
        if (!gridded_) return;
        std::vector<std::array<float, 3>> points;
        std::vector<std::size_t> owners;
        const double largest = collect_images(test, points, owners);
        const double cofactor[3] = {c00, c11, c22};
        size_bins(cofactor, det, largest, points.size());
        const std::size_t n_bins = std::size_t(bins_[0]) * std::size_t(bins_[1]) * std::size_t(bins_[2]);
        std::vector<std::size_t> keys(points.size());
        start_.assign(n_bins + 1, 0);
        order_.resize(points.size());
        for (std::size_t m = 0; m < points.size(); ++m) {
            keys[m] = key(bin_of(points[m]));
            ++start_[keys[m] + 1];
        }
        for (std::size_t b = 0; b < n_bins; ++b) start_[b + 1] += start_[b];
        std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
        for (std::size_t m = 0; m < points.size(); ++m) order_[fill[keys[m]]++] = owners[m];
    }

    // The later atoms, in list order, that may stand on the site of atom i.
    void candidates(std::size_t i, std::vector<std::size_t>& out) const {
        out.clear();
        if (!gridded_) {
            for (std::size_t j = i + 1; j < atoms_.size(); ++j) out.push_back(j);
            return;
        }
        const std::array<float, 3> own = atom_basic::atom_position(atoms_[i]);
        if (!finite3(own)) return;
        const std::array<int, 3> at = bin_of(own);
        std::array<std::vector<int>, 3> steps;
        for (std::size_t c = 0; c < 3; ++c) {
            const int n = bins_[c];
            if (n < 3) {
                for (int v = 0; v < n; ++v) steps[c].push_back(v);
            } else {
                for (int dv = -1; dv <= 1; ++dv) steps[c].push_back((at[c] + dv + n) % n);
            }
        }
        for (int u : steps[0])
            for (int v : steps[1])
                for (int w : steps[2]) {
                    const std::size_t b = key({u, v, w});
                    for (std::size_t m = start_[b]; m < start_[b + 1]; ++m)
                        if (order_[m] > i) out.push_back(order_[m]);
                }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    // The finite images of the atoms with an element and their atoms; the
    // largest coordinate met.
    double collect_images(const SiteTest& test, std::vector<std::array<float, 3>>& points,
                          std::vector<std::size_t>& owners) const {
        const std::size_t n_ops = std::size_t(test.operators());
        points.reserve(atoms_.size() * n_ops);
        owners.reserve(atoms_.size() * n_ops);
        double largest = 0.0;
        for (std::size_t j = 0; j < atoms_.size(); ++j) {
            const std::array<float, 3> own = atom_basic::atom_position(atoms_[j]);
            if (atoms_[j].element_index == 0 || !finite3(own)) continue;
            for (const float v : own) largest = std::max(largest, double(std::fabs(v)));
            for (int k = 0; k < test.operators(); ++k) {
                const std::array<float, 3> p = test.image(atoms_[j], k);
                if (!finite3(p)) continue;
                for (const float v : p) largest = std::max(largest, double(std::fabs(v)));
                points.push_back(p);
                owners.push_back(j);
            }
        }
        return largest;
    }

    // Bins per axis at least the width an image may stray, at most a few
    // bins per image.
    void size_bins(const double cofactor[3], double det, double largest, std::size_t images) {
        double total = 1.0;
        for (std::size_t c = 0; c < 3; ++c) {
            const double width =
                2.0 * double(kSameSiteDistance) * std::sqrt(cofactor[c] / det) + 1e-6 * (largest + 1.0);
            bins_[c] = width >= 1.0 / 3.0 ? 1 : int(std::min(1.0 / width, 1024.0));
            total *= bins_[c];
        }
        const double most = 4.0 * double(images) + 64.0;
        if (total > most) {
            const double f = std::cbrt(most / total);
            for (int& b : bins_) b = std::max(1, int(b * f));
        }
    }

    std::array<int, 3> bin_of(const std::array<float, 3>& p) const {
        std::array<int, 3> at{};
        for (std::size_t c = 0; c < 3; ++c) {
            // Exact in double, so a position just below a whole cell keeps the last bin.
            const double u = double(p[c]) - std::floor(double(p[c]));
            at[c] = std::min(bins_[c] - 1, int(u * bins_[c]));
        }
        return at;
    }

    std::size_t key(const std::array<int, 3>& b) const {
        return (std::size_t(b[0]) * std::size_t(bins_[1]) + std::size_t(b[1])) * std::size_t(bins_[2]) +
               std::size_t(b[2]);
    }

    const atom_basic::AtomList& atoms_;
    bool gridded_ = false;
    std::array<int, 3> bins_{1, 1, 1};
    std::vector<std::size_t> start_, order_;
};

// A site that two or more atoms with an element share: its atoms in list
// order and the sum of their occupancies.
struct SharedSite {
    std::vector<std::size_t> atoms;
    float occupancy = 0.0f;
};

// The sites shared by atoms with an element: atoms i in list order, each
// with the later atoms not yet counted that stand on its site.  The grid
// keeps the test whole for lists of any length the card is computed for.
std::vector<SharedSite> shared_sites(const CardPhase& phase) {
    const auto& atoms = phase.atoms;
    const SiteTest test(phase);
    std::vector<SharedSite> sites;
    const ImageGrid grid(atoms, test);
    std::vector<bool> counted(atoms.size(), false);
    std::vector<std::size_t> near;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (counted[i] || atoms[i].element_index == 0) continue;
        SharedSite site{{i}, atoms[i].occupancy};
        grid.candidates(i, near);
        for (const std::size_t j : near) {
            if (counted[j] || atoms[j].element_index == 0 || !test.same(atoms[i], atoms[j])) continue;
            counted[j] = true;
            site.atoms.push_back(j);
            site.occupancy += atoms[j].occupancy;
        }
        if (site.atoms.size() > 1) sites.push_back(std::move(site));
    }
    return sites;
}

// Why the structure cannot be a crystal, before its card is computed: an
// occupancy below 0 or above 1, or atoms standing on one site with far
// more than one atom there in all.  Empty when neither.
// The shared sites go to `sites`.
std::string structure_fault(const CardPhase& phase, std::vector<SharedSite>& sites) {
    if (std::string fault = occupancy_fault(phase); !fault.empty()) return fault;
    sites = shared_sites(phase);
    for (const SharedSite& site : sites)
        if (site.occupancy > kSiteOccupancyLimit)
            return "the site of atom " + atom_text(phase, site.atoms[0]) + " holds " +
                   std::to_string(site.atoms.size()) + " atoms with occupancies adding up to " +
                   four_digits_text(site.occupancy);
    return {};
}

// The sites that atoms fill past 1 (beyond kSiteFillRounding), in one
// line naming their atoms (a few sites, the others counted); empty when
// none.  One element listed twice on a site is a file's way of giving one
// atom under two labels, which the card counts as the file does, or a row
// given twice: either way the site is named.
std::string overfilled_sites_text(const CardPhase& phase, const std::vector<SharedSite>& sites) {
    std::vector<std::string> atoms_of, sums;  // per site: "Na1 and O4", "0.833 + 0.333 = 1.166"
    bool mixed = true;                        // every site named holds two elements or more
    for (const SharedSite& site : sites) {
        if (!(site.occupancy > 1.0f + kSiteFillRounding)) continue;
        std::vector<int> elements;
        std::vector<std::string> labels;
        std::string sum;
        for (const std::size_t i : site.atoms) {
            const auto& a = phase.atoms[i];
            elements.push_back(elements::atomic_number_of_entry(a.element_index));
            labels.push_back(atom_text(phase, i));
            sum += (sum.empty() ? "" : " + ") + four_digits_text(a.occupancy);
        }
        std::sort(elements.begin(), elements.end());
        mixed = mixed && std::unique(elements.begin(), elements.end()) - elements.begin() >= 2;
        atoms_of.push_back(textutil::joined(labels, " and "));
        sums.push_back(sum + " = " + four_digits_text(site.occupancy));
    }
    if (atoms_of.empty()) return {};
    if (atoms_of.size() == 1)
        return "Atoms " + atoms_of[0] + " stand on one site and fill it past 1: occupancies " + sums[0];
    std::string text = mixed ? "Atoms of two or more elements fill sites past 1:" : "Atoms fill sites past 1:";
    const std::size_t shown = std::min(atoms_of.size(), textutil::kNamesShown);
    for (std::size_t k = 0; k < shown; ++k) text += (k ? "; " : " ") + atoms_of[k] + " (" + sums[k] + ")";
    if (const std::size_t more = atoms_of.size() - shown; more > 0)
        text += "; and " + textutil::counted(more, "more site", "more sites");
    return text;
}

// The reflection list of a card, kept per thread with its room for the
// next card: it lends the kept list to the card's phase and takes it back
// when the card is done.
class KeptReflections {
public:
    explicit KeptReflections(reflection_type_util::ReflectionList& list) : list_(list) { list_.swap(kept()); }
    ~KeptReflections() {
        list_.clear();
        list_.swap(kept());
    }
    KeptReflections(const KeptReflections&) = delete;
    KeptReflections& operator=(const KeptReflections&) = delete;

private:
    static reflection_type_util::ReflectionList& kept() {
        thread_local reflection_type_util::ReflectionList list;
        return list;
    }
    reflection_type_util::ReflectionList& list_;
};

}  // namespace

const std::string& last_card_refusal() { return refusal; }

const std::string& last_card_notice() { return notice; }

void string_to_c_buffer(const std::string& text, char* buffer, std::size_t capacity) {
    if (capacity == 0) return;
    const std::string t(textutil::trim_right(text, textutil::kWhiteSpace));
    const std::size_t n = std::min(t.size(), capacity - 1);
    std::memset(buffer, 0, capacity);
    std::memcpy(buffer, t.data(), n);
}

bool read_structure_for_card(const std::string& path, CardPhase& phase, std::string& name,
                             std::string& mineral_name, errormod::ERROR_TYPE& err, CardBlock* block,
                             std::vector<std::string>* warnings, std::string* formula_sum,
                             structure_files::BondSearchRoute* bonds_later) {
    phase = CardPhase{};
    name.clear();
    mineral_name.clear();
    if (formula_sum) formula_sum->clear();
    if (block) *block = CardBlock{};
    if (warnings) warnings->clear();
    errormod::error_clear(err);
    structure_files::StructureReadRequest request;
    request.quiet = true;
    request.card_mode = true;
    // The bonds are searched once the dummy sites are gone, so that their
    // atom numbers are those of the card's atoms.
    request.defer_bonds = true;
    // A build never waits for a person: of several structures in one file
    // the first is taken, and the build log says so.
    request.choose = true;
    bool told = false;
    request.chooser = [&path, &told](const std::string&, const std::string&, const std::vector<std::string>&,
                                     const std::vector<std::vector<std::string>>& cells, int) {
        const std::string first = cells.empty() || cells[0].empty() ? std::string() : cells[0][0];
        notice = std::to_string(cells.size()) + " crystal structures; the first" +
                 (first.empty() ? "" : " (" + first + ")") + " is taken";
        fileutil::listing_warning(path + ": " + notice);
        told = true;
        return 1;
    };
    structure_files::StructureReadResult result;
    const int status = structure_files::read_structure_file(path, request, result, err);
    const bool read = status == 0 && !err.error;
    // A block refused is named with its reason, also when another one gives
    // the card: the card is then not the file's first structure.
    if (result.format == structure_files::kStructureCIF && result.block_count > 1) {
        for (const auto& [block_name, reason] : result.refused_blocks) {
            std::string text;
            for (const char c : reason) text += c == '\n' ? std::string("; ") : std::string(1, c);
            fileutil::listing_warning(path + ": data block " + block_name + " is refused: " + text);
        }
        if (read && !told) {
            const std::string taken = result.structure.block_name.empty()
                                          ? "block " + std::to_string(result.block + 1)
                                          : result.structure.block_name;
            fileutil::listing_warning(path + ": data block " + taken + " (" + std::to_string(result.block + 1) +
                                      " of " + std::to_string(result.block_count) + ") is taken");
        }
    }
    if (!read) {
        if (!err.error) errormod::error_set(err, "Cannot read " + path);
        return false;
    }
    if (block && result.format == structure_files::kStructureCIF) {
        block->number = result.block + 1;
        block->count = result.block_count;
        block->name = result.structure.block_name;
        block->sites = int(result.structure.atoms.size());
        block->vacancies = int(std::count_if(result.structure.atoms.begin(), result.structure.atoms.end(),
                                             [](const cif_frm::CIF_ATOM_T& a) { return a.vacancy; }));
    }
    if (warnings) {
        *warnings = std::move(result.warnings);
        if (result.format == structure_files::kStructureCIF)
            if (std::string fault = code_fault(result.structure); !fault.empty()) warnings->push_back(std::move(fault));
    }
    phase.atoms = std::move(result.atoms);
    // Dummy sites of a CIF (calc flag dum) are no sites of the crystal; the
    // reader refuses any other site without an element.
    if (result.format == structure_files::kStructureCIF)
        std::erase_if(phase.atoms, [](const atom_basic::ATOM_TYPE& a) { return a.element_index == 0; });
    phase.cell = result.cell;
    phase.has_cell = true;
    phase.has_spacegroup = result.structure.has_spacegroup;
    if (phase.has_spacegroup) {
        phase.spacegroup = result.structure.spacegroup;
        // The CIF reader has judged the cell against its group and given
        // the group's cell; the other formats state no precision.
        if (result.format != structure_files::kStructureCIF) tie_nearly_equal_parameters(phase.cell, phase.spacegroup);
    }
    name = result.structure.compound_name().substr(0, 100);
    mineral_name = result.structure.name_mineral.substr(0, 100);
    if (formula_sum) *formula_sum = result.structure.formula_sum;
    phase.bonds = std::move(result.bonds);
    if (bonds_later) *bonds_later = result.deferred_bonds;
    else search_card_bonds(result.deferred_bonds, phase);
    return true;
}

void search_card_bonds(const structure_files::BondSearchRoute& route, CardPhase& phase) {
    if (!route.due) return;
    spginfom::SPACEG_TYPE p1;
    if (!phase.has_spacegroup) spginfom::set_spacegroup(p1);
    structure_files::search_read_bonds(route, phase.atoms, phase.bonds, phase.cell,
                                       phase.has_spacegroup ? phase.spacegroup : p1);
}

namespace {

using CountsByZ = std::map<int, double>;

// The elements of one side only, the card's named with their atoms:
// "the card holds Ho (atoms HOh1, HO3), which the formula lacks".  An
// element within the formula's rounding passes: the card's at the formula's
// scale within `precision` (the coarsest rounding of the formula's counts),
// the formula's within the rounding of its own count.
void one_sided_elements(const CountsByZ& card, const CountsByZ& file, const CountsByZ& rounding, double scale,
                        double precision, const CardPhase& phase, std::vector<std::string>& parts) {
    std::vector<std::string> extra, missing;
    for (const auto& [z, n] : card) {
        if (file.count(z) || (scale > 0.0 && n / scale <= precision)) continue;
        std::vector<std::string> labels;
        for (const auto& a : phase.atoms) {
            const std::string label(textutil::trim_both(a.label, charclass::kBlankTabOrNul));
            if (elements::atomic_number_of_entry(a.element_index) == z && !label.empty() &&
                std::find(labels.begin(), labels.end(), label) == labels.end())
                labels.push_back(label);
        }
        std::string text = elements::element_symbol(z);
        if (!labels.empty()) text += " (" + textutil::counted_names("atom", "atoms", labels, labels.size()) + ")";
        extra.push_back(text);
    }
    for (const auto& [z, n] : file) {
        const auto r = rounding.find(z);
        if (!card.count(z) && !(r != rounding.end() && n <= r->second)) missing.push_back(elements::element_symbol(z));
    }
    if (!extra.empty()) parts.push_back("the card holds " + textutil::joined(extra, " and ") + ", which the formula lacks");
    if (!missing.empty()) parts.push_back("the card lacks " + textutil::joined(missing, " and ") + ", which the formula holds");
}

// The ratio card / formula of each element both hold, by atomic number.
std::vector<std::pair<int, double>> count_ratios(const CountsByZ& card, const CountsByZ& file) {
    std::vector<std::pair<int, double>> ratios;
    for (const auto& [z, n] : card)
        if (const auto f = file.find(z); f != file.end()) ratios.emplace_back(z, n / f->second);
    return ratios;
}

// The scale of the card's counts to the formula's: the ratio of the median
// element (the lower one of an even count).
double median_ratio(const std::vector<std::pair<int, double>>& ratios) {
    if (ratios.empty()) return 0.0;
    std::vector<double> sorted;
    for (const auto& r : ratios) sorted.push_back(r.second);
    std::sort(sorted.begin(), sorted.end());
    return sorted[(sorted.size() - 1) / 2];
}

// "Na:Cl 1:2 on the card, 1:1 in the formula": the elements both hold, the
// formula's counts as written and the card's at the formula's scale.
std::string ratio_text(const CountsByZ& card, const CountsByZ& file, double scale) {
    std::string symbols, mine, theirs;
    for (const auto& [z, n] : card)
        if (const auto f = file.find(z); f != file.end()) {
            const char* colon = symbols.empty() ? "" : ":";
            symbols += colon + elements::element_symbol(z);
            mine += colon + numfmt::short_real(n / scale, 3);
            theirs += colon + numfmt::short_real(f->second, 4);
        }
    return symbols + " " + mine + " on the card, " + theirs + " in the formula";
}

// The elements both hold whose proportions differ at a scale of the card's
// counts to the formula's, and the largest deviation among them.  A count
// the formula writes with decimals passes within its rounding.
std::vector<int> elements_off(const std::vector<std::pair<int, double>>& ratios, double scale, const CountsByZ& card,
                              const CountsByZ& file, const CountsByZ& rounding, double& worst) {
    std::vector<int> off;
    worst = 0.0;
    for (const auto& [z, ratio] : ratios) {
        const double deviation = std::fabs(ratio / scale - 1.0);
        const auto r = rounding.find(z);
        const double allowed = r == rounding.end() ? 0.0 : r->second;
        if (deviation <= kFormulaProportionTolerance || std::fabs(card.at(z) / scale - file.at(z)) <= allowed) continue;
        off.push_back(z);
        worst = std::max(worst, deviation);
    }
    return off;
}

// The elements both hold whose proportions differ: each element's count on
// the card against the formula's, at the scale of the median element.  One
// element (or a few) is blamed only where the others, two at least and more
// than those blamed, agree at the scale of one of them, and no other group
// of as many agrees; otherwise the data cannot tell which element is off and
// the ratios of both sides are given.
// `ratios` are count_ratios(card, file), `median` their median_ratio.
void proportions_off(const CountsByZ& card, const CountsByZ& file, const CountsByZ& rounding,
                     const std::vector<std::pair<int, double>>& ratios, double median,
                     std::vector<std::string>& parts) {
    if (ratios.empty()) return;
    double worst = 0.0;
    if (elements_off(ratios, median, card, file, rounding, worst).empty()) return;
    std::vector<int> blamed;
    std::size_t best = 0;
    bool tied = false;
    for (const auto& [z, scale] : ratios) {
        double w = 0.0;
        std::vector<int> off = elements_off(ratios, scale, card, file, rounding, w);
        const std::size_t agreeing = ratios.size() - off.size();
        if (agreeing > best) {
            best = agreeing;
            blamed = std::move(off);
            worst = w;
            tied = false;
        } else if (agreeing == best && off != blamed) {
            tied = true;
        }
    }
    if (blamed.empty()) return;  // all agree at the scale of one element
    if (tied || best < 2 || best <= blamed.size()) {
        parts.push_back("the proportions differ: " + ratio_text(card, file, median));
        return;
    }
    std::vector<std::string> off;
    for (const int z : blamed) off.push_back(elements::element_symbol(z));
    const std::string pct = numfmt::percent_text(100.0 * worst, 100.0 * kFormulaProportionTolerance);
    parts.push_back(off.size() == 1 ? "the proportion of " + off[0] + " differs by " + pct
                                    : "the proportions of " + textutil::joined(off, " and ") + " differ by up to " + pct);
}

// Fully occupied sites whose images the card took as one though they stand
// apart (more than kSplitSiteTolerance): two whole atoms that close are no
// crystal, so the coordinates are likely not those of the operators (given
// in another origin).  "O (0.283 A apart)", with the nearest two images.
std::vector<std::string> merged_full_sites(const CardPhase& phase) {
    std::vector<std::string> merged;
    if (!phase.has_spacegroup || phase.spacegroup.n_operators <= 1) return merged;
    const unit_cell::Mat3 metric = unit_cell::cell_metric_tensor(phase.cell);
    for (std::size_t i = 0; i < phase.atoms.size(); ++i) {
        const auto& a = phase.atoms[i];
        if (a.element_index == 0 || a.occupancy < 1.0f - kOccupancyRounding) continue;
        atom_basic::AtomList one{a};
        atomlist::atoms_site_multiplicity(one, phase.spacegroup, metric, cardmod::kSplitSiteTolerance);
        if (!(one[0].doc_factor > a.doc_factor * 1.001f)) continue;
        const std::vector<unit_cell::Vec3> images =
            geometry::symmetry_image_scan(atom_basic::atom_position(a), phase.spacegroup);
        float nearest = cardmod::kSiteTolerance;
        for (std::size_t k = 0; k < images.size(); ++k)
            for (std::size_t l = k + 1; l < images.size(); ++l) {
                const float d = geometry::nearest_image_distance(images[k], images[l], metric).distance;
                if (d > cardmod::kSplitSiteTolerance && d < nearest) nearest = d;
            }
        merged.push_back(atom_text(phase, i) + " (" + numfmt::fixed_text(nearest, 3) + " A apart)");
    }
    return merged;
}

// "the images of the fully occupied site O (0.283 A apart) are merged into
// one site", a few sites named and the others counted.
std::string merged_sites_text(const std::vector<std::string>& merged) {
    return textutil::counted_names("the images of the fully occupied site", "the images of the fully occupied sites",
                                   merged, textutil::kNamesShown, " and ") +
           (merged.size() == 1 ? " are merged into one site" : " are merged, each into one site");
}

// A formula as the messages quote it: whole up to kQuotedFormulaLength
// characters, else its first part and its length (a formula of 400 000
// brackets is not a line to read).
constexpr std::size_t kQuotedFormulaLength = 120;

std::string quoted_formula(std::string_view formula) {
    if (formula.size() <= kQuotedFormulaLength) return "'" + std::string(formula) + "'";
    return "'" + textutil::quote_cut(formula, kQuotedFormulaLength - 20) + "' (" + std::to_string(formula.size()) +
           " characters)";
}

}  // namespace

std::string formula_disagreement(const std::string& formula_sum, const std::string& card_formula,
                                 const elements::ElementList& content, const CardPhase& phase) {
    // Counts by atomic number, hydrogen and deuterium (Z = 1) aside: files
    // leave hydrogen out of their sites more often than not.
    CountsByZ file, card, rounding;
    std::vector<float> counts, written_rounding;
    const std::string_view written = textutil::trim_both(formula_sum);
    // "?" and "." are CIF's unknown and inapplicable values.
    if (written.empty() || written == "?" || written == ".") return {};
    if (const int at = elements::parse_formula_sum(written, counts, &written_rounding); at != 0)
        return "The file's _chemical_formula_sum " + quoted_formula(written) + " is no formula (at character " +
               std::to_string(at) + "): the card's formula " + card_formula + " is not compared with it";
    double precision = 0.0;
    for (std::size_t i = 1; i < counts.size(); ++i)
        if (const int z = elements::atomic_number_of_entry(int(i)); z > 1 && counts[i] > 0.0f) {
            file[z] += counts[i];
            rounding[z] += written_rounding[i];
            precision = std::max(precision, double(written_rounding[i]));
        }
    for (const auto& e : content)
        if (e.atomic_number > 1 && e.number_in_cell > 0.0f) card[e.atomic_number] += e.number_in_cell;
    // A card of hydrogen alone (a label or type symbol damaged to D or H)
    // beside a formula of other elements lacks them all.
    if (file.empty() && card.empty()) return {};
    if (card_formula.empty()) return {};  // no usable atoms: no formula to compare
    std::vector<std::string> parts;
    const std::vector<std::pair<int, double>> ratios = count_ratios(card, file);
    const double median = median_ratio(ratios);
    one_sided_elements(card, file, rounding, median, precision, phase, parts);
    proportions_off(card, file, rounding, ratios, median, parts);
    if (parts.empty()) return {};
    if (const std::vector<std::string> merged = merged_full_sites(phase); !merged.empty())
        parts.push_back(merged_sites_text(merged));
    std::string text = "The card's formula " + card_formula + " disagrees with the file's _chemical_formula_sum " +
                       quoted_formula(written) + " (H and D aside): ";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "; " : "") + parts[i];
    return text;
}

namespace {

// The listing line of a card's file: "PATH: text".
void log_card_line(const char* path, const std::string& text) {
    fileutil::unit_write_line(fileutil::kListingUnit, std::string(path) + ": " + text);
}

void warn_card_line(const char* path, const std::string& text) {
    fileutil::listing_warning(std::string(path) + ": " + text);
}

// The status of a file the reader refuses, its reason in `refusal`.
int unread_status(const char* path, const errormod::ERROR_TYPE& err) {
    refusal = reader_refusal(err);
    log_card_line(path, err.message);
    if (err.code == cif_frm::kCodeCellInconsistent) return cardmod::kCardCellMismatch;
    return err.code == cif_frm::kCodeUntypedSite ? cardmod::kCardNoUsableAtoms : cardmod::kCardUnreadable;
}

// Whether the cell holds more atoms than any real structure (its card would
// take minutes to hours); the refusal is logged.
bool cell_too_large(const char* path, const CardPhase& phase) {
    const std::size_t ops = phase.has_spacegroup ? std::size_t(std::max(phase.spacegroup.n_operators, 1)) : 1;
    if (!(double(phase.atoms.size()) * double(ops) > double(kMaxCellAtoms))) return false;
    refusal = "the cell holds " + std::to_string(phase.atoms.size() * ops) + " atoms, more than the " +
              std::to_string(kMaxCellAtoms) + " a card is computed for";
    log_card_line(path, refusal);
    return true;
}

// The status of a computed card, its reason in `refusal` when it makes no
// card: no reflections, an inorganic-only build of another compound, no
// usable atoms, a cell off its setting, a density beyond any solid.
int computed_status(const char* path, const CardPhase& phase, const CardQuantities& card, const CardBlock& block,
                    int inorganic_only, const std::vector<int>& zs, int compound) {
    const std::string group(textutil::trim_both(phase.spacegroup.hm_symbol, charclass::kBlankTabOrNul));
    if (card.status == cardmod::kCardNoReflections) {
        refusal = !phase.has_spacegroup ? "no space group"
                                        : "no reflection between 1 and 150 degrees 2theta (space group " + group + ")";
        return card.status;
    }
    if (inorganic_only != 0 && (zs.empty() || compound != 0)) {
        refusal = zs.empty() ? "empty cell content" : "not an inorganic structure";
        return cardmod::kCardNotInorganic;
    }
    if (card.status == cardmod::kCardNoUsableAtoms) {
        // The reader leaves out the sites without element; only an atom
        // list of another format keeps them.
        const bool untyped = std::any_of(phase.atoms.begin(), phase.atoms.end(),
                                         [](const atom_basic::ATOM_TYPE& a) { return a.element_index == 0; });
        if (block.sites > 0 && block.vacancies == block.sites) refusal = "no usable atoms (every site is a vacancy)";
        else if (untyped) refusal = "no usable atoms (most atoms have no element)";
        else refusal = "no usable atoms (no site holds an atom)";
        return card.status;
    }
    if (card.status == cardmod::kCardCellMismatch) {
        refusal = "the cell is inconsistent with space group " + group;
        return card.status;
    }
    if (card.status != cardmod::kCardOk) {
        refusal = "no card (status " + std::to_string(card.status) + ")";
        return card.status;
    }
    if (card.density > kDensityLimit) {
        refusal = "the cell is too small for its atoms (density " + four_digits_text(card.density) + " g/cm3)";
        log_card_line(path, refusal);
        return cardmod::kCardImplausible;
    }
    return cardmod::kCardOk;
}

using reflection_type_util::kLineShare;
using reflection_type_util::kShownShare;

// The lines of a card: of the phase's reflections of lowest angle, at most
// kMaxCardLines (the card's window), the strongest first, down to
// kLineShare of the strongest.  A window of which a pattern shows nothing
// beside the reflections beyond it (none reaches kShownShare of the
// strongest of all: a supercell of a smaller cell, whose reflections of
// lowest angle have the rounding of zero as intensities, or that of a
// defect too small to be seen) gives no line: the window then holds the
// reflections of lowest angle that a pattern shows, those that reach
// kShownShare of the strongest of all.
struct CardLines {
    reflection_type_util::ReflectionList reflections;
    std::vector<float> intensities;
    float imax = 0.0f;
    int count = 0;
    float strongest = 0.0f;      // the strongest line intensity of all the reflections
    std::size_t window_end = 0;  // one past the last reflection of the window (ascending 2theta)
    bool shown_only = false;     // a pattern shows none of the window of lowest angle
    std::size_t shown = 0;       // reflections a pattern shows, in all (when shown_only)
    float absent_max = 0.0f;     // the strongest of the absent window (when shown_only)
};

CardLines card_lines(const CardPhase& phase, const CardQuantities& card) {
    CardLines out;
    const std::size_t n = std::min(phase.reflections.size(), card.intensities.size());
    const std::size_t m = std::min<std::size_t>(n, kMaxCardLines);
    for (std::size_t i = 0; i < n; ++i) out.strongest = std::max(out.strongest, card.intensities[i]);
    float window_max = 0.0f;
    for (std::size_t i = 0; i < m; ++i) window_max = std::max(window_max, card.intensities[i]);
    std::vector<std::size_t> picked;
    if (n > m && out.strongest > numutil::kEpsilonF && window_max < out.strongest * kShownShare) {
        out.shown_only = true;
        out.absent_max = window_max;
        for (std::size_t i = 0; i < n; ++i) {
            if (!(card.intensities[i] >= out.strongest * kShownShare)) continue;
            ++out.shown;
            if (picked.size() < std::size_t(kMaxCardLines)) picked.push_back(i);
        }
        out.window_end = picked.back() + 1;
    } else {
        for (std::size_t i = 0; i < m; ++i) picked.push_back(i);
        out.window_end = m;
    }
    out.reflections.reserve(picked.size());
    out.intensities.reserve(picked.size());
    for (const std::size_t i : picked) {
        out.reflections.push_back(phase.reflections[i]);
        out.intensities.push_back(card.intensities[i]);
    }
    for (float v : out.intensities) out.imax = std::max(out.imax, v);
    if (std::fabs(out.imax) <= numutil::kEpsilonF) return out;
    reflection_type_util::sort_reflections(out.reflections, 2, &out.intensities);
    const int kept = int(out.intensities.size());
    while (out.count < kept && out.intensities[std::size_t(out.count)] >= out.imax * kLineShare) ++out.count;
    return out;
}

void fill_record(CifCrystalInfo& r, const CardQuantities& card, const CardPhase& phase, const CardLines& lines,
                 int compound) {
    r = CifCrystalInfo{};
    r.atomCount = card.atom_count;
    r.z = card.z;
    r.reflectionCount = card.reflection_count;
    r.lineCount = lines.count;
    for (int i = 0; i < 6; ++i) {
        r.cell[i] = card.cell[std::size_t(i)];
        r.cellFree[i] = card.cell_free[std::size_t(i)];
    }
    r.volume = card.volume;
    r.density = card.density;
    r.mu = card.mu;
    r.rir = card.rir;
    r.wavelength = card.wavelength;
    string_to_c_buffer(card.formula, r.formula, sizeof r.formula);
    string_to_c_buffer(card.atom_count <= 0 ? "undefined" : atomlist::compound_class_name(compound), r.compoundClass,
                       sizeof r.compoundClass);
    string_to_c_buffer(phase.spacegroup.hm_symbol, r.spaceGroup, sizeof r.spaceGroup);
    string_to_c_buffer(cardmod::crystal_system_text(card.crystal_system, card.cell), r.crystalSystem,
                       sizeof r.crystalSystem);
    const float inv = 1.0f / lines.imax;
    for (int i = 0; i < lines.count; ++i) {
        const auto& ref = lines.reflections[std::size_t(i)];
        r.h[i] = ref.h;
        r.k[i] = ref.k;
        r.l[i] = ref.l;
        r.multiplicity[i] = ref.mult;
        r.twoTheta[i] = ref.two_theta[0];
        r.d[i] = numutil::d_from_2theta(ref.two_theta[0], cardmod::kCardWavelength);
        r.angleFactor[i] = ref.lp[0];
        r.f2[i] = ref.fc * ref.fc;
        r.intensity[i] = lines.intensities[std::size_t(i)];
        r.intensityScaled[i] = lines.intensities[std::size_t(i)] * 1000.0f * inv;
    }
    r.elementCount = std::min<int>(int(card.elements.size()), kMaxCardElements);
    for (int i = 0; i < r.elementCount; ++i) {
        std::string sym = elements::element_symbol(card.elements[std::size_t(i)].atomic_number);
        sym = std::string(textutil::trim_right(sym, textutil::kWhiteSpace));
        string_to_c_buffer(sym.substr(0, 2), r.elements[i], 3);
    }
}

// Reflections of a pattern closer than this (degrees 2theta) show as one
// line: a line's share is the sum of theirs.
constexpr float kSeenLineWidth = 0.05f;
// The share of the strongest line's intensity a line needs to be seen in a
// pattern beside it.
constexpr float kSeenLineShare = 0.01f;

// The strongest line a pattern would show among reflections [from, n) of
// the phase (ascending 2theta): the most intensity within kSeenLineWidth,
// the strongest reflection of it and how many it sums.
struct SeenLine {
    double intensity = 0.0;
    std::size_t strongest = 0;
    int reflections = 0;
};

SeenLine strongest_seen_line(const CardPhase& phase, const CardQuantities& card, std::size_t from, std::size_t n) {
    SeenLine best;
    double sum = 0.0;
    std::size_t end = from;
    for (std::size_t start = from; start < n; ++start) {
        const float limit = phase.reflections[start].two_theta[0] + kSeenLineWidth;
        while (end < n && phase.reflections[end].two_theta[0] <= limit) sum += card.intensities[end++];
        if (sum > best.intensity) {
            best.intensity = sum;
            best.strongest = start;
            best.reflections = 0;
            for (std::size_t j = start; j < end; ++j) {
                if (card.intensities[j] > card.intensities[best.strongest]) best.strongest = j;
                if (card.intensities[j] > 0.0f) ++best.reflections;
            }
        }
        sum -= card.intensities[start];
    }
    return best;
}

// A card whose lines come from the first kMaxCardLines of more reflections,
// when a line a pattern would show lies beyond them (kSeenLineShare of the
// strongest, its reflections within kSeenLineWidth summed): where they end,
// and that line against the strongest line of all the reflections (and the
// card's own strongest, when that is weaker).  Empty when the window loses
// none a user would see.
std::string line_window_text(const CardPhase& phase, const CardQuantities& card, const CardLines& lines) {
    const std::size_t n = std::min(phase.reflections.size(), card.intensities.size());
    if (n <= lines.window_end) return {};
    const SeenLine lost = strongest_seen_line(phase, card, lines.window_end, n);
    if (!(lost.intensity >= double(lines.imax) * kSeenLineShare)) return {};
    const float last = phase.reflections[lines.window_end - 1].two_theta[0];
    std::string own;
    if (lines.imax < lines.strongest)
        own = ", and the card's strongest line " +
              numfmt::short_real(100.0 * double(lines.imax) / double(lines.strongest), 3) + " %";
    return "The card's lines come from its " + std::to_string(kMaxCardLines) + " reflections of lowest angle" +
           (lines.shown_only ? " that a pattern shows" : "") + ", of the " + std::to_string(phase.reflections.size()) +
           " it holds: they end at " + numfmt::fixed_text(last, 2) + " degrees 2theta (d = " +
           numfmt::fixed_text(numutil::d_from_2theta(last, cardmod::kCardWavelength), 2) + " A), short of the " +
           numfmt::short_real(cardmod::kCardTwoThetaMax) + " degrees of its range; the strongest line beyond them, at " +
           numfmt::fixed_text(phase.reflections[lost.strongest].two_theta[0], 2) + " degrees" +
           (lost.reflections > 1 ? " (" + std::to_string(lost.reflections) + " reflections within " +
                                       numfmt::short_real(kSeenLineWidth) + " degrees)"
                                 : std::string()) +
           ", has " + numfmt::short_real(100.0 * lost.intensity / double(lines.strongest), 3) +
           " % of the intensity of the strongest line" + own;
}

// A card whose window of lowest angle was all absent: what it held and
// where the card's lines come from instead.
std::string absent_window_text(const CardPhase& phase, const CardLines& lines) {
    const std::size_t m = std::min<std::size_t>(phase.reflections.size(), kMaxCardLines);
    return "The card's " + std::to_string(m) + " reflections of lowest angle, up to " +
           numfmt::fixed_text(phase.reflections[m - 1].two_theta[0], 2) +
           " degrees 2theta, are all absent (the strongest of them has " +
           numfmt::short_real(double(lines.absent_max) / double(lines.strongest), 3) +
           " of the intensity of the strongest reflection): the card's lines come from the " +
           std::to_string(lines.shown) + " of its " + std::to_string(phase.reflections.size()) +
           " reflections that a pattern shows";
}

// The warnings of a card that was made: displacements replaced by their
// element's default, sites filled past 1, the reflection cap, an absent
// window and the line window, the file's formula, images of whole sites
// merged.
void warn_card(const char* path, const CardPhase& phase, const CardQuantities& card,
               const std::vector<SharedSite>& sites, const CardLines& lines, const std::string& formula_sum) {
    for (const bool anisotropic : {false, true}) {
        std::vector<CardQuantities::DefaultDisplacement> kind;
        for (const auto& d : card.default_displacements)
            if (d.anisotropic == anisotropic) kind.push_back(d);
        if (!kind.empty()) warn_card_line(path, default_displacement_text(kind));
    }
    if (const std::string text = overfilled_sites_text(phase, sites); !text.empty()) warn_card_line(path, text);
    if (card.truncated) warn_card_line(path, cardmod::reflection_cap_text(phase.reflections));
    if (lines.shown_only) warn_card_line(path, absent_window_text(phase, lines));
    if (const std::string text = line_window_text(phase, card, lines); !text.empty()) warn_card_line(path, text);
    if (const std::string text = formula_disagreement(formula_sum, card.formula, card.elements, phase); !text.empty()) {
        warn_card_line(path, text);
    } else if (const std::vector<std::string> merged = merged_full_sites(phase); !merged.empty()) {
        std::string merge = merged_sites_text(merged);
        merge[0] = 'T';
        warn_card_line(path, merge);
    }
}

}  // namespace

int cif_to_card(const char* path, int inorganic_only, CifCrystalInfo* record) {
    refusal = "the structure could not be read";
    notice.clear();
    if (path == nullptr || record == nullptr) return cardmod::kCardUnreadable;
    // Entered from the front end, which may leave the wide vector registers
    // dirty: the structure-factor loops run far slower until they are cleared.
    numutil::clear_upper_vector_state();
    CardPhase phase;
    std::string name, mineral;
    errormod::ERROR_TYPE err;
    CardBlock block;
    std::vector<std::string> warnings;
    std::string formula_sum;
    structure_files::BondSearchRoute bonds;
    if (!read_structure_for_card(path, phase, name, mineral, err, &block, &warnings, &formula_sum, &bonds))
        return unread_status(path, err);
    // One line per warning, each naming its file: the lines of a parallel
    // build's workers come in any order.
    for (const std::string& line : warnings) warn_card_line(path, line);
    if (cell_too_large(path, phase)) return cardmod::kCardImplausible;
    std::vector<SharedSite> sites;
    if (const std::string fault = structure_fault(phase, sites); !fault.empty()) {
        refusal = fault;
        log_card_line(path, fault);
        return cardmod::kCardImplausible;
    }
    const KeptReflections kept(phase.reflections);
    CardQuantities card;
    cardmod::compute_card_quantities(phase, card);
    // The bonds of a structure its sites do not refuse, its fragments
    // gathered.  The card is computed before, from the atoms as the file
    // places them: gathering moves atoms onto other images of the same
    // crystal, which changes no structure factor but for the rounding of its
    // single-precision sums.
    search_card_bonds(bonds, phase);
    std::vector<int> zs, counts;
    for (const auto& e : card.elements) {
        zs.push_back(e.atomic_number);
        counts.push_back(int(std::lround(e.number_in_cell)));
    }
    const int compound = atomlist::compound_class_from_z(zs, counts);
    if (const int status = computed_status(path, phase, card, block, inorganic_only, zs, compound);
        status != cardmod::kCardOk)
        return status;
    const CardLines lines = card_lines(phase, card);
    if (std::fabs(lines.imax) <= numutil::kEpsilonF) {
        refusal = "every line intensity is zero";
        return cardmod::kCardNoLines;
    }
    CifCrystalInfo& r = *record;
    fill_record(r, card, phase, lines, compound);
    string_to_c_buffer(name, r.name, sizeof r.name);
    string_to_c_buffer(mineral, r.mineralName, sizeof r.mineralName);
    r.block = block.number;
    r.blockCount = block.count;
    warn_card(path, phase, card, sites, lines, formula_sum);
    refusal.clear();
    return cardmod::kCardOk;
}

}  // namespace cifcard

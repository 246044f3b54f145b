// The origin of a group of two origins and the cell content of a CIF block,
// judged from what the block states: its symbols, its cell content (Z times
// its formula) and its sites.
#include "core/formats/cif_resolve_origin.hpp"

#include "core/crystal/elements.hpp"
#include "core/crystal/formula.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/util/charclass.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace cif_frm {

namespace {

using charclass::kBlankTabOrNul;
using textutil::trim_both;

// The distinct images of a site under the group, centrings included: two
// within 2e-3 of the axes are one.
std::vector<std::array<double, 3>> site_images(const CIF_ATOM_T& a, const spginfom::SPACEG_TYPE& g) {
    std::vector<std::array<double, 3>> images;
    const int centrings = std::max(g.n_centring, 1);
    for (int k = 0; k < g.n_operators; ++k) {
        const spginfom::symmetry_operator& op = g.operators[std::size_t(k)];
        for (int c = 0; c < centrings; ++c) {
            std::array<double, 3> y{};
            for (int i = 0; i < 3; ++i) {
                double v = op.r(i, 0) * double(a.x) + op.r(i, 1) * double(a.y) + op.r(i, 2) * double(a.z) +
                           op.translation[std::size_t(i)] + g.centring_vectors[std::size_t(c)][std::size_t(i)];
                y[std::size_t(i)] = v - std::floor(v);
            }
            const bool seen = std::any_of(images.begin(), images.end(), [&](const std::array<double, 3>& x) {
                for (std::size_t i = 0; i < 3; ++i) {
                    const double d = std::fabs(x[i] - y[i]);
                    if (std::min(d, 1.0 - d) > 2e-3) return false;
                }
                return true;
            });
            if (!seen) images.push_back(y);
        }
    }
    return images;
}

// Whether a site counts in the cell content: an atom of an element other
// than hydrogen and deuterium, which files leave out of their sites.
bool counted_site(const CIF_ATOM_T& a) {
    return !a.dummy && !a.vacancy && elements::atomic_number_of_entry(a.element_index) > 1;
}

// The number of distinct images of a site: the operators, centrings
// included, over those that keep it in place (within 2e-3 of the axes), a
// group's orbit; counted image by image where rounding leaves no whole
// quotient.
std::size_t image_count(const CIF_ATOM_T& a, const spginfom::SPACEG_TYPE& g) {
    const int centrings = std::max(g.n_centring, 1);
    const double own[3] = {a.x, a.y, a.z};
    std::size_t kept = 0;
    for (int k = 0; k < g.n_operators; ++k) {
        const spginfom::symmetry_operator& op = g.operators[std::size_t(k)];
        for (int c = 0; c < centrings; ++c) {
            bool same = true;
            for (int i = 0; i < 3 && same; ++i) {
                const double v = op.r(i, 0) * own[0] + op.r(i, 1) * own[1] + op.r(i, 2) * own[2] +
                                 op.translation[std::size_t(i)] + g.centring_vectors[std::size_t(c)][std::size_t(i)] -
                                 own[i];
                same = std::fabs(v - std::round(v)) <= 2e-3;
            }
            if (same) ++kept;
        }
    }
    const std::size_t all = std::size_t(std::max(g.n_operators, 0)) * std::size_t(centrings);
    if (kept == 0 || all % kept != 0) return site_images(a, g).size();
    return all / kept;
}

// Atoms of each element (by atomic number, hydrogen and deuterium aside)
// that the sites put in the cell under the group: each site's distinct
// images times its occupancy.
std::map<int, double> cell_counts(const CIF_STRUCTURE_T& s, const spginfom::SPACEG_TYPE& g) {
    std::map<int, double> counts;
    for (const CIF_ATOM_T& a : s.atoms)
        if (counted_site(a))
            counts[elements::atomic_number_of_entry(a.element_index)] += double(image_count(a, g)) * a.occupancy;
    return counts;
}

// "Si16 O32.5": counts of a cell, their elements in order of atomic number.
std::string counts_text(const std::map<int, double>& counts) {
    std::string out;
    for (const auto& [z, n] : counts)
        out += (out.empty() ? "" : " ") + elements::element_symbol(z) + numfmt::short_real(n, 4);
    return out;
}

// The cell content a block states: its _cell_formula_units_Z times its
// _chemical_formula_sum, by atomic number (H and D aside), with the
// rounding of the formula as written.
struct StatedContent {
    std::map<int, double> counts, allowed;
    std::string text;  // "its _cell_formula_units_Z 8 times its _chemical_formula_sum 'Si' (Si8, H and D aside)"

    // The counts agree within 2 % and the rounding of the formula.
    bool fits(const std::map<int, double>& have) const {
        std::map<int, double> all = counts;
        for (const auto& [z, n] : have) all.emplace(z, 0.0);
        for (const auto& [z, want] : all) {
            const auto at = have.find(z);
            const auto round = allowed.find(z);
            const double got = at == have.end() ? 0.0 : at->second;
            if (std::fabs(got - want) > 0.02 * want + (round == allowed.end() ? 0.0 : round->second) + 0.01)
                return false;
        }
        return true;
    }
};

std::optional<StatedContent> stated_content(const CIF_STRUCTURE_T& s) {
    const std::string z_text(trim_both(s.formula_units_written, kBlankTabOrNul));
    const std::string_view formula = trim_both(s.formula_sum, kBlankTabOrNul);
    if (z_text.empty() || formula.empty() || formula == "?" || formula == ".") return std::nullopt;
    char* end = nullptr;
    const double units = std::strtod(z_text.c_str(), &end);
    if (end == z_text.c_str() || *end != '\0' || !(units > 0) || units > 1e4) return std::nullopt;
    std::vector<float> per_unit, rounding;
    if (elements::parse_formula_sum(formula, per_unit, &rounding) != 0) return std::nullopt;
    StatedContent c;
    for (std::size_t i = 1; i < per_unit.size(); ++i)
        if (const int z = elements::atomic_number_of_entry(int(i)); z > 1 && per_unit[i] > 0.0f) {
            c.counts[z] += units * per_unit[i];
            c.allowed[z] += units * rounding[i];
        }
    if (c.counts.empty()) return std::nullopt;
    c.text = "its _cell_formula_units_Z " + z_text + " times its _chemical_formula_sum '" + std::string(formula) +
             "' (" + counts_text(c.counts) + ", H and D aside)";
    return c;
}

// Fully occupied atoms closer than this (A) are no crystal: the shortest
// bonds without hydrogen are near 1.1 A.
constexpr double kClashDistance = 0.7;
// Beyond this many pairs of sites times images the sites are not asked.
constexpr double kMostClashImages = 5e5;

// Two fully occupied atoms (H and D aside) of the sites that the group
// puts closer than kClashDistance, or two images of one such atom that
// close and not one site, named ("Fe2 and O1 0.000 A apart", "the images
// of O1 0.312 A apart"); empty when there are none or the sites are too
// many to ask.
std::string sites_clash(const CIF_STRUCTURE_T& s, const spginfom::SPACEG_TYPE& g) {
    std::vector<const CIF_ATOM_T*> full;
    for (const CIF_ATOM_T& a : s.atoms)
        if (counted_site(a) && a.occupancy >= 0.99f) full.push_back(&a);
    if (double(full.size()) * double(full.size()) * double(std::max(g.n_operators, 1)) *
            double(std::max(g.n_centring, 1)) >
        kMostClashImages)
        return {};
    const unit_cell::Mat3 metric = unit_cell::metric_from_parameters(s.cell);
    const auto distance = [&](const std::array<double, 3>& p, const CIF_ATOM_T& b) {
        const double own[3] = {b.x, b.y, b.z};
        double d[3], sum = 0.0;
        for (int i = 0; i < 3; ++i) d[i] = p[std::size_t(i)] - own[i] - std::round(p[std::size_t(i)] - own[i]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) sum += d[i] * double(unit_cell::at(metric, i, j)) * d[j];
        return std::sqrt(std::max(sum, 0.0));
    };
    const auto name = [](const CIF_ATOM_T& a) { return cif_atom_name(a).empty() ? std::string("(no label)") : cif_atom_name(a); };
    for (std::size_t i = 0; i < full.size(); ++i) {
        const std::vector<std::array<double, 3>> images = site_images(*full[i], g);
        for (std::size_t j = 0; j < i; ++j)
            for (const std::array<double, 3>& p : images)
                if (const double d = distance(p, *full[j]); d < kClashDistance)
                    return name(*full[j]) + " and " + name(*full[i]) + " " + numfmt::fixed_text(d, 3) + " A apart";
        for (const std::array<double, 3>& p : images)
            if (const double d = distance(p, *full[i]); d > 0.05 && d < kClashDistance)
                return "the images of " + name(*full[i]) + " " + numfmt::fixed_text(d, 3) + " A apart";
    }
    return {};
}

// What the file's cell content and its sites say of the origin of a group
// of two: `fits[c]` whether the content fits origin choice c + 1, `clash[c]`
// the atoms that share a site there.
struct OriginWitnesses {
    std::optional<StatedContent> content;
    std::array<std::map<int, double>, 2> counts;
    std::array<bool, 2> fits{};
    std::array<std::string, 2> clash;

    // The one origin choice (1, 2) that a witness leaves, 0 when it leaves both or none.
    int by_content() const { return content && fits[0] != fits[1] ? (fits[0] ? 1 : 2) : 0; }
    int by_sites() const { return clash[0].empty() != clash[1].empty() ? (clash[0].empty() ? 1 : 2) : 0; }
};

// The sites are asked where the content leaves the origin open, and for an
// origin the file does not name (where they may disagree with the content).
OriginWitnesses origin_witnesses(const CIF_STRUCTURE_T& s, const spginfom::SPACEG_TYPE& first,
                                 const spginfom::SPACEG_TYPE& second, bool named) {
    OriginWitnesses w;
    w.content = stated_content(s);
    if (w.content) {
        w.counts = {cell_counts(s, first), cell_counts(s, second)};
        w.fits = {w.content->fits(w.counts[0]), w.content->fits(w.counts[1])};
    }
    if (!named || w.by_content() == 0) w.clash = {sites_clash(s, first), sites_clash(s, second)};
    return w;
}

}  // namespace

std::optional<spginfom::SPACEG_TYPE> cif_other_origin(const spginfom::SPACEG_TYPE& g) {
    const std::string hm(trim_both(g.hm_symbol, kBlankTabOrNul));
    if (!hm.ends_with(":1") && !hm.ends_with(":2")) return std::nullopt;
    const std::string symbol = hm.substr(0, hm.size() - 1) + (hm.back() == '1' ? "2" : "1");
    spginfom::SPACEG_TYPE other;
    bool found = false;
    spginfom::get_spacegroup(other, found, std::nullopt, symbol, nullptr, "M");
    if (!found || other.number != g.number) return std::nullopt;
    return other;
}

bool cif_choose_origin(CIF_STRUCTURE_T& s, bool named, bool strict) {
    if (!s.has_spacegroup || s.atoms.empty()) return false;
    const std::optional<spginfom::SPACEG_TYPE> other = cif_other_origin(s.spacegroup);
    if (!other) return false;
    const bool first_in_use = s.spacegroup.hm_symbol.ends_with(":1");
    const spginfom::SPACEG_TYPE first = first_in_use ? s.spacegroup : *other;
    const spginfom::SPACEG_TYPE second = first_in_use ? *other : s.spacegroup;
    const OriginWitnesses w = origin_witnesses(s, first, second, named);
    const std::string block = block_label(s.block_name);
    const auto setting = [&](int c) {
        return std::string(trim_both((c == 1 ? first : second).hm_symbol, kBlankTabOrNul));
    };
    // "The sites of data_t give Si16 in the cell in origin choice 2 of F d -3 m and Si8 in origin choice 1"
    const auto counts_said = [&](int c, const std::string& of) {
        return "The sites of " + block + " give " + counts_text(w.counts[std::size_t(c - 1)]) +
               " in the cell in origin choice " + std::to_string(c) + " of " + of + " and " +
               counts_text(w.counts[std::size_t(2 - c)]) + " in origin choice " + std::to_string(3 - c);
    };
    // "the fully occupied atoms of data_t share sites in origin choice 2 of
    // F d -3 m (Fe2 and O1 0.000 A apart) and none do in origin choice 1"
    const auto sites_said = [&](int c, const std::string& of) {
        return "the fully occupied atoms of " + block + " share sites in origin choice " + std::to_string(c) + " of " +
               of + " (" + w.clash[std::size_t(c - 1)] + ") and none do in origin choice " + std::to_string(3 - c);
    };
    const auto sentence = [](std::string text) {
        text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
        return text;
    };
    if (named) {
        // The file names the origin: a witness against it is said.
        const int in_use = first_in_use ? 1 : 2;
        const std::string of = setting(in_use) + ", which the file names,";
        const std::string kept = ": origin choice " + std::to_string(in_use) + " is kept";
        if (w.by_content() == 3 - in_use) {
            s.warn(counts_said(in_use, of) + ", as " + w.content->text + " states" + kept);
            return true;
        }
        if (w.by_content() == 0 && w.by_sites() == 3 - in_use) s.warn(sentence(sites_said(in_use, of)) + kept);
        return false;
    }
    const std::string hm(trim_both(s.hm_symbol, kBlankTabOrNul));
    int taken = w.by_content();
    std::string said;
    if (taken != 0) {
        if (w.by_sites() == 3 - taken)
            said = sentence(sites_said(taken, hm)) + ", but " + w.content->text + " fits origin choice " +
                   std::to_string(taken) + " alone";
        else if (taken == 1)
            said = counts_said(2, hm) + ", as " + w.content->text + " states";
    } else if (w.content && !w.fits[0] && !w.fits[1]) {
        const std::string message = counts_said(2, hm) + ", neither of them the cell content of " + w.content->text +
                                    ": the origin its coordinates are in is not known";
        if (strict) {
            s.fail(message + "; the structure is not read");
            return true;
        }
        s.warn(message + "; origin choice 2 is used");
        s.spacegroup = second;
        cif_keep_glide_e_name(s, s.spacegroup);
        return true;
    } else if ((taken = w.by_sites()) == 1) {
        said = sentence(sites_said(2, hm));
    }
    if (taken == 0) taken = 2;
    if (!said.empty()) s.warn(said + ": space group " + setting(taken) + " is used");
    s.spacegroup = taken == 1 ? first : second;
    cif_keep_glide_e_name(s, s.spacegroup);
    return false;
}

void cif_check_cell_content(CIF_STRUCTURE_T& s) {
    if (!s.has_spacegroup || s.atoms.empty()) return;
    const std::optional<StatedContent> content = stated_content(s);
    if (!content) return;
    const std::map<int, double> counts = cell_counts(s, s.spacegroup);
    if (counts.empty() || content->fits(counts)) return;
    // The proportions at the scale of the element the formula counts most.
    const auto most = std::max_element(content->counts.begin(), content->counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto have = counts.find(most->first);
    if (have == counts.end()) return;
    StatedContent scaled = *content;
    const double scale = have->second / most->second;
    for (auto& [z, n] : scaled.counts) n *= scale;
    for (auto& [z, n] : scaled.allowed) n *= scale;
    if (!scaled.fits(counts)) return;
    s.warn("The sites of " + block_label(s.block_name) + " give " + counts_text(counts) + " in the cell under " +
           std::string(trim_both(s.spacegroup.hm_symbol, kBlankTabOrNul)) + ", not the cell content of " +
           content->text);
}

}  // namespace cif_frm

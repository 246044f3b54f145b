/*
 * Turns a structure into the numbers of a calculated reference card. The work runs as a fixed
 * chain: generate reflections, count usable atoms, set site fractions and displacements, build the
 * species list, compute structure factors, then angle factors, line intensities, cell content and
 * cell flags. Each step reads what earlier ones left in the CardPhase, so the order matters: the
 * species weights need the site fractions, and the RIR needs the strongest line. Problems are
 * reported through the status and the listing; only a lack of reflections ends the chain early.
 */
#include "core/calc/card.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "core/calc/anglefactors.hpp"
#include "core/calc/reflgen.hpp"
#include "core/calc/reflpos.hpp"
#include "core/calc/strfac.hpp"
#include "core/crystal/anomalous.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/crystal/displacement.hpp"
#include "core/crystal/element_data.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/formula.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/numerics/angles.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace cardmod {

using reflection_type_util::REFLECTION_TYPE;

namespace {

void log_line(const std::string& text) { fileutil::unit_write_line(fileutil::kListingUnit, text); }

// The element table is addressed from 1, so an index of 0, below 0 or past the count means no
// element. The resulting 0 is what the other steps test to skip an atom.
int atomic_number_of(const atom_basic::ATOM_TYPE& a) {
    if (a.element_index <= 0 || a.element_index > elements::element_count) return 0;
    return elements::element_table[std::size_t(a.element_index)].atomic_number;
}

// Species list of the typed atoms (one per element-table entry, table order)
// and the atoms' type codes pointing into it.
void build_species(CardPhase& phase, int n_ops) {
    std::vector<int> indices;
    std::vector<float> weights;
    for (const auto& a : phase.atoms) {
        if (atomic_number_of(a) <= 0) continue;
        indices.push_back(a.element_index);
        // Atoms per cell of this site: 8 operators, occupancy 0.5 and site fraction 0.5 count as
        // 2. The site fractions must be set before this runs.
        weights.push_back(float(n_ops) * a.occupancy * a.doc_factor);
    }
    elements::cell_content_from_indices(phase.content, indices, &weights);
    for (auto& s : phase.content) {
        s.radiation = elements::kXray;
        elements::element_select_coefficients(s);
    }
    for (auto& a : phase.atoms) {
        a.type_code = 0;
        if (atomic_number_of(a) <= 0) continue;
        // The type code is 100 times the 1-based place in the species list, so the third species
        // gives 300 and an untyped atom keeps 0. Reordering the list afterwards would break the
        // codes.
        for (std::size_t k = 0; k < phase.content.size(); ++k)
            if (phase.content[k].table_index == a.element_index) a.type_code = int(100 * (k + 1));
    }
}

}  // namespace

void card_site_fractions(atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                         const unit_cell::Mat3& metric) {
    // The first pass merges images within the wide tolerance for the whole list; the loop then
    // retries each atom alone, on a copy, with the narrow one.
    atomlist::atoms_site_multiplicity(atoms, group, metric, kSiteTolerance);
    for (auto& a : atoms) {
        atom_basic::AtomList one{a};
        atomlist::atoms_site_multiplicity(one, group, metric, kSplitSiteTolerance);
        const float apart = one[0].doc_factor;
        // If merging halves the fraction from 1 to 0.5, an atom of occupancy 0.5 gives 0.5·2 =
        // 1.0, within the limit, and takes the separate count. A fully occupied one gives 2.0 and
        // stays merged.
        if (apart > a.doc_factor && a.occupancy * (apart / a.doc_factor) <= kSplitSiteLimit) a.doc_factor = apart;
    }
}

std::string crystal_system_text(int code, const std::array<float, 6>& cell) {
    static const char* names[] = {"Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal",
                                  "Trigonal",  "Hexagonal",  "Cubic"};
    if (code < 1 || code > 7) return "";
    std::string text = names[code - 1];
    // Trigonal groups can be described on two kinds of axes, so the cell decides the suffix. The
    // rhombohedral test comes first, and a cell that fits neither gets the bare name.
    if (code == 5) {
        if (spginfom::cell_fits_rhombohedral(cell, 0.01f)) text += " (rhombohedral axes)";
        else if (spginfom::cell_fits_hexagonal(cell, 0.01f)) text += " (hexagonal axes)";
    }
    return text;
}

std::string reflection_cap_text(const reflection_type_util::ReflectionList& reflections) {
    std::string text = "The card holds only the " + std::to_string(reflection_type_util::kMaxReflections) +
                       " reflections of lowest angle, the most a card is computed with";
    if (reflections.empty()) return text;
    // The last entry stands for the end of the list only because the reflections ascend in 2θ.
    const float last = reflections.back().two_theta[0];
    return text + ": they end at " + numfmt::fixed_text(last, 2) +
           " degrees 2theta (d = " + numfmt::fixed_text(numutil::d_from_2theta(last, kCardWavelength), 2) +
           " A), short of the " + numfmt::short_real(kCardTwoThetaMax) + " degrees of its range";
}

namespace {

// The phase's reflections between the card's angles; false when it has none
// (no cell, no group, or none in range).
bool card_reflections(CardPhase& phase, const unit_cell::Cell6& cell, CardQuantities& out) {
    const float wl[1] = {kCardWavelength};
    // Clearing first means that a phase without cell or group ends with an empty list, not with
    // reflections of an earlier run.
    phase.reflections.clear();
    if (phase.has_cell && phase.has_spacegroup) {
        const auto gen = reflection_type_util::generate_reflections_for_phase(
            kCardTwoThetaMin, kCardTwoThetaMax, cell, phase.spacegroup, wl, phase.reflections);
        out.truncated = gen.truncated;
        if (gen.truncated) log_line(reflection_cap_text(phase.reflections));
    }
    return !phase.reflections.empty();
}

// The atoms with an element, 0 past the untyped-atom limit; the atoms
// without one are logged and counted into `untyped`.
int typed_atoms(const CardPhase& phase, CardQuantities& out, int& untyped) {
    untyped = 0;
    std::string labels;
    for (const auto& a : phase.atoms) {
        if (atomic_number_of(a) != 0) continue;
        // The post-increment counts the atom and also suppresses the separator before the first
        // label.
        labels += (untyped++ ? ", " : "") + std::string(textutil::trim_both(a.label, charclass::kBlankTabOrNul));
    }
    int typed = int(phase.atoms.size()) - untyped;
    out.atom_count = typed;
    if (untyped > 0) {
        log_line("BIG TROUBLE: some atoms with Z=0: " + labels);
        // Past the limit the structure is treated as having no usable atoms: 12 typed with 9
        // untyped is 0.75 and gives 0, while 10 typed with 9 untyped keeps 10. The max avoids a
        // division by zero when no atom is typed.
        if (float(untyped) / float(std::max(typed, 1)) > 0.7f && typed >= 11) typed = out.atom_count = 0;
    }
    return typed;
}

// The structure factors of the reflections from the typed atoms, their site
// fractions and displacements checked first (a B outside 0 < B <= 100
// takes its element's default, and is listed); none without typed atoms.
void card_structure_factors(CardPhase& phase, CardQuantities& out, const unit_cell::Mat3& metric, int n_ops,
                            int typed) {
    // Zeroed structure factors keep values from an earlier calculation out of the line
    // intensities.
    if (typed <= 0) {
        for (auto& r : phase.reflections) {
            r.fc = 0.0f;
            r.ph = 0;
        }
        return;
    }
    card_site_fractions(phase.atoms, phase.spacegroup, metric);
    for (std::size_t i = 0; i < phase.atoms.size(); ++i) {
        auto& a = phase.atoms[i];
        const int z = atomic_number_of(a);
        if (z <= 0) continue;
        // A positive first β term marks the atom as anisotropic, and its equivalent B is then the
        // value checked.
        const float b = a.beta[0] > 0.0f ? displacement::b_equivalent(a.beta, metric) : a.b_iso;
        // Written as a negated range so that a NaN, which fails both comparisons, also takes the
        // default.
        if (!(b > 0.0f && b <= 100.0f)) {
            const bool anisotropic = a.beta[0] > 0.0f;
            // The β terms are cleared together with the replacement; a positive first term would
            // otherwise still mark the atom as anisotropic and hide the new b_iso.
            a.beta = {};
            a.b_iso = atomlist::default_b_of_z(z);
            // Files without atom labels (macromolecular ones) have their
            // atoms named by place in the list, from 1, and element.
            std::string label(textutil::trim_both(a.label, charclass::kBlankTabOrNul));
            if (label.empty())
                label = "number " + std::to_string(i + 1) + " (" + elements::element_symbol(a.element_index) + ")";
            out.default_displacements.push_back({std::move(label), anisotropic, b, a.b_iso});
        }
    }
    // Has to follow the site fractions, which weight the species counts, and precede the structure
    // factors, which are given the species list.
    build_species(phase, n_ops);
    strfacmod::calc_structure_factors(phase.reflections, phase.atoms, phase.spacegroup, phase.content, elements::kXray,
                                      false, true);
}

// The line intensities: each group of coincident reflections gives its sum
// to its first member.  Returns the strongest.
float card_line_intensities(CardPhase& phase, CardQuantities& out) {
    out.reflection_count = int(phase.reflections.size());
    // One entry per reflection, starting at 0, so the later members of a group stay 0. For a group
    // of reflections 4 and 5 with sum 30, entry 4 becomes 30 and entry 5 stays 0.
    out.intensities.assign(phase.reflections.size(), 0.0f);
    for (auto& r : phase.reflections) r.fwhm[0] = 1.0f;
    // Kept per thread: its groups are refilled in place from card to card.
    thread_local reflection_type_util::GroupList groups;
    reflection_type_util::group_reflections(phase.reflections, groups, kGroupingTolerance, 1);
    float imax = 0.0f;
    for (const auto& g : groups) {
        out.intensities[std::size_t(g.refs.front())] = g.i_calc;
        imax = std::max(imax, g.i_calc);
    }
    return imax;
}

// The cell content by element (also past the untyped-atom limit: the
// inorganic filter reads it), and with typed atoms the mass, volume,
// density, mu, RIR, Z and formula.
void card_content(CardPhase& phase, CardQuantities& out, int n_ops, int typed, float imax) {
    std::vector<float> by_z(std::size_t(elements::kMaxAtomicNumber + 1), 0.0f);
    double mass = 0.0;
    for (const auto& a : phase.atoms) {
        const int z = atomic_number_of(a);
        if (z <= 0) continue;
        const float n = float(n_ops) * a.occupancy * a.doc_factor;
        // Table entries that share an atomic number are added up here, while the mass below uses
        // the weight of each atom's own entry.
        if (z < int(by_z.size())) by_z[std::size_t(z)] += n;
        mass += double(elements::element_table[std::size_t(a.element_index)].atomic_weight) * n;
    }
    std::vector<float> counts;
    for (int z = 1; z < int(by_z.size()); ++z) {
        if (by_z[std::size_t(z)] <= 0.0f) continue;
        elements::ELEMENT_TYPE e = elements::element_get_by_z(z);
        e.number_in_cell = by_z[std::size_t(z)];
        counts.push_back(e.number_in_cell);
        out.elements.push_back(e);
    }
    // The element list is complete by now; the quantities below divide by the mass and volume, so
    // they keep their defaults without typed atoms or mass.
    if (!(typed > 0 && mass > 0.0)) return;
    out.volume = unit_cell::cell_get_volume(phase.cell);
    // The constant converts atomic mass units per Å³ to g cm⁻³: a cell of 233.8 units in 179.4 Å³
    // has a density of 2.16.
    out.density = float(1.6605438 * mass / double(out.volume));
    double mu_sum = 0.0;
    for (const auto& e : out.elements) {
        float fp = 0, fpp = 0, mu_rho = 0;
        errormod::ERROR_TYPE err;
        anomalous::dispersion_coefficients(e, kCardWavelength, fp, fpp, mu_rho, err);
        // Each element's mass absorption coefficient is weighted by its share of the cell mass;
        // multiplying the sum by the density gives the linear coefficient.
        mu_sum += double(e.atomic_weight) * e.number_in_cell / mass * mu_rho;
    }
    out.mu = float(double(out.density) * mu_sum);
    out.rir = kRirScale * imax / ((out.volume * out.volume) * out.density);
    out.z = atomlist::formula_units_from_counts(counts);
    elements::ElementList per_unit = out.elements;
    // Counts of 12 Al and 18 O with Z = 6 become 2 and 3. This works on a copy, so out.elements
    // keeps the counts per cell.
    for (auto& e : per_unit) e.number_in_cell = e.number_in_cell * (1.0f / float(out.z));
    out.formula = elements::formula_from_content(per_unit, elements::FormulaOptions{2, true, true, true});
}

// The crystal system (from the cell for a group without operators) and the
// parameters it leaves free.
void card_cell_flags(CardPhase& phase, const unit_cell::Cell6& cell, CardQuantities& out) {
    // A reference, so the system derived from the cell is stored in the phase, where the
    // free-parameter lookup below and the caller find it.
    spginfom::SPACEG_TYPE& g = phase.spacegroup;
    if (spginfom::spaceg_is_undefined(g))
        g.crystal_system = spginfom::crystal_system_of_cell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    out.crystal_system = g.crystal_system;
    std::array<int, 6> codes{};
    int flag = 0;
    spginfom::cell_angles_for_system(g, cell, codes, flag);
    // Code 0 marks a free parameter, so the output holds 1 for free and 0 for fixed.
    for (int i = 0; i < 6; ++i) out.cell_free[std::size_t(i)] = codes[std::size_t(i)] == 0 ? 1 : 0;
}

}  // namespace

void compute_card_quantities(CardPhase& phase, CardQuantities& out) {
    out = CardQuantities{};
    const unit_cell::Cell6 cell = unit_cell::cell_get_parameters(phase.cell);
    // On this early return the result holds defaults apart from the status and, where set, the
    // truncation flag.
    if (!card_reflections(phase, cell, out)) {
        out.status = kCardNoReflections;
        return;
    }
    // A group without operators still counts each atom once.
    const int n_ops = std::max(phase.spacegroup.n_operators, 1);
    int untyped = 0;
    const int typed = typed_atoms(phase, out, untyped);
    const unit_cell::Mat3 metric = unit_cell::cell_metric_tensor(phase.cell);
    card_structure_factors(phase, out, metric, n_ops, typed);
    // The angle factors are filled in before the lines are grouped and summed.
    for (auto& r : phase.reflections) r.lp[0] = reflection_type_util::angle_factor(r.two_theta[0], 0, false);
    out.cell = cell;
    const bool fits = spginfom::cell_fits_trigonal_setting(phase.spacegroup, cell);
    if (!fits) log_line("Cell dimensions and spacegroup are non consistent");
    const float imax = card_line_intensities(phase, out);
    // The structure factor step returns before setting site fractions when no atoms are usable,
    // yet the element counts still need them.
    if (typed <= 0 && untyped > 0) card_site_fractions(phase.atoms, phase.spacegroup, metric);
    card_content(phase, out, n_ops, typed, imax);
    card_cell_flags(phase, cell, out);
    // Missing atoms take precedence over a cell mismatch. In both cases the other quantities have
    // been computed as far as possible.
    if (out.atom_count <= 0) out.status = kCardNoUsableAtoms;
    else if (!fits) out.status = kCardCellMismatch;
}

void compute_card_quantities(crystal_phase::CRYSTAL_PHASE_T& phase, CardQuantities& out) {
    CardPhase work;
    // The atoms are moved to avoid a copy, so phase.atoms must not be read until they are moved
    // back below.
    work.atoms = std::move(phase.atoms);
    work.cell = phase.cell;
    work.spacegroup = phase.spacegroup;
    work.has_cell = phase.has_cell;
    work.has_spacegroup = phase.has_spacegroup;
    compute_card_quantities(work, out);
    phase.atoms = std::move(work.atoms);
    phase.spacegroup.crystal_system = work.spacegroup.crystal_system;
    // The species list stays empty when the run had no reflections or no usable atoms; the phase
    // then keeps the one it had. The reflections are replaced in any case, even by an empty list.
    if (!work.content.empty()) phase.content = std::move(work.content);
    phase.reflections = std::move(work.reflections);
}

}  // namespace cardmod

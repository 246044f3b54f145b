/*
 * Builds the CIF text of a set of phases with their powder pattern and reflections, and writes it
 * to a file. write_cif_phase_block hands the finished text of cif_phase_block_text to the file
 * writer; that text is one structure block per phase, then the profile, then the output of
 * write_cif_reflections. The reflection writer first gathers rows from the phases, then orders and
 * scales them, and prints only after that, because the summary lines ahead of the loop need limits
 * taken over all rows. Phases are numbered from 1 throughout.
 */
#include "core/formats/cif_phase_block.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/calc/intensity_corr.hpp"
#include "core/formats/structure_files.hpp"
#include "core/formats/cif_writer.hpp"
#include "core/formats/structure_text.hpp"
#include "core/numerics/sort.hpp"
#include "core/pattern/geometry.hpp"

namespace cif_frm {

using pdcif::POWDER_PROFILE_T;
using pdcif::PROFILE_FIT_FIGURES;
using pdcif::kProfileFitted;
using pdcif::write_cif_powder_profile;
using structure_files::program_text;
using structure_text::commit_text_file;
using structure_text::fmt_f;
using structure_text::fmt_f0;
using structure_text::fmt_i;

namespace {

using crystal_phase::CRYSTAL_PHASE_T;
using reflection_type_util::REFLECTION_TYPE;

// One blank, then the value right-aligned in w columns, or "?" there.
std::string field(float value, bool known, int w, int d) {
    // Both branches start with a blank, so neighbouring values stay apart even when a number fills
    // its width. For w = 12 the unknown case gives 12 blanks and "?", 13 characters in all. w must
    // be at least 1, or the unsigned blank count would wrap.
    if (!known || !std::isfinite(value)) return " " + std::string(std::size_t(w - 1), ' ') + "?";
    return " " + fmt_f(value, w, d);
}

std::string summary_d(float d, bool known) {
    return known && std::isfinite(d) ? fmt_f0(d, 3) : std::string("?");
}

float intensity_of(const CRYSTAL_PHASE_T& phase, const REFLECTION_TYPE& r) {
    // Works on the stored modulus, before any scaling of Fo to Fc, so the written intensity does
    // not depend on that scale.
    const float f = phase.use_observed ? r.fo : r.fc;
    return f * f * reflection_type_util::reflection_weight(r, 0);
}

// Holds a copy of the reflection together with its derived values, so that sorting moves them as
// one and the phase lists stay untouched.
struct Row {
    REFLECTION_TYPE r;
    int phase = 1;
    float fo2 = 0.0f;        // the written Fo^2 (scaled where the layout asks)
    bool fo2_known = true;
    float d = 0.0f;
    float intensity = 0.0f;
};

}  // namespace

int join_phase_reflections(const PhaseArray& phases, crystal_phase::ReflectionList& joined,
                           std::vector<int>& phase_numbers, std::vector<int>* positions) {
    // Cleared before the early return, so empty phases leave empty outputs and not those of an
    // earlier call.
    joined.clear();
    phase_numbers.clear();
    if (positions) positions->clear();
    int total = 0;
    for (const auto& p : phases) total += crystal_phase::phase_reflection_count(p);
    if (total == 0) return 0;
    joined.reserve(std::size_t(total));
    phase_numbers.reserve(std::size_t(total));
    for (std::size_t k = 0; k < phases.size(); ++k) {
        const auto& list = phases[k].reflections;
        for (std::size_t j = 0; j < list.size(); ++j) {
            joined.push_back(list[j]);
            // Phases with 2 and 1 reflections give phase numbers 1, 1, 2 and positions 1, 2, 1;
            // together the two lead from a joined entry back to its source.
            phase_numbers.push_back(int(k) + 1);
            if (positions) positions->push_back(int(j) + 1);
        }
    }
    return total;
}

void write_cif_reflections(std::ostream& out, const PhaseArray& phases, float wavelength) {
    const int n = crystal_phase::phase_array_size(phases);
    if (n == 0) return;
    const bool several = n >= 2;
    // The first phase decides which columns the whole loop has.
    const bool measured = phases.front().use_observed;
    const bool have_lambda = wavelength > 0.0f;
    std::vector<Row> rows;
    for (int k = 0; k < n; ++k) {
        const auto& phase = phases[std::size_t(k)];
        float sfo = 0.0f, sfc = 0.0f;
        for (const auto& r : phase.reflections) {
            sfo += r.fo;
            sfc += r.fc;
        }
        // Fo on the scale of Fc: undefined when the observed moduli sum to 0.
        const bool scalable = sfo != 0.0f;
        // A single phase with observed data keeps its Fo as measured; in the other cases Fo is
        // brought to the scale of Fc, phase by phase.
        const bool scaled = several || !measured;
        for (const auto& r : phase.reflections) {
            Row row;
            row.r = r;
            row.phase = k + 1;
            // The factor is the sum of Fc over the sum of Fo. With Fo 2 and 6 and Fc 1 and 3 it is
            // 4/8, so Fo 2 becomes 1 and Fo 6 becomes 3, written squared as 1 and 9. A zero Fo sum
            // leaves Fo unscaled here, and fo2_known then turns the column into "?".
            const float fo = scaled && scalable ? r.fo * sfc * (1.0f / sfo) : r.fo;
            row.fo2 = fo * fo;
            row.fo2_known = !scaled || scalable;
            // The 0 is only a placeholder; have_lambda makes the output show "?" instead.
            row.d = have_lambda ? diffgeom::d_from_2theta(r.two_theta[0], wavelength) : 0.0f;
            row.intensity = intensity_of(phase, r);
            rows.push_back(row);
        }
    }
    // Several phases without reflections write nothing at all, while a single one still gets the
    // summary lines, with a total of 0 and "?" for the limits.
    if (several && rows.empty()) return;
    // Ordering by d mixes the rows of the phases, which the phase column keeps apart. Without a
    // wavelength every d is 0, so the rows stay phase by phase.
    if (several && have_lambda) {
        std::vector<float> d;
        for (const auto& r : rows) d.push_back(r.d);
        std::vector<int> index(rows.size());
        numutil::indexx_sp(d, index);
        std::vector<Row> sorted;
        sorted.reserve(rows.size());
        for (int i : index) sorted.push_back(rows[std::size_t(i)]);
        rows = std::move(sorted);
    }

    const bool any = !rows.empty();
    std::array<int, 6> limits{};
    float d_high = 0.0f, d_low = 0.0f;
    if (any) {
        // Minimum and maximum alternate for h, k and l, so index 3 is the largest k. Starting from
        // the first row and not from 0 keeps ranges that exclude 0 correct, such as h from 1 to 4.
        limits = {rows[0].r.h, rows[0].r.h, rows[0].r.k, rows[0].r.k, rows[0].r.l, rows[0].r.l};
        d_high = d_low = rows[0].d;
        for (const auto& row : rows) {
            const int hkl[3] = {row.r.h, row.r.k, row.r.l};
            for (int i = 0; i < 3; ++i) {
                limits[std::size_t(2 * i)] = std::min(limits[std::size_t(2 * i)], hkl[i]);
                limits[std::size_t(2 * i + 1)] = std::max(limits[std::size_t(2 * i + 1)], hkl[i]);
            }
            // High resolution means small spacing, so d_high is the minimum.
            d_high = std::min(d_high, row.d);
            d_low = std::max(d_low, row.d);
        }
    }
    bool intensities_known = true;
    if (!measured) {
        float largest = 0.0f;
        for (const auto& row : rows) largest = std::max(largest, row.intensity);
        // Calculated intensities are scaled so that the largest is 1000: 50 and 20 become 1000 and
        // 400. If none is positive, the division is skipped and the column shows "?".
        intensities_known = largest > 0.0f;
        if (intensities_known)
            for (auto& row : rows) row.intensity *= 1000.0f / largest;
    }

    auto limit = [&](int i) { return any ? std::to_string(limits[std::size_t(i)]) : std::string("?"); };
    out << "_reflns_number_total      " << rows.size() << '\n';
    out << "_reflns_limit_h_min       " << limit(0) << '\n';
    out << "_reflns_limit_h_max       " << limit(1) << '\n';
    out << "_reflns_limit_k_min       " << limit(2) << '\n';
    out << "_reflns_limit_k_max       " << limit(3) << '\n';
    out << "_reflns_limit_l_min       " << limit(4) << '\n';
    out << "_reflns_limit_l_max       " << limit(5) << '\n';
    out << "_reflns_d_resolution_high " << summary_d(d_high, any && have_lambda) << '\n';
    out << "_reflns_d_resolution_low  " << summary_d(d_low, any && have_lambda) << '\n';
    // A loop needs at least one row.
    if (!any) return;
    out << "\nloop_\n";
    const char* const indent = "      ";
    // A CIF loop assigns values to names by position, so the names here and the fields in the row
    // loop below must keep the same order and the same conditions.
    for (const char* t : {"_refln_index_h", "_refln_index_k", "_refln_index_l"}) out << indent << t << '\n';
    if (several) out << indent << "_pd_refln_phase_id\n";
    out << indent << "_refln_F_squared_meas\n";
    if (measured) {
        out << indent << "_refln_d_spacing\n" << indent << "_refln_intensity_meas\n";
    } else {
        for (const char* t : {"_refln_F_squared_calc", "_refln_phase_calc", "_refln_d_spacing", "_refln_intensity_calc"})
            out << indent << t << '\n';
    }
    for (const auto& row : rows) {
        out << ' ' << fmt_i(row.r.h, 3) << ' ' << fmt_i(row.r.k, 3) << ' ' << fmt_i(row.r.l, 3);
        if (several) out << ' ' << fmt_i(row.phase, 2);
        out << field(row.fo2, row.fo2_known, 12, 3);
        if (!measured) out << field(row.r.fc * row.r.fc, true, 12, 3) << field(float(row.r.ph), true, 10, 3);
        out << field(row.d, have_lambda, 12, 5);
        out << field(row.intensity, intensities_known, !measured && !several ? 10 : 12, 3) << '\n';
    }
}

std::string cif_phase_block_text(const PhaseArray& phases, const POWDER_PROFILE_T& pattern, bool with_esd,
                                 const PROFILE_FIT_FIGURES* figures) {
    std::string text;
    const int n = crystal_phase::phase_array_size(phases);
    for (int k = 0; k < n; ++k) {
        const auto& phase = phases[std::size_t(k)];
        CifWriteOptions options;
        options.creation_method = program_text();
        // The number in the block name matches the one write_cif_reflections puts in the phase
        // column.
        options.block_name = n == 1 ? std::string("data_global") : "data_phase_" + std::to_string(k + 1);
        options.bonds = &phase.bonds;
        options.with_esd = with_esd;
        options.expand = true;
        options.pattern = &pattern;
        text += cif_structure_text(phase.atoms, phase.cell, phase.spacegroup, phase.content, options);
    }
    // Written once, after the last structure. The reflection items carry no block header of their
    // own, so they belong to whichever data block is open at that point.
    std::ostringstream rest;
    rest << '\n';
    write_cif_powder_profile(rest, pattern, kProfileFitted, figures);
    rest << '\n';
    // Only the first wavelength is used for d; passing 0 when there is none makes the spacings "?"
    // and leaves the rows unsorted.
    write_cif_reflections(rest, phases, pattern.wavelengths.empty() ? 0.0f : pattern.wavelengths[0]);
    return text + rest.str();
}

int write_cif_phase_block(const std::string& path, const PhaseArray& phases, const POWDER_PROFILE_T& pattern,
                          errormod::ERROR_TYPE& err, bool with_esd, const PROFILE_FIT_FIGURES* figures) {
    errormod::error_clear(err);
    // The whole text exists before the file writer is called, and the error was cleared first, so
    // an earlier failure is not taken for one of this call.
    return commit_text_file(path, cif_phase_block_text(phases, pattern, with_esd, figures), err);
}

}  // namespace cif_frm

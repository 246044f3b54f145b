/*
 * Writes a text summary of a calculated powder pattern and the phase behind it. cif_card_test
 * reads the structure, has the card quantities computed and passes both to write_card_summary,
 * which prints the header lines and then hands copies of the reflections and intensities to
 * write_powder_lines. The quantities have to be computed first, and the phase's reflections and
 * the card's intensities are matched by position.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "core/calc/cifcard.hpp"
#include "core/calc/reflpos.hpp"
#include "core/util/fileutil.hpp"

namespace cifcard {

namespace {

std::string fixed(float v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, double(v));
    return buf;
}

// `right` sets the text flush right by putting the blanks in front: padded("12", 6, true) gives
// four blanks and then 12. Longer text comes back uncut.
std::string padded(const std::string& s, std::size_t width, bool right) {
    if (s.size() >= width) return s;
    return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

// The powder-line listing: the first reflections with their intensities,
// strongest first, lines under 2^-23/10 of the strongest left out.
void write_powder_lines(std::FILE* f, reflection_type_util::ReflectionList list, std::vector<float> inten,
                        float lambda) {
    float imax = 0.0f;
    for (float v : inten) imax = std::max(imax, v);
    std::size_t n = list.size();
    // With no intensity to speak of, the maximum becomes 1 so that the division below stays
    // defined, and the whole list is printed in its given order.
    if (std::fabs(imax) < 1.1920929e-7f) {
        imax = 1.0f;
    } else {
        // The count below stops at the first weak value, so it needs the intensities in falling
        // order, still paired with their reflections.
        reflection_type_util::sort_reflections(list, 2, &inten);
        n = 0;
        while (n < inten.size() && inten[n] >= 1.1920929e-8f * imax) ++n;
    }
    std::fprintf(f, "  h   k  l      2theta    d      mult           LP               Fc^2             "
                    "Intensity                   Intensity(%%)\n");
    for (std::size_t i = 0; i < n; ++i) {
        const auto& r = list[i];
        // The factor is π/360: it halves 2θ and turns degrees into radians for Bragg's law. With λ
        // = 1.54 and 2θ = 60°, sin θ is 0.5 and d is 1.54.
        const float d = lambda / (2.0f * std::sin(r.two_theta[0] * 0.008726647f));
        std::fprintf(f, "%4d%4d%4d%10.4f%10.4f%4d%20.4f%20.4f%20.4f%20.4f\n", r.h, r.k, r.l, double(r.two_theta[0]),
                     double(d), r.mult, double(r.lp[0]), double(r.fc * r.fc), double(inten[i]),
                     double(1000.0f * inten[i] / imax));
    }
}

}  // namespace

bool write_card_summary(const std::string& path, const cardmod::CardQuantities& card, const cardmod::CardPhase& phase) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::vector<int> zs, counts;
    for (const auto& e : card.elements) {
        zs.push_back(e.atomic_number);
        counts.push_back(int(std::lround(e.number_in_cell)));
    }
    auto line = [f](const std::string& s) { std::fprintf(f, " %s\n", s.c_str()); };
    if (card.atom_count >= 1) {
        line("FORMULA: " + card.formula);
        line("SUBFILE: " + padded(cardmod::compound_class_name(cardmod::compound_class_from_z(zs, counts)), 13, false));
    } else {
        line("SUBFILE: undefined");
    }
    std::string cell = "CELL:    ";
    for (int i = 0; i < 6; ++i) cell += " " + fixed(card.cell[std::size_t(i)], i < 3 ? 4 : 3);
    line(cell);
    std::string flags = "WRITE CELL: ";
    for (int v : card.cell_free) flags += padded(std::to_string(v), 6, true);
    line(flags);
    line("SPG:     " + phase.spacegroup.hm_symbol);
    line("CRY SYS: " + cardmod::crystal_system_text(card.crystal_system, card.cell));
    line("VOLUME : " + fixed(card.volume, 3));
    line("Density: " + fixed(card.density, 3) + " g cm-3");
    line("Z : " + padded(std::to_string(card.z), 5, true));
    line("mu(CuKa):" + fixed(card.mu, 3) + " cm-1");
    line("NAtoms: " + std::to_string(card.atom_count));
    line("NReflections: " + std::to_string(card.reflection_count));
    line("RIR     :" + fixed(card.rir, 3));
    const std::string rule = std::string(77, '-') + " ";
    line(rule);
    line("  Remarks: Diffraction pattern calculated by WEXO from COD database cif file");
    line("  Remarks: RIR calculated by WEXO     ");
    line(rule);
    // The cut comes before the sort, so it keeps the first lines of the list, not the strongest
    // ones. The card must hold at least m intensities.
    const std::size_t m = std::min<std::size_t>(phase.reflections.size(), kMaxCardLines);
    write_powder_lines(f,
                       reflection_type_util::ReflectionList(phase.reflections.begin(),
                                                            phase.reflections.begin() + std::ptrdiff_t(m)),
                       std::vector<float>(card.intensities.begin(), card.intensities.begin() + std::ptrdiff_t(m)),
                       card.wavelength);
    // Closing flushes the buffered text, so a failure at that last moment also gives false.
    return std::fclose(f) == 0;
}

int cif_card_test(const std::string& path) {
    cardmod::CardPhase phase;
    std::string name, mineral;
    errormod::ERROR_TYPE err;
    if (!read_structure_for_card(path, phase, name, mineral, err)) return cardmod::kCardUnreadable;
    cardmod::CardQuantities card;
    cardmod::compute_card_quantities(phase, card);
    // Without reflections no file is written; with other statuses the summary is still attempted
    // and the status handed on.
    if (card.status == cardmod::kCardNoReflections) return card.status;
    write_card_summary(fileutil::change_extension(path, "int"), card, phase);
    return card.status;
}

}  // namespace cifcard

/*
 * Turns a structure file into a fixed-layout record of its calculated powder card.
 * read_structure_for_card loads atoms, cell and space group and snaps a slightly-off cell to the
 * lattice symmetry. cif_to_card then has the quantities computed, applies the inorganic filter,
 * picks and sorts the lines and copies the result into the caller's record. The cell has to be
 * tied before the quantities are computed, since the positions of the reflections depend on it.
 * Failures come back as status codes.
 */
#include "core/calc/cifcard.hpp"

#include "core/numerics/vector_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/calc/reflpos.hpp"
#include "core/formats/structure_files.hpp"
#include "core/util/units.hpp"

namespace cifcard {

using cardmod::CardPhase;
using cardmod::CardQuantities;

namespace {
std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}
// Parameters that the crystal system ties (b = a, a rhombohedral α = β = γ)
// or fixes (90°, 120°) but the file gives a little off (a = 24.433,
// b = c = 24.4328 in a cubic group; α = 90.033° in a monoclinic one) are
// set to their values: otherwise lines that coincide by the symmetry of the
// lattice, such as hkl and khl of a cubic or rhombohedral group without the
// mirror, fall apart and the strongest line of the card is split.  A cell
// further off than 0.2 % or 0.2° does not fit the group and stays as given.
void tie_nearly_equal_parameters(unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group) {
    const unit_cell::Cell6 given = unit_cell::cell_get_parameters(cell);
    std::array<int, 6> codes{};
    int unfit = 0;
    spginfom::cell_angles_for_system(group, given, codes, unfit);
    // A nonzero count means the cell does not fit the group, so its codes are not applied.
    if (unfit != 0) return;
    unit_cell::Cell6 tied = given;
    for (std::size_t i = 0; i < 6; ++i) {
        const int code = codes[i];
        // Code -1 ties b or c to a, and β or γ to α; -90 and -120 carry the fixed angle with its
        // sign reversed. Other codes keep the given value, whose difference is then zero.
        if (code == -1) tied[i] = given[i < 3 ? 0 : 3];
        else if (code == -90 || code == -120) tied[i] = float(-code);
        // Lengths have a relative limit, angles an absolute one: with a = 24.433 the limit for b
        // is about 0.049, so 24.4328 is tied. One parameter beyond its limit leaves the whole cell
        // untouched, because nothing is stored until the loop has ended.
        const float limit = i < 3 ? 0.002f * tied[i] : 0.2f;
        if (std::fabs(given[i] - tied[i]) > limit) return;
    }
    if (tied != given) unit_cell::cell_set_parameters(cell, tied);
}

}  // namespace

// Trailing blanks go first, then the text is cut to leave room for the terminator. The whole
// buffer is zeroed, so no old bytes remain behind a short text. A capacity of 0 writes nothing.
void string_to_c_buffer(const std::string& text, char* buffer, std::size_t capacity) {
    if (capacity == 0) return;
    const std::string t = trim_right(text);
    const std::size_t n = std::min(t.size(), capacity - 1);
    std::memset(buffer, 0, capacity);
    std::memcpy(buffer, t.data(), n);
}

bool read_structure_for_card(const std::string& path, CardPhase& phase, std::string& name,
                             std::string& mineral_name, errormod::ERROR_TYPE& err) {
    // The outputs are reset first, so a reused phase carries nothing over, even when the read
    // fails.
    phase = CardPhase{};
    name.clear();
    mineral_name.clear();
    errormod::error_clear(err);
    cif_frm::StructureReadRequest request;
    request.quiet = true;
    request.card_mode = true;
    cif_frm::StructureReadResult result;
    if (cif_frm::read_structure_file(path, request, result, err) != 0 || err.error) {
        // A failure that left no error set gets a general message, so that the caller finds a
        // reason in err.
        if (!err.error) errormod::error_set(err, "Cannot read " + path);
        return false;
    }
    phase.atoms = std::move(result.atoms);
    phase.cell = result.cell;
    phase.has_cell = true;
    phase.has_spacegroup = result.structure.has_spacegroup;
    // Without a space group the cell stays as read, as there is no symmetry to tie it to.
    if (phase.has_spacegroup) {
        phase.spacegroup = result.structure.spacegroup;
        tie_nearly_equal_parameters(phase.cell, phase.spacegroup);
    }
    name = result.structure.compound_name().substr(0, 100);
    mineral_name = result.structure.name_mineral.substr(0, 100);
    return true;
}

int cif_to_card(const char* path, int inorganic_only, CifCrystalInfo* record) {
    if (path == nullptr || record == nullptr) return cardmod::kCardUnreadable;
    // Entered from the front end, which may leave the wide vector registers
    // dirty: the structure-factor loops run far slower until they are cleared.
    numutil::clear_upper_vector_state();
    CardPhase phase;
    std::string name, mineral;
    errormod::ERROR_TYPE err;
    if (!read_structure_for_card(path, phase, name, mineral, err)) return cardmod::kCardUnreadable;
    if (err.warning)
        fileutil::unit_write_line(fileutil::kListingUnit, std::string(path) + ": " + err.message);

    CardQuantities card;
    cardmod::compute_card_quantities(phase, card);
    if (card.status == cardmod::kCardNoReflections) return card.status;

    std::vector<int> zs, counts;
    for (const auto& e : card.elements) {
        zs.push_back(e.atomic_number);
        counts.push_back(int(std::lround(e.number_in_cell)));
    }
    const int compound = cardmod::compound_class_from_z(zs, counts);
    // This test precedes the general status check, so a rejected compound is reported as not
    // inorganic even if the card has another problem. A structure without elements fails the
    // filter too.
    if (inorganic_only != 0 && (zs.empty() || compound != 0)) return cardmod::kCardNotInorganic;
    if (card.status != cardmod::kCardOk) return card.status;

    // Lines: the lowest 500 reflections, strongest first.
    const std::size_t m = std::min<std::size_t>(phase.reflections.size(), kMaxCardLines);
    reflection_type_util::ReflectionList lines(phase.reflections.begin(), phase.reflections.begin() + std::ptrdiff_t(m));
    std::vector<float> inten(card.intensities.begin(), card.intensities.begin() + std::ptrdiff_t(m));
    float imax = 0.0f;
    for (float v : inten) imax = std::max(imax, v);
    // Returning here also keeps the reciprocal of imax further down finite.
    if (std::fabs(imax) <= 1.1920929e-7f) return cardmod::kCardNoLines;
    reflection_type_util::sort_reflections(lines, 2, &inten);
    int n_lines = 0;
    while (n_lines < int(m) && inten[std::size_t(n_lines)] >= imax * 1.1920929e-8f) ++n_lines;

    CifCrystalInfo& r = *record;
    // The record is reset only now, so the earlier returns leave the caller's contents as they
    // were.
    r = CifCrystalInfo{};
    r.atomCount = card.atom_count;
    r.z = card.z;
    r.reflectionCount = card.reflection_count;
    r.lineCount = n_lines;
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
    string_to_c_buffer(card.atom_count <= 0 ? "undefined" : cardmod::compound_class_name(compound), r.compoundClass,
                       sizeof r.compoundClass);
    string_to_c_buffer(phase.spacegroup.hm_symbol, r.spaceGroup, sizeof r.spaceGroup);
    string_to_c_buffer(cardmod::crystal_system_text(card.crystal_system, card.cell), r.crystalSystem,
                       sizeof r.crystalSystem);
    // Scales the strongest line to 1000: with imax = 50, an intensity of 25 becomes 500.
    const float inv = 1.0f / imax;
    for (int i = 0; i < n_lines; ++i) {
        const auto& ref = lines[std::size_t(i)];
        r.h[i] = ref.h;
        r.k[i] = ref.k;
        r.l[i] = ref.l;
        r.multiplicity[i] = ref.mult;
        r.twoTheta[i] = ref.two_theta[0];
        r.d[i] = cardmod::kCardWavelength / (2.0f * std::sin(ref.two_theta[0] * 0.008726647f));
        r.angleFactor[i] = ref.lp[0];
        r.f2[i] = ref.fc * ref.fc;
        r.intensity[i] = inten[std::size_t(i)];
        r.intensityScaled[i] = inten[std::size_t(i)] * 1000.0f * inv;
    }
    // Elements beyond the capacity are dropped; elementCount gives the number stored, not the
    // number present.
    r.elementCount = std::min<int>(int(card.elements.size()), kMaxCardElements);
    for (int i = 0; i < r.elementCount; ++i) {
        std::string sym = elements::element_symbol(card.elements[std::size_t(i)].atomic_number);
        sym = trim_right(sym);
        string_to_c_buffer(sym.substr(0, 2), r.elements[i], 3);
    }
    string_to_c_buffer(name, r.name, sizeof r.name);
    string_to_c_buffer(mineral, r.mineralName, sizeof r.mineralName);
    return cardmod::kCardOk;
}

}  // namespace cifcard

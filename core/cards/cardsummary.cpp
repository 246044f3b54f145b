/*
 * Writes a computed card as a labelled text summary with its reflection list, and takes one
 * structure file through the path from reading to summary. cif_card_test reads the phase, prints a
 * report built from a copy, computes the card from the phase itself, then hands both to
 * write_card_summary. The report must leave the phase unchanged, since the card is computed from
 * it afterwards.
 */
#include <cmath>
#include <iostream>
#include <string>

#include "core/cards/cifcard.hpp"
#include "core/calc/refllist.hpp"
#include "core/crystal/listing_format.hpp"
#include "core/structure/phase_report.hpp"
#include "core/util/fileutil.hpp"
#include "core/structure/atom_quantities.hpp"

namespace cifcard {

namespace {

// right puts the blanks in front: a 4 padded to width 5 becomes four blanks and the 4. Longer text
// comes back whole, so it widens its column instead of being cut.
std::string padded(const std::string& s, std::size_t width, bool right) {
    if (s.size() >= width) return s;
    return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

}  // namespace

// Returns false, with nothing written, when the file cannot be opened.
bool write_card_summary(const std::string& path, const cardmod::CardQuantities& card, const cardmod::CardPhase& phase) {
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, path, "w");
    if (!fileutil::file_ok(fh)) return false;
    const int unit = fileutil::file_unit(fh);
    // Parallel lists, one entry per element. The counts are whole numbers, so 3.98 atoms in the
    // cell become 4 and 0.4 becomes 0.
    std::vector<int> zs, counts;
    for (const auto& e : card.elements) {
        zs.push_back(e.atomic_number);
        counts.push_back(int(std::lround(e.number_in_cell)));
    }
    auto line = [unit](const std::string& s) { fileutil::unit_write_line(unit, " " + s); };
    if (card.atom_count >= 1) {
        line("FORMULA: " + card.formula);
        line("SUBFILE: " + padded(atomlist::compound_class_name(atomlist::compound_class_from_z(zs, counts)), 13, false));
    } else {
        line("SUBFILE: undefined");
    }
    std::string cell = "CELL:    ";
    for (int i = 0; i < 6; ++i) cell += " " + listfmt::real_text(card.cell[std::size_t(i)], i < 3 ? 4 : 3);
    line(cell);
    std::string flags = "WRITE CELL: ";
    for (int v : card.cell_free) flags += padded(std::to_string(v), 6, true);
    line(flags);
    line("SPG:     " + phase.spacegroup.hm_symbol);
    line("CRY SYS: " + cardmod::crystal_system_text(card.crystal_system, card.cell));
    line("VOLUME : " + listfmt::real_text(card.volume, 3));
    line("Density: " + listfmt::real_text(card.density, 3) + " g cm-3");
    line("Z : " + padded(std::to_string(card.z), 5, true));
    line("mu(CuKa):" + listfmt::real_text(card.mu, 3) + " cm-1");
    line("NAtoms: " + std::to_string(card.atom_count));
    line("NReflections: " + std::to_string(card.reflection_count));
    line("RIR     :" + listfmt::real_text(card.rir, 3));
    const std::string rule = std::string(77, '-') + " ";
    line(rule);
    line("  Remarks: Diffraction pattern calculated by WEXO from COD database cif file");
    line("  Remarks: RIR calculated by WEXO     ");
    line(rule);
    // Caps the listing at kMaxCardLines. options holds a pointer to card.intensities, not a copy,
    // so card must stay alive through the call below.
    const std::size_t m = std::min<std::size_t>(phase.reflections.size(), kMaxCardLines);
    reflection_type_util::ListingOptions options;
    options.max_lines = int(m);
    options.lambda = card.wavelength;
    options.intensities = &card.intensities;
    options.sort_key = 2;
    reflection_type_util::write_reflection_list(unit, phase.reflections, 5, options);
    fileutil::file_close(fh);
    return fileutil::file_ok(fh);
}

int cif_card_test(const std::string& path) { return cif_card_test(path, std::cerr); }

// Returns kCardUnreadable if reading fails, before a report or summary is produced; otherwise the
// status of the card computation.
int cif_card_test(const std::string& path, std::ostream& report) {
    cardmod::CardPhase phase;
    std::string name, mineral;
    errormod::ERROR_TYPE err;
    structure_files::BondSearchRoute bonds;
    if (!read_structure_for_card(path, phase, name, mineral, err, nullptr, nullptr, nullptr, &bonds))
        return cardmod::kCardUnreadable;
    {
        // The report shows the phase as read, its fragments gathered; the
        // card is computed, as a build computes it, from the atoms as the
        // file places them.
        cardmod::CardPhase gathered = phase;
        // Has to come before phase_set_atoms, which hands the copy's atoms to the phase being
        // reported.
        search_card_bonds(bonds, gathered);
        crystal_phase::CRYSTAL_PHASE_T read = crystal_phase::default_phase();
        crystal_phase::phase_set_name(read, name.empty() ? mineral : name);
        crystal_phase::phase_set_atoms(read, gathered.atoms);
        // A cell or space group that was not read stays as default_phase set it.
        if (phase.has_cell) crystal_phase::phase_set_cell(read, phase.cell);
        if (phase.has_spacegroup) crystal_phase::phase_set_spacegroup(read, phase.spacegroup);
        crystal_phase::phase_set_content(read, phase.content);
        crystal_phase::crystal_name(read, report);
    }
    cardmod::CardQuantities card;
    cardmod::compute_card_quantities(phase, card);
    // Without reflections no summary is attempted; with other statuses it is, under the input's
    // name with the extension int.
    if (card.status == cardmod::kCardNoReflections) return card.status;
    write_card_summary(fileutil::change_extension(path, "int"), card, phase);
    return card.status;
}

}  // namespace cifcard

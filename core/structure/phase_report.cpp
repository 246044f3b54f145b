/*
 * Writes the plain-text listings of a phase to a stream the caller supplies. Option letters pick
 * the parts, and the order of the tests in the code, not that of the letters, fixes the order of
 * the output. The phase is read and not changed, so its bonded groups and occupancy-correction
 * state must be brought up to date before these functions are called.
 */
#include "core/structure/phase_report.hpp"

#include <string>
#include <vector>

#include "core/connect/report.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/fragment_listing.hpp"
#include "core/structure/structure_records.hpp"

namespace crystal_phase {

namespace {

bool has_letter(std::string_view options, char c) { return options.find(c) != std::string_view::npos; }

// Labels in atom order, so entry k belongs to atom number k + 1.
std::vector<std::string> atom_labels(const AtomList& atoms) {
    std::vector<std::string> names;
    names.reserve(atoms.size());
    for (const auto& a : atoms) names.push_back(a.label);
    return names;
}

}  // namespace

void crystal_name(const CRYSTAL_PHASE_T& phase, std::ostream& out, std::string_view options, int flag,
                  float wavelength) {
    if (has_letter(options, 'N')) out << "Crystal name: " << phase.name << '\n';
    if (has_letter(options, 'S')) {
        spginfom::print_spacegroup_info(phase.spacegroup, out, 1);
        out << '\n';
    }
    if (has_letter(options, 'C')) unit_cell::print_cell_parameters(phase_cell_parameters(phase), nullptr, "  ", out);
    if (has_letter(options, 'E') && !phase.content.empty()) {
        if (phase.atoms.empty()) {
            elements::print_cell_content(phase.content, out, flag, wavelength);
        } else {
            // The phase is const, so the recount goes into a copy and the stored content keeps its
            // own counts.
            ElementList counted = phase.content;
            atomlist::content_counts_from_atoms(phase.atoms, counted, phase.spacegroup);
            elements::print_cell_content(counted, out, flag, wavelength);
        }
    }
    if (has_letter(options, 'A')) atomlist::print_atom_table(phase.atoms, out);
}

void phase_print_connectivity(const CRYSTAL_PHASE_T& phase, std::ostream& out, std::string_view options) {
    const auto names = atom_labels(phase.atoms);
    if (has_letter(options, 'B')) {
        connect_mod::ReportParts parts;
        parts.bonds = &phase.bonds;
        connect_mod::write_connectivity_report(names, parts, out);
    }
    if (has_letter(options, 'C')) {
        connect_mod::ReportParts parts;
        // Groups that are not built are left out of the parts instead of being passed as an empty
        // table.
        if (!phase.groups.empty()) parts.neighbours = &phase.groups;
        connect_mod::write_connectivity_report(names, parts, out);
    }
    if (has_letter(options, 'R')) rotationmod::print_rotation_axes(names, phase.rotations, out, 1);
}

void phase_print_fragments(const CRYSTAL_PHASE_T& phase, std::ostream& out) {
    fragmentmod::print_fragment_dofs(phase.fragments, phase.atoms, out);
}

void print_occupancy_correction(const CRYSTAL_PHASE_T& phase, std::ostream& out) {
    // Relies on doc_state and does not look at the atoms' own flags.
    if (phase.doc_state == 0) return;
    if (phase.doc_state == 1) {
        out << "Dynamical Occupancy Correction is active on all atoms\n";
        return;
    }
    std::vector<int> indices;  // 0-based positions of the marked atoms
    // The stored numbers are 1-based, and those outside the atom list are skipped so that they
    // cannot index past its end. With three atoms, {1, 3, 5} gives {0, 2}.
    for (int k : phase.doc_atoms)
        if (k >= 1 && k <= int(phase.atoms.size())) indices.push_back(k - 1);
    const std::string labels = atom_basic::index_list_text(indices, atom_labels(phase.atoms));
    if (indices.size() == 1)
        out << "Dynamical Occupancy Correction is active on selected atom: " << labels << '\n';
    else
        out << "Dynamical Occupancy Correction is active on " << indices.size() << " selected atoms: " << labels
            << '\n';
}

}  // namespace crystal_phase

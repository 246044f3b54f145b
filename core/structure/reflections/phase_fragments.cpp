/*
 * Rebuilds the fragment list of a phase from its atoms and bonds and, on request, carries
 * refinement flags and rotation origins over from the old list.
 */
#include "core/structure/reflections/phase_fragments.hpp"

#include <array>
#include <vector>

#include "core/fragments/fragments.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/phase_settings.hpp"

namespace crystal_phase {

void phase_build_fragments(CRYSTAL_PHASE_T& phase, bool keep) {
    // The rotation origins below are derived from the groups, so these must exist first.
    if (!phase.bonds_valid) phase_group_atoms(phase);
    struct Saved {
        std::array<int, 3> translation;
        std::array<int, 3> rotation;
        int origin;
    };
    std::vector<Saved> saved;
    if (keep)
        for (const auto& f : phase.fragments)
            saved.push_back({f.refine_translation, f.refine_rotation, f.rotation_origin_atom});
    int count = 0;
    fragmentmod::fragment_list_build(phase.atoms, phase.cell, phase.bonds, count, phase.fragments);
    for (auto& f : phase.fragments) f.rotation_origin_atom = atomlist::sole_branching_atom(phase.groups, f.atom_numbers);
    // Old settings are matched by position alone, so a changed count drops them all: 3 saved
    // against 4 built keeps the new values.
    if (saved.empty() || saved.size() != phase.fragments.size()) return;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        auto& f = phase.fragments[i];
        f.refine_translation = saved[i].translation;
        f.refine_rotation = saved[i].rotation;
        f.rotation_origin_atom = saved[i].origin;
    }
}

}  // namespace crystal_phase

/*
 * Rebuilds a phase's rigid fragments and its rotations from the atom groups and bonds, regrouping
 * the atoms first when the bonds are out of date. With keep set, the user's refinement choices are
 * copied out beforehand and put back by position, which is done only if the rebuild gives as many
 * entries as before.
 */
#include "core/phase_reflections/phase_fragments.hpp"

#include <array>
#include <vector>

#include "core/fragments/fragment_moves.hpp"
#include "core/fragments/fragments.hpp"
#include "core/fragments/rotations.hpp"
#include "core/structure/phase_settings.hpp"

namespace crystal_phase {

void phase_build_fragments(CRYSTAL_PHASE_T& phase, bool keep) {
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
    fragmentmod::fragments_from_neighbours(phase.atoms, phase.cell, &phase.bonds, phase.groups, count,
                                           phase.fragments);
    // Must come before the restore below, which overwrites the origin atoms set here with the
    // saved ones.
    fragmentmod::fragment_origins_update(phase.fragments, phase.groups);
    // With a different count, index i may no longer mean the same fragment, so the fresh values
    // stand.
    if (saved.empty() || saved.size() != phase.fragments.size()) return;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        auto& f = phase.fragments[i];
        f.refine_translation = saved[i].translation;
        f.refine_rotation = saved[i].rotation;
        f.rotation_origin_atom = saved[i].origin;
    }
}

void phase_build_rotations(CRYSTAL_PHASE_T& phase, bool keep) {
    if (!phase.bonds_valid) phase_group_atoms(phase);
    std::vector<int> saved;
    if (keep)
        for (const auto& r : phase.rotations) saved.push_back(r.refine);
    int count = 0;
    rotationmod::build_rotations(phase.atoms, phase.groups, phase.bonds, phase.cell, count, phase.rotations, true);
    // Same rule as for fragments: flags return by index, and only to a list of unchanged length.
    if (saved.empty() || saved.size() != phase.rotations.size()) return;
    for (std::size_t i = 0; i < saved.size(); ++i) phase.rotations[i].refine = saved[i];
}

}  // namespace crystal_phase

/*
 * Finds the bonds of a structure by element-pair distance windows and, on request, gathers its
 * fragments so that molecules are whole. A search runs on a Cartesian copy, the bonds found decide
 * the fragments, and a second search follows when moving them may have changed the bonds. The
 * caller's atoms change only in the regrouping step and its bond list only at the end. The same
 * step can be run alone on bonds the caller already has.
 */
#include "core/fragments/bond_search.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

#include "core/connect/bonds.hpp"
#include "core/connect/report.hpp"
#include "core/fragments/fragments.hpp"
#include "core/structure/atom_bonds.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/util/numfmt.hpp"

namespace bondsearch {

namespace {

std::string fixed(float v, int decimals) { return numfmt::fixed_text(v, decimals); }

// Passes its arguments on as search options. The atoms must already be Cartesian. A print level of
// 0 leaves the report stream null, as the second search of regroup does to stay silent.
void search(const AtomList& cartesian_atoms, const unit_cell::CELL_TYPE& cell, BondList& bonds, bool angle_check,
            float min_offset, float max_offset, float angle_limit, int print_level,
            const std::vector<int>* groups, int group_mode, bool use_radii) {
    atomlist::BondSearchOptions o;
    o.angle_check = angle_check;
    o.lower_offset = min_offset;
    o.upper_offset = max_offset;
    o.angle_limit = angle_limit;
    o.report = print_level >= 1 ? &std::cout : nullptr;
    o.subset = groups;
    o.mode = group_mode;
    o.use_radii = use_radii;
    atomlist::search_bonds_by_table(cartesian_atoms, cell, bonds, o);
}

// The step of regroup_fragments.  With `searched`, `bonds` are the search's
// own on these atoms (fractional, without groups, the same windows and angle
// check): when no atom moves, the search again would give them, and is not run.
void regroup(AtomList& atoms, BondList& bonds, const unit_cell::CELL_TYPE& cell,
             const spginfom::SPACEG_TYPE& space_group, bool angle_check, float min_offset, float max_offset,
             float angle_limit, bool use_radii, bool searched) {
    fragmentmod::FragmentList fragments;
    int count = 0;
    fragmentmod::fragment_list_build(atoms, cell, bonds, count, fragments);
    // A single fragment has nothing to be gathered to: its bonds stand, and only the centroid step
    // below applies.
    if (count > 1) {
        std::vector<std::array<float, 3>> before;
        if (searched) {
            before.reserve(atoms.size());
            for (const auto& a : atoms) before.push_back(atom_basic::atom_position(a));
        }
        fragmentmod::arrange_fragments(fragments, atoms, cell, space_group);
        // Bit for bit: a coordinate that became -0 is a move too.
        const auto moved = [&] {
            for (std::size_t i = 0; i < atoms.size(); ++i) {
                const std::array<float, 3> now = atom_basic::atom_position(atoms[i]);
                if (std::memcmp(now.data(), before[i].data(), sizeof now) != 0) return true;
            }
            return false;
        };
        // The order of the test matters: before is filled only when searched is set, so moved()
        // must not run otherwise.
        if (!searched || moved()) {
            // Converted on a copy, because atoms must stay fractional for the caller and for the
            // centroid step.
            AtomList work = atoms;
            atomlist::atoms_frac_to_cart(work, cell);
            BondList again;
            search(work, cell, again, angle_check, min_offset, max_offset, angle_limit, 0, nullptr, 1, use_radii);
            if (work.size() >= 2) bonds = std::move(again);
        }
    }
    // Comes after the search: one lattice translation of all atoms changes no distance between
    // them, so the bonds stay valid.
    atomlist::move_centroid_into_cell(atoms);
}

}  // namespace

// Searches, regroups, reports and then stores, in that order, so the report and the caller's list
// both show the bonds after regrouping.
void find_bonds(AtomList& atoms, BondList* bonds, const unit_cell::CELL_TYPE& cell,
                const spginfom::SPACEG_TYPE& space_group, const FindBondsOptions& opt) {
    const std::string rule = ' ' + std::string(79, '=');
    if (opt.print_level >= 1) {
        // The sign is printed apart from the size: an offset of -0.2 reads "mindist - 0.200".
        std::cout << rule << '\n'
                  << std::string(30, ' ') << "Creating Connectivity\n"
                  << "  Bond distance range\n"
                  << "    distance >= mindist " << (opt.min_offset < 0 ? "- " : "+ ")
                  << fixed(std::fabs(opt.min_offset), 3) << '\n'
                  << "    distance <= maxdist " << (opt.max_offset < 0 ? "- " : "+ ")
                  << fixed(std::fabs(opt.max_offset), 3) << '\n';
        if (opt.angle_check)
            std::cout << "  Angle checking            : angle < " << fixed(opt.angle_limit, 2) << " will be rejected\n";
        else
            std::cout << "  Angle checking            : disabled\n";
        std::cout << "  Regroup                   : " << (opt.regroup ? "enabled" : "disabled") << '\n';
    }
    AtomList work = atoms;
    if (!opt.cartesian) atomlist::atoms_frac_to_cart(work, cell);
    BondList found;
    // Points into the caller's options, without a copy; null stands for no grouping.
    const std::vector<int>* groups = opt.groups ? &*opt.groups : nullptr;
    search(work, cell, found, opt.angle_check, opt.min_offset, opt.max_offset, opt.angle_limit, opt.print_level,
           groups, opt.group_mode, opt.use_radii);
    // On fractional atoms and without groups, the bonds found are those the
    // search of the regrouping would find again on atoms it leaves in place.
    if (opt.regroup)
        regroup(atoms, found, cell, space_group, opt.angle_check, opt.min_offset, opt.max_offset, opt.angle_limit,
                opt.use_radii, !groups && !opt.cartesian);
    if (opt.print_level >= 1) {
        std::cout << "\n  " << found.size() << " bonds were found\n";
        if (!found.empty()) {
            std::vector<std::string> names;
            // Labels in atom order, so that a bond's atom number finds its name.
            for (const auto& a : atoms) names.push_back(a.label);
            connect_mod::ReportParts parts;
            parts.bonds = &found;
            connect_mod::write_connectivity_report(names, parts, std::cout);
        }
        std::cout << '\n' << rule << '\n';
    }
    if (bonds) {
        // Modes 1 and 2 search around a list of atoms, so the result is added to the bonds the
        // caller holds; mode 3 gives a group for each atom, and the result replaces them. With a
        // null bonds the result is only reported.
        if (groups && opt.group_mode != 3)
            connect_mod::bonds_append(*bonds, found);
        else
            connect_mod::bonds_assign(*bonds, found);
    }
}

void regroup_fragments(AtomList& atoms, BondList& bonds, const unit_cell::CELL_TYPE& cell,
                       const spginfom::SPACEG_TYPE& space_group, bool angle_check, float min_offset,
                       float max_offset, float angle_limit, bool use_radii) {
    // The last argument says that the bonds did not come from a search made here, so with more
    // than one fragment they are searched again even when no atom moves.
    regroup(atoms, bonds, cell, space_group, angle_check, min_offset, max_offset, angle_limit, use_radii, false);
}

}  // namespace bondsearch

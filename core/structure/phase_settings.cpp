/*
 * Changes the crystallographic setting of a phase and refills data derived from its atoms and
 * bonds. A setting change first transforms cell and group, then moves the atoms with the matrix
 * and origin shift this gave. The cell atoms, the correction list and the bonded groups are
 * refilled by their own functions, which the setting functions do not call, so a caller that uses
 * those lists must refill them afterwards.
 */
#include "core/structure/phase_settings.hpp"

#include <algorithm>
#include <cmath>

#include "core/crystal/element_data.hpp"
#include "core/crystal/mat3.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/atom_quantities.hpp"

namespace crystal_phase {

using unit_cell::at;
using unit_cell::Mat3;
using unit_cell::Vec3;

// ------------------------------------------------------------ SETTINGS

void atoms_transform_setting(AtomList& atoms, const Mat3& m, const Vec3& t) {
    for (auto& a : atoms) {
        const Vec3 r = unit_cell::mat_vec(m, atom_basic::atom_position(a));
        atom_basic::atom_set_position(a, {r[0] + t[0], r[1] + t[1], r[2] + t[2]});
        // Only the first term is tested, so an atom with beta[0] at zero or below has its new
        // position by now and skips just the tensor step.
        if (!(a.beta[0] > 0.0f)) continue;  // isotropic atoms keep their terms
        const numutil::Matrix<float> u = atom_basic::atom_aniso_matrix(a);
        numutil::Matrix<float> v(3, 3);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // One element of M u M^T; the result goes to a separate matrix because each
                // element needs the old u complete.
                float s = 0.0f;
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l) s += at(m, i, k) * u(k, l) * at(m, j, l);
                v(i, j) = s;
            }
        atom_basic::atom_set_aniso_matrix(a, v);
    }
}

namespace {

// Since x' = M(x - s) = Mx - Ms, the shift can be added after the matrix. With M the identity and
// s = (0.25, 0, 0), an atom at x = 0.25 moves to 0.
Vec3 minus_m_s(const Mat3& m, const Vec3& s) {
    const Vec3 ms = unit_cell::mat_vec(m, s);
    return {-ms[0], -ms[1], -ms[2]};
}

}  // namespace

void phase_to_standard_setting(CRYSTAL_PHASE_T& phase, int& status, std::ostream* listing) {
    // Set before the check, so that a phase without cell or group reports 1.
    status = 1;
    if (!phase_cell_and_group_set(phase)) return;
    Mat3 m{};
    Vec3 s{};
    unit_cell::transform_to_standard(phase.spacegroup, phase.cell, listing, status, &m, &s);
    if (status != 0) return;
    atoms_transform_setting(phase.atoms, m, minus_m_s(m, s));
}

void phase_change_setting(CRYSTAL_PHASE_T& phase, const spginfom::SPACEG_TYPE& group, std::ostream* listing) {
    if (!phase_cell_and_group_set(phase)) return;
    // The transformation works on a copy of the cell, so that a failure can return with the phase
    // untouched.
    unit_cell::CELL_TYPE cell = phase.cell;
    Mat3 m{};
    Vec3 s{};
    int status = 1;
    unit_cell::transform_setting(phase.spacegroup, group, cell, listing, status, &m, &s);
    if (status != 0) return;
    phase.cell = cell;
    // Must follow transform_setting, which takes the old group as its starting point.
    phase_set_spacegroup(phase, group);
    atoms_transform_setting(phase.atoms, m, minus_m_s(m, s));
}

// ------------------------------------------------------------ CELL ATOMS

void phase_expand_cell_atoms(CRYSTAL_PHASE_T& phase) {
    // A negative count would turn into a huge size in the cast below; clamped to 0 it gives an
    // empty list.
    const int n_op = std::max(phase.spacegroup.n_operators, 0);
    const std::size_t n_at = phase.atoms.size();
    phase.cell_atoms.assign(std::size_t(n_op) * n_at, atom_basic::ATOM_TYPE{});
    for (int i = 0; i < n_op; ++i) {
        for (std::size_t j = 0; j < n_at; ++j) {
            atom_basic::ATOM_TYPE image = phase.atoms[j];
            Vec3 r = atom_basic::atom_position(image);
            atomlist::apply_symop_in_place(r, phase.spacegroup.operators[std::size_t(i)]);
            const Vec3 shift = atomlist::wrap_into_cell(r);
            atom_basic::atom_set_position(image, r);
            image.source_atom = int(j) + 1;
            image.symop.op_number = i + 1;
            for (int k = 0; k < 3; ++k) image.symop.lattice_shift[std::size_t(k)] = int(std::lround(shift[std::size_t(k)]));
            // Operators form the outer blocks: with 3 atoms, operator 2 on atom 3 (i = 1, j = 2)
            // lands at index 5.
            phase.cell_atoms[std::size_t(i) * n_at + j] = image;
        }
    }
}

// ------------------------------------------------------------ OCCUPANCY CORRECTION

void phase_collect_doc_atoms(CRYSTAL_PHASE_T& phase) {
    phase.doc_atoms.clear();
    for (std::size_t i = 0; i < phase.atoms.size(); ++i)
        if (phase.atoms[i].doc_flag) phase.doc_atoms.push_back(int(i) + 1);
}

void phase_update_doc_state(CRYSTAL_PHASE_T& phase) {
    phase_collect_doc_atoms(phase);
    const std::size_t m = phase.doc_atoms.size();
    // Zero is tested first, so a phase without atoms gets 0 and not 1. With three atoms, one mark
    // gives 2 and three marks give 1.
    phase.doc_state = m == 0 ? 0 : (m == phase.atoms.size() ? 1 : 2);
}

void phase_set_doc_all(CRYSTAL_PHASE_T& phase, bool flag) {
    for (auto& a : phase.atoms) a.doc_flag = flag;
    phase.doc_state = flag ? 1 : 0;
    phase_collect_doc_atoms(phase);
}

void phase_set_doc_atom(CRYSTAL_PHASE_T& phase, int atom, bool flag) {
    if (atom < 1 || atom > int(phase.atoms.size())) return;
    phase.atoms[std::size_t(atom - 1)].doc_flag = flag;
    phase_update_doc_state(phase);
}

// Numbers outside 1..n are skipped one by one; the valid ones still take effect.
void phase_set_doc_atoms(CRYSTAL_PHASE_T& phase, std::span<const int> atoms, bool flag) {
    for (int k : atoms) phase_set_doc_atom(phase, k, flag);
}

// ------------------------------------------------------------ BOND VALENCE

float phase_global_instability_index(const CRYSTAL_PHASE_T& phase, std::span<const float> sums) {
    const std::size_t n = phase.atoms.size();
    if (n == 0) return 0.0f;
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& atom = phase.atoms[i];
        int v = atomlist::atom_species_charge(atom, phase.content);
        if (v == 0 && atom_basic::atom_z(atom) > 0)
            v = elements::main_oxidation_state(atom_basic::atom_element_number(atom));
        // The sign of the charge is dropped before comparing. Charges 2 and -2 with sums 1.8 and
        // 2.1 differ by 0.2 and -0.1, so the index is sqrt(0.05 / 2), about 0.16.
        const float d = float(std::abs(v)) - (i < sums.size() ? sums[i] : 0.0f);
        sum += d * d;
    }
    return std::sqrt(sum) / std::sqrt(float(n));
}

float phase_bv_max_distance(const CRYSTAL_PHASE_T& phase) {
    if (phase.bval_table.empty()) return 3.0f;
    // Starts from the first entry and not from 3.0, so a table whose limits are all shorter gives
    // its own maximum.
    float best = phase.bval_table.front().rmax;
    for (const auto& r : phase.bval_table) best = std::max(best, r.rmax);
    return best;
}

// ------------------------------------------------------------ BONDED GROUPS

void phase_group_atoms(CRYSTAL_PHASE_T& phase) {
    atomlist::bonds_to_groups(int(phase.atoms.size()), phase.bonds, phase.groups);
    // phase_build_fragments regroups only while this flag is false, so code that changes the bonds
    // has to clear it.
    phase.bonds_valid = true;
}

}  // namespace crystal_phase

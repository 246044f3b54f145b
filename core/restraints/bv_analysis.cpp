/*
 * Computes bond-valence sums for the atoms of a phase and the global instability index, and lists
 * them to a stream or a file. The directive runs the analysis, which prepares the pair parameters,
 * the symmetry-expanded cell atoms and the search grid, in that order, and then has the listing
 * made from them. These are kept in the phase object and shared by the later steps, so the
 * per-atom sums are valid only after the analysis has prepared them for the current atoms. Atom
 * numbers passed to the grid functions are 1-based.
 */
#include "core/restraints/bv_analysis.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "core/crystal/element_data.hpp"
#include "core/crystal/geometry.hpp"
#include "core/numerics/sort.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace bond_valence {

namespace {

// Bundles what the neighbour searches need; the grid must already have been built and filled from
// these cell atoms.
GridAtoms grid_atoms(const BvPhase& p) { return GridAtoms{p.cell_atoms, p.grid, p.dims, p.cell}; }

std::string four_decimals(float v) { return std::string(textutil::trim_both(numfmt::real_text(v, 4))); }

}  // namespace

// The operator loop is the outer one, so the copy of atom j (0-based) under operator s lies at s *
// n + j: with 3 atoms, atom 1 under operator 2 is element 7. The output list is cleared first and
// must not be the input list.
void expand_cell_atoms(const AtomList& atoms, const spginfom::SPACEG_TYPE& group, AtomList& cell_atoms) {
    const int n = static_cast<int>(atoms.size());
    const int ops = std::max(group.n_operators, 1);
    cell_atoms.clear();
    cell_atoms.reserve(static_cast<std::size_t>(n) * ops);
    for (int s = 0; s < ops; ++s) {
        spginfom::symmetry_operator op;
        if (group.n_operators > 0) op = group.operators[s];
        else op.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int j = 0; j < n; ++j) {
            atom_basic::ATOM_TYPE a = atoms[j];
            unit_cell::Vec3 y = spginfom::apply_symop_to_point(atom_basic::atom_position(a), op);
            for (int i = 0; i < 3; ++i) {
                // The lattice shift is taken before y[i] is overwritten by its fraction; in the
                // other order the information about the cell would be lost.
                a.symop.lattice_shift[i] = geometry::cell_shift(y[i]);
                y[i] = geometry::cell_fraction(y[i]);
            }
            atom_basic::atom_set_position(a, y);
            // Both numbers are stored 1-based, and lead from a cell atom back to its source atom
            // and operator.
            a.source_atom = j + 1;
            a.symop.op_number = s + 1;
            cell_atoms.push_back(a);
        }
    }
}

// The atom's element entry is a 1-based position in content, not an atomic number; outside the
// list the valence is 0. A charge given there goes before the tabulated oxidation state, and the
// sign is dropped because the sums are compared by size: charge -2 gives 2.
int atom_formal_valence(const atom_basic::ATOM_TYPE& atom, const elements::ElementList& content) {
    const int s = atom_basic::atom_z(atom);
    if (s < 1 || s > static_cast<int>(content.size())) return 0;
    const elements::ELEMENT_TYPE& e = content[s - 1];
    return std::abs(e.charge != 0 ? e.charge : elements::main_oxidation_state(e.atomic_number));
}

// Root mean square of formal valence minus bond-valence sum. Valences 2 and 2 with sums 1.9 and
// 2.2 give (0.01 + 0.04) / 2 = 0.025 and an index of about 0.158. Where the lists differ in
// length, only the common part counts.
float global_instability_index(const AtomList& atoms, const elements::ElementList& content,
                               const std::vector<float>& v) {
    const std::size_t n = std::min(atoms.size(), v.size());
    if (n == 0) return 0.0f;
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float d = static_cast<float>(atom_formal_valence(atoms[i], content)) - v[i];
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<float>(n));
}

void bond_valence_analysis(BvPhase& p, int mode, std::ostream* out, int& status) {
    status = 0;
    if (p.atoms.empty() || p.content.empty()) {
        status = 1;
        return;
    }
    if (mode == 1) bond_valence_setup(p.content, p.pairs);
    // Cell atoms that do not belong to these atoms would put the central
    // positions in the wrong place: they are made afresh as well.
    const std::size_t expected = p.atoms.size() * static_cast<std::size_t>(std::max(p.group.n_operators, 1));
    // Only the number of cell atoms is compared, so after atoms have moved or the group has
    // changed without changing that number, mode 1 is needed to renew them.
    if (mode == 1 || p.cell_atoms.size() != expected) expand_cell_atoms(p.atoms, p.group, p.cell_atoms);
    // The grid has to reach as far as the longest bond window among the pairs; 3.0 is used when
    // there are no pairs.
    const float r = pair_matrix_order(p.pairs) > 0 ? bond_valence_max(p.pairs) : 3.0f;
    connect_mod::build_cell_grid(p.grid, p.fold, p.cell, r, 1, p.dims);
    connect_mod::grid_fill_atoms(p.cell_atoms, p.grid, p.dims);
    if (out) bond_valence_gii(p, *out);
}

std::vector<AtomBondValence> bond_valence_atoms(BvPhase& p) {
    const GridAtoms g = grid_atoms(p);
    std::vector<AtomBondValence> result(p.atoms.size());
    for (int i = 1; i <= static_cast<int>(p.atoms.size()); ++i) {
        AtomBondValence& a = result[i - 1];
        a.grid_sum = atom_bond_valence_sum(g, i, p.atoms, p.pairs);
        // An atom without neighbours skips the listing below and keeps this value as its listed
        // sum.
        a.listed_sum = a.grid_sum;
        a.coordination = atom_coordination_number(g, i, p.atoms, p.pairs);
        if (a.coordination <= 0) continue;
        BondListing bonds;
        // The coordination number found above sets the size of the listing, so it has to be
        // computed first with the same grid and pairs.
        alloc_bond_entries(bonds, a.coordination);
        atom_bonds_with_valence(g, i, p.atoms, p.pairs, bonds, a.listed_sum);
        std::vector<int> keys, index(bonds.size());
        for (const bond_listing_record& r : bonds) keys.push_back(r.neighbour_atom);
        // Sorts an index instead of the records; the bonds are then copied in order of their
        // neighbour's atom number.
        numutil::indexx_i4b(keys, index);
        a.bonds.reserve(bonds.size());
        for (int k : index) a.bonds.push_back(bonds[k]);
    }
    return result;
}

void bond_valence_gii(BvPhase& p, std::ostream& out) {
    print_bond_valence_params(p.pairs, out);
    const std::vector<AtomBondValence> atoms = bond_valence_atoms(p);
    std::vector<float> v;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        out << "\nBV-sum of " << textutil::trim_right(p.atoms[i].label) << ": " << four_decimals(atoms[i].grid_sum)
            << "v.u.\n";
        if (!atoms[i].bonds.empty()) print_bonds_for_atom(p.atoms, p.group, atoms[i].bonds, out);
        // The index is formed from the listed sums, whereas the line printed for the atom shows
        // the grid sum. One value is added per atom, also for atoms without bonds, so v stays in
        // step with the atom list.
        v.push_back(atoms[i].listed_sum);
    }
    out << "\nGlobal instability index GII = " << four_decimals(global_instability_index(p.atoms, p.content, v))
        << "v.u.\n";
}

int bvcalc_directive(BvPhase& p, std::string_view arguments, std::ostream& standard_output,
                     errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    // Only the first word is used as file name: "  out.txt more" gives "out.txt". Blank arguments
    // send the listing to the standard output.
    std::string name(arguments);
    const auto a = name.find_first_not_of(charclass::kBlankOrTab);
    name = a == std::string::npos ? std::string() : name.substr(a);
    const auto b = name.find_first_of(charclass::kBlankOrTab);
    if (b != std::string::npos) name.resize(b);
    int status = 0;
    if (name.empty()) {
        bond_valence_analysis(p, 1, &standard_output, status);
        if (status != 0) errormod::error_set(error, "BVCALC: the phase has no atoms or no cell content");
        return status;
    }
    // The listing is made in full before the file is written, and the file
    // replaces an old one only when it was written completely.
    std::ostringstream text;
    bond_valence_analysis(p, 1, &text, status);
    if (status != 0) {
        errormod::error_set(error, "BVCALC: the phase has no atoms or no cell content");
        return status;
    }
    // The temporary name lies in the same directory as the target, so the rename does not have to
    // cross file systems.
    const std::string temporary = name + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file) file << text.str();
        // Flushing brings a write error to light before the rename, while the old file is still in
        // place.
        if (!file || !file.flush()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            errormod::error_set(error, "BVCALC: cannot write the file " + name);
            return 1;
        }
    }
    std::error_code ec;
    // The error-code form reports failure without throwing, so the temporary file can be removed
    // and the error set.
    std::filesystem::rename(temporary, name, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        errormod::error_set(error, "BVCALC: cannot write the file " + name);
        return 1;
    }
    return 0;
}

}  // namespace bond_valence

// Times the bond search of the structure readers on large structures: the
// pair search over every pair of atoms against the box grid (both must give
// the same bonds; the program exits 1 if they differ), and the whole read of
// the same atoms as an XYZ list through the read dispatcher.
//
// With -c, every CIF of a folder is read in card mode instead (as the
// database build reads it), and the share of the bond search is timed.
//
// Usage: bench_bonds [-n runs] [structure files ...]
//        bench_bonds -c folder
// (default: the protein structures of the shared data, large-structures/)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchtime.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/formats/cif_atoms.hpp"
#include "core/formats/structure_files.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/install.hpp"
#include "core/structure/atom_bonds.hpp"
#include "core/structure/atom_frames.hpp"

namespace {

using benchutil::Clock;
using benchutil::median;
using benchutil::msSince;

bool same(const connect_mod::BondList& a, const connect_mod::BondList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].atom1 != b[k].atom1 || a[k].atom2 != b[k].atom2 || a[k].length != b[k].length) return false;
    return true;
}

}  // namespace

// Every CIF of the folder read in card mode: the whole read, and the bond
// search alone on the atoms of each read (as the dispatcher runs it).
int card_reads(const std::string& folder) {
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".cif") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    double read_ms = 0, bond_ms = 0;
    std::size_t read = 0, bonds = 0;
    for (const auto& path : paths) {
        structure_files::StructureReadRequest request;
        request.quiet = true;
        request.card_mode = true;
        structure_files::StructureReadResult result;
        errormod::ERROR_TYPE err;
        auto t0 = Clock::now();
        const int status = structure_files::read_structure_file(path.string(), request, result, err);
        read_ms += msSince(t0);
        if (status != 0 || result.atoms.empty()) continue;
        ++read;
        bondsearch::FindBondsOptions options;
        options.angle_check = result.atoms.size() <= 500;
        spginfom::SPACEG_TYPE group;
        if (result.structure.has_spacegroup) group = result.structure.spacegroup;
        else spginfom::set_spacegroup(group);
        connect_mod::BondList found;
        t0 = Clock::now();
        bondsearch::find_bonds(result.atoms, &found, result.cell, group, options);
        bond_ms += msSince(t0);
        bonds += found.size();
    }
    std::printf("| CIF files | read | bonds | card-mode reads | their bond search |\n|---|---|---|---|---|\n");
    std::printf("| %zu | %zu | %zu | %.0f ms | %.0f ms |\n", paths.size(), read, bonds, read_ms, bond_ms);
    return 0;
}

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> files;
    std::string card_folder;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-n") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "-c") && i + 1 < argc) card_folder = argv[++i];
        else files.push_back(argv[i]);
    }
    if (files.empty())
        for (const char* f : {"pdb_1ace.cif", "pdb_1zrt.cif", "pdb_4hir.cif"})
            files.push_back(std::string(VELMO_SHARED_DATA_DIR) + "/large-structures/" + f);
    fragmentmod::install_connectivity_tables();
    errormod::ERROR_TYPE err;
    chemtables::load_chemical_tables(VELMO_DATA_DIR "/", err);
    if (err.error) {
        std::fprintf(stderr, "%s\n", err.message.c_str());
        return 1;
    }
    if (!card_folder.empty()) return card_reads(card_folder);
    std::printf("| structure | atoms | bonds | every pair | box grid | XYZ read through the dispatcher |\n");
    std::printf("|---|---|---|---|---|---|\n");
    int status = 0;
    for (const std::string& file : files) {
        std::vector<cif_frm::CIF_STRUCTURE_T> blocks = cif_frm::read_cif_structure(file, cif_frm::CifReadOptions{});
        if (blocks.empty() || blocks[0].status(false).error) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        atom_basic::AtomList atoms;
        unit_cell::CELL_TYPE cell;
        cif_frm::cif_structure_atoms(blocks[0], cif_frm::CifAtomOptions{}, atoms, cell);
        atomlist::atoms_frac_to_cart(atoms, cell);

        std::vector<double> every_ms, grid_ms, read_ms;
        connect_mod::BondList every, grid;
        for (int run = 0; run < runs; ++run) {
            atomlist::BondSearchOptions o;
            o.pairs = atomlist::PairSearch::every_pair;
            auto t0 = Clock::now();
            atomlist::search_bonds_by_table(atoms, cell, every, o);
            every_ms.push_back(msSince(t0));
            o.pairs = atomlist::PairSearch::box_grid;
            t0 = Clock::now();
            atomlist::search_bonds_by_table(atoms, cell, grid, o);
            grid_ms.push_back(msSince(t0));
        }
        if (!same(every, grid)) {
            std::fprintf(stderr, "%s: the box grid gives other bonds than every pair\n", file.c_str());
            status = 1;
        }

        // The same atoms as an XYZ list, read (and completed) by the dispatcher.
        std::string xyz = std::to_string(atoms.size()) + "\nbench\n";
        char line[128];
        for (const auto& a : atoms) {
            std::snprintf(line, sizeof line, "%s %.4f %.4f %.4f\n", atom_basic::atom_element_symbol_trim(a).c_str(),
                          double(a.x), double(a.y), double(a.z));
            xyz += line;
        }
        for (int run = 0; run < runs; ++run) {
            structure_files::StructureReadRequest request;
            request.quiet = true;
            structure_files::StructureReadResult result;
            auto t0 = Clock::now();
            structure_files::read_structure_source(fileutil::TEXT_SOURCE::borrow(xyz, "bench.xyz"), request, result, err);
            read_ms.push_back(msSince(t0));
        }
        std::printf("| %s | %zu | %zu | %.0f ms | %.1f ms | %.0f ms |\n",
                    std::filesystem::path(file).filename().c_str(), atoms.size(), grid.size(), median(every_ms),
                    median(grid_ms), median(read_ms));
    }
    return status;
}

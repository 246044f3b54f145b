// Times the bond search of the structure readers on large structures: the
// pair search over every pair of atoms against the box grid (both must give
// the same bonds; the program exits 1 if they differ), and the whole read of
// the same atoms as an XYZ list through the read dispatcher.
//
// With -c, every CIF of a folder is read in card mode instead (as the
// database build reads it), and the share of the bond search is timed.
// With --one-site, CIFs of N atoms on one site (rows of occupancy 1/N)
// beside an oxygen are read in card mode, for each N given; with -w DIR
// each is also written to DIR/N/1.cif, a folder for a database build.
//
// Usage: bench_bonds [-n runs] [structure files ...]
//        bench_bonds -c folder
//        bench_bonds [-n runs] [-w folder] --one-site N ...
// (default: the protein structures of the shared data, large-structures/)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// N iron rows on one site of a 10 A cell in P 1, each of occupancy 1/N, and
// an oxygen 1.9 A from them: the site's rows bond to the oxygen, never to
// each other.
std::string one_site_cif(int n) {
    std::string text = "data_one_site\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
                       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                       "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n";
    char row[96];
    for (int k = 1; k <= n; ++k) {
        std::snprintf(row, sizeof row, "Fe%d Fe 0.1 0.2 0.3 %.8f\n", k, 1.0 / n);
        text += row;
    }
    return text + "O1 O 0.1 0.2 0.49 1\n";
}

// The card-mode read of one_site_cif(N) for each N: its median, and its
// ratio to the first N's.
int one_site_reads(const std::vector<int>& counts, int runs, const std::string& folder) {
    std::printf("| atoms on the site | bonds | card-mode read | against the first |\n|---|---|---|---|\n");
    double first = 0;
    for (const int n : counts) {
        const std::string text = one_site_cif(n);
        if (!folder.empty()) {
            const std::filesystem::path dir = std::filesystem::path(folder) / std::to_string(n);
            std::filesystem::create_directories(dir);
            std::ofstream((dir / "1.cif").string(), std::ios::binary) << text;
        }
        std::vector<double> ms;
        std::size_t bonds = 0;
        for (int run = 0; run < runs; ++run) {
            structure_files::StructureReadRequest request;
            request.quiet = true;
            request.card_mode = true;
            structure_files::StructureReadResult result;
            errormod::ERROR_TYPE err;
            const auto t0 = Clock::now();
            const int status = structure_files::read_structure_source(
                fileutil::TEXT_SOURCE::borrow(text, "one_site.cif"), request, result, err);
            ms.push_back(msSince(t0));
            if (status != 0) {
                std::fprintf(stderr, "%d atoms on one site: %s\n", n, err.message.c_str());
                return 1;
            }
            bonds = result.bonds.size();
        }
        const double t = median(ms);
        if (first == 0) first = t;
        std::printf("| %d | %zu | %.1f ms | %.2f× |\n", n, bonds, t, t / first);
    }
    return 0;
}

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> files;
    std::string card_folder;
    bool one_site = false;
    std::string write_folder;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-n") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "-c") && i + 1 < argc) card_folder = argv[++i];
        else if (!std::strcmp(argv[i], "--one-site")) one_site = true;
        else if (!std::strcmp(argv[i], "-w") && i + 1 < argc) write_folder = argv[++i];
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
    if (one_site) {
        std::vector<int> counts;
        for (const std::string& f : files) counts.push_back(std::max(1, std::atoi(f.c_str())));
        if (counts.empty()) counts = {2500, 10000};
        return one_site_reads(counts, runs, write_folder);
    }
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

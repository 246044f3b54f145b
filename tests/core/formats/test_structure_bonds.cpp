// Bonds of structures read through the dispatcher: the box-grid pair search
// of the bond search gives the bonds of the every-pair search.
#include "core/formats/cif_atoms.hpp"
#include "core/formats/structure_files.hpp"
#include "core/structure/atom_bonds.hpp"
#include "core/structure/atom_frames.hpp"
#include "structure_fixture.hpp"

#include <filesystem>
#include <limits>

using namespace cif_frm;
using namespace format_tests;

namespace {

const std::string kSource = VELMO_SOURCE_DIR;

StructureReadRequest quiet_request(bool card = false) {
    StructureReadRequest r;
    r.quiet = true;
    r.card_mode = card;
    return r;
}

// The atoms of a CIF block as the file gives them, before any completion.
void raw_cif(const std::string& path, atom_basic::AtomList& atoms, unit_cell::CELL_TYPE& cell,
             spginfom::SPACEG_TYPE& group) {
    CifReadOptions options;
    std::vector<CIF_STRUCTURE_T> blocks = read_cif_structure(path, options);
    ASSERT_FALSE(blocks.empty()) << path;
    const CIF_STRUCTURE_T& s = blocks[0];
    ASSERT_FALSE(s.status(false).error) << path << ": " << s.status(false).message;
    cif_structure_atoms(s, CifAtomOptions{}, atoms, cell);
    if (s.has_spacegroup) group = s.spacegroup;
    else spginfom::set_spacegroup(group);
}

}  // namespace

// ---- The box grid against every pair --------------------------------------

namespace {

connect_mod::BondList search(const atom_basic::AtomList& cartesian, const unit_cell::CELL_TYPE& cell,
                             atomlist::BondSearchOptions options, atomlist::PairSearch pairs) {
    options.pairs = pairs;
    connect_mod::BondList bonds;
    atomlist::search_bonds_by_table(cartesian, cell, bonds, options);
    return bonds;
}

// Same bonds in the same order, to the last bit of every length.
void expect_grid_equals_every_pair(const atom_basic::AtomList& cartesian, const unit_cell::CELL_TYPE& cell,
                                   const atomlist::BondSearchOptions& options, const std::string& what,
                                   bool expect_bonds = true) {
    const connect_mod::BondList every = search(cartesian, cell, options, atomlist::PairSearch::every_pair);
    const connect_mod::BondList grid = search(cartesian, cell, options, atomlist::PairSearch::box_grid);
    const connect_mod::BondList automatic = search(cartesian, cell, options, atomlist::PairSearch::automatic);
    if (expect_bonds) {
        EXPECT_FALSE(every.empty()) << what;
    }
    ASSERT_EQ(grid.size(), every.size()) << what;
    ASSERT_EQ(automatic.size(), every.size()) << what;
    for (std::size_t k = 0; k < every.size(); ++k) {
        for (const connect_mod::BondList* b : {&grid, &automatic}) {
            EXPECT_EQ((*b)[k].atom1, every[k].atom1) << what << " bond " << k + 1;
            EXPECT_EQ((*b)[k].atom2, every[k].atom2) << what << " bond " << k + 1;
            EXPECT_EQ((*b)[k].length, every[k].length) << what << " bond " << k + 1;
            EXPECT_EQ((*b)[k].tolerance, every[k].tolerance) << what;
            EXPECT_EQ((*b)[k].kind, every[k].kind) << what;
        }
    }
}

atom_basic::AtomList cartesian_atoms(const std::string& path, unit_cell::CELL_TYPE& cell) {
    atom_basic::AtomList atoms;
    spginfom::SPACEG_TYPE group;
    raw_cif(path, atoms, cell, group);
    atomlist::atoms_frac_to_cart(atoms, cell);
    return atoms;
}

}  // namespace

// Real structures of every size, with every option of the search that
// changes which pairs are tested or how far a bond reaches.
TEST(StructureBonds, BoxGridFindsTheBondsOfEveryPairOnRealStructures) {
    load_all_tables();
    const char* files[] = {
        "/tests/data/connect/cod_2007300_C11H12N2O5.cif",   // organic, P 1
        "/tests/data/formats/cif/cod-sample/1501469.cif",   // copper complex
        "/tests/data/formats/cif/cod-sample/2006998.cif",   // organic sulfonate
        "/samples/cif/CaCO3_calcite_9009668.cif",           // three atoms
        "/tests/data/formats/pdb_1ace_first1500.xyz",   // 1500 protein atoms
    };
    for (const char* f : files) {
        const std::string path = kSource + f;
        unit_cell::CELL_TYPE cell;
        atom_basic::AtomList atoms;
        if (std::string(f).ends_with(".xyz")) {
            StructureReadResult r;
            errormod::ERROR_TYPE err;
            ASSERT_EQ(read_structure_file(path, quiet_request(), r, err), 0) << path << ": " << err.message;
            atoms = r.atoms;
            cell = r.cell;
            atomlist::atoms_frac_to_cart(atoms, cell);
        } else {
            ASSERT_NO_FATAL_FAILURE(atoms = cartesian_atoms(path, cell));
        }
        const bool tiny = atoms.size() < 4;
        atomlist::BondSearchOptions plain;
        expect_grid_equals_every_pair(atoms, cell, plain, std::string(f) + " plain", !tiny);
        atomlist::BondSearchOptions wide;
        wide.upper_offset = 0.45f;
        wide.lower_offset = -0.2f;
        wide.use_radii = true;
        wide.angle_check = atoms.size() <= 500;
        expect_grid_equals_every_pair(atoms, cell, wide, std::string(f) + " offsets, radii", !tiny);
        atomlist::BondSearchOptions narrow;
        narrow.upper_offset = -0.3f;
        expect_grid_equals_every_pair(atoms, cell, narrow, std::string(f) + " narrowed", false);

        // Subsets: the first third in mode 1 and 2 (duplicates and numbers
        // outside the list included), and alternating groups in mode 3.
        std::vector<int> subset{static_cast<int>(atoms.size()) + 5, 0};
        for (int i = 1; i <= static_cast<int>(atoms.size()) / 3 + 1; ++i) subset.push_back(i);
        subset.push_back(1);
        std::vector<int> groups;
        for (std::size_t i = 0; i < atoms.size(); ++i) groups.push_back(static_cast<int>(i % 3));
        for (int mode : {1, 2, 3}) {
            atomlist::BondSearchOptions o;
            o.subset = mode == 3 ? &groups : &subset;
            o.mode = mode;
            expect_grid_equals_every_pair(atoms, cell, o, std::string(f) + " mode " + std::to_string(mode), false);
        }
    }
}

// The whole of the large protein structures of the shared data, when present.
TEST(StructureBonds, BoxGridFindsTheBondsOfEveryPairOnLargeStructures) {
    load_all_tables();
    const std::filesystem::path dir = kSource + "/../shared/data/large-structures";
    if (!std::filesystem::exists(dir / "pdb_1ace.cif")) GTEST_SKIP() << "no shared data on this machine";
    for (const char* f : {"pdb_1ace.cif", "pdb_1zrt.cif"}) {
        unit_cell::CELL_TYPE cell;
        atom_basic::AtomList atoms;
        ASSERT_NO_FATAL_FAILURE(atoms = cartesian_atoms((dir / f).string(), cell));
        ASSERT_GT(atoms.size(), 3000u) << f;
        expect_grid_equals_every_pair(atoms, cell, {}, f);
    }
}

// Atoms the grid must pass over or hold apart: positions that are not
// finite, atoms without element, coincident atoms, and a molecule spread
// over a thousand Angstrom.
TEST(StructureBonds, BoxGridHandlesUnusualPositions) {
    load_all_tables();
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {10, 10, 10, 90, 90, 90});
    atom_basic::AtomList atoms;
    for (int i = 0; i < 80; ++i) {
        const float x = 1.5f * static_cast<float>(i % 40), far = i >= 40 ? 1000.0f : 0.0f;
        atoms.push_back(make_atom("C", "C", x + far, 0.1f * static_cast<float>(i % 3), far, 1.0f));
    }
    atoms.push_back(make_atom("O", "O", 0.0f, 0.0f, 0.0f, 1.0f));  // on top of atom 1
    atoms.push_back(make_atom("N", "N", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f));
    atoms.push_back(make_atom("N", "N", std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 1.0f));
    atoms.push_back(make_atom("X", "C", 1.4f, 0.0f, 0.0f, 1.0f));
    atoms.back().element_index = 0;
    atomlist::BondSearchOptions radii;
    radii.use_radii = true;
    expect_grid_equals_every_pair(atoms, cell, {}, "unusual");
    expect_grid_equals_every_pair(atoms, cell, radii, "unusual with radii");
}

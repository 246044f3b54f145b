// Bonds of structures read through the dispatcher: a CIF comes with the
// bonds the same structure has in the other formats, and the box-grid pair
// search of the bond search gives the bonds of the every-pair search.
#include "core/formats/cif_atoms.hpp"
#include "core/formats/structure_files.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/structure/atom_bonds.hpp"
#include "core/structure/atom_frames.hpp"
#include "structure_fixture.hpp"
#include "tests/core/temp_folder.hpp"

#include <filesystem>
#include <limits>
#include <map>

using namespace cif_frm;
using namespace structure_files;
using namespace structure_phase;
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

// Each real structure is read from its CIF and, written by the program's own
// writer, from a SHELX file (same cell and space group) and an XYZ list
// (Cartesian, the default cell, P 1).  All three reads come with the same
// bonds between the same atoms.
TEST(StructureBonds, CifReadsHaveTheBondsOfTheSameStructureInAnotherFormat) {
    load_all_tables();
    struct Case {
        const char* cif;
        const char* other;  // extension of the second format
        std::size_t bonds;  // expected number of bonds
    } cases[] = {
        // 3-acetamido-2-nitrobenzyl acetate, P 1: 18 bonds between non-H atoms, 12 to H
        {"/tests/data/connect/cod_2007300_C11H12N2O5.cif", "res", 30},
        {"/tests/data/connect/cod_2007300_C11H12N2O5.cif", "xyz", 30},
        // calcite, R -3 c: the C-O bond of the asymmetric unit, gathered by symmetry
        {"/samples/cif/CaCO3_calcite_9009668.cif", "res", 0},
        // a copper complex in P 21/c (COD 1501469), 42 atoms
        {"/tests/data/formats/cif/cod-sample/1501469.cif", "res", 0},
    };
    const testfiles::TempFolder folder("structure_bonds");
    const std::filesystem::path dir = folder.path();
    for (const Case& c : cases) {
        const std::string path = kSource + c.cif;
        StructureReadResult from_cif;
        errormod::ERROR_TYPE err;
        ASSERT_EQ(read_structure_file(path, quiet_request(), from_cif, err), 0) << path << ": " << err.message;
        EXPECT_TRUE(from_cif.completed) << path;
        if (c.bonds) {
            EXPECT_EQ(from_cif.bonds.size(), c.bonds) << path;
        } else {
            EXPECT_FALSE(from_cif.bonds.empty()) << path;
        }

        atom_basic::AtomList atoms;
        unit_cell::CELL_TYPE cell;
        spginfom::SPACEG_TYPE group;
        ASSERT_NO_FATAL_FAILURE(raw_cif(path, atoms, cell, group));
        StructureWriteRequest w;
        w.atoms = &atoms;
        w.cell = &cell;
        w.spacegroup = &group;
        w.content = &from_cif.content;
        w.title = "bonds";
        const std::string written = (dir / (std::string("structure.") + c.other)).string();
        ASSERT_EQ(write_structure_file(written, w, err), 0) << err.message;
        StructureReadResult from_other;
        ASSERT_EQ(read_structure_file(written, quiet_request(), from_other, err), 0) << written << ": " << err.message;
        // The SHELX writer puts each hydrogen atom after the others; the XYZ
        // read keeps the order but labels anew.  Atoms are matched by label
        // where the labels are kept, else by position in the list.
        ASSERT_EQ(from_other.atoms.size(), from_cif.atoms.size()) << path;
        std::map<std::string, int> number_of;
        for (std::size_t i = 0; i < from_cif.atoms.size(); ++i)
            number_of[from_cif.atoms[i].label] = static_cast<int>(i) + 1;
        const bool by_label = std::string(c.other) == "res";
        auto pairs_of = [](const connect_mod::BondList& bonds, auto&& number) {
            std::map<std::pair<int, int>, float> out;
            for (const auto& b : bonds) {
                const int i = number(b.atom1), j = number(b.atom2);
                out[{std::min(i, j), std::max(i, j)}] = b.length;
            }
            return out;
        };
        const auto expected = pairs_of(from_cif.bonds, [](int k) { return k; });
        const auto found = pairs_of(from_other.bonds, [&](int k) {
            return by_label ? number_of.at(from_other.atoms[static_cast<std::size_t>(k - 1)].label) : k;
        });
        ASSERT_EQ(found.size(), expected.size()) << path << " against " << c.other;
        for (const auto& [pair, length] : expected) {
            ASSERT_TRUE(found.count(pair)) << path << " against " << c.other << ": no bond "
                                           << from_cif.atoms[pair.first - 1].label << "-"
                                           << from_cif.atoms[pair.second - 1].label;
            // the writers round the positions to 4 or 5 decimals
            EXPECT_NEAR(found.at(pair), length, 2e-3f) << path << " against " << c.other;
        }
    }
}

// The directives and the database build read CIFs through the same road:
// a card read comes with the bonds the directives' read finds, between the
// same atoms at the same places (a molecule in P 1, a copper complex in
// P 21/c).
TEST(StructureBonds, CifPhasesAndCardReadsComeWithTheirBonds) {
    load_all_tables();
    const std::string path = kSource + "/tests/data/connect/cod_2007300_C11H12N2O5.cif";
    crystal_phase::CRYSTAL_PHASE_T phase;
    PhaseReadNames names;
    StructureReadResult r;
    errormod::ERROR_TYPE err;
    ASSERT_EQ(read_structure_phase(path, quiet_request(), 1.54056f, 0, phase, &names, r, err), 0) << err.message;
    EXPECT_EQ(phase.bonds.size(), 30u);
    EXPECT_FALSE(names.formula.empty());
    for (const auto& b : phase.bonds) {
        ASSERT_GE(b.atom1, 1);
        ASSERT_LE(b.atom2, static_cast<int>(phase.atoms.size()));
        EXPECT_GT(b.length, 0.8f);
        EXPECT_LT(b.length, 1.6f);
    }
    for (const char* file : {"/tests/data/connect/cod_2007300_C11H12N2O5.cif",
                             "/tests/data/formats/cif/cod-sample/1501469.cif"}) {
        const std::string p = kSource + file;
        StructureReadResult plain, card;
        ASSERT_EQ(read_structure_file(p, quiet_request(), plain, err), 0) << err.message;
        ASSERT_EQ(read_structure_file(p, quiet_request(true), card, err), 0) << err.message;
        ASSERT_FALSE(card.bonds.empty()) << file;
        ASSERT_EQ(card.bonds.size(), plain.bonds.size()) << file;
        for (std::size_t k = 0; k < card.bonds.size(); ++k) {
            EXPECT_EQ(card.bonds[k].atom1, plain.bonds[k].atom1) << file << " bond " << k + 1;
            EXPECT_EQ(card.bonds[k].atom2, plain.bonds[k].atom2) << file << " bond " << k + 1;
            EXPECT_EQ(card.bonds[k].length, plain.bonds[k].length) << file << " bond " << k + 1;
        }
        ASSERT_EQ(card.atoms.size(), plain.atoms.size()) << file;
        for (std::size_t k = 0; k < card.atoms.size(); ++k)
            EXPECT_EQ(atom_basic::atom_position(card.atoms[k]), atom_basic::atom_position(plain.atoms[k]))
                << file << " atom " << k + 1;
    }
}

// A block with two disorder groups.  The reader puts every atom of the
// block in group 1 and each atom of group 2 or above in a group of its own,
// so the atoms of the first group bond with the ordered ones, the others
// with nothing, and no bond joins two groups; the groups are cleared
// afterwards.
TEST(StructureBonds, CifDisorderGroupsAreNeverBondedToEachOther) {
    load_all_tables();
    const std::string text =
        "data_split\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
        "_symmetry_space_group_name_H-M 'P 1'\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_disorder_group\n"
        "C1 C 0.100 0.100 0.100 1 .\n"
        "C2A C 0.250 0.100 0.100 0.5 1\n"
        "C2B C 0.245 0.110 0.100 0.5 2\n"
        "C3A C 0.400 0.100 0.100 0.5 1\n"
        "C3B C 0.395 0.112 0.100 0.5 2\n";
    StructureReadResult r;
    errormod::ERROR_TYPE err;
    ASSERT_EQ(read_structure_source(fileutil::TEXT_SOURCE::borrow(text, "split.cif"), quiet_request(), r, err), 0)
        << err.message;
    std::vector<std::pair<int, int>> pairs;
    for (const auto& b : r.bonds) pairs.emplace_back(b.atom1, b.atom2);
    const std::vector<std::pair<int, int>> expected{{1, 2}, {2, 4}};
    EXPECT_EQ(pairs, expected);
    for (const auto& a : r.atoms) EXPECT_EQ(a.codes[0], 0) << a.label;
}

// A host's update of the atoms is not available: the atoms come back where
// they were (through Cartesian coordinates and back) and the call fails.
TEST(StructureBonds, UpdateFromAHostIsNotAvailable) {
    load_all_tables();
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {5.0f, 6.0f, 7.0f, 80.0f, 100.0f, 110.0f});
    atom_basic::AtomList atoms{make_atom("C1", "C", 0.1f, 0.2f, 0.3f, 1.0f), make_atom("O1", "O", 0.9f, -0.4f, 1.7f, 1.0f)};
    const atom_basic::AtomList before = atoms;
    const connect_mod::BondList bonds{{1, 2, 1.2f, 0.3f, 1}};
    errormod::ERROR_TYPE err;
    errormod::error_set(err, "an earlier error");
    const std::vector<int> numbers{2};
    EXPECT_EQ(update_atoms_unavailable(atoms, bonds, cell, err, &numbers), 1);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message, "Updating atoms from a host program is not supported");
    ASSERT_EQ(atoms.size(), before.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        EXPECT_NEAR(atoms[i].x, before[i].x, 1e-5f);
        EXPECT_NEAR(atoms[i].y, before[i].y, 1e-5f);
        EXPECT_NEAR(atoms[i].z, before[i].z, 1e-5f);
        EXPECT_EQ(atoms[i].label, before[i].label);
    }
}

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

// Rows that share one position (a site of many atoms) are walked as one
// place: each finds its partners, none another atom of its own position
// unless a window widened below 0 lets such atoms bond.  An atom of no
// element and one at an infinite position bond to nothing.
TEST(StructureBonds, BoxGridFindsTheBondsOfAtomsSharingAPosition) {
    load_all_tables();
    atom_basic::AtomList atoms;
    const auto add = [&](const char* element, float x, float y, float z) {
        atom_basic::ATOM_TYPE a;
        a.label = element + std::to_string(atoms.size() + 1);
        a.element_index = elements::element_entry_of_symbol(element);
        a.x = x;
        a.y = y;
        a.z = z;
        atoms.push_back(a);
    };
    for (int k = 0; k < 80; ++k) add(k % 2 ? "Fe" : "Mn", 2.0f, 2.0f, 2.0f);
    add("O", 3.9f, 2.0f, 2.0f);
    add("O", 2.0f, 0.1f, 2.0f);
    for (int k = 0; k < 30; ++k) add("Fe", 2.0f, 2.0f, 3.9f);  // a second shared site, 1.9 A away
    add("O", 2.0f, 2.0f, 2.0f);
    add("O", -0.0f, 2.0f, 2.0f);
    add("O", 0.0f, 2.0f, 2.0f);
    add("O", std::numeric_limits<float>::infinity(), 2.0f, 2.0f);
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f});
    atomlist::BondSearchOptions plain;
    expect_grid_equals_every_pair(atoms, cell, plain, "shared sites");
    atomlist::BondSearchOptions down_to_zero;
    down_to_zero.lower_offset = -4.0f;
    expect_grid_equals_every_pair(atoms, cell, down_to_zero, "shared sites, window down to 0");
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

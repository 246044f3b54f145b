// The structure formats against independent programs: what gemmi, cctbx,
// ASE and Open Babel read from our files and write for us (fixtures made by
// scripts/structure_format_oracles.py).
#include "core/crystal/displacement.hpp"
#include "core/formats/structure_files.hpp"
#include "core/formats/structure_formats.hpp"
#include "structure_fixture.hpp"

#include <map>

using namespace cif_frm;
using namespace structure_formats;
using namespace format_tests;

namespace {

// One atom as the other program reported it. element stays empty when the line gives no symbol.
// values starts with x, y, z; in the gemmi and cctbx fixtures index 3 is the occupancy column and
// the U values start at index 4.
struct OracleSite {
    std::string label, element;
    std::vector<float> values;
};

// sites keeps the order of the file, which the gemmi and ASE tests rely on when they compare by
// index. A first word that occurs twice keeps only its last line in keys.
struct Oracle {
    std::map<std::string, std::vector<std::string>> keys;  // first word -> rest of the line
    std::vector<OracleSite> sites;
};

// Splits each line on white space: lines starting with "site" become sites, the others go into
// keys under their first word. A site line without a label, or a value that is no number, throws,
// so a damaged fixture fails the test instead of being compared in part.
Oracle read_oracle(const std::string& path) {
    Oracle o;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key, w;
        words >> key;
        std::vector<std::string> rest;
        while (words >> w) rest.push_back(w);
        if (key == "site") {
            OracleSite s;
            s.label = rest.at(0);
            std::size_t first = 1;
            // The second word is an element symbol unless it starts with a digit or a minus sign.
            // "site C1 C 0.1 0.2 0.3" gives element C and values from the third word on, while
            // "site Si 0.47 0 0" has no element and its values start at the second word.
            if (rest.size() > 1 && !std::isdigit(static_cast<unsigned char>(rest[1][0])) && rest[1][0] != '-') {
                s.element = rest[1];
                first = 2;
            }
            // The words iso and aniso are dropped, so that the first U value sits at index 4 for
            // both kinds of atom.
            for (std::size_t i = first; i < rest.size(); ++i)
                if (rest[i] != "iso" && rest[i] != "aniso") s.values.push_back(std::stof(rest[i]));
            o.sites.push_back(s);
        } else {
            o.keys[key] = rest;
        }
    }
    return o;
}

// Skips the count and title lines and reads four words per atom until the text ends. The count is
// not checked here; the callers compare the number of positions with the atoms. A fifth column
// would be taken for the next symbol, so the fixtures must hold only the symbol and x, y, z.
std::vector<unit_cell::Vec3> xyz_file(const std::string& path) {
    std::istringstream in(read_file(path));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::vector<unit_cell::Vec3> out;
    for (std::string symbol; in >> symbol;) {
        unit_cell::Vec3 p;
        in >> p[0] >> p[1] >> p[2];
        out.push_back(p);
    }
    return out;
}

// The oracle line must hold six numbers in the order of cell_get_parameters, lengths first. One
// tolerance serves for lengths and angles. The size is asserted first because the loop indexes
// both lists.
void expect_cell(const std::vector<std::string>& oracle, const unit_cell::CELL_TYPE& cell, float tolerance) {
    const auto p = unit_cell::cell_get_parameters(cell);
    ASSERT_EQ(oracle.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(std::stof(oracle[static_cast<std::size_t>(i)]), p[static_cast<std::size_t>(i)], tolerance) << i;
}

// Compares atom by atom in file order, so a reader that reorders atoms fails here. A failed size
// assertion leaves only this helper, not the calling test, but it does keep the loop from running
// past the shorter list.
void expect_positions(const std::vector<unit_cell::Vec3>& expected, const AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                      float tolerance, const char* what) {
    ASSERT_EQ(expected.size(), atoms.size()) << what;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const auto c = cartesian(atoms[i], cell);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[static_cast<std::size_t>(k)], expected[i][static_cast<std::size_t>(k)], tolerance) << what << " atom " << i;
    }
}

// Internal coordinates fix a molecule only up to a rotation and a shift, so the distance of each
// pair is compared instead of the positions. Pairs run over i < j; five atoms would give ten. A
// mirror image has the same distances, so handedness is not checked.
void expect_distances(const std::vector<unit_cell::Vec3>& expected, const AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                      float tolerance, const char* what) {
    ASSERT_EQ(expected.size(), atoms.size()) << what;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        for (std::size_t j = i + 1; j < atoms.size(); ++j) {
            const auto p = cartesian(atoms[i], cell), q = cartesian(atoms[j], cell);
            const auto& r = expected[i];
            const auto& s = expected[j];
            EXPECT_NEAR(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]), std::hypot(r[0] - s[0], r[1] - s[1], r[2] - s[2]),
                        tolerance) << what << " " << i << "-" << j;
        }
}

const std::string kObabel = kOracle + "obabel/";

// 8π², the factor of U to B, worked out apart from the product (python:
// 8 * math.pi**2), so that the expected U of a B does not rest on it.
constexpr double kEightPiSquared = 78.95683520871486;

}  // namespace

// gemmi reads our CIF with the cell, group, operators and sites we wrote.
TEST(StructureOracles, GemmiReadsTheWrittenCif) {
    const Fixture f = formic_acid();
    const Oracle o = read_oracle(kOracle + "formic_cif_gemmi.txt");
    expect_cell(o.keys.at("cell"), f.cell, 1e-5f);
    EXPECT_EQ(o.keys.at("hm"), (std::vector<std::string>{"P", "1", "21/c", "1"}));
    EXPECT_EQ(std::stoi(o.keys.at("operators").at(0)), f.group.n_operators);
    ASSERT_EQ(o.sites.size(), f.atoms.size());
    for (std::size_t i = 0; i < f.atoms.size(); ++i) {
        const auto& a = f.atoms[i];
        const auto& s = o.sites[i];
        // Sites are matched by index here, so the order of the atoms in the written CIF counts as
        // well.
        EXPECT_EQ(s.label, a.label);
        EXPECT_EQ(s.element, atom_basic::atom_element_symbol_trim(a));
        EXPECT_NEAR(s.values[0], a.x, 1e-4f);
        EXPECT_NEAR(s.values[1], a.y, 1e-4f);
        EXPECT_NEAR(s.values[2], a.z, 1e-4f);
        EXPECT_NEAR(s.values[3], a.occupancy, 1e-4f);
        // The fixture atom holds B and gemmi reports U = B / 8π²; a B of 3.948 becomes 0.05.
        EXPECT_NEAR(s.values[4], a.b_iso / kEightPiSquared, 1e-4);
    }
}

// cctbx reads our SHELX file with the same cell, group, sites and U values.
TEST(StructureOracles, CctbxReadsTheWrittenShelxFile) {
    const Fixture f = formic_acid();
    const Oracle o = read_oracle(kOracle + "formic_res_cctbx.txt");
    expect_cell(o.keys.at("cell"), f.cell, 1e-5f);
    EXPECT_EQ(std::stoi(o.keys.at("number").at(0)), f.group.number);
    ASSERT_EQ(o.sites.size(), f.atoms.size());
    // The betas of the anisotropic atoms are turned into U with the reciprocal cell, which is the
    // same for all sites and so is worked out once.
    const auto r = unit_cell::reciprocal_cell_parameters(unit_cell::cell_get_parameters(f.cell));
    for (const auto& s : o.sites) {
        // Sites are found by label, so cctbx may list them in another order. This needs unique
        // labels, since the first match is taken. The assertion below must come before the
        // iterator is used.
        const auto it = std::find_if(f.atoms.begin(), f.atoms.end(), [&](const auto& a) { return a.label == s.label; });
        ASSERT_NE(it, f.atoms.end()) << s.label;
        EXPECT_EQ(s.element, atom_basic::atom_element_symbol_trim(*it));
        EXPECT_NEAR(s.values[0], it->x, 2e-5f);
        EXPECT_NEAR(s.values[1], it->y, 2e-5f);
        EXPECT_NEAR(s.values[2], it->z, 2e-5f);
        EXPECT_NEAR(s.values[3], 1.0f, 1e-5f);
        // A positive first beta marks an anisotropic atom. Its oracle line then holds ten numbers:
        // x, y, z, occupancy and six U values from index 4. Otherwise index 4 is the single
        // isotropic U.
        if (it->beta[0] > 0.0f) {
            const auto u = displacement::beta_to_u(it->beta, f.cell.recip_metric, {r[0], r[1], r[2]});
            ASSERT_EQ(s.values.size(), 10u);
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(s.values[static_cast<std::size_t>(4 + k)], u[static_cast<std::size_t>(k)], 1e-5f) << k;
        } else {
            EXPECT_NEAR(s.values[4], it->b_iso / kEightPiSquared, 1e-5);
        }
    }
}

// Our pw.x listing reader gives the cell and sites ASE finds.
TEST(StructureOracles, QuantumEspressoListingAgreesWithAse) {
    load_all_tables();
    const Oracle o = read_oracle(kOracle + "quartz_relax_ase.txt");
    auto src = TEXT_SOURCE::own(read_file(std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/listings/quartz_relax.pwo"),
                                "quartz_relax.pwo");
    // One recogniser must accept the listing and the other must not claim it. The reader is called
    // afterwards without a rewind, so asking what a source is must not spoil reading it.
    ASSERT_TRUE(is_qe_output(src));
    EXPECT_EQ(is_crystal_output(src), 0);
    AtomList atoms;
    unit_cell::CELL_TYPE cell;
    spginfom::SPACEG_TYPE group;
    errormod::ERROR_TYPE err;
    read_qe_output(src, atoms, cell, group, err);
    ASSERT_FALSE(err.error) << err.message;
    expect_cell(o.keys.at("cell"), cell, 2e-3f);
    ASSERT_EQ(atoms.size(), o.sites.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // The label in this fixture is the element symbol itself, so it is looked up in the
        // element table and compared as an index.
        EXPECT_EQ(atoms[i].element_index, elements::element_entry_of_symbol(o.sites[i].label));
        EXPECT_NEAR(atoms[i].x, o.sites[i].values[0], 1e-5f);
        EXPECT_NEAR(atoms[i].y, o.sites[i].values[1], 1e-5f);
        EXPECT_NEAR(atoms[i].z, o.sites[i].values[2], 1e-5f);
    }
}

// Open Babel reads our PDB, XYZ and MOPAC files at our positions.
TEST(StructureOracles, OpenBabelReadsOurFiles) {
    const Fixture f = formic_acid();
    // PDB coordinates have three decimals, so each can be off by 0.0005 from rounding alone; the
    // one tolerance for all three files leaves room for that.
    for (const char* file : {"read_formic_pdb.xyz", "read_formic_xyz.xyz", "read_formic_mop.xyz"})
        expect_positions(xyz_file(kObabel + file), f.atoms, f.cell, 2e-3f, file);
}

// Our readers read what Open Babel writes from the same molecule.
TEST(StructureOracles, OurReadersReadOpenBabelFiles) {
    load_all_tables();
    // The reference for each block below: Open Babel wrote all the files from this one molecule.
    // atoms and err are shared by the blocks, so each reader has to replace what the one before it
    // left.
    const std::vector<unit_cell::Vec3> molecule = xyz_file(kObabel + "written.xyz");
    const unit_cell::CELL_TYPE box;
    errormod::ERROR_TYPE err;
    AtomList atoms;
    auto source = [](const char* name) { return TEXT_SOURCE::own(read_file(kObabel + name), name); };
    {
        auto s = source("written.pdb");
        BondList bonds;
        bool from_file = false;
        std::string symbol;
        unit_cell::CELL_TYPE cell;
        read_pdb(s, cell, false, atoms, bonds, from_file, symbol, err);
        ASSERT_FALSE(err.error) << err.message;
        expect_positions(molecule, atoms, cell, 1e-3f, "pdb");
        EXPECT_TRUE(from_file);
        EXPECT_EQ(bonds.size(), 4u);  // the double bond listed twice is one bond
    }
    {
        auto s = source("written.mol2");
        BondList bonds;
        spginfom::SPACEG_TYPE group;
        unit_cell::CELL_TYPE cell;
        read_mol2_file(s, atoms, bonds, group, cell, err);
        ASSERT_FALSE(err.error) << err.message;
        ASSERT_EQ(atoms.size(), molecule.size());
        // x is compared as it is stored, without cartesian(), so a mol2 file read this way must
        // give its coordinates undivided by any cell length.
        for (std::size_t i = 0; i < atoms.size(); ++i) EXPECT_NEAR(atoms[i].x, molecule[i][0], 1e-4f);
        EXPECT_EQ(bonds.size(), 4u);
        EXPECT_NEAR(bonds[0].length, 1.2f, 1e-4f);
    }
    {
        auto s = source("written.xyz");
        read_coord_list(s, box, atoms, err);
        ASSERT_FALSE(err.error) << err.message;
        expect_positions(molecule, atoms, box, 1e-4f, "xyz");
    }
    {
        auto s = source("written.mop");
        read_zmt_file(s, box, atoms, err);
        // A Cartesian MOPAC file must be refused as a z-matrix. That attempt has already consumed
        // lines, hence the rewind, and the second reader has to clear the error the first one set.
        ASSERT_TRUE(err.error);
        s.rewind();
        read_mopac_file(s, box, atoms, err);
        ASSERT_FALSE(err.error) << err.message;
        expect_positions(molecule, atoms, box, 1e-4f, "mopac cartesian");
    }
    {
        auto s = source("written.mopin");
        read_zmt_file(s, box, atoms, err);
        ASSERT_FALSE(err.error) << err.message;
        // The atoms are built from distances and angles in a frame of the reader's own, so only
        // distances can agree with the molecule.
        expect_distances(molecule, atoms, box, 1e-3f, "mopac internal");
    }
    {
        auto s = source("written.fh");
        read_zmt(s, box, atoms, err);
        ASSERT_FALSE(err.error) << err.message;
        expect_distances(molecule, atoms, box, 2e-3f, "z-matrix");
    }
}

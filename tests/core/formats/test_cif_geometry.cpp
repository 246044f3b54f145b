// The geometry of the CIF writer: uncertainties of angles and torsions
// against numeric propagation, molecules completed across symmetry, and the
// molecule assembly before the molecular formats.
#include "core/formats/structure_files.hpp"
#include "core/formats/cif_writer.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/structure/molecule_assembly.hpp"
#include "core/structure/molecule_expansion.hpp"
#include "structure_fixture.hpp"
#include "tests/core/temp_folder.hpp"

#include "core/connect/bonds.hpp"
#include "core/crystal/geometry.hpp"
#include "core/util/numfmt.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

using namespace cif_frm;
using atom_basic::AtomList;
using connect_mod::BondList;
using spginfom::SPACEG_TYPE;
using unit_cell::CELL_TYPE;
using namespace structure_files;
using namespace structure_phase;
using namespace format_tests;

namespace {

const std::string kCod = std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/cif/cod-sample/";

crystal_phase::CRYSTAL_PHASE_T read_phase(const std::string& file) {
    load_all_tables();
    crystal_phase::CRYSTAL_PHASE_T phase;
    StructureReadRequest request;
    request.quiet = true;
    StructureReadResult result;
    errormod::ERROR_TYPE err;
    EXPECT_EQ(read_structure_phase(file, request, 1.54056f, 0, phase, nullptr, result, err), 0) << err.message;
    return phase;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The lines of the loop whose first tag begins with `tag`, up to the next
// empty line.
std::vector<std::string> loop_rows(const std::string& text, const std::string& tag) {
    const auto lines = lines_of(text);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(tag) == std::string::npos || i == 0 || lines[i - 1] != "loop_") continue;
        std::size_t k = i;
        while (k < lines.size() && lines[k].find('_') != std::string::npos && lines[k].find_first_not_of(' ') ==
                                                                                   lines[k].find('_'))
            ++k;
        for (; k < lines.size() && !lines[k].empty(); ++k) rows.push_back(lines[k]);
    }
    return rows;
}

}  // namespace

// The fixture of scripts/structure_format_oracles.py (esd): a triclinic cell
// and a chain of four atoms with fractional uncertainties.
TEST(CifGeometry, AngleAndTorsionUncertaintiesAgreeWithNumericPropagation) {
    load_all_tables();
    std::ifstream in(kOracle + "geometry_esd_numpy.txt");
    ASSERT_TRUE(in) << "oracle fixture missing";
    std::string word;
    std::array<float, 6> p{};
    in >> word;
    for (float& v : p) in >> v;
    CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, p);
    unit_cell::Vec3 x[4];
    std::array<float, 3> su[4];
    for (int k = 0; k < 4; ++k) in >> word >> x[k][0] >> x[k][1] >> x[k][2] >> su[k][0] >> su[k][1] >> su[k][2];
    std::map<std::string, std::pair<float, float>> expected;
    for (float value, esd; in >> word >> value >> esd;) expected[word] = {value, esd};
    ASSERT_EQ(expected.size(), 3u);

    auto d = [&](int i, int j) { return geometry::dist_orth(x[i], x[j], cell.orth); };
    const float a123 = cif_angle_esd({x[0], x[1], x[2]}, {su[0], su[1], su[2]}, cell, d(0, 1), d(1, 2));
    const float a234 = cif_angle_esd({x[1], x[2], x[3]}, {su[1], su[2], su[3]}, cell, d(1, 2), d(2, 3));
    const float t = cif_torsion_esd(x, su, cell, expected["torsion"].first);
    EXPECT_NEAR(a123, expected["angle123"].second, 2e-3 * expected["angle123"].second);
    EXPECT_NEAR(a234, expected["angle234"].second, 2e-3 * expected["angle234"].second);
    EXPECT_NEAR(t, expected["torsion"].second, 2e-3 * expected["torsion"].second);

    // Degenerate geometry gives no uncertainty instead of a division by 0.
    EXPECT_EQ(cif_angle_esd({x[0], x[1], x[2]}, {su[0], su[1], su[2]}, cell, 0.0f, d(1, 2)), 0.0f);
    const unit_cell::Vec3 straight[4] = {{0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}, {0.3f, 0.1f, 0.1f}, {0.3f, 0.3f, 0.1f}};
    EXPECT_EQ(cif_torsion_esd(straight, su, cell, 0.0f), 0.0f);

    // The writer puts them in parenthesis notation.
    AtomList atoms(4);
    for (int k = 0; k < 4; ++k) {
        atoms[std::size_t(k)] = make_atom(("C" + std::to_string(k + 1)).c_str(), "C", x[k][0], x[k][1], x[k][2], 2.0f);
        atoms[std::size_t(k)].su_xyz = su[k];
    }
    const BondList bonds{{1, 2}, {2, 3}, {3, 4}};
    SPACEG_TYPE group;
    spginfom::set_spacegroup(group, "P 1");
    CifWriteOptions options;
    options.bonds = &bonds;
    options.with_esd = true;
    const std::string text = cif_structure_text(atoms, cell, group, {}, options);
    const auto angles = loop_rows(text, "_geom_angle_atom_site_label_1");
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_EQ(angles[0], "C1 C2 C3 " + numfmt::value_esd_text(expected["angle123"].first, a123) + " . .");
    const auto torsions = loop_rows(text, "_geom_torsion_atom_site_label_1");
    ASSERT_EQ(torsions.size(), 1u);
    EXPECT_NE(torsions[0].find("C1 C2 C3 C4 " + numfmt::value_esd_text(expected["torsion"].first, t).substr(0, 6)),
              std::string::npos)
        << torsions[0];
}

// trans-N,N'-dimethylquinacridone (COD 2202108): half a molecule about an
// inversion centre in P 1 21/c 1.
TEST(CifGeometry, MoleculesAreCompletedAcrossSymmetry) {
    const auto phase = read_phase(kCod + "2202108.cif");
    const int n = int(phase.atoms.size());
    ASSERT_EQ(n, 21);
    AtomList expanded;
    BondList bonds;
    std::string note;
    const int generated = atomlist::expand_molecules(phase.atoms, phase.cell, phase.spacegroup, expanded, bonds, &note);
    EXPECT_TRUE(note.empty()) << note;
    ASSERT_EQ(generated, n);
    ASSERT_EQ(int(expanded.size()), 2 * n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(expanded[std::size_t(i)].label, phase.atoms[std::size_t(i)].label);
        EXPECT_EQ(atom_basic::geom_symmetry_text(expanded[std::size_t(i)]), ".");
    }
    // The images are the inversion images of the parents, one each.
    std::set<int> parents;
    const std::string code = atom_basic::geom_symmetry_text(expanded[std::size_t(n)]);
    for (int i = n; i < 2 * n; ++i) {
        const auto& a = expanded[std::size_t(i)];
        parents.insert(a.source_atom);
        EXPECT_EQ(atom_basic::geom_symmetry_text(a), code);
        EXPECT_EQ(a.symop.op_number, 3) << "inversion is the third operator of P 1 21/c 1";
    }
    EXPECT_EQ(parents.size(), std::size_t(n));
    // One molecule: every atom reached from atom 1 through the bonds.
    atomlist::MoleculeAssembly m = atomlist::assemble_molecule_c(expanded, bonds, phase.cell);
    EXPECT_EQ(m.molecules.size(), 1u);

    // The CIF loops: given labels with "." first in bonds; angles only about
    // the atoms of the asymmetric unit; every image named with its code.
    CifWriteOptions options;
    BondList asu_bonds;
    atomlist::determine_bonds(phase.atoms, phase.cell, asu_bonds, 30.0f);
    options.bonds = &asu_bonds;
    options.expand = true;
    const std::string text = cif_structure_text(phase.atoms, phase.cell, phase.spacegroup, phase.content, options);
    const auto bond_rows = loop_rows(text, "_geom_bond_atom_site_label_1");
    int across = 0;
    for (const auto& row : bond_rows) across += row.substr(row.rfind(' ') + 1) == code;
    EXPECT_EQ(across, 2) << "the two bonds of the central ring through the inversion centre";
    EXPECT_EQ(bond_rows.size(), asu_bonds.size() + 2);
    // Every angle about an atom of the asymmetric unit, with the images'
    // bonds counted, and none about an image.
    BondList completed;
    atomlist::determine_bonds(expanded, phase.cell, completed, 30.0f);
    std::size_t about_given = 0;
    for (int i = 1; i <= n; ++i) {
        const std::size_t k = std::size_t(connect_mod::atom_bond_count(completed, i));
        about_given += k * (k - 1) / 2;
    }
    EXPECT_EQ(loop_rows(text, "_geom_angle_atom_site_label_1").size(), about_given);
}

TEST(CifGeometry, NetworksStopGrowing) {
    const auto phase = read_phase(std::string(VELMO_SOURCE_DIR) +
                                  "/tests/data/formats/cif/reference/SiO2_quartz-alpha_5000035.cif");
    AtomList expanded;
    BondList bonds;
    std::string note;
    atomlist::expand_molecules(phase.atoms, phase.cell, phase.spacegroup, expanded, bonds, &note);
    EXPECT_FALSE(note.empty());
    EXPECT_LE(expanded.size(), phase.atoms.size() * std::size_t(phase.spacegroup.n_operators));
    // The atoms of the asymmetric unit have their whole coordination: four
    // oxygen atoms about silicon, two silicon atoms about oxygen.
    ASSERT_EQ(phase.atoms.size(), 2u);
    for (int i = 1; i <= 2; ++i) {
        const int z = atom_basic::atom_element_number(phase.atoms[std::size_t(i - 1)]);
        EXPECT_EQ(connect_mod::atom_bond_count(bonds, i), z == 14 ? 4 : 2) << "Z " << z;
    }
}

// 3-acetamido-2-nitrobenzyl acetate (COD 2007300, one molecule in P 1):
// the bond orders by element pair agree with RDKit's Kekule form.
TEST(MoleculeAssembly, BondOrdersAgreeWithRdkit) {
    auto phase = read_phase(kCod + "2007300.cif");
    std::ifstream in(kOracle + "nitrobenzyl_rdkit.txt");
    ASSERT_TRUE(in);
    std::string word;
    std::size_t atoms = 0;
    in >> word >> atoms;
    std::map<std::pair<std::string, int>, int> expected;
    std::string pair;
    for (int order, count; in >> word >> pair >> order >> count;) expected[{pair, order}] = count;
    ASSERT_EQ(phase.atoms.size(), atoms);
    // RDKit writes the nitro group charge-separated (N+=O, N-O-); the
    // assembly gives it the form with two N=O bonds.
    expected[{"N-O", 2}] += expected[{"N-O", 1}];
    expected.erase({"N-O", 1});

    BondList bonds;
    atomlist::determine_bonds(phase.atoms, phase.cell, bonds, 30.0f);
    const auto m = atomlist::assemble_molecule_c(phase.atoms, bonds, phase.cell);
    ASSERT_EQ(m.molecules.size(), 1u);
    EXPECT_EQ(m.molecules[0].size(), atoms);
    EXPECT_EQ(m.ring_count, 1);
    std::map<std::pair<std::string, int>, int> found;
    for (const auto& b : bonds) {
        std::string s1 = atom_basic::atom_element_symbol_trim(phase.atoms[std::size_t(b.atom1 - 1)]);
        std::string s2 = atom_basic::atom_element_symbol_trim(phase.atoms[std::size_t(b.atom2 - 1)]);
        if (s2 < s1) std::swap(s1, s2);
        ++found[{s1 + "-" + s2, b.kind}];
    }
    EXPECT_EQ(found, expected);
}

// Formic acid with H2 one cell away from its oxygen and an unbonded water
// oxygen: the molecule is made whole, the lone atom is a molecule of its own,
// a bond naming no atom is left alone.
TEST(MoleculeAssembly, GroupsMoleculesAndMakesThemWhole) {
    Fixture f = formic_acid();
    f.atoms[4].x += 1.0f;
    f.atoms.push_back(make_atom("O3", "O", 0.7f, 0.7f, 0.7f, 2.0f));
    BondList bonds = f.bonds;
    bonds.push_back({2, 99, 1.0f});
    const auto m = atomlist::assemble_molecule_c(f.atoms, bonds, f.cell);
    ASSERT_EQ(m.molecules.size(), 2u);
    EXPECT_EQ(m.molecules[0], (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(m.molecules[1], (std::vector<int>{6}));
    EXPECT_EQ(m.molecule_of, (std::vector<int>{1, 1, 1, 1, 1, 2}));
    EXPECT_NEAR(bonds[3].length, 0.97f, 0.02f);
    EXPECT_NEAR(f.atoms[4].x, formic_acid().atoms[4].x, 1e-5);
    EXPECT_EQ(bonds[0].kind, 2) << "C=O";
    EXPECT_EQ(bonds[1].kind, 1) << "C-OH";
    EXPECT_EQ(bonds[4].atom2, 99);
}

// The molecular formats without a writer assemble their molecules on copies:
// nothing is written and the caller's structure stays as it was.
TEST(MoleculeAssembly, MolecularFormatsLeaveTheCallersStructure) {
    Fixture f = formic_acid();
    f.atoms[4].x += 1.0f;
    f.bonds.push_back({2, 99, 1.0f});
    const Fixture before = f;
    StructureWriteRequest request;
    request.atoms = &f.atoms;
    request.bonds = &f.bonds;
    request.cell = &f.cell;
    errormod::ERROR_TYPE err;
    const testfiles::TempFolder folder("assembled");
    for (const char* name : {"m.sdf", "m.mol2"}) {
        const std::string path = folder / (std::string("assembled_") + name);
        EXPECT_EQ(write_structure_file(path, request, err), 0) << name;
        EXPECT_FALSE(std::filesystem::exists(path)) << name;
    }
    EXPECT_EQ(f.atoms[4].x, before.atoms[4].x);
    ASSERT_EQ(f.bonds.size(), before.bonds.size());
    for (std::size_t k = 0; k < f.bonds.size(); ++k) EXPECT_EQ(f.bonds[k].kind, before.bonds[k].kind);
}

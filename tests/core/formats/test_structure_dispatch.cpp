// The read dispatcher for the formats other than CIF: the completion steps,
// the output listings, the exchange store, and the CRYSTAL listings.
#include "core/formats/structure_files.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_phase.hpp"
#include "structure_fixture.hpp"
#include "tests/core/temp_folder.hpp"

#include <filesystem>

using namespace cif_frm;
using namespace structure_files;
using namespace structure_formats;
using namespace structure_phase;
using namespace format_tests;

namespace {

const std::string kListings = std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/listings/";

struct Quiet {
    std::vector<std::string> shown;
    Quiet() {
        errormod::set_report_mode(true, false);
        errormod::set_report_sink([this](const std::string& title, const std::string& text, errormod::BoxKind) {
            shown.push_back(title + ": " + text);
            return errormod::BoxAnswer::None;
        });
    }
    ~Quiet() {
        errormod::set_report_sink(nullptr);
        errormod::set_report_mode(false, false);
    }
};

}  // namespace

// A water molecule from an XYZ list comes back centred, labelled by species,
// with default B values, bonds from the bond search and its cell content.
TEST(StructureDispatch, CompletesAMoleculeFromAnXyzList) {
    load_all_tables();
    const std::string water = "3\nwater\nO 0.0 0.0 0.0\nH 0.96 0.0 0.0\nH -0.24 0.93 0.0\n";
    StructureReadResult r;
    errormod::ERROR_TYPE err;
    ASSERT_EQ(read_structure_source(TEXT_SOURCE::borrow(water, "w.xyz"), {}, r, err), 0) << err.message;
    ASSERT_TRUE(r.completed);
    ASSERT_EQ(r.atoms.size(), 3u);
    EXPECT_EQ(r.atoms[0].label, "O1");
    EXPECT_EQ(r.atoms[2].label, "H2");
    EXPECT_FLOAT_EQ(r.atoms[0].b_iso, 3.0f);
    EXPECT_FLOAT_EQ(r.atoms[1].b_iso, 6.0f);
    EXPECT_FLOAT_EQ(r.atoms[0].height, 800.0f);
    EXPECT_EQ(r.bonds.size(), 2u);
    EXPECT_EQ(r.content.size(), 2u);
    for (const auto& a : r.atoms) {
        EXPECT_GE(a.x, -0.1f);
        EXPECT_LT(a.x, 1.0f);
    }
    EXPECT_EQ(r.structure.block_name, "w.xyz");
    // An explicit code overrides the extension: the same text as PDB fails.
    StructureReadRequest as_pdb;
    as_pdb.format = kStructurePDB;
    Quiet quiet;
    EXPECT_EQ(read_structure_source(TEXT_SOURCE::borrow(water, "w.xyz"), as_pdb, r, err), 1);
    EXPECT_EQ(err.message, "Cannot read this PDB file");
    EXPECT_EQ(quiet.shown.size(), 1u);  // shown once, by the dispatcher
    // A damaged file with an atom ten thousand cells away is refused.
    const std::string far = "2\nfar\nO 0.0 0.0 0.0\nH 1.0E9 0.0 0.0\n";
    EXPECT_EQ(read_structure_source(TEXT_SOURCE::borrow(far, "far.xyz"), {}, r, err), 1);
    EXPECT_EQ(err.message, "Atom coordinates out of range in file far.xyz");
}

// With a kept cell the coordinates are expressed in it; the kept cell and
// the phase's cell and group stay as they were.
TEST(StructureDispatch, KeptCellAndPhase) {
    load_all_tables();
    const std::string text = "title\n5 5 5 90 90 90\nSi 0.1 0.2 0.3 1.5 0.5\nO 0.3 0.2 0.1 1.5 0.5\n";
    unit_cell::CELL_TYPE kept;
    unit_cell::cell_init_from_parameters(kept, {10, 10, 10, 90, 90, 90});
    StructureReadRequest req;
    req.keep_cell = &kept;
    StructureReadResult r;
    errormod::ERROR_TYPE err;
    ASSERT_EQ(read_structure_source(TEXT_SOURCE::borrow(text, "k.fra"), req, r, err), 0) << err.message;
    EXPECT_FLOAT_EQ(r.atoms[0].x, 0.05f);
    EXPECT_FLOAT_EQ(r.cell.a, 10.0f);
    EXPECT_FLOAT_EQ(r.atoms[0].occupancy, 0.5f);  // every line carries its occupancy
    EXPECT_FLOAT_EQ(r.atoms[0].b_iso, 1.5f);
    EXPECT_EQ(r.atoms[1].label, "O1");

    const testfiles::TempFolder folder("dispatch_test");
    const auto dir = folder.path();
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "water.xyz").string();
    std::ofstream(path) << "3\nwater\nO 0.0 0.0 0.0\nH 0.96 0.0 0.0\nH -0.24 0.93 0.0\n";
    crystal_phase::CRYSTAL_PHASE_T phase;
    PhaseReadNames names;
    ASSERT_EQ(read_structure_phase(path, {}, 1.54056f, 0, phase, &names, r, err), 0) << err.message;
    EXPECT_EQ(crystal_phase::phase_atom_count(phase), 3);
    std::filesystem::remove_all(dir);
}

// Listings of no known program, and missing ones, are reported with a text.
TEST(StructureDispatch, OutputListings) {
    load_all_tables();
    Quiet quiet;
    StructureReadResult r;
    errormod::ERROR_TYPE err;
    EXPECT_EQ(read_structure_file("/nonexistent/run.out", {}, r, err), 1);
    EXPECT_EQ(err.message, "File /nonexistent/run.out does not exist.");
    EXPECT_EQ(read_structure_source(TEXT_SOURCE::borrow("nothing\n", "run.log"), {}, r, err), 1);
    EXPECT_EQ(err.message, "Not a recognised output listing: run.log");
    EXPECT_EQ(read_structure_source(TEXT_SOURCE::borrow("nothing\n", "m.mol"), {}, r, err), 1);
    StructureReadRequest as_output;
    as_output.format = kStructureOutput;
    ASSERT_EQ(read_structure_file(kListings + "quartz_relax.pwo", as_output, r, err), 0) << err.message;
    EXPECT_EQ(r.atoms.size(), 9u);
    EXPECT_EQ(r.atoms[0].label, "Si1");
    EXPECT_NEAR(r.cell.gamma, 120.0f, 1e-3f);
    EXPECT_EQ(r.structure.spacegroup.number, 1);
    AtomList atoms;
    BondList bonds;
    EXPECT_EQ(read_fragment_unavailable("x.fra", atoms, bonds, err), 1);
    EXPECT_EQ(err.message, "Fragment files are not supported");
}

TEST(StructureDispatch, ExchangeStore) {
    exchange_clear();
    atom_basic::ATOM_TYPE a;
    a.label = "C1";
    exchange_set_atom(1, 2, a);
    a.label = "C2";
    exchange_set_atom(2, 2, a);
    exchange_set_atom(3, 2, a);  // beyond the announced count: ignored
    ASSERT_EQ(exchange_atoms().size(), 2u);
    EXPECT_EQ(exchange_atoms()[1].label, "C2");
    exchange_set_spacegroup_symbol(std::string_view("P 21/c  \0xx", 11));
    EXPECT_EQ(exchange_spacegroup_symbol(), "P 21/c          ");
    EXPECT_FALSE(exchange_cell_given());
    exchange_set_cell_parameters({4, 5, 6, 90, 90, 90});
    std::array<float, 6> p{};
    EXPECT_TRUE(exchange_cell_given(&p));
    EXPECT_FLOAT_EQ(p[2], 6.0f);
    // A MOL2 read keeps a cell handed in instead of the file's.
    load_all_tables();
    const std::string mol = "@<TRIPOS>MOLECULE\nm\n1 0\n@<TRIPOS>ATOM\n1 C 1.0 1.0 1.0 C.3\n";
    StructureReadResult r;
    errormod::ERROR_TYPE err;
    ASSERT_EQ(read_structure_source(TEXT_SOURCE::borrow(mol, "m.mol2"), {}, r, err), 0) << err.message;
    EXPECT_FLOAT_EQ(r.cell.b, 5.0f);
    exchange_clear();
}

TEST(CrystalListings, PeriodicAndMolecular) {
    load_all_tables();
    AtomList atoms;
    unit_cell::CELL_TYPE cell;
    spginfom::SPACEG_TYPE group;
    errormod::ERROR_TYPE err;
    auto si = TEXT_SOURCE::own(read_file(kListings + "si_optimised.out"), "si_optimised.out");
    EXPECT_EQ(is_crystal_output(si), 3);
    EXPECT_FALSE(is_qe_output(si));
    read_crystal_output(si, atoms, cell, group, err);
    ASSERT_FALSE(err.error) << err.message;
    EXPECT_EQ(group.number, 227);
    EXPECT_FLOAT_EQ(cell.a, 5.43f);  // the crystallographic cell of the final geometry
    ASSERT_EQ(atoms.size(), 1u);     // the atom flagged f is not of the asymmetric unit
    EXPECT_FLOAT_EQ(atoms[0].x, 0.124f);
    EXPECT_EQ(atoms[0].element_index, elements::element_entry_of_symbol("Si"));

    auto water = TEXT_SOURCE::own(read_file(kListings + "water_molecule.out"), "water_molecule.out");
    EXPECT_EQ(is_crystal_output(water), 1);
    read_crystal_output(water, atoms, cell, group, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_FLOAT_EQ(atoms[1].x, 0.096f);
    EXPECT_FLOAT_EQ(cell.a, 10.0f);
    EXPECT_EQ(group.number, 1);

    std::string cut = read_file(kListings + "si_optimised.out");
    cut.resize(cut.find(" NUMBER OF IRREDUCIBLE"));
    auto broken = TEXT_SOURCE::own(cut, "cut.out");
    read_crystal_output(broken, atoms, cell, group, err);
    EXPECT_EQ(err.message, "Error reading CRYSTAL file: cut.out");

    // The D12 input of a cubic group gives a alone on its cell line.
    unit_cell::cell_init_from_parameters(cell, {5.4307f, 5.4307f, 5.4307f, 90, 90, 90});
    spginfom::SPACEG_TYPE cubic;
    spginfom::set_spacegroup(cubic, "F d -3 m");
    EXPECT_NE(crystal_input_text({}, cell, cubic, "Si").find("\n5.43070\n0\nOPTGEOM\n"), std::string::npos);
    const AtomList oxygen = {make_atom("O1", "O", 0.5f, 0.25f, 0.0f, 1.0f)};
    EXPECT_NE(crystal_input_text(oxygen, cell, cubic, "O").find("\n1\n  8     0.500000     0.250000     0.000000\n"),
              std::string::npos);
}

// Bond-valence sums and the global instability index of real ionic
// structures read from their CIFs, against
// tests/data/restraints/bv_reference.csv (made by scripts/bv_reference.py,
// an independent computation with gemmi from the same parameter file), and
// the sum over the symmetry images of rutile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/crystal/chemtables.hpp"
#include "core/crystal/element_data.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/restraints/bv_analysis.hpp"
#include "core/restraints/bv_input.hpp"
#include "tests/core/card_phase.hpp"
#include "tests/core/chemical_tables.hpp"
#include "tests/core/temp_folder.hpp"

using namespace bond_valence;

namespace {

class BvAnalysis : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_bval_table();
        ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    }

    static crystal_phase::CRYSTAL_PHASE_T read(const std::string& file) {
        crystal_phase::CRYSTAL_PHASE_T phase;
        testphase::read_card_phase(VELMO_SOURCE_DIR "/tests/data/formats/cif/reference/" + file, phase);
        return phase;
    }
};

BvPhase parts(crystal_phase::CRYSTAL_PHASE_T& p) {
    return BvPhase{p.atoms, p.cell, p.spacegroup, p.content, p.cell_atoms, p.box_grid, p.box_wrap, p.grid_size,
                   p.bval_table};
}

// file -> label -> value ("GII" for the index)
std::map<std::string, std::map<std::string, double>> reference() {
    std::map<std::string, std::map<std::string, double>> ref;
    std::ifstream in(VELMO_SOURCE_DIR "/tests/data/restraints/bv_reference.csv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream s(line);
        std::string file, label, value;
        std::getline(s, file, ',');
        std::getline(s, label, ',');
        std::getline(s, value, ',');
        ref[file][label] = std::stod(value);
    }
    return ref;
}

}  // namespace

TEST_F(BvAnalysis, SumsAndInstabilityIndexAgreeWithAnIndependentComputation) {
    const auto ref = reference();
    ASSERT_GE(ref.size(), 4u);
    for (const auto& [file, values] : ref) {
        crystal_phase::CRYSTAL_PHASE_T phase = read(file);
        // The element table has scattering ions such as O1- but no O2-: the
        // reader then gives oxygen written as O2- the species O1-.  The
        // formal valences of the reference are those of the elements.
        for (elements::ELEMENT_TYPE& e : phase.content)
            if (std::abs(e.charge) != std::abs(elements::main_oxidation_state(e.atomic_number))) e.charge = 0;
        BvPhase p = parts(phase);
        int status = -1;
        bond_valence_analysis(p, 1, nullptr, status);
        ASSERT_EQ(status, 0) << file;
        const std::vector<AtomBondValence> atoms = bond_valence_atoms(p);
        std::vector<float> listed;
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const std::string label = phase.atoms[i].label;
            ASSERT_TRUE(values.count(label)) << file << " " << label;
            EXPECT_NEAR(atoms[i].grid_sum, values.at(label), 0.01) << file << " " << label;
            EXPECT_NEAR(atoms[i].listed_sum, values.at(label), 0.01) << file << " " << label;
            EXPECT_GT(atoms[i].coordination, 0) << file << " " << label;
            listed.push_back(atoms[i].listed_sum);
        }
        EXPECT_NEAR(global_instability_index(phase.atoms, phase.content, listed), values.at("GII"), 0.01) << file;
    }
}

TEST_F(BvAnalysis, ListingOfRutile) {
    crystal_phase::CRYSTAL_PHASE_T phase = read("TiO2_rutile_9009083.cif");
    BvPhase p = parts(phase);
    std::ostringstream out;
    int status = -1;
    bond_valence_analysis(p, 1, &out, status);
    ASSERT_EQ(status, 0);
    const std::string text = out.str();
    EXPECT_NE(text.find("Bond Valence Parameters and bond windows"), std::string::npos);
    EXPECT_NE(text.find("\nBV-sum of Ti: 4.07"), std::string::npos) << text;
    EXPECT_NE(text.find("\nBV-sum of O: 2.03"), std::string::npos) << text;
    EXPECT_NE(text.find("\nGlobal instability index GII = 0.0"), std::string::npos) << text;
    // Six oxygen neighbours of Ti, each a line ending in d and the bond valence.
    const auto ti = text.find("BV-sum of Ti");
    const auto o = text.find("BV-sum of O");
    int lines = 0;
    for (auto k = text.find("       O        O", ti); k != std::string::npos && k < o;
         k = text.find("       O        O", k + 1))
        ++lines;
    EXPECT_EQ(lines, 6);
}

TEST_F(BvAnalysis, DirectiveWritesTheWholeListingToItsFile) {
    crystal_phase::CRYSTAL_PHASE_T phase = read("Al2O3_corundum_1010914.cif");
    BvPhase p = parts(phase);
    const testfiles::TempFolder folder("bvcalc");
    const std::filesystem::path& dir = folder.path();
    const std::string name = (dir / "corundum.bv").string();
    std::ostringstream console;
    errormod::ERROR_TYPE error;
    EXPECT_EQ(bvcalc_directive(p, "  " + name + "  ", console, error), 0) << error.message;
    EXPECT_EQ(console.str(), "");
    std::ifstream in(name);
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_NE(file.str().find("BV-sum of Al1:"), std::string::npos);
    EXPECT_NE(file.str().find("Global instability index GII ="), std::string::npos);

    EXPECT_EQ(bvcalc_directive(p, "", console, error), 0);
    EXPECT_NE(console.str().find("BV-sum of O1:"), std::string::npos);

    // An unwritable file: an error, and nothing is left behind.
    const std::string bad = (dir / "no_such_folder" / "x.bv").string();
    EXPECT_EQ(bvcalc_directive(p, bad, console, error), 1);
    EXPECT_TRUE(error.error);
    EXPECT_NE(error.message.find(bad), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(bad + ".part"));

    // Nothing to analyse.
    crystal_phase::CRYSTAL_PHASE_T empty;
    BvPhase e = parts(empty);
    int status = -1;
    bond_valence_analysis(e, 1, &console, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(bvcalc_directive(e, "", console, error), 1);
    EXPECT_TRUE(error.error);
}

TEST_F(BvAnalysis, ModeZeroKeepsPairsAndUsesTheDefaultCutOff) {
    crystal_phase::CRYSTAL_PHASE_T phase = read("NaCl_halite_9008678.cif");
    BvPhase p = parts(phase);
    int status = -1;
    bond_valence_analysis(p, 0, nullptr, status);  // no pair matrix: cut-off 3.0 A, sums 0
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(phase.bval_table.empty());
    EXPECT_EQ(phase.cell_atoms.size(), phase.atoms.size() * std::size_t(phase.spacegroup.n_operators));
    for (const AtomBondValence& a : bond_valence_atoms(p)) EXPECT_FLOAT_EQ(a.grid_sum, 0.0f);
    bond_valence_analysis(p, 1, nullptr, status);
    const auto atoms = bond_valence_atoms(p);
    EXPECT_NEAR(atoms[0].grid_sum, 1.0, 0.15);  // Na+ and Cl- near their formal valence
    EXPECT_EQ(atoms[0].coordination, 6 * 48);  // every image counts, 48 on each neighbour site
    EXPECT_EQ(atoms[0].bonds.size(), 6u);  // the 48 images per site merge into six neighbours
}

TEST(BvInput, SumOverSymmetryImagesOfRutile) {
    install_bval_table();
    ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    crystal_phase::CRYSTAL_PHASE_T phase;
    ASSERT_NO_FATAL_FAILURE(testphase::read_card_phase(
        VELMO_SOURCE_DIR "/tests/data/formats/cif/reference/TiO2_rutile_9009083.cif", phase));
    bond_valence_setup(phase.content, phase.bval_table);
    const std::vector<float> positions = symmetry_positions(phase.atoms, phase.spacegroup);
    // Ti: six O neighbours (a short c axis repeats two of them), as in the
    // independent reference; Ti-Ti has no parameters.
    EXPECT_NEAR(atom_bv_sum_images(1, phase.atoms, phase.spacegroup, phase.cell, phase.bval_table, 2.5f, positions),
                4.07495f, 0.01f);
    EXPECT_FLOAT_EQ(atom_bv_sum_images(1, phase.atoms, phase.spacegroup, phase.cell, phase.bval_table, 1.5f, positions),
                    0.0f);
    EXPECT_FLOAT_EQ(atom_bv_sum_images(3, phase.atoms, phase.spacegroup, phase.cell, phase.bval_table, 2.5f, positions),
                    0.0f);
}

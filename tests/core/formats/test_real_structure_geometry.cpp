// Geometry of real structures read from their CIFs: the unit-cell expansion
// against fractional coordinates computed independently (numpy and gemmi,
// tests/data/connect/make_toolkit_oracle.py), and a hydrogen bond the file
// lists, found by the contact search.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/connect/bond_table.hpp"
#include "core/connect/contact_search.hpp"
#include "core/connect/shortest_paths.hpp"
#include "core/connect/supercell.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/install.hpp"
#include "core/util/textutil.hpp"
#include "tests/core/card_phase.hpp"
#include "tests/core/chemical_tables.hpp"
#include "tests/core/connect/toolkit_fixture.hpp"

using namespace connect_mod;
using toolkit_fixture::near;
using toolkit_fixture::records;

namespace {

// The tables are set up once for the whole suite, the bond table before those of the data folder.
// The macro around the loader is needed because a fatal failure inside a called function ends only
// that function, not its caller.
class ToolkitGeometry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_bond_table();
        ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    }
};

class ContactSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fragmentmod::install_connectivity_tables();
        ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    }
    // contact_settings is shared by the whole program and the test changes it, so the defaults are
    // put back even when an assertion ends the test early.
    void TearDown() override { contact_settings = ContactSettings{}; }
};

}  // namespace

TEST_F(ToolkitGeometry, UnitCellOfARealStructure) {
    // COD 2203315, P 1 21/m 1: the molecule on the mirror plane, H2B 0.09 A from it
    crystal_phase::CRYSTAL_PHASE_T phase;
    ASSERT_NO_FATAL_FAILURE(
        testphase::read_card_phase(VELMO_SOURCE_DIR "/tests/data/restraints/cod_2203315_C6H7N3O3.cif", phase));
    atom_basic::AtomList out;
    build_supercell_atoms(phase.atoms, phase.cell, phase.spacegroup, {1, 1, 1}, out);
    const auto sites = records("site");
    ASSERT_EQ(out.size(), sites.size());
    // Two counts make the comparison one to one: each expected site must match exactly one atom of
    // the cell, and each atom must have been taken exactly once. Equal list sizes alone would let
    // one atom serve two sites.
    std::vector<int> taken(out.size(), 0);
    for (const auto& s : sites) {
        int matches = 0;
        for (std::size_t k = 0; k < out.size(); ++k) {
            const auto& a = out[k];
            // source_atom counts from 1 into the atoms of the phase. The label is taken from that
            // source atom, so symmetry copies are compared under the name of the atom they come
            // from.
            if (textutil::trim_right(phase.atoms[a.source_atom - 1].label) != s.fields[0]) continue;
            if (!near(a, {s.number(1), s.number(2), s.number(3)}, 1e-5f)) continue;
            ++matches;
            ++taken[k];
        }
        EXPECT_EQ(matches, 1) << s.fields[0] << " " << s.fields[1] << " " << s.fields[2] << " " << s.fields[3];
    }
    for (std::size_t k = 0; k < out.size(); ++k) EXPECT_EQ(taken[k], 1) << out[k].label;

    // a 2 x 1 x 1 block: the second cell shifted by one along a
    build_supercell_atoms(phase.atoms, phase.cell, phase.spacegroup, {2, 1, 1}, out);
    // The first cell must fill the first half of the list and the second cell repeat it in the
    // same order; that is why atom k is compared with atom k + sites.size().
    ASSERT_EQ(out.size(), 2 * sites.size());
    for (std::size_t k = 0; k < sites.size(); ++k) {
        EXPECT_FLOAT_EQ(out[k + sites.size()].x, out[k].x + 1.0f);
        EXPECT_EQ(out[k + sites.size()].symop.lattice_shift, (std::array<int, 3>{1, 0, 0}));
    }
}

TEST_F(ContactSearch, KnownHydrogenBondOfARealStructure) {
    // COD 2007300 (P 1): its file lists N1-H1...O5 (1_655) with N1...O5 2.813 A.
    crystal_phase::CRYSTAL_PHASE_T phase;
    ASSERT_NO_FATAL_FAILURE(
        testphase::read_card_phase(VELMO_SOURCE_DIR "/tests/data/connect/cod_2007300_C11H12N2O5.cif", phase));
    BondList bonds;
    bondsearch::find_bonds(phase.atoms, &bonds, phase.cell, phase.spacegroup);
    // Atom numbers in the bond lists count from 1, which leaves 0 free to say that no atom has
    // this label.
    auto number = [&](const char* label) {
        for (std::size_t k = 0; k < phase.atoms.size(); ++k)
            if (phase.atoms[k].label == label) return int(k) + 1;
        return 0;
    };
    const int n1 = number("N1"), o5 = number("O5");
    ASSERT_GT(n1, 0);
    ASSERT_GT(o5, 0);
    for (int needs_hydrogen : {0, 1}) {
        contact_settings.hbond_needs_hydrogen = needs_hydrogen;
        atom_basic::AtomList model;
        BondList model_bonds, contacts, hbonds;
        contacts_search(phase.atoms, model, bonds, model_bonds, contacts, hbonds, true, true, false, phase.cell,
                        phase.spacegroup);
        int found = 0;
        for (const BOND_TYPE& b : hbonds) {
            // The two ends of a contact count in different lists: atom1 in the atoms of the phase,
            // atom2 in the model, which also holds symmetry copies. source_atom leads from the
            // model back to the phase, so both ends can be compared with n1 and o5.
            const int partner = model[b.atom2 - 1].source_atom;
            if ((b.atom1 == n1 && partner == o5) || (b.atom1 == o5 && partner == n1)) {
                ++found;
                EXPECT_NEAR(b.length, 2.813f, 0.01f);
                const auto& t = model[b.atom2 - 1].symop.lattice_shift;
                // The bond may be listed from either end. Seen from N1 the O5 atom lies one cell
                // further along a, seen from O5 the N1 atom lies one cell back, so only the size
                // of the shift is fixed.
                EXPECT_EQ(std::abs(t[0]), 1);
                EXPECT_EQ(t[1], 0);
                EXPECT_EQ(t[2], 0);
            }
            // No hydrogen bond joins atoms of the molecule itself within three bonds.
            if (atom_basic::same_symop_a(model[b.atom2 - 1].symop, atom_basic::symop_ref{})) {
                // path_length gets no table as an argument: it reads the one built here, which has
                // to exist before the call and is freed after it. The test is limited to partners
                // with the identity operator because the bonds passed in join atoms of the phase
                // and not their copies.
                build_shortest_paths(int(phase.atoms.size()), bonds);
                const int p = path_length(b.atom1, partner);
                free_shortest_paths();
                EXPECT_TRUE(p == 0 || p > 3) << b.atom1 << "-" << partner << " joined by " << p << " bonds";
            }
        }
        EXPECT_GE(found, 1) << "hydrogen needed: " << needs_hydrogen;
    }

    // The listing writes both reports on the listing stream; the classes of
    // the short contacts each stand on one line.
    std::ostringstream listing;
    // The listing goes through a shared pointer to a local stream. It is set back to null right
    // after the call, so that nothing writes to the stream once it is gone.
    contacts_listing = &listing;
    atom_basic::AtomList model;
    BondList model_bonds, contacts, hbonds;
    print_contacts(phase.atoms, bonds, phase.cell, phase.spacegroup, hbonds, contacts, model, model_bonds, false, 1,
                   true, true, 1);
    contacts_listing = nullptr;
    EXPECT_NE(listing.str().find(" Hydrogen bonds\n"), std::string::npos);
    EXPECT_NE(listing.str().find(" Short contacts\n"), std::string::npos);
    EXPECT_NE(listing.str().find("N1"), std::string::npos);

    std::ostringstream classes;
    const std::array<int, 3> counts =
        print_contact_classes(phase.atoms, bonds, phase.cell, phase.spacegroup, 0.3f, classes);
    EXPECT_EQ(counts[2], 0);  // only overlaps above 0.3 A are searched
    EXPECT_EQ(classes.str().find("Contacts:"), std::string::npos);
    // The structure may have no clash at all, so the heading is checked only when the first count
    // is above 0. The label is padded with blanks to 16 characters.
    if (counts[0] > 0) {
        EXPECT_EQ(classes.str().substr(0, 16), "Clash:          ");
    }
    EXPECT_DOUBLE_EQ(contact_settings.contact_min_overlap, 0.0);  // restored
}

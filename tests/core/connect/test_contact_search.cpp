// The contact and hydrogen-bond search on small cells (a real structure's
// known hydrogen bond is tested with the structure readers).
#include <gtest/gtest.h>

#include <cmath>

#include "core/connect/contact_search.hpp"
#include "core/connect/shortest_paths.hpp"
#include "core/connect/bond_table.hpp"
#include "core/crystal/chemtables.hpp"
#include "tests/core/connect/connect_test_support.hpp"

using namespace connect_mod;
using connect_test::cubic;
using connect_test::element_atom;
using connect_test::p1;
using ContactSearch = connect_test::ContactTablesTest;

TEST_F(ContactSearch, OneAtomMeetsItsLatticeNeighbours) {
    // An oxygen atom in a 2.6 A cubic cell: its six face neighbours lie in the
    // hydrogen-bond window (below 3.04 A), the untranslated image at distance 0
    // is no contact.
    const atom_basic::AtomList atoms{element_atom(8, "O1", 0.5f, 0.5f, 0.5f)};
    atom_basic::AtomList model;
    BondList model_bonds, contacts{BOND_TYPE{}}, hbonds;
    contacts_search(atoms, model, {}, model_bonds, contacts, hbonds, true, true, false, cubic(2.6f), p1());
    ASSERT_EQ(hbonds.size(), 6u);  // more than four per atom: nothing is cut off
    for (const BOND_TYPE& b : hbonds) {
        EXPECT_EQ(b.atom1, 1);
        EXPECT_NEAR(b.length, 2.6f, 1e-4f);
        EXPECT_EQ(b.kind, 1);
    }
    EXPECT_TRUE(contacts.empty());  // the 3.68 A diagonal neighbours are no short contacts
    ASSERT_EQ(model.size(), 7u);    // the structure and the six images
    for (std::size_t k = 1; k < model.size(); ++k) {
        EXPECT_EQ(model[k].source_atom, 1);
        EXPECT_EQ(hbonds[k - 1].atom2, int(k) + 1);
        const auto& t = model[k].symop.lattice_shift;
        EXPECT_EQ(std::abs(t[0]) + std::abs(t[1]) + std::abs(t[2]), 1);
    }
    EXPECT_EQ(shortest_paths_size(), 0);

    // Nothing in reach: both searched lists end empty, the model is the structure.
    contacts_search(atoms, model, {}, model_bonds, contacts, hbonds, true, true, false, cubic(8.0f), p1());
    EXPECT_TRUE(hbonds.empty());
    EXPECT_TRUE(contacts.empty());
    EXPECT_EQ(model.size(), 1u);
}

TEST_F(ContactSearch, AnImageMeetingTwoAtomsIsAddedOnce) {
    // C1 and C2 both touch the image of C3 one cell back along a.
    const atom_basic::AtomList atoms{element_atom(6, "C1", 0.05f, 0.45f, 0.5f),
                                     element_atom(6, "C2", 0.05f, 0.55f, 0.5f),
                                     element_atom(6, "C3", 0.75f, 0.5f, 0.5f)};
    atom_basic::AtomList model;
    BondList model_bonds, contacts, hbonds;
    contacts_search(atoms, model, {}, model_bonds, contacts, hbonds, false, true, false, cubic(10.0f), p1());
    std::vector<int> images;
    for (const BOND_TYPE& b : contacts)
        if ((b.atom1 == 1 || b.atom1 == 2) && model[b.atom2 - 1].source_atom == 3) {
            images.push_back(b.atom2);
            EXPECT_NEAR(b.length, 3.041f, 1e-3f);
            EXPECT_NEAR(b.tolerance, 3.4f - b.length, 1e-4f);  // the overlap of the contact radii
        }
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(model[images[0] - 1].symop.lattice_shift, (std::array<int, 3>{-1, 0, 0}));
    int copies = 0;
    for (const auto& a : model) copies += a.source_atom == 3 && a.symop.lattice_shift[0] == -1;
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(hbonds.empty());  // not searched, left alone
}

TEST_F(ContactSearch, MappingOntoAModelOfCopies) {
    // Two O atoms of a 10 A P1 cell, 2.7 A apart across the a face.
    const auto cell = cubic(10.0f);
    const atom_basic::AtomList atoms{element_atom(8, "O1", 0.02f, 0.5f, 0.5f),
                                     element_atom(8, "O2", 0.75f, 0.5f, 0.5f)};
    // The model: both atoms, and a second copy of O1 one cell along b.
    atom_basic::AtomList model = atoms;
    for (int k = 0; k < 2; ++k) model[k].source_atom = k + 1;
    model.push_back(model[0]);
    model[2].y += 1.0f;
    model[2].symop.lattice_shift = {0, 1, 0};
    BondList model_bonds, contacts, hbonds;
    contacts_search(atoms, model, {}, model_bonds, contacts, hbonds, true, false, true, cell, p1());
    // O1 meets O2 at -0.25 (2.7 A) and O2 meets O1 at 1.02; each copy of O1 repeats its contact.
    int of_first = 0, of_copy = 0;
    for (const BOND_TYPE& b : hbonds) {
        EXPECT_NEAR(b.length, 2.7f, 1e-3f);
        if (b.atom1 == 1) ++of_first;
        if (b.atom1 == 3) {
            ++of_copy;
            EXPECT_EQ(model[b.atom2 - 1].source_atom, 2);
            EXPECT_EQ(model[b.atom2 - 1].symop.lattice_shift, (std::array<int, 3>{-1, 1, 0}));
            EXPECT_EQ(b.kind, 1);  // a partner the mapping added
        }
    }
    EXPECT_EQ(of_first, 1);
    EXPECT_EQ(of_copy, 1);
    EXPECT_GT(model.size(), 3u);

    // From model atom 3 on: the new records follow the old ones, atoms 1 and 2 get none.
    const BondList before = hbonds;
    const std::size_t atoms_before = model.size();
    contacts_search_default(atoms, {}, hbonds, contacts, model, model_bonds, true, 2, true, false, cell, p1(), 3);
    ASSERT_GT(hbonds.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k) EXPECT_EQ(hbonds[k].atom2, before[k].atom2);
    for (std::size_t k = before.size(); k < hbonds.size(); ++k) EXPECT_GE(hbonds[k].atom1, 3);
    // The partner mapped before is found again, not added twice.
    EXPECT_EQ(model.size(), atoms_before);
}

TEST(SymopComposition, ReferencesAndCodes) {
    spginfom::SPACEG_TYPE g;
    g.n_operators = 2;
    g.operators[0].rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    g.operators[1].rotation = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
    g.operators[1].translation = {0.5f, 0.0f, 0.0f};
    atom_basic::symop_ref id;
    EXPECT_EQ(compose_symop_ref(id, id, g).op_number, 1);
    atom_basic::symop_ref a;  // -x + 1/2 - 1, -y, -z
    a.op_number = 2;
    a.lattice_shift = {-1, 0, 0};
    atom_basic::symop_ref m;  // then shifted by (0, 0, 2)
    m.lattice_shift = {0, 0, 2};
    const atom_basic::symop_ref r = compose_symop_ref(a, m, g);
    EXPECT_EQ(r.op_number, 2);
    EXPECT_EQ(r.lattice_shift, (std::array<int, 3>{-1, 0, 2}));
    // Inversion after inversion: the identity with translation (1/2 - 1/2, ...).
    atom_basic::symop_ref b;
    b.op_number = 2;
    const atom_basic::symop_ref rr = compose_symop_ref(b, b, g);
    EXPECT_EQ(rr.op_number, 1);
    EXPECT_EQ(rr.lattice_shift, (std::array<int, 3>{0, 0, 0}));

    BondList contacts{{1, 5, 2.0f, 0.3f, 0}, {2, 5, 2.1f, 0.3f, 1}, {3, 6, 2.2f, 0.3f, 1}};
    EXPECT_EQ(find_contact_to_atom(5, contacts), 2);
    EXPECT_EQ(find_contact_to_atom(7, contacts), 0);
    clear_codes_of_bonded_contacts(contacts, {{6, 9, 1.5f, 0.3f, 1}});
    EXPECT_EQ(contacts[1].kind, 1);
    EXPECT_EQ(contacts[2].kind, 0);
}

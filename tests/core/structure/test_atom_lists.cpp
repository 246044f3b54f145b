// Atom-list storage, assembly, removal with bond renumbering, reordering,
// relabelling, frames, centroids and cell wrapping.
#include <gtest/gtest.h>

#include <cmath>

#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/atom_quantities.hpp"
#include "structure_test_support.hpp"

using namespace atomlist;
using structure_test::atom_of;

namespace {
// Atoms that differ from the default only in their label. They need no element table, which suits
// tests of order, removal and naming.
AtomList labelled(std::initializer_list<const char*> labels) {
    AtomList atoms;
    for (const char* l : labels) {
        ATOM_TYPE a;
        a.label = l;
        atoms.push_back(a);
    }
    return atoms;
}
// Reduces a list to its labels, so one comparison checks both which atoms are left and their
// order.
std::vector<std::string> labels_of(const AtomList& atoms) {
    std::vector<std::string> out;
    for (const auto& a : atoms) out.push_back(a.label);
    return out;
}
// Keeps only the 1-based end atoms, to check renumbering apart from lengths and kinds.
std::vector<std::pair<int, int>> pairs_of(const BondList& bonds) {
    std::vector<std::pair<int, int>> out;
    for (const auto& b : bonds) out.emplace_back(b.atom1, b.atom2);
    return out;
}
}  // namespace

TEST(AtomStorage, ResizeAllocAssignAndTheStore) {
    AtomList atoms = labelled({"A", "B", "C"});
    // Growing keeps the three atoms and adds default ones. Their occupancy and doc_factor are 1
    // and their operator number is 1, so these are not zero-filled records.
    atoms_resize(atoms, 5);
    ASSERT_EQ(atoms.size(), 5u);
    EXPECT_EQ(atoms[2].label, "C");
    EXPECT_EQ(atoms[4].occupancy, 1.0f);
    EXPECT_EQ(atoms[4].doc_factor, 1.0f);
    EXPECT_EQ(atoms[4].symop.op_number, 1);
    atoms_resize(atoms, 5, false);  // same count: kept
    EXPECT_EQ(atoms[0].label, "A");
    atoms_resize(atoms, 4, false);  // other count: all default
    EXPECT_EQ(atoms[0].label, "");
    // A negative count is treated differently by the two calls: atoms_alloc leaves the four atoms
    // in place, while atoms_resize empties the list.
    atoms_alloc(atoms, -1);
    EXPECT_EQ(atoms.size(), 4u);
    atoms_resize(atoms, -1);
    EXPECT_TRUE(atoms.empty());

    AtomList saved = labelled({"O1", "O2"});
    // A field other than the label, to show that the store keeps more than names.
    saved[1].beta = {0.01f, 0, 0, 0, 0, 0};
    save_atoms(saved);
    AtomList work = labelled({"X"});
    // A value no restore would give, so the test can tell whether count was written. With atoms
    // stored it becomes 2; after the store is freed it stays -7.
    int count = -7;
    restore_atoms(work, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(labels_of(work), labels_of(saved));
    EXPECT_EQ(work[1].beta, saved[1].beta);
    free_stored_atoms();
    count = -7;
    restore_atoms(work, count);
    EXPECT_EQ(count, -7);
}

TEST(AtomStorage, TypeRangesOutsideTheListChangeNothing) {
    structure_test::load_tables();
    AtomList atoms(3);
    elements::ElementList species{elements::element_get_by_z(6), elements::element_get_by_z(8)};
    // Three bad ranges on three atoms: a start of 0, an end of 4 past the list, and a start after
    // the end. Each is refused as a whole; 1 to 4 does not set atoms 1 to 3.
    atoms_set_type_range(atoms, 2, species, 0);
    atoms_set_type_range(atoms, 2, species, 1, 4);
    atoms_set_type_range(atoms, 2, species, 3, 2);
    for (const auto& a : atoms) EXPECT_EQ(a.type_code, 0);
    // Atoms and species count from 1, and the type code is 100 times the species' place in the
    // list, so the second species gives atom 3 the code 200.
    atoms_set_type_range(atoms, 2, species, 2, 3);
    EXPECT_EQ(atoms[0].type_code, 0);
    EXPECT_EQ(atoms[2].type_code, 200);
    // An empty species list clears the atoms: type code and element index both end at 0.
    atoms_set_type_all(atoms, {});
    for (const auto& a : atoms) EXPECT_EQ(a.type_code + a.element_index, 0);
}

TEST(AtomRemoval, MarkedListedAndUndefinedAtomsWithBondsAndMaps) {
    AtomList atoms = labelled({"A1", "A2", "A3", "A4", "A5"});
    BondList bonds{{3, 5, 1, 0.3f, 1}, {1, 2, 1, 0.3f, 1}};
    std::vector<int> map;
    // Atoms whose mark equals 1 go. The map gives each old atom its new 1-based number, or 0 if
    // removed. Bond 1-2 disappears with atom 2, and bond 3-5 becomes 2-3.
    delete_marked_atoms(atoms, {0, 1, 0, 1, 0}, 1, &bonds, &map);
    EXPECT_EQ(labels_of(atoms), (std::vector<std::string>{"A1", "A3", "A5"}));
    EXPECT_EQ(map, (std::vector<int>{1, 0, 2, 0, 3}));
    EXPECT_EQ(pairs_of(bonds), (std::vector<std::pair<int, int>>{{2, 3}}));
    // With no atom marked the map is not written at all, so a caller can't rely on getting an
    // identity map here.
    std::vector<int> untouched{9, 9};
    delete_marked_atoms(atoms, {0, 0, 0}, 1, nullptr, &untouched);
    EXPECT_EQ(untouched, (std::vector<int>{9, 9}));

    AtomList five = labelled({"A1", "A2", "A3", "A4", "A5"});
    BondList b5{{1, 2, 1, 0.3f, 1}, {1, 3, 1, 0.3f, 1}, {3, 5, 1, 0.3f, 1}};
    atom_basic::atom_set_undefined(five[1]);
    atom_basic::atom_set_undefined(five[3]);
    // Copied before the removal below, so the variant that keeps the list length starts from the
    // same five atoms.
    AtomList kept_size = five;
    std::vector<int> m(5);
    atoms_drop_undefined(five, &b5, &m);
    EXPECT_EQ(labels_of(five), (std::vector<std::string>{"A1", "A3", "A5"}));
    EXPECT_EQ(m, (std::vector<int>{1, 0, 2, 0, 3}));
    EXPECT_EQ(pairs_of(b5), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}}));
    // The last flag keeps the undefined atoms but moves them behind the others. Both groups hold
    // their old order.
    atoms_drop_undefined(kept_size, nullptr, nullptr, true);
    EXPECT_EQ(labels_of(kept_size), (std::vector<std::string>{"A1", "A3", "A5", "A2", "A4"}));

    // Unlike delete_marked_atoms, this call fills the map even when nothing is dropped, each atom
    // then mapping to itself.
    std::vector<int> identity(3, 0);
    atoms_drop_undefined(five, nullptr, &identity);
    EXPECT_EQ(identity, (std::vector<int>{1, 2, 3}));

    AtomList listed = labelled({"A1", "A2", "A3"});
    // The last flag turns the meaning round: the listed atom 3 is the one kept and the others are
    // removed.
    atoms_remove_listed(listed, nullptr, {3}, nullptr, true);
    EXPECT_EQ(labels_of(listed), (std::vector<std::string>{"A3"}));

    AtomList none;
    atoms_drop_elementless(none);
    EXPECT_TRUE(none.empty());
}

TEST(AtomRemoval, LinkedImagesGoWithTheirParents) {
    AtomList a = labelled({"P1", "P2", "P3"});
    AtomList b = labelled({"I1", "I2", "I3", "I4"});
    // Parent numbers, counted from 1 in the first list. I2 and I3 both come from P2, so removing
    // P2 has to take the two of them along.
    const int parents[] = {1, 2, 2, 3};
    for (int k = 0; k < 4; ++k) b[std::size_t(k)].source_atom = parents[k];
    BondList ba, bb{{1, 4, 1, 0.3f, 1}};
    std::vector<int> map;
    atoms_remove_linked(a, b, ba, bb, {2}, map);
    EXPECT_EQ(labels_of(a), (std::vector<std::string>{"P1", "P3"}));
    EXPECT_EQ(labels_of(b), (std::vector<std::string>{"I1", "I4"}));
    // I4 pointed to parent 3, which is now atom 2 of the shortened list, so the link must be
    // renumbered with it.
    EXPECT_EQ(b[1].source_atom, 2);
    // This map is for the images, not the parents: I1 stays 1, I2 and I3 give 0, and I4 becomes 2.
    EXPECT_EQ(map, (std::vector<int>{1, 0, 0, 2}));
    EXPECT_EQ(pairs_of(bb), (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST(AtomOrder, SortByElementHeaviestFirstThenLabelNumber) {
    // Si (14) comes before Na (11) and O (8). The oxygens are ordered by the number in the label,
    // not as text, which would put O10 ahead of O2.
    AtomList atoms{atom_of("Na1", "Na", 0, 0, 0), atom_of("O2", "O", 0.1f, 0, 0), atom_of("Si1", "Si", 0.2f, 0, 0),
                   atom_of("O1", "O", 0.3f, 0, 0), atom_of("O10", "O", 0.4f, 0, 0)};
    BondList bonds{{3, 4, 0, 0.3f, 1}};
    std::vector<int> perm;
    atoms_sort_by_element(atoms, &bonds, structure_test::cell_of({10, 10, 10, 90, 90, 90}), &perm);
    EXPECT_EQ(labels_of(atoms), (std::vector<std::string>{"Si1", "Na1", "O1", "O2", "O10"}));
    EXPECT_EQ(pairs_of(bonds), (std::vector<std::pair<int, int>>{{1, 3}}));
    // The length went in as 0 and is worked out again from the cell: Si1 and O1 lie 0.1 apart
    // along a 10 Å edge, which is 1 Å.
    EXPECT_NEAR(bonds[0].length, 1.0f, 1e-5f);
    // Read as old place to new place: Na1, first before, is now second, and Si1, third before, is
    // now first.
    EXPECT_EQ(perm, (std::vector<int>{2, 4, 1, 3, 5}));
}

TEST(AtomLabels, BySpeciesAndNumbered) {
    structure_test::load_tables();
    elements::ElementList species{elements::element_get_by_z(6), elements::element_get_by_z(8)};
    AtomList atoms(5);
    // Codes 100 and 200 are species 1 and 2, here C and O. Code 0 has no species and is named Q.
    // Each name has its own running number.
    const int codes[] = {100, 200, 100, 0, 100};
    for (int k = 0; k < 5; ++k) atoms[std::size_t(k)].type_code = codes[k];
    atoms_relabel_by_species(atoms, species);
    EXPECT_EQ(labels_of(atoms), (std::vector<std::string>{"C1", "O1", "C2", "Q1", "C3"}));

    // Labels outside the given list are kept, and new numbers go on after the highest in use: C8
    // because 7 is taken, and Q3 after Q2.
    AtomList more = labelled({"C1", "c7", "Q2", "C7AB", "", "", ""});
    more[4].type_code = 100;
    more[5].type_code = 100;
    more[6].type_code = -9999;  // species 99: beyond the list, named Q
    const std::vector<int> list{5, 6, 7};
    atoms_relabel_by_species(more, species, &list);
    EXPECT_EQ(more[4].label, "C8");
    EXPECT_EQ(more[5].label, "C9");
    EXPECT_EQ(more[6].label, "Q3");

    AtomList h{atom_of("x", "H", 0, 0, 0), atom_of("x", "H", 0, 0, 0), atom_of("x", "H", 0, 0, 0),
               atom_of("h11", "H", 0, 0, 0), atom_of("x", "O", 0, 0, 0)};
    // Numbers run on from 10 over the listed atoms, giving H10, H11 and H12. The second clashes
    // with h11, as case is ignored. The clash is reported, but the number is neither skipped nor
    // changed.
    const auto collisions = atoms_relabel_numbered(h, {1, 2, 3}, "H", 10);
    EXPECT_EQ(labels_of(h)[2], "H12");
    EXPECT_EQ(collisions, (std::vector<int>{2}));
    // A blank prefix falls back to the symbol of the atom's own element, so atom 5 becomes O1.
    atoms_relabel_numbered(h, {5}, " ", 1);
    EXPECT_EQ(h[4].label, "O1");

    struct Case { AtomList in; std::vector<std::string> out; };
    // The first holder of a label keeps it and a later one gets the first free number. In C1, C1,
    // C2 the second atom becomes C3, since C2 is taken further on. Case is ignored when comparing,
    // yet o1 keeps its spelling.
    for (Case c : {Case{labelled({"C1", "C1", "C2"}), {"C1", "C3", "C2"}}, Case{labelled({"O", "O"}), {"O", "O1"}},
                   Case{labelled({"o1", "O1"}), {"o1", "O2"}}, Case{labelled({"N1", "N2"}), {"N1", "N2"}}}) {
        make_labels_unique(c.in);
        EXPECT_EQ(labels_of(c.in), c.out);
    }
}

TEST(AtomFrames, CellWrapAndCentroids) {
    struct Case { float c; float wrapped; };
    // -10.5 must come into the cell too; exactly 1 counts as outside.
    for (const Case k : {Case{1.2f, 0.2f}, Case{-0.3f, 0.7f}, Case{1.0f, 0.0f}, Case{-10.5f, 0.5f}}) {
        // The centroid sits at c with an atom 0.05 on either side. For c = 1 the atoms end near
        // -0.05 and 0.05: the group moves as a whole and single atoms may stay outside the cell.
        AtomList atoms{atom_of("C1", "C", k.c - 0.05f, 0.5f, 0.5f), atom_of("C2", "C", k.c + 0.05f, 0.5f, 0.5f)};
        const auto shift = move_centroid_into_cell(atoms);
        const float c = (atoms[0].x + atoms[1].x) / 2;
        EXPECT_NEAR(c, k.wrapped, 2e-6f) << k.c;  // on the cell, up to the rounding of each atom
        // The returned shift is what was added to the atoms, so -10.5 moves by 11 to reach 0.5.
        EXPECT_NEAR(shift[0], k.wrapped - k.c, 2e-6f) << k.c;
        EXPECT_EQ(shift[1], 0.0f);
    }
    AtomList inside{atom_of("C1", "C", 0.5f, 0.5f, 0.5f)};
    EXPECT_EQ(move_centroid_into_cell(inside), (unit_cell::Vec3{0, 0, 0}));
    AtomList none;
    EXPECT_EQ(move_centroid_into_cell(none), (unit_cell::Vec3{0, 0, 0}));
    EXPECT_TRUE(all_atoms_outside_cell(none));
    // The answer for an empty list depends on the last argument: true with 2, false with 3.
    EXPECT_TRUE(atoms_outside_box(none, {0, 0, 0}, {1, 1, 1}, 2));
    EXPECT_FALSE(atoms_outside_box(none, {0, 0, 0}, {1, 1, 1}, 3));
    // Both atoms lie a few 1e-7 beyond a face. The result is false only if at least one of them
    // still counts as inside, so the face has a small tolerance.
    AtomList edge{atom_of("C1", "C", -4e-7f, 0, 0), atom_of("C2", "C", 1.0000003f, 0, 0)};
    EXPECT_FALSE(all_atoms_outside_cell(edge));
    // Upper bounds belong to the box: an atom exactly at (1,1,1) is not outside.
    AtomList corner{atom_of("C1", "C", 1, 1, 1)};
    EXPECT_FALSE(atoms_outside_box(corner, {0, 0, 0}, {1, 1, 1}, 3));

    unit_cell::Vec3 p{2.25f, -0.25f, 0.5f};
    // Changes p in place and returns the shift that was added: 2.25 - 2 = 0.25 on the first axis
    // and -0.25 + 1 = 0.75 on the second.
    const auto s = wrap_into_cell(p);
    EXPECT_NEAR(p[0], 0.25f, 1e-6f);
    EXPECT_NEAR(p[1], 0.75f, 1e-6f);
    EXPECT_NEAR(s[0], -2.0f, 1e-6f);
}

TEST(AtomFrames, MatricesSymmetryImagesAndGroupTransforms) {
    const auto cell10 = structure_test::cell_of({10, 10, 10, 90, 90, 90});
    const auto cell5 = structure_test::cell_of({5, 5, 5, 90, 90, 90});
    AtomList atoms{atom_of("C1", "C", 0.1f, 0.2f, 0.3f)};
    // The place in Å stays and the fractions change: 0.1 of 10 Å is 1 Å, which is 0.2 of 5 Å.
    atoms_to_cell_frame(atoms, cell10, cell5);
    EXPECT_NEAR(atoms[0].x, 0.2f, 1e-6f);
    EXPECT_NEAR(atoms[0].z, 0.6f, 1e-6f);

    spginfom::symmetry_operator shift;
    // The identity rotation leaves the translation alone to act: 0.75 + 0.5 = 1.25.
    shift.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    shift.translation = {0.5f, 0, 0};
    AtomList one{atom_of("C1", "C", 0.75f, 0, 0)};
    atoms_apply_symop(one, shift);
    EXPECT_FLOAT_EQ(one[0].x, 1.25f);  // not wrapped

    ATOM_TYPE copy;
    one[0].b_iso = 2.5f;
    // The matrix acts on the coordinates, 1.25 × 2 = 2.5, while label and b_iso are carried over
    // as they are.
    atom_transformed_copy(copy, one[0], unit_cell::diagonal3(2, 2, 2));
    EXPECT_EQ(copy.label, "C1");
    EXPECT_EQ(copy.b_iso, 2.5f);
    EXPECT_FLOAT_EQ(copy.x, 2.5f);

    // The two checks enclose the tolerance: a difference of one float epsilon is still equal,
    // 2.5e-7 is not.
    EXPECT_TRUE(positions_equal({0, 0, 0}, {1.1920929e-7f, 0, 0}));
    EXPECT_FALSE(positions_equal({0, 0, 0}, {2.5e-7f, 0, 0}));

    AtomList cart{atom_of("C1", "C", 1, 0, 0)};
    // Fixes the sense of rotation: a quarter turn with a positive angle about +z takes +x to -y. A
    // change of sign convention would show here.
    orient_group(cart, {0, 0, 0}, {0, 0, 1}, 1.5707963f, cell10, true);
    EXPECT_NEAR(cart[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(cart[0].y, -1.0f, 1e-6f);

    AtomList group{atom_of("C1", "C", 0.1f, 0.1f, 0.1f), atom_of("C2", "C", 0.3f, 0.2f, 0.1f)};
    const auto before = centroid_of_atoms(group);
    // The rotation is about the group's own centroid, which therefore has to stay where it was.
    rotate_group_by_parameters(group, 0.0f, 0.0f, 0.5f, cell10);
    const auto after = centroid_of_atoms(group);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[std::size_t(k)], before[std::size_t(k)], 1e-6f);
    // R rows (0,0,1), (0,-1,0), (1,0,0) about the centroid (0.2, 0.15, 0.1).
    EXPECT_NEAR(group[0].x, 0.2f, 1e-6f);
    // C1 starts at (-0.1, -0.05, 0) from the centroid. The rows turn that into (0, 0.05, -0.1),
    // and adding the centroid gives (0.2, 0.2, 0).
    EXPECT_NEAR(group[0].y, 0.2f, 1e-6f);
    EXPECT_NEAR(group[0].z, 0.0f, 1e-6f);
}

TEST(AtomAssembly, AppendJoinTorsionsAndColumns) {
    AtomList atoms(5);
    BondList bonds;
    const BondList added{{1, 2, 1.5f, 0.3f, 1}};
    // Added bonds count within the added atoms, so with five atoms already present bond 1-2
    // becomes 6-7. The return value is the new number of atoms.
    EXPECT_EQ(atoms_append(atoms, AtomList(2), &bonds, &added), 7);
    EXPECT_EQ(pairs_of(bonds), (std::vector<std::pair<int, int>>{{6, 7}}));
    // Here the bond numbers are taken as they stand, already meant for the whole list, so 1-2 is
    // not shifted.
    atoms_append_one(atoms, ATOM_TYPE{}, &bonds, &added);
    EXPECT_EQ(pairs_of(bonds).back(), (std::pair<int, int>{1, 2}));

    // The first entry is the number of triples that follow. The counts add up to 2. In the second
    // list the first two numbers of a triple move up by 10, 1 and 2 becoming 11 and 12, and the
    // third stays 8.
    EXPECT_EQ(join_triple_lists({1, 1, 2, 9}, {1, 1, 2, 8}, 10), (std::vector<int>{2, 1, 2, 9, 11, 12, 8}));
    EXPECT_EQ(join_triple_lists({0}, {0}, 3), (std::vector<int>{0}));

    const auto cell = structure_test::cell_of({10, 10, 10, 90, 90, 90});
    // A flat zigzag in the xy plane, with C1 and C4 on opposite sides of the C2-C3 bond, so the
    // torsion is 180°.
    AtomList chain{atom_of("C1", "C", 0, 0, 0), atom_of("C2", "C", 0.15f, 0, 0), atom_of("C3", "C", 0.2f, 0.14f, 0),
                   atom_of("C4", "C", 0.35f, 0.14f, 0)};
    // A recognisable old entry: it must survive the call without bonds and be replaced, not added
    // to, by the call with them.
    TorsionList torsions{{9, 9, 9, 9, 0}};
    torsions_from_bonds({}, chain, cell, torsions);
    EXPECT_EQ(torsions.size(), 1u);  // no bond: untouched
    torsions_from_bonds({{1, 2, 0, 0.3f, 1}, {2, 3, 0, 0.3f, 1}, {3, 4, 0, 0.3f, 1}}, chain, cell, torsions);
    ASSERT_EQ(torsions.size(), 1u);
    EXPECT_EQ(torsions[0].t1 * 1000 + torsions[0].t2 * 100 + torsions[0].t3 * 10 + torsions[0].t4, 1234);
    // 180 and -180 are the same torsion and rounding can decide the sign, so only the size is
    // compared.
    EXPECT_NEAR(std::fabs(torsions[0].angle), 180.0f, 1e-3f);

    AtomList from_columns = labelled({"K1"});
    from_columns[0].b_iso = 4.0f;
    // Each inner triple is one atom. The list grows to two, and the atom already present gets new
    // coordinates but keeps its label and b_iso.
    atoms_from_columns(from_columns, {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}});
    ASSERT_EQ(from_columns.size(), 2u);
    EXPECT_EQ(from_columns[0].label, "K1");
    EXPECT_EQ(from_columns[0].b_iso, 4.0f);
    EXPECT_FLOAT_EQ(from_columns[1].z, 0.6f);
}

TEST(AtomQueries, DefaultDisplacementsAndTests) {
    struct Case { int z; float b; };
    ATOM_TYPE a;
    for (const Case c : {Case{6, 3}, Case{53, 3}, Case{1, 6}, Case{2, 1}, Case{14, 1}, Case{54, 1}, Case{0, 1}, Case{-5, 1}}) {
        atom_set_default_b(a, c.z);
        EXPECT_EQ(a.b_iso, c.b) << c.z;
    }
    // This variant has its own values: 4 for H where the other gives 6, and 1 for C where the
    // other gives 3.
    atom_set_default_b_h(a, 1);
    EXPECT_EQ(a.b_iso, 4.0f);
    atom_set_default_b_h(a, 6);
    EXPECT_EQ(a.b_iso, 1.0f);

    AtomList atoms{atom_of("C1", "C", 0, 0, 0), atom_of("Cl1", "Cl", 0, 0, 0), atom_of("H1", "H", 0, 0, 0)};
    // Blanks round the symbol are ignored, but the match is on the whole symbol, so Cl does not
    // count as C.
    EXPECT_EQ(count_atoms_with_symbol(atoms, " C "), 1);
    EXPECT_EQ(count_hydrogens(atoms), 1);
    // One match is enough: Cl is 17, and the 99 is not in the list.
    EXPECT_TRUE(list_has_any_z(atoms, {17, 99}));
    EXPECT_FALSE(list_has_z(AtomList{}, 6));
    // Atoms without an element count as atomic number 0, so asking for 0 finds both.
    EXPECT_EQ(count_atoms_with_z(AtomList(2), 0), 2);
    // The key 3 occurs twice; the first match decides, giving 20 and not 30.
    EXPECT_EQ(lookup_parallel(3, {1, 3, 3}, {10, 20, 30}), 20);
    ATOM_TYPE e;
    EXPECT_FALSE(atom_has_coord_esd(e));
    // One non-zero component is enough, whichever axis it is on.
    e.su_xyz[2] = 0.001f;
    EXPECT_TRUE(atom_has_coord_esd(e));
    // By this test B is a metal and Br is not, and an atom without an element also passes as one.
    // Callers that need real elements must check for that first.
    EXPECT_TRUE(atom_is_metal_a(atom_of("B1", "B", 0, 0, 0)));
    EXPECT_FALSE(atom_is_metal_a(atom_of("Br1", "Br", 0, 0, 0)));
    EXPECT_TRUE(atom_is_metal_a(ATOM_TYPE{}));
    // On an empty list "all are metals" is true and "there is a metal" is false, so the first does
    // not imply the second.
    EXPECT_TRUE(list_all_metals(AtomList{}));
    EXPECT_FALSE(list_has_metal(AtomList{}));
}

TEST(AtomQueries, SharedSitesAndSmallUtilities) {
    // Fe1 is half occupied and Mg1 lies 0.005 away, so they share a site. Mg2, at 0.01, stays
    // alone.
    AtomList atoms{atom_of("Fe1", "Fe", 0, 0, 0, 0.5f), atom_of("Mg1", "Mg", 0.005f, 0, 0),
                   atom_of("Mg2", "Mg", 0, 0.01f, 0)};
    std::vector<arrayutil::CONTAINER_TYPE> groups;
    shared_site_groups(atoms, groups);
    ASSERT_EQ(groups.size(), 2u);  // 0.01 exactly does not join
    EXPECT_EQ(groups[0].count, 2);
    // With Fe1 fully occupied nothing is joined even at 0.005, so closeness alone does not make a
    // shared site.
    atoms[0].occupancy = 1.0f;
    shared_site_groups(atoms, groups);
    EXPECT_EQ(groups.size(), 3u);
    // The output is cleared for an empty list too, so no groups are left from the call before.
    shared_site_groups(AtomList{}, groups);
    EXPECT_TRUE(groups.empty());

    EXPECT_EQ(max_label_length(labelled({"O1", "Cu12  ", "H"})), 4);
    // Whole turns are taken off until the angle lies within ±180. Both ends are allowed and keep
    // the sign of the input: 540 gives 180, while -540 gives -180.
    for (auto [in, out] : std::vector<std::pair<float, float>>{{540, 180}, {-540, -180}, {190, -170}, {-190, 170}, {720, 0}})
        EXPECT_FLOAT_EQ(wrap_angle_deg(in), out) << in;
    // One letter may follow the number; with two the label has no number and the result is -1.
    EXPECT_EQ(atom_label_number(labelled({"C12A"})[0]), 12);
    EXPECT_EQ(atom_label_number(labelled({"C12AB"})[0]), -1);
}

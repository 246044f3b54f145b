/*
 * Checks the restraint list from insertion by kind through resizing, lookup and penalties, and
 * then the separate list of rigid bodies. Insertion finds its place by counting kinds, so later
 * inserts depend on the order already kept. Positions passed to or returned by the list functions
 * count from 1, with 0 meaning not found, while the vectors themselves are indexed from 0. Removal
 * can be immediate, or done by marking records with a special kind and compacting afterwards.
 * Weights and saved penalties live in the records.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/restraints/restraint_record.hpp"
#include "core/restraints/rigid_body.hpp"

using namespace rrestr;

namespace {

// Sigma, weight, value and penalty stay at their defaults; a new record has weight 1.
RESTRAINT_TYPE record(int kind, std::vector<int> atoms, float target = 0.0f) {
    RESTRAINT_TYPE r;
    r.kind = kind;
    r.atoms = std::move(atoms);
    r.target = target;
    return r;
}

std::vector<int> kinds_of(const RestraintList& list) {
    std::vector<int> k;
    for (const auto& r : list) k.push_back(r.kind);
    return k;
}

}  // namespace

TEST(RestraintList, InsertKeepsTheListOrderedByKind) {
    RestraintList list;
    EXPECT_EQ(restraint_count(list), 0);
    EXPECT_EQ(count_restraints_of_kind(list, kDistance), 0);
    restraint_insert(list, record(kDistance, {1, 2}, 1.0f));
    restraint_insert(list, record(kDistance, {2, 3}, 2.0f));
    restraint_insert(list, record(kPlane, {1, 2, 3, 4}));
    // Two records have kinds 1 to 2 at this point, so the angle goes in at index 2 and pushes the
    // plane back.
    restraint_insert(list, record(kAngle, {1, 2, 3}, 110.0f));  // before the plane
    restraint_insert(list, record(kAngle, {2, 3, 4}, 120.0f));  // after the first angle
    restraint_insert(list, record(kBondValence, {1}));
    restraint_insert(list, record(kAntiBump, {-1, 4}));
    restraint_insert(list, record(0, {}));                      // kind 0 goes first
    EXPECT_EQ(kinds_of(list), (std::vector<int>{0, 1, 1, 2, 2, 3, 4, 5}));
    EXPECT_FLOAT_EQ(list[3].target, 110.0f);
    EXPECT_FLOAT_EQ(list[4].target, 120.0f);
    EXPECT_EQ(count_restraints_of_kind(list, kAngle), 2);

    // inserted records are copies: changing the source later changes nothing.
    // The place counts the records of kinds 1..k, so it follows the two
    // distances (a kind-0 record at the head shifts nothing).
    RESTRAINT_TYPE src = record(kDistance, {7, 8});
    // Kind 1 counts two records, so the place is index 2. The kind-0 record sits at index 0, which
    // puts the new distance between the two older ones: order by kind holds, order of insertion
    // within a kind does not.
    restraint_insert(list, src);
    src.atoms[0] = 99;
    EXPECT_EQ(list[2].atoms, (std::vector<int>{7, 8}));
}

TEST(RestraintList, ResizeAllocDeleteAndCompact) {
    RestraintList list;
    // The last argument is the current value, which is 0 when left out, as for the angle.
    restraint_append(list, kDistance, {1, 2}, 1.5f, 0.01f, 1.4f);
    restraint_append(list, kAngle, {1, 2, 3}, 109.5f, 2.0f);
    list[0].weight = 7.0f;
    EXPECT_FLOAT_EQ(list[0].value, 1.4f);
    EXPECT_FLOAT_EQ(list[1].value, 0.0f);

    resize_list(list, 2);  // same length: nothing
    EXPECT_FLOAT_EQ(list[0].weight, 7.0f);
    // Growing keeps the old records and fills the rest with default ones of kind 0 and weight 1.
    resize_list(list, 4);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_FLOAT_EQ(list[0].weight, 7.0f);
    EXPECT_EQ(list[3].kind, 0);
    EXPECT_FLOAT_EQ(list[3].weight, 1.0f);
    resize_list(list, 3, false);  // without keeping: all default
    EXPECT_EQ(kinds_of(list), (std::vector<int>{0, 0, 0}));
    resize_list(list, 0);
    EXPECT_TRUE(list.empty());

    restraint_append(list, kDistance, {1, 2}, 1.5f, 0.01f);
    list[0].weight = 3.0f;
    restraint_list_alloc(list, 1);  // same size keeps the record
    EXPECT_FLOAT_EQ(list[0].weight, 3.0f);
    // Unlike a resize, allocation to another size drops the old records, so the weight 3 is lost.
    // A negative size leaves the list alone.
    restraint_list_alloc(list, 2);
    EXPECT_FLOAT_EQ(list[0].weight, 1.0f);
    EXPECT_EQ(list[0].kind, 0);
    restraint_list_alloc(list, -1);
    EXPECT_EQ(list.size(), 2u);

    list = {record(1, {1, 2}), record(2, {1, 2, 3}), record(3, {1, 2, 3, 4})};
    // Positions 0 and 4 fall outside the three records and change nothing.
    restraint_delete(list, 0);
    restraint_delete(list, 4);
    EXPECT_EQ(list.size(), 3u);
    restraint_delete(list, 3);  // the last: only shortens
    EXPECT_EQ(kinds_of(list), (std::vector<int>{1, 2}));
    restraint_delete(list, 1);
    EXPECT_EQ(kinds_of(list), (std::vector<int>{2}));

    list = {record(1, {1, 2}, 1.0f), record(kMarkedForRemoval, {}), record(2, {1, 2, 3}, 2.0f),
            record(kMarkedForRemoval, {})};
    // Compacting drops the marked records, here one in the middle and one at the end, and keeps
    // the others in order.
    restraints_compact(list);
    EXPECT_EQ(kinds_of(list), (std::vector<int>{1, 2}));
    EXPECT_FLOAT_EQ(list[1].target, 2.0f);

    list = {record(3, {}), record(1, {}), record(5, {}), record(2, {}), record(1, {})};
    restraints_sort_by_kind(list);
    EXPECT_EQ(kinds_of(list), (std::vector<int>{1, 1, 2, 3, 5}));
}

TEST(RestraintList, WeightsPenaltiesAndReset) {
    // With target 2.0 and sigma 0.1, a deviation up to sigma costs nothing and beyond that the
    // excess is squared: 1.8 gives (0.2 - 0.1)^2 = 0.01, and 2.3 gives (0.3 - 0.1)^2 = 0.04. The
    // weight multiplies the result.
    struct Case { float value, penalty; } cases[] = {{1.95f, 0.0f}, {1.8f, 0.01f}, {2.3f, 0.04f}, {1.9f, 0.0f}};
    for (const Case& c : cases) {
        RESTRAINT_TYPE r = record(kDistance, {1, 2}, 2.0f);
        r.sigma = 0.1f;
        r.value = c.value;
        EXPECT_NEAR(restraint_flat_bottom_penalty(r), c.penalty, 1e-6) << c.value;
        r.weight = 3.0f;
        EXPECT_NEAR(restraint_flat_bottom_penalty(r), 3.0f * c.penalty, 1e-6) << c.value;
    }

    RestraintList list{record(1, {1, 2}), record(2, {1, 2, 3}), record(1, {2, 3})};
    restraints_set_kind_weight(list, kDistance, 4.5);
    EXPECT_FLOAT_EQ(list[0].weight, 4.5f);
    EXPECT_FLOAT_EQ(list[1].weight, 1.0f);
    EXPECT_FLOAT_EQ(list[2].weight, 4.5f);
    list[0].penalty = 1.0f;
    list[2].penalty = 2.5f;
    EXPECT_FLOAT_EQ(restraint_penalty_sum(list), 3.5f);
    // Saving must come before the change: the restore brings back the 1.0 held at this moment, not
    // the 9.0 set next.
    restraints_save_penalties(list);
    list[0].penalty = 9.0f;
    restraints_restore_penalties(list);
    EXPECT_FLOAT_EQ(list[0].penalty, 1.0f);
    EXPECT_FLOAT_EQ(restraint_penalty_sum({}), 0.0f);

    RestraintWeights w{1.0, 2.0, 3.0};
    // A reset empties the list and sets the three weights to 1000, whatever they were. The second
    // call shows that the weights are also reset when the list was empty.
    restraints_reset(list, w);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(w, (RestraintWeights{1000.0, 1000.0, 1000.0}));
    RestraintList never;
    w = {0, 0, 0};
    restraints_reset(never, w);
    EXPECT_EQ(w, (RestraintWeights{1000.0, 1000.0, 1000.0}));
}

TEST(RestraintLookup, MatchesByKindAndAtoms) {
    RestraintList list{record(kDistance, {5, 9}), record(kAngle, {1, 2, 3}), record(kPlane, {4, 7, 1, 9}),
                       record(kPlane, {4, 7, 1}),   record(kAntiBump, {-3, 8}), record(kBondValence, {6})};
    // Distances match in either order and an angle read backwards, but its middle atom must stay
    // in the middle. Planes compare as sets of equal size, so three atoms find record 4 and not
    // the larger record 3. Anti-bump pairs ignore order and sign. A bond-valence probe finds
    // nothing even though record 6 has the same atom.
    struct Case { int kind; std::vector<int> atoms; int found; } cases[] = {
        {kDistance, {9, 5}, 1},       {kDistance, {5, 9}, 1},    {kDistance, {5, 8}, 0},
        {kAngle, {3, 2, 1}, 2},       {kAngle, {2, 1, 3}, 0},    {kPlane, {9, 1, 7, 4}, 3},
        {kPlane, {4, 7, 1}, 4},       {kPlane, {4, 7, 1, 8}, 0}, {kAntiBump, {3, 8}, 5},
        {kAntiBump, {8, 3}, 5},       {kAntiBump, {-8, 3}, 5},   {kBondValence, {6}, 0},
        {kDistance, {1, 2, 3}, 0},  // a distance probe never matches an angle
    };
    for (const Case& c : cases) EXPECT_EQ(find_restraint(list, record(c.kind, c.atoms)), c.found) << c.kind;
    EXPECT_EQ(find_restraint({}, record(kDistance, {5, 9})), 0);

    // Without a kind, the number of atoms selects it: two look for a distance, three for an angle,
    // four for a plane.
    EXPECT_EQ(find_restraint_on_atoms(list, {9, 5}), 1);
    EXPECT_EQ(find_restraint_on_atoms(list, {3, 2, 1}), 2);
    EXPECT_EQ(find_restraint_on_atoms(list, {1, 9, 4, 7}), 3);
    EXPECT_EQ(find_restraint_on_atoms(list, {5}), 0);
    EXPECT_EQ(find_restraint_on_atoms(list, {4, 7, 1, 9, 2}), 0);  // five atoms look for a plane

    list.push_back(record(kDistance, {9, 5}));
    delete_restraint_on_atoms(list, {5, 9}, kDistance);  // only the first of the two
    // Of seven records the first distance is gone, so the one just appended is found at position
    // 6, the end of the list.
    EXPECT_EQ(find_restraint_on_atoms(list, {5, 9}), static_cast<int>(list.size()));
    delete_restraint_on_atoms(list, {1, 2}, kDistance);  // none: nothing
    EXPECT_EQ(list.size(), 6u);
}

TEST(RigidBodies, MakeCompareAndList) {
    using namespace rigid_body;
    RigidBodyList list;
    EXPECT_EQ(rigid_body_count(list), 0);
    make_rigid_body(list, {1, 2, 3}, 3, true, true, 0.0f, 30.0f, 0);
    ASSERT_EQ(rigid_body_count(list), 1);
    EXPECT_EQ(list[0].refine_flags, (std::array<int, 6>{0, 0, 0, 1, 1, 1}));  // s = 0: no shift flags
    EXPECT_EQ(list[0].shift, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(list[0].angle, (std::array<float, 3>{30, 30, 30}));
    // Bodies compare as sets of atoms, so this one is a duplicate and is dropped; its different
    // shift and angle do not update the stored body.
    make_rigid_body(list, {3, 1, 2}, 3, true, true, 0.5f, 10.0f, 0);  // same atoms in another order
    EXPECT_EQ(rigid_body_count(list), 1);
    // The first switch governs the three shift flags and the second the three angle flags, so this
    // body may shift but not turn.
    make_rigid_body(list, {4}, 1, true, false, 0.2f, 10.0f, 0);
    ASSERT_EQ(rigid_body_count(list), 2);
    EXPECT_EQ(list[1].refine_flags, (std::array<int, 6>{1, 1, 1, 0, 0, 0}));
    make_rigid_body(list, {5, 6}, 3, true, true, 1.0f, 1.0f, 0);  // fewer atoms than n
    make_rigid_body(list, {5, 6}, 0, true, true, 1.0f, 1.0f, 0);
    EXPECT_EQ(rigid_body_count(list), 2);
    make_rigid_body(list, {2, 5, 6}, 3, false, true, 0.1f, 5.0f, 5);

    // Matches are appended after what the vector already holds, and the return value counts just
    // the new ones. A search without a match leaves the vector as it is.
    std::vector<int> numbers{42};
    EXPECT_EQ(rigid_bodies_with_atom(list, 2, numbers), 2);
    EXPECT_EQ(numbers, (std::vector<int>{42, 1, 3}));
    EXPECT_EQ(rigid_bodies_with_atom(list, 9, numbers), 0);
    EXPECT_EQ(numbers.size(), 3u);

    RIGID_BODY_TYPE a, b;
    rigid_body_init(a, {1, 2, 3}, 3, {}, {}, {}, 0);
    rigid_body_init(b, {1, 2, 4}, 3, {}, {}, {}, 0);
    EXPECT_FALSE(rigid_body_equal(a, b));
    rigid_body_init(b, {1, 2}, 2, {}, {}, {}, 0);
    EXPECT_FALSE(rigid_body_equal(a, b));  // a subset of other size is another body
    EXPECT_TRUE(rigid_body_equal(RIGID_BODY_TYPE{}, RIGID_BODY_TYPE{}));

    RigidBodyList copy;
    // The source comes first and the target second, the reverse of constraint_list_assign.
    rigid_bodies_assign(list, copy);
    rigid_bodies_resize(copy, 2);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[1].atoms, (std::vector<int>{4}));
    rigid_bodies_resize(copy, 0);
    EXPECT_TRUE(copy.empty());

    atom_basic::AtomList atoms(6);
    const char* labels[] = {"C1", "C2", "O1", "N1", "C5", "C6"};
    for (int k = 0; k < 6; ++k) atoms[k].label = labels[k];
    RigidBodyList listed;
    // The last argument is an atom number, whose label is printed straight after the
    // comma-separated atoms: atom 2 gives the C2 that follows O1 in the expected text.
    make_rigid_body(listed, {1, 2, 3}, 3, true, true, 0.1f, 1.0f, 2);
    std::ostringstream out;
    print_rigid_bodies(out, listed, atoms);
    const std::string rule = "  " + std::string(80, '-');
    EXPECT_EQ(out.str(), "\n" + rule + "\n" + std::string(15, ' ') + "List of rigid bodies\n\n     n.      Atoms\n" +
                             rule + "\n     1" + std::string(10, ' ') + "C1,C2,O1C2\n");
    std::ostringstream none;
    // An empty list prints nothing, not even the heading.
    print_rigid_bodies(none, {}, atoms);
    EXPECT_TRUE(none.str().empty());
}

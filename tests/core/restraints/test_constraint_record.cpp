/*
 * Checks how records that tie parameters of several atoms take over refinement codes, and how
 * lists of such records are searched, stored and merged. A record holds parallel entries of atom,
 * parameter and coefficient. Registering it sets the codes of its free members to 0, while a
 * negative code marks a fixed parameter and survives. Atom numbers and list positions count from 1
 * but code rows are indexed from 0, so x of atom 2 is codes[1][0]. Lookups return 0 for no match.
 */
#include <gtest/gtest.h>

#include "core/restraints/constraint_record.hpp"

using namespace constraints;

namespace {

// One parameter number is repeated for each atom, so a record built here ties the same parameter
// across its atoms.
CONSTRAINT_TYPE make(int kind, std::vector<int> atom, int par, std::vector<float> coef, int state = 0,
                     int origin = kOriginDerived) {
    CONSTRAINT_TYPE c;
    constraint_set(c, kind, std::vector<int>(atom.size(), par), atom, coef, 0.0f, 1, state, origin);
    return c;
}

}  // namespace

TEST(ConstraintRecord, RegistrationTakesOverTheRefinementCodes) {
    RefinementCodes codes(4, {1, 2, 3, 4, 5});
    codes[1][0] = -1;  // x of atom 2 fixed
    CONSTRAINT_TYPE xyz = make(kTiedXyz, {1, 2, 3}, kParX, {1, 1, 1});
    EXPECT_TRUE(constraint_has_fixed_par(xyz, codes));
    // Registration runs on a copy, so the refused attempt can be compared with the untouched
    // codes, and the B tie below starts from codes that the coordinate tie has not cleared.
    RefinementCodes kept = codes;
    constraint_register(xyz, kept, 1);  // a coordinate tie with a fixed member is not activated
    EXPECT_EQ(xyz.state, 0);
    EXPECT_EQ(kept, codes);
    // Requesting state 2 overrides the refusal that state 1 met: x of atoms 1 and 3 goes to 0, and
    // the fixed -1 of atom 2 stays.
    constraint_register(xyz, kept, 2);
    EXPECT_EQ(xyz.state, 2);
    EXPECT_EQ(kept[0][0], 0);
    EXPECT_EQ(kept[1][0], -1);  // the fixed code stays
    EXPECT_EQ(kept[2][0], 0);
    EXPECT_EQ(kept[0][1], 2);   // other parameters untouched

    CONSTRAINT_TYPE b = make(kTiedB, {2, 4}, kParB, {1.2f, 1.0f});
    codes[1][3] = -4;
    constraint_register(b, codes, 1);  // a B tie with a fixed member is activated
    EXPECT_EQ(b.state, 1);
    EXPECT_EQ(codes[3][3], 0);
    EXPECT_EQ(codes[1][3], -4);

    CONSTRAINT_TYPE empty;
    EXPECT_FALSE(constraint_has_fixed_par(empty, codes));
    EXPECT_FALSE(constraint_contains(empty, 1, kParX));
    EXPECT_EQ(constraint_coef_of(empty, 1, kParX), 0.0f);
    constraint_register(empty, codes, 3);
    EXPECT_EQ(empty.state, 3);

    // With atom 5 entered twice, the coefficient lookup returns the last match, 2.0, while
    // constraint_find reports the first, position 1.
    CONSTRAINT_TYPE twice = make(kTiedB, {5, 5}, kParB, {0.5f, 2.0f});
    EXPECT_EQ(constraint_coef_of(twice, 5, kParB), 2.0f);
    ConstraintList list{xyz, twice};
    int pos = 0;
    EXPECT_EQ(constraint_find(list, 5, kParB, &pos), 2);
    EXPECT_EQ(pos, 1);
    // The 9 is a marker: a failed search must not write to the position.
    pos = 9;
    EXPECT_EQ(constraint_find(list, 5, kParX, &pos), 0);
    EXPECT_EQ(pos, 9);
    EXPECT_EQ(constraint_active_free_count(list), 1);  // only xyz is active
    EXPECT_EQ(constraint_count({}), 0);
    // The mean B of 3.0 comes back as 1.0 with the last two arguments at 2.0 and 1.0. The next
    // call averages 2.0 and 4.0 to 3.0, so the coefficients 1.2 and 1.0 carry no weight.
    EXPECT_EQ(constraint_mean_b(twice, {1, 1, 1, 1, 3.0f}, 2.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(constraint_mean_b(b, {0, 2.0f, 0, 4.0f}, 0.0f, 10.0f), 3.0f);

    ConstraintList added;
    RefinementCodes fresh(3, {1, 2, 3, 4, 5});
    // A null coefficient pointer gives unit coefficients. The codes of both members are cleared
    // even though the record itself stays in state 0.
    constraint_add(added, kTiedB, {kParB, kParB}, {1, 3}, fresh, nullptr, 1);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].coef, (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(added[0].origin, kOriginDerived);
    EXPECT_EQ(added[0].state, 0);
    EXPECT_EQ(fresh[0][3], 0);
    EXPECT_EQ(fresh[2][3], 0);
    EXPECT_EQ(fresh[1][3], 4);
}

TEST(ConstraintRecord, ListStorage) {
    ConstraintList list(3);
    list[0].kind = 7;
    // Allocating the size already present keeps the records, so kind 7 survives.
    constraint_list_alloc(list, 3);
    EXPECT_EQ(list[0].kind, 7);
    constraint_list_resize(list, 5);
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].kind, 7);
    constraint_list_resize(list, 5, false);
    constraint_list_resize(list, 4, false);
    EXPECT_EQ(list[0].kind, 0);
    constraint_list_alloc(list, 2);
    EXPECT_EQ(list.size(), 2u);

    ConstraintList one{make(kTiedB, {1}, kParB, {1})};
    // Positions 0 and 2 lie outside a list of one record and are ignored.
    constraint_delete(one, 0);
    constraint_delete(one, 2);
    EXPECT_EQ(one.size(), 1u);
    constraint_delete(one, 1);
    EXPECT_TRUE(one.empty());

    auto ko = [](int kind, int origin) { return make(kind, {1}, kParB, {1}, 0, origin); };
    ConstraintList mixed{ko(2, 1), ko(2, 2), ko(1, 2), ko(2, 2)};
    ConstraintList copy = mixed;
    // With an origin given, both must match: records 2 and 4 go, and the kind-2 record of origin 1
    // stays. Without it, as for copy below, all three kind-2 records go.
    constraint_remove_kind(mixed, 2, 2);
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].origin, 1);
    EXPECT_EQ(mixed[1].kind, 1);
    constraint_remove_kind(copy, 2);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].kind, 1);

    ConstraintList dst;
    constraint_copy(dst, {});
    EXPECT_TRUE(dst.empty());
    constraint_copy(dst, mixed);
    dst[0].atom[0] = 99;  // records are values
    EXPECT_EQ(mixed[0].atom[0], 1);

    // The target starts longer than its source, so assignment has to shrink it from 5 records to
    // 2.
    ConstraintList assigned(5);
    constraint_list_assign(assigned, mixed);
    ASSERT_EQ(assigned.size(), mixed.size());
    assigned[1].atom[0] = 42;
    EXPECT_EQ(mixed[1].atom[0], 1);
    constraint_list_assign(assigned, {});
    EXPECT_TRUE(assigned.empty());
}

TEST(ConstraintRecord, RegistrationOnTheAtomsOwnCodes) {
    atom_basic::AtomList atoms(3);
    for (auto& a : atoms) a.codes = {1, 2, 3, 4, 5};
    // A fixed y on atom 3 blocks the tie at state 1, as with separate codes, so y of atom 1 keeps
    // its code 2.
    atoms[2].codes[1] = -1;
    CONSTRAINT_TYPE y = make(kTiedXyz, {1, 3}, kParY, {1, 1});
    EXPECT_TRUE(constraint_has_fixed_par(y, atoms));
    constraint_register(y, atoms, 1);
    EXPECT_EQ(y.state, 0);
    EXPECT_EQ(atoms[0].codes[1], 2);
    ConstraintList list;
    constraint_add(list, kTiedB, {kParB, kParB}, {2, 3}, atoms, nullptr, 1);
    EXPECT_EQ(atoms[1].codes, (std::array<int, 5>{1, 2, 3, 0, 5}));
    EXPECT_EQ(atoms[2].codes, (std::array<int, 5>{1, -1, 3, 0, 5}));
    EXPECT_EQ(refinement_codes_of(atoms)[2], atoms[2].codes);
}

TEST(ConstraintRecord, MergingRecordsThatShareAParameter) {
    struct Case { float last; std::vector<int> atoms; std::vector<float> coefs; } cases[] = {
        {2.0f, {7, 5, 3}, {2.0f, 1.2f, 1.0f}},  // the unit entry moves to the end
        {1.0f, {3, 5, 7}, {1.0f, 1.2f, 1.0f}},  // already ends with a unit coefficient
    };
    for (const Case& c : cases) {
        ConstraintList list{make(kTiedB, {3, 5}, kParB, {1.0f, 1.2f}), make(kTiedB, {5, 7}, kParB, {1.0f, c.last})};
        list[0].nfree = 4;
        // Atom 5 is shared and keeps 1.2 from the first record, giving atoms 3, 5, 7 with 1.0, 1.2
        // and the last value. If that is 2.0, the entries of atoms 3 and 7 swap places.
        constraint_merge_overlapping(list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].atom, c.atoms);
        EXPECT_EQ(list[0].coef, c.coefs);
        EXPECT_EQ(list[0].nfree, 4);
        EXPECT_EQ(list[0].sumc, 0.0f);
    }
    // a chain of three ends in the last record; other kinds and empty records stay
    ConstraintList chain{make(kTiedB, {1, 2}, kParB, {1, 1}), make(kTiedB, {2, 3}, kParB, {1, 1}),
                         make(kTiedXyz, {3, 9}, kParB, {1, 1}), CONSTRAINT_TYPE{}, make(kTiedB, {3, 4}, kParB, {1, 1})};
    constraint_merge_overlapping(chain);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].kind, kTiedXyz);
    EXPECT_EQ(chain[1].n, 0);
    // The merged atoms are sorted before comparing because their order depends on the merges and
    // on where the unit entry went.
    std::vector<int> atoms = chain[2].atom;
    std::sort(atoms.begin(), atoms.end());
    EXPECT_EQ(atoms, (std::vector<int>{1, 2, 3, 4}));

    CONSTRAINT_TYPE order = make(kTiedB, {1, 2, 3}, kParB, {2.0f, 1.0f, 3.0f});
    constraint_put_unit_last(order);
    EXPECT_EQ(order.atom, (std::vector<int>{1, 3, 2}));
    // The last coefficient differs from 1 as a float but counts as a unit within tolerance, so the
    // exact 1.0 in front is not moved.
    CONSTRAINT_TYPE near_one = make(kTiedB, {1, 2, 3}, kParB, {1.0f, 2.0f, 1.0000001f});
    constraint_put_unit_last(near_one);
    EXPECT_EQ(near_one.atom, (std::vector<int>{1, 2, 3}));

    const CONSTRAINT_TYPE active = make(kTiedB, {1, 2}, kParB, {1, 1}, 2, kOriginDerived);
    const CONSTRAINT_TYPE input = make(kTiedB, {2, 3}, kParB, {1, 1}, 0, kOriginInput);
    // The records meet in atom 2. One active member is enough to make the union active, with state
    // 1 rather than 2, and input origin wins over derived.
    const CONSTRAINT_TYPE u = constraint_union(active, input, constraint_common_entry(active, input));
    EXPECT_EQ(u.state, 1);
    EXPECT_EQ(u.origin, kOriginInput);
    // The pair {0, 0} means no common entry, and a union built on it is an empty record.
    EXPECT_EQ(constraint_union(active, input, {0, 0}).n, 0);
    EXPECT_EQ(constraint_common_entry(active, make(kTiedXyz, {1}, kParB, {1})), (std::pair<int, int>{0, 0}));
}

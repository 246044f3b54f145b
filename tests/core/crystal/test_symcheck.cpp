// Operator lists checked before they are taken for a space group.
#include <gtest/gtest.h>

#include <cmath>

#include "core/crystal/symcheck.hpp"
#include "crystal_test_support.hpp"

namespace {

std::vector<spginfom::symmetry_operator> ops_of(std::initializer_list<const char*> texts) {
    std::vector<spginfom::symmetry_operator> ops;
    for (const char* t : texts) {
        spginfom::symmetry_operator op;
        spginfom::parse_symop(t, op);
        ops.push_back(op);
    }
    return ops;
}

}  // namespace

TEST(OperatorGroup, ClosureIdentityAndRepeats) {
    const struct {
        std::vector<spginfom::symmetry_operator> ops;
        const char* fault;  // start of the fault, "" for a group
    } cases[] = {
        {ops_of({"x,y,z", "1/2+x,1/2-y,1/2+z", "-x,-y,-z", "1/2-x,1/2+y,1/2-z"}), ""},
        // Centring written with decimals still closes.
        {ops_of({"x,y,z", "x+0.3333,y+0.6667,z+0.6667", "x+0.6667,y+0.3333,z+0.3333"}), ""},
        {ops_of({"x,y,z", "1/2+x,1/2+y,1/2+z", "-x,-y,-z", "1/2-x,1/2+y,1/2-z"}), "do not form a group"},
        {ops_of({"x,y,z", "x-1,y-1,z", "x-1,y,z"}), "repeat 'x, y, z' (operators 1 and 2"},
        {ops_of({"-x,-y,-z"}), "do not include the identity"},
        {ops_of({"x,y,z", "-y,x-y,z"}), "do not form a group"},
    };
    for (const auto& c : cases) {
        const std::string fault = spginfom::operator_group_fault(c.ops);
        if (*c.fault == '\0') EXPECT_EQ(fault, "");
        else EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    }
}

// A cell off its system by more than real files' rounding does not fit
// the rotations; the fault names the parameter furthest off and the value
// the rotations keep.
TEST(OperatorGroup, RotationsMustKeepTheCellMetric) {
    const auto threefold = ops_of({"x,y,z", "-y,x-y,z", "-x+y,-x,z"});
    const auto fourfold = ops_of({"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"});
    const auto twofold_b = ops_of({"x,y,z", "-x,y,-z"});
    const struct {
        const std::vector<spginfom::symmetry_operator>* ops;
        std::array<float, 6> cell;
        const char* fault;  // empty: fits
    } cases[] = {
        {&threefold, {4.9f, 4.9f, 5.4f, 90, 90, 120}, ""},
        // A threefold axis on a monoclinic cell.
        {&threefold,
         {5.1f, 6.3f, 7.2f, 90, 104, 90},
         "a = 5.1 A departs from the 6.6182 A that the group's rotations keep"},
        {&fourfold,
         {3.99f, 3.99f, 3.99f, 60, 60, 60},
         "alpha = 60 degrees departs from the 90 degrees that the group's rotations keep"},
        {&fourfold, {5.64f, 5.6406f, 5.64f, 90, 90, 90.03f}, ""},  // given a little off
        {&fourfold, {5.64f, 5.64f, 8.2f, 90, 90, 90.08f}, ""},
        {&fourfold,
         {5.64f, 5.64f, 8.2f, 90, 90, 90.3f},
         "gamma = 90.3 degrees departs from the 90 degrees that the group's rotations keep"},
        {&fourfold, {5.64f, 5.641f, 8.2f, 90, 90, 90}, ""},
        {&fourfold,
         {5.64f, 5.645f, 8.2f, 90, 90, 90},
         "a = 5.64 A departs from the 5.6425 A that the group's rotations keep"},
        {&fourfold,
         {5.64f, 5.64f, 8.2f, 90, 90, 91},
         "gamma = 91 degrees departs from the 90 degrees that the group's rotations keep"},
        {&fourfold,
         {5.64f, 5.75f, 8.2f, 90, 90, 90},
         "a = 5.64 A departs from the 5.6953 A that the group's rotations keep"},
        {&twofold_b, {5.1f, 6.3f, 7.2f, 90, 104, 90}, ""},
        {&twofold_b,
         {5.1f, 6.3f, 7.2f, 90, 104, 89},
         "gamma = 89 degrees departs from the 90 degrees that the group's rotations keep"},
        {&twofold_b,
         {5.1f, 6.3f, 7.2f, 80, 104, 90},
         "alpha = 80 degrees departs from the 90 degrees that the group's rotations keep"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spginfom::operator_metric_fault(c.ops->data(), int(c.ops->size()), c.cell), c.fault)
            << c.cell[0] << " " << c.cell[1] << " " << c.cell[5];
}

TEST(OperatorGroup, LookupByOperatorsNeedsExactlyTheGroupsOperators) {
    load_spacegroup_library();
    spginfom::SPACEG_TYPE g;
    bool found = true;
    // Three operators of which each equals one of P 3 (all the identity): no P 3.
    const auto repeats = ops_of({"x,y,z", "x-1,y-1,z", "x-1,y,z"});
    spginfom::get_spacegroup(g, found, std::nullopt, std::nullopt, &repeats);
    EXPECT_FALSE(found) << g.hm_symbol;
    const auto p3 = ops_of({"-y,x-y,z", "x,y,z", "-x+y,-x,z"});
    spginfom::get_spacegroup(g, found, std::nullopt, std::nullopt, &p3);
    ASSERT_TRUE(found);
    EXPECT_EQ(g.number, 143);
}

// A centred cubic list (192 operators, 48 rotations, four operators per
// rotation) closes; without one of them the first product that misses it
// is named, a translation of a rotation that is still in the list.
TEST(OperatorGroup, LargeCentredGroupClosesAndMissesOneOperator) {
    const spginfom::SPACEG_TYPE g = group_of("F m -3 m");
    ASSERT_EQ(g.n_operators, 192);
    std::vector<spginfom::symmetry_operator> ops = g.operators.leading(std::size_t(g.n_operators));
    EXPECT_EQ(spginfom::operator_group_fault(ops), "");
    ops.erase(ops.begin() + 100);
    const std::string fault = spginfom::operator_group_fault(ops);
    EXPECT_EQ(fault.rfind("do not form a group: the product of", 0), 0u) << fault;
    // The product named is the one removed, up to a lattice translation.
    const spginfom::symmetry_operator removed = g.operators[100];
    const std::string text = spginfom::symop_to_text(removed);
    EXPECT_NE(fault.find("is '"), std::string::npos) << fault;
    bool named = false;
    for (std::size_t i = 0; i < ops.size() && !named; ++i)
        for (std::size_t j = 0; j < ops.size() && !named; ++j) {
            const auto p = spginfom::symop_product(ops[i], ops[j]);
            if (spginfom::symop_same_modulo_lattice(p, removed))
                named = fault == "do not form a group: the product of '" + spginfom::symop_to_text(ops[i]) +
                                     "' and '" + spginfom::symop_to_text(ops[j]) + "' is '" +
                                     spginfom::symop_to_text(p) + "', which is not in the list";
        }
    EXPECT_TRUE(named) << fault << " / " << text;
}

// The operators of a file are those of the symbol's group when they differ
// only by where the origin lies.
TEST(OperatorGroup, SameSetUpToAnOriginShift) {
    const auto geo2 = ops_of({"x,y,z", "y,x,2/3-z", "-y,x-y,2/3+z", "-x,-x+y,1/3-z", "-x+y,-x,1/3+z", "x-y,-y,-z"});
    // P 31 2 1 with the same shift: the enantiomorph, which no origin makes P 32 2 1.
    const auto p3121 = ops_of({"x,y,z", "y,x,1/3-z", "-y,x-y,1/3+z", "-x,-x+y,2/3-z", "-x+y,-x,2/3+z", "x-y,-y,-z"});
    // P 21/c with the origin moved by (1/4, 0, 1/4) off the centre of
    // inversion, which then carries a translation.
    const auto p21c = ops_of({"x,y,z", "1/2-x,1/2+y,-z", "1/2-x,-y,1/2-z", "x,1/2-y,1/2+z"});
    // Twofold axes are no screw axes wherever the origin lies.
    const auto p222 = ops_of({"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"});
    // P 41 with the origin anywhere along the polar axis c.
    const auto p41 = ops_of({"x,y,z", "-y,x,z+0.25", "-x,-y,z+0.5", "y,-x,z+0.75"});
    const struct {
        const std::vector<spginfom::symmetry_operator>* ops;
        const char* symbol;
        bool same;
    } cases[] = {
        {&geo2, "P 32 2 1", true},   {&p3121, "P 32 2 1", false}, {&p3121, "P 31 2 1", true},
        {&p21c, "P 1 21/c 1", true}, {&p222, "P 21 21 21", false}, {&p222, "P 2 2 2", true},
        {&p41, "P 41", true},        {&p41, "P 43", false},
    };
    for (const auto& c : cases) {
        const spginfom::SPACEG_TYPE g = group_of(c.symbol);
        std::array<float, 3> shift{-1, -1, -1};
        EXPECT_EQ(spginfom::same_operator_set_up_to_origin(c.ops->data(), int(c.ops->size()), g.operators.data(),
                                                           g.n_operators, &shift),
                  c.same)
            << c.symbol;
        if (!c.same) continue;
        // Any shift that works is a right answer; check it reproduces the list.
        std::vector<spginfom::symmetry_operator> moved = g.operators.leading(std::size_t(g.n_operators));
        for (auto& op : moved)
            for (int r = 0; r < 3; ++r) {
                float t = op.translation[std::size_t(r)] + shift[std::size_t(r)];
                for (int k = 0; k < 3; ++k) t -= float(op.r(r, k)) * shift[std::size_t(k)];
                op.translation[std::size_t(r)] = t - std::floor(t);
            }
        EXPECT_TRUE(spginfom::same_operator_set(c.ops->data(), int(c.ops->size()), moved.data(), int(moved.size())))
            << c.symbol;
    }
}

// Operator lists checked before they are taken for a space group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/crystal/symcheck.hpp"
#include "core/crystal/written_values.hpp"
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

namespace {

// The conditions of a group as "a = b, alpha = 90, gamma = 120".
std::string conditions_text(const std::vector<spginfom::CellCondition>& conditions) {
    static const char* const names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    std::string out;
    for (const spginfom::CellCondition& c : conditions) {
        out += out.empty() ? "" : ", ";
        if (c.fixed >= 0) {
            out += std::string(names[c.fixed]) + " = " + std::to_string(int(std::lround(c.degrees)));
            continue;
        }
        for (std::size_t i = 0; i < c.equal.size(); ++i) out += (i ? " = " : "") + std::string(names[c.equal[i]]);
    }
    return out;
}

spginfom::StatedCell stated(std::initializer_list<const char*> written) {
    spginfom::StatedCell cell;
    std::size_t k = 0;
    for (const char* w : written) {
        const std::string text(w);
        const std::size_t open = text.find('(');
        const std::string number = text.substr(0, open);
        const std::size_t point = number.find('.');
        const int decimals = point == std::string::npos ? 0 : int(number.size() - point - 1);
        const double unit = std::pow(10.0, -decimals);
        const double esd = open == std::string::npos ? 0.0 : std::stod(text.substr(open + 1)) * unit;
        cell[k].value = float(std::stod(number));
        cell[k].allowance = spginfom::stated_allowance(esd, 0.5 * unit);
        cell[k].written = text;
        cell[k].sigma = esd > 0.0 ? esd : 0.5 * unit / std::sqrt(3.0);
        ++k;
    }
    return cell;
}

}  // namespace

// What the rotations ask of the cell, in its own parameters, for each
// system and for both axes of a rhombohedral group.
TEST(CellConditions, EachSystemAsksItsOwn) {
    const struct {
        const char* group;
        const char* conditions;
    } cases[] = {
        {"P -1", ""},
        {"P 1 21/c 1", "alpha = 90, gamma = 90"},
        {"P 1 1 21/b", "alpha = 90, beta = 90"},
        {"P n m a", "alpha = 90, beta = 90, gamma = 90"},
        {"P 4/n c c :2", "a = b, alpha = 90, beta = 90, gamma = 90"},
        {"P 31", "a = b, alpha = 90, beta = 90, gamma = 120"},
        {"P 63 m c", "a = b, alpha = 90, beta = 90, gamma = 120"},
        {"R -3 c :H", "a = b, alpha = 90, beta = 90, gamma = 120"},
        {"R -3 c :R", "a = b = c, alpha = beta = gamma"},
        {"F m -3 m", "a = b = c, alpha = 90, beta = 90, gamma = 90"},
    };
    for (const auto& c : cases) {
        const spginfom::SPACEG_TYPE g = group_of(c.group);
        bool whole = false;
        EXPECT_EQ(conditions_text(spginfom::cell_conditions(g.operators.data(), g.n_operators, whole)), c.conditions)
            << c.group;
        EXPECT_TRUE(whole) << c.group;
    }
    // A twofold axis along a + b ties beta to 180 - alpha, which no
    // condition of one parameter says: such rotations are judged by the
    // cell they keep.
    const auto diagonal = ops_of({"x,y,z", "y,x,-z"});
    bool whole = true;
    spginfom::cell_conditions(diagonal.data(), int(diagonal.size()), whole);
    EXPECT_FALSE(whole);
    EXPECT_EQ(spginfom::stated_cell_fault(diagonal.data(), int(diagonal.size()),
                                          stated({"5", "5", "7", "80", "100", "70"})),
              "");
    EXPECT_NE(spginfom::stated_cell_fault(diagonal.data(), int(diagonal.size()),
                                          stated({"5", "5", "7", "80", "95", "70"})),
              "");
}

// A cell is judged by what its file states of each parameter (three esd
// and half its last digit) against the group's own condition, and never
// more strictly than by the cell the rotations keep: the parameter named
// is the one that departs, with its written value and what the group asks.
TEST(CellConditions, CellJudgedByItsStatedPrecision) {
    const struct {
        const char* group;
        spginfom::StatedCell cell;
        const char* fault;  // empty: fits
    } cases[] = {
        // An unconstrained trigonal cell, every parameter within 2 esd.
        {"P 31", stated({"14.231(10)", "14.227(9)", "20.35(2)", "90.07(9)", "90.15(9)", "120.04(3)"}), ""},
        {"P 31", stated({"14.231", "14.227", "20.35", "90.07", "90.15", "120.04"}),
         "beta = 90.15 degrees departs from the 90 degrees that the group asks"},
        {"I 41/a m d :1", stated({"3.784(2)", "3.786(2)", "9.514", "90", "90", "90"}), ""},
        {"I 41/a m d :1", stated({"3.784", "3.786", "9.514", "90", "90", "90"}),
         "a = 3.784 A and b = 3.786 A differ; the group asks a = b"},
        {"P 63 m c", stated({"3.2495", "3.2495", "5.2069", "90", "90", "119.9(1)"}), ""},
        // A gamma error is named as such, not moved into a.
        {"P 63 m c", stated({"3.2495", "3.2495", "5.2069", "90", "90", "120.04"}),
         "gamma = 120.04 degrees departs from the 120 degrees that the group asks"},
        {"P 63/m m c", stated({"6.5286", "6.5286", "7.5386", "90", "90", "90"}),
         "gamma = 90 degrees departs from the 120 degrees that the group asks"},
        {"R -3 c :R", stated({"5.22(1)", "5.12(1)", "5.12(1)", "55.28", "55.28", "55.28"}),
         "a = 5.22(1) A departs from b = c = 5.12(1) A; the group asks a = b = c"},
        {"R -3 c :R", stated({"5.12(1)", "5.12(1)", "5.12(1)", "55.28", "55.28", "55.0"}),
         "gamma = 55.0 degrees departs from alpha = beta = 55.28 degrees; the group asks alpha = beta = gamma"},
        // Angles 11 and 16 esd off 90 degrees in a monoclinic group, within
        // what real files keep of the cell the rotations keep.
        {"P 1 21/a 1", stated({"23.9275(7)", "14.7281(5)", "25.8285(7)", "90.033(3)", "91.522(2)", "90.048(3)"}), ""},
        // What a file's precision allows is bounded by what real
        // refinements keep: a large esd or a value of few digits is no pass.
        {"F m -3 m", stated({"5.46295", "5.5", "5.46295", "90", "90", "90"}),
         "b = 5.5 A departs from a = c = 5.46295 A; the group asks a = b = c"},
        {"F m -3 m", stated({"5.46295", "5.46295", "5.46295", "90", "90", "120(10)"}),
         "gamma = 120(10) degrees departs from the 90 degrees that the group asks"},
        {"P 63 m c", stated({"3.2495", "3.2495", "5.2069", "90", "90", "120.3(2)"}),
         "gamma = 120.3(2) degrees departs from the 120 degrees that the group asks"},
        {"P 63 m c", stated({"3.2495", "3.26(1)", "5.2069", "90", "90", "120"}),
         "a = 3.2495 A and b = 3.26(1) A differ; the group asks a = b"},
    };
    for (const auto& c : cases) {
        const spginfom::SPACEG_TYPE g = group_of(c.group);
        EXPECT_EQ(spginfom::stated_cell_fault(g.operators.data(), g.n_operators, c.cell), c.fault) << c.group;
        EXPECT_EQ(spginfom::group_cell(g.operators.data(), g.n_operators, c.cell).fault, c.fault) << c.group;
    }
}

// A cell that fits becomes its group's: tied parameters the mean of the
// written ones weighted by their uncertainties, fixed angles their value.
TEST(CellConditions, GroupCellCombinesTheWrittenValues) {
    const struct {
        const char* group;
        spginfom::StatedCell cell;
        std::array<float, 6> expected;
    } cases[] = {
        {"P 31",
         stated({"14.231(10)", "14.227(9)", "20.35(2)", "90.07(9)", "90.15(9)", "120.04(3)"}),
         {14.2287901f, 14.2287901f, 20.35f, 90, 90, 120}},
        {"R -3 c :R",
         stated({"5.1282(5)", "5.1284(5)", "5.1280(5)", "55.27(1)", "55.29(1)", "55.28(1)"}),
         {5.1282f, 5.1282f, 5.1282f, 55.28f, 55.28f, 55.28f}},
        // b and c written with more digits and no esd weigh most.
        {"F m -3 m",
         stated({"5.463(3)", "5.46295", "5.46295", "90", "90", "90"}),
         {5.46295f, 5.46295f, 5.46295f, 90, 90, 90}},
        {"P 1 21/c 1",
         stated({"5.743", "4.517", "5.375", "90.07(5)", "122.60", "89.95(4)"}),
         {5.743f, 4.517f, 5.375f, 90, 122.6f, 90}},
    };
    for (const auto& c : cases) {
        const spginfom::SPACEG_TYPE g = group_of(c.group);
        const spginfom::GroupCell fit = spginfom::group_cell(g.operators.data(), g.n_operators, c.cell);
        EXPECT_EQ(fit.fault, "") << c.group;
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(fit.cell[k], c.expected[k], 2e-6f * c.expected[k]) << c.group << k;
    }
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

// The precision a number states as written, the one rule of the checks
// that judge values by their files.
TEST(WrittenPrecision, EsdAndHalfTheLastDigit) {
    const struct {
        const char* text;
        double esd, half_digit;
        int decimals;
    } cases[] = {
        {"473.1(3)", 0.3, 0.05, 1}, {"473", 0, 0.5, 0},      {"14.231(10)", 0.010, 0.0005, 3},
        {"1.2e-3(4)", 4e-4, 5e-5, 1}, {"1.95", 0, 0.005, 2}, {" .1 ", 0, 0.05, 1},
        {"2.", 0, 0.5, 0},
        // An esd of more digits than an integer holds is still stated.
        {"5.133(12345678901)", 12345678.901, 0.0005, 3}, {"5.1(99999999999999999999)", 1e19, 0.05, 1},
    };
    for (const auto& c : cases) {
        const written_values::WrittenPrecision p = written_values::written_precision(c.text);
        EXPECT_NEAR(p.esd, c.esd, 1e-12 * std::max(1.0, c.esd)) << c.text;
        EXPECT_NEAR(p.half_digit, c.half_digit, 1e-12) << c.text;
        EXPECT_EQ(p.decimals, c.decimals) << c.text;
    }
}

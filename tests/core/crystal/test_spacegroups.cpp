#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

#include "core/crystal/symcheck.hpp"
#include "tests/core/crystal/crystal_test_support.hpp"

using namespace spginfom;

namespace {
void load_library() { load_spacegroup_library(); }

// The group a symbol names, with an option text ("H", "M") or none.
SPACEG_TYPE looked_up(const char* symbol, const char* options, bool& found) {
    SPACEG_TYPE g;
    get_spacegroup(g, found, std::nullopt, std::string_view(symbol), nullptr,
                   options ? std::optional<std::string_view>(options) : std::nullopt);
    return g;
}
}  // namespace

TEST(SpaceGroupLibrary, LoadsEveryRecordOfTheFile) {
    load_library();
    EXPECT_EQ(spacegroup_table.size(), 540u);
}

namespace {

std::uint64_t fnv1a64(const std::string& s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::string canonical(const char* symbol) {
    static const std::map<std::string, std::string> c = {
        {"-3m1", "-3m"}, {"-31m", "-3m"}, {"321", "32"}, {"312", "32"}, {"3m1", "3m"},
        {"31m", "3m"}, {"-4m2", "-42m"}, {"-62m", "-6m2"}};
    auto it = c.find(symbol);
    return it == c.end() ? symbol : it->second;
}

std::string operator_hash(const SPACEG_TYPE& g) {
    std::vector<std::string> keys;
    for (int k = 0; k < g.n_operators; ++k) {
        const symmetry_operator& op = g.operators[std::size_t(k)];
        std::ostringstream s;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s << op.r(i, j) << ' ';
        for (int i = 0; i < 3; ++i) s << (long(std::lround(op.translation[i] * 24)) % 24) << (i < 2 ? " " : "");
        keys.push_back(s.str());
    }
    std::sort(keys.begin(), keys.end());
    std::string joined;
    for (std::size_t i = 0; i < keys.size(); ++i) joined += (i ? "\n" : "") + keys[i];
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(fnv1a64(joined)));
    return buf;
}

}  // namespace

// Every record of the library against an independent package.
TEST(SpaceGroupLibrary, RecordsAgreeWithIndependentOracle) {
    load_library();
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/crystal2/syminfo_oracle.txt");
    ASSERT_TRUE(in);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int k, number, n_ops, n_cen, centro, system;
        std::string lattice, laue, pg, polar, hash, origins;
        s >> k >> number >> n_ops >> n_cen >> lattice >> centro >> laue >> pg >> system >> polar >> hash >> origins;
        ASSERT_LT(k, int(spacegroup_table.size()));
        const SPACEG_TYPE& g = spacegroup_table[std::size_t(k)];
        SCOPED_TRACE("record " + std::to_string(k) + " " + g.hm_symbol);
        EXPECT_EQ(g.number, number);
        EXPECT_EQ(g.n_operators, n_ops);
        EXPECT_EQ(g.n_centring, n_cen);
        EXPECT_EQ(std::string(1, g.lattice_letter), lattice);
        EXPECT_EQ(g.centrosymmetry, centro);
        EXPECT_EQ(canonical(laue_symbol(g.laue_code)), laue);
        EXPECT_EQ(canonical(point_group_symbol(g.point_group_code)), pg);
        EXPECT_EQ(g.crystal_system, system);
        std::string p;
        for (bool b : g.polar) p += b ? '1' : '0';
        EXPECT_EQ(p, polar);
        EXPECT_EQ(operator_hash(g), hash);
        std::string mine;
        for (int i = 0; i < g.n_origin_shifts; ++i) {
            const Vec3& o = g.origin_shifts[std::size_t(i)];
            mine += (i ? ";" : "") + std::to_string(std::lround(o[0] * 24)) + "," +
                    std::to_string(std::lround(o[1] * 24)) + "," + std::to_string(std::lround(o[2] * 24));
        }
        EXPECT_EQ(mine, origins);
        ++checked;
    }
    EXPECT_EQ(checked, int(spacegroup_table.size()));
}

TEST(SpaceGroupLibrary, EveryNumberHasOneStandardSetting) {
    load_library();
    for (int n = 1; n <= 230; ++n) {
        const auto& list = settings_by_number[std::size_t(n - 1)];
        ASSERT_FALSE(list.empty()) << n;
        int standards = 0;
        for (int pos : list) {
            const SPACEG_TYPE& g = spacegroup_table[std::size_t(pos - 1)];
            standards += g.is_standard;
            EXPECT_EQ(g.standard_index, spacegroup_table[std::size_t(g.standard_index - 1)].table_position + 1);
            EXPECT_EQ(spacegroup_table[std::size_t(g.standard_index - 1)].number, n);
        }
        EXPECT_EQ(standards, 1) << n;
    }
}

TEST(SpaceGroupLookup, SymbolsAsPeopleWriteThem) {
    load_library();
    struct Case {
        const char* symbol;
        const char* options;
        int number;
        const char* hm;
    } cases[] = {
        {"P21/c", nullptr, 14, "P 1 21/c 1"},
        {"P 2(1)/c", nullptr, 14, "P 1 21/c 1"},
        {"p21/c", nullptr, 14, "P 1 21/c 1"},
        {"P_21/c", nullptr, 14, "P 1 21/c 1"},
        {"P21/c:b1", nullptr, 14, "P 1 21/c 1"},
        {"Pnnn", nullptr, 48, "P n n n :2"},
        {"Pnnn:1", nullptr, 48, "P n n n :1"},
        {"Pnnn S", nullptr, 48, "P n n n :1"},
        {"Pnnn:s", nullptr, 48, "P n n n :1"},
        {"Pnnn Z", nullptr, 48, "P n n n :2"},
        {"Fm3m", nullptr, 225, "F m -3 m"},
        {"Pm3m", nullptr, 221, "P m -3 m"},
        {"Pm3", nullptr, 200, "P m -3"},
        {"-P 2ybc", "H", 14, "P 1 21/c 1"},
        {"R3", nullptr, 146, "R 3 :H"},
        {"R 3 :R", nullptr, 146, "R 3 :R"},
        {"Fd-3m:1", nullptr, 227, "F d -3 m :1"},
        {"P 1 1 21/b", nullptr, 14, "P 1 1 21/b"},
        // Words that name the origin: a choice, a centre of symmetry (choice
        // 2), a site without one (choice 1); on a group of one origin none.
        {"F d -3 m (origin choice 1)", nullptr, 227, "F d -3 m :1"},
        {"F d -3 m (Origin Choice 2)", nullptr, 227, "F d -3 m :2"},
        {"F d -3 m {origin @ centre (-3m)}", nullptr, 227, "F d -3 m :2"},
        {"F d -3 m {origin @ -1}", nullptr, 227, "F d -3 m :2"},
        {"F d -3 m {origin @ -43m}", nullptr, 227, "F d -3 m :1"},
        {"P n n n (origin at 222)", nullptr, 48, "P n n n :1"},
        {"P 1 21/c 1 (origin at -1)", nullptr, 14, "P 1 21/c 1"},
        {"F m -3 m {origin @ centre (m-3m)}", nullptr, 225, "F m -3 m"},
        {"P n n n (origin unknown)", nullptr, 48, "P n n n :2"},
        // Full symbols, the library's first or second older symbol alike.
        {"F 41/d -3 2/m", nullptr, 227, "F d -3 m :1"},
        {"F 41/d -3 2/c", nullptr, 228, "F d -3 c :1"},
        {"I 41/a 2/c 2/d", nullptr, 142, "I 41/a c d :1"},
        {"P4/nbm", nullptr, 125, "P 4/n b m :2"},
    };
    for (const Case& c : cases) {
        bool found = false;
        const SPACEG_TYPE g = looked_up(c.symbol, c.options, found);
        EXPECT_TRUE(found) << c.symbol;
        EXPECT_EQ(g.number, c.number) << c.symbol;
        EXPECT_EQ(g.hm_symbol, c.hm) << c.symbol;
    }
    for (const auto& [symbol, choice] : std::initializer_list<std::pair<const char*, int>>{
             {"F d -3 m", 0}, {"F 41/d -3 2/m", 0}, {"F d -3 m :1", 1}, {"Pnnn S", 1}, {"Pnnn Z", 2},
             {"F d -3 m (origin choice 1)", 1}, {"F d -3 m {origin @ centre (-3m)}", 2}, {"P n n n (origin unknown)", 0}})
        EXPECT_EQ(origin_choice_named(symbol), choice) << symbol;
    EXPECT_FALSE(names_origin("I 41/a 2/m 2/d"));
    EXPECT_TRUE(names_origin("P n n n (origin unknown)"));
    SPACEG_TYPE g;
    bool found = true;
    get_spacegroup(g, found, std::nullopt, std::string_view("-P 2ybc"), nullptr, std::string_view("M"));
    EXPECT_FALSE(found);
    EXPECT_EQ(g.number, 0);
    get_spacegroup(g, found, std::nullopt, std::string_view("Q"));
    EXPECT_FALSE(found);
}

namespace {

// One line of an oracle fixture: "symbol | number | x,y,z;-x,y+1/2,-z".
struct OracleLine {
    std::string symbol;
    int number = 0;
    std::vector<symmetry_operator> ops;
};

std::vector<OracleLine> oracle_lines(const char* name) {
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/crystal2/" + name);
    std::vector<OracleLine> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t bar = line.find(" | "), bar2 = line.find(" | ", bar + 3);
        OracleLine o{line.substr(0, bar), std::stoi(line.substr(bar + 3, bar2 - bar - 3)), {}};
        std::istringstream texts(line.substr(bar2 + 3));
        for (std::string text; std::getline(texts, text, ';');) {
            o.ops.emplace_back();
            parse_symop(text, o.ops.back());
        }
        out.push_back(std::move(o));
    }
    return out;
}

// The group the table gives for a fixture line's symbol, checked against
// the number and the operators the line gives.
SPACEG_TYPE group_agreeing(const OracleLine& o, int number, std::optional<std::string_view> options = std::nullopt) {
    SPACEG_TYPE g;
    bool found = false;
    get_spacegroup(g, found, std::nullopt, std::string_view(o.symbol), nullptr, options);
    EXPECT_TRUE(found) << o.symbol;
    EXPECT_EQ(g.number, number) << o.symbol;
    EXPECT_TRUE(same_operator_set(g.operators.data(), g.n_operators, o.ops.data(), int(o.ops.size()))) << o.symbol;
    return g;
}

}  // namespace

// The symbols with e of the current tables and the centred triclinic
// symbols give the groups an independent library gives for them.
TEST(SpaceGroupLookup, SymbolsWithEAndCentredTriclinicSymbolsAgreeWithGemmi) {
    load_library();
    int compared = 0;
    for (const OracleLine& o : oracle_lines("symbol_forms_gemmi.txt")) {
        const std::string& symbol = o.symbol;
        const int number = o.number;
        const SPACEG_TYPE g = group_agreeing(o, number);
        if (number <= 2) {
            // No record of the table: named as written, centred as written.
            EXPECT_EQ(g.hm_symbol, symbol);
            EXPECT_EQ(g.table_position, -1) << symbol;
            EXPECT_EQ(g.lattice_letter, symbol[0]) << symbol;
            EXPECT_EQ(g.n_centring, symbol[0] == 'F' ? 4 : 2) << symbol;
            EXPECT_EQ(g.crystal_system, 1) << symbol;
            EXPECT_EQ(g.centrosymmetry, number == 2 ? 1 : 0) << symbol;
            EXPECT_FALSE(spaceg_needs_transform(g)) << symbol;
        } else {
            // A record of the table, which its symbol with e names.
            EXPECT_EQ(spacegroup_table[std::size_t(g.table_position)].hm_symbol, g.hm_symbol) << symbol;
            EXPECT_TRUE(names_by_glide_e(g, symbol)) << symbol;
            // Named with e, as a file that writes it keeps it, it is the same setting.
            SPACEG_TYPE named = g;
            named.hm_symbol = glide_e_symbol(g);
            EXPECT_EQ(spaceg_extinction_symbol(named), spaceg_extinction_symbol(g)) << symbol;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 39);
    const struct {
        const char* symbol;
        const char* options;
        const char* hm;  // empty: not found
    } cases[] = {
        // Without a suffix, origin choice 2, as the library's symbols.
        {"C c c e", nullptr, "C c c a :2"}, {"Ccce", nullptr, "C c c a :2"}, {"C c c e:1", nullptr, "C c c a :1"},
        {"Cmce", nullptr, "C m c a"}, {"c m c e", nullptr, "C m c a"}, {"C m c e", "H", ""},
        // A full symbol with e where the library writes the full symbol
        // with a glide, and not where it writes none.
        {"C 2/m 2/c 2_1/e", nullptr, "C m c a"}, {"C 2/m 2/c 21/a", nullptr, "C m c a"},
        {"C 2/m 2/c 21/e :1", nullptr, ""}, {"C 2/c 2/m 21/e", nullptr, ""}, {"C 2/c 2/c 2/e", nullptr, ""},
        {"C 2/c 2/c 2/a", nullptr, ""},
        {"A-1", nullptr, "A -1"}, {"i -1", nullptr, "I -1"}, {"-C 1", "H", "C -1"}, {"-C 1", "M", ""},
        {"C -1", "H", ""}, {"C 1", "H", "C 1"}, {"R -1", nullptr, ""}, {"A -1 1", nullptr, ""}, {"P -1", nullptr, "P -1"},
    };
    for (const auto& c : cases) {
        bool found = false;
        const SPACEG_TYPE g = looked_up(c.symbol, c.options, found);
        EXPECT_EQ(found, *c.hm != 0) << c.symbol;
        if (found) {
            EXPECT_EQ(g.hm_symbol, c.hm) << c.symbol;
        }
    }
    // Both settings of C m m e are named by it, and only the settings of e.
    EXPECT_TRUE(names_by_glide_e(group_of("C m m b"), "C m m e"));
    EXPECT_FALSE(names_by_glide_e(group_of("C m c a"), "C m m e"));
    EXPECT_FALSE(names_by_glide_e(group_of("C m c m"), "C m c e"));
    EXPECT_EQ(glide_e_symbol(group_of("C c c b :1")), "C c c e :1");
    EXPECT_EQ(glide_e_symbol(group_of("P 21/c")), "");
}

// A Hall symbol with a change of basis is read as the operators it names:
// the library's own such symbols and every Hall symbol of the table under
// the identity give their records' operators; others give the operators an
// independent library gives, in the table's record when it has them.
TEST(SpaceGroupLookup, HallSymbolsWithAChangeOfBasisGiveTheirOperators) {
    load_library();
    int with_basis = 0;
    for (const SPACEG_TYPE& rec : spacegroup_table) {
        std::string hall = trim(rec.hall_symbol);
        if (hall.find('(') == std::string::npos) hall += " (x,y,z)";
        else ++with_basis;
        std::vector<symmetry_operator> ops;
        int reference = -1;
        bool keeps_hand = false;
        ASSERT_TRUE(hall_symbol_with_basis(hall, ops, reference, keeps_hand)) << hall;
        EXPECT_TRUE(same_operator_set(ops.data(), int(ops.size()), rec.operators.data(), rec.n_operators)) << hall;
        ASSERT_GE(reference, 0) << hall;
        EXPECT_EQ(spacegroup_table[std::size_t(reference)].number, rec.number) << hall;
    }
    EXPECT_GT(with_basis, 10);

    int compared = 0;
    for (const OracleLine& o : oracle_lines("hall_basis_gemmi.txt")) {
        // gemmi finds no group for a setting its table lacks: the number is
        // that of the symbol before the parentheses.
        const int number =
            o.number != 0 ? o.number : group_of(trim(o.symbol.substr(0, o.symbol.find('('))).c_str()).number;
        group_agreeing(o, number, std::string_view("H"));
        ++compared;
    }
    EXPECT_EQ(compared, 19);

    const struct {
        const char* symbol;
        const char* options;
        const char* hm;    // empty: not found
        int position;      // whether a record of the table: 1, else 0
    } cases[] = {
        {"-P 2ybc (z,x,y)", nullptr, "P 1 1 21/a", 1},
        {"p 41 (X,Y,-Z)", "H", "P 43", 1},
        {"P 2yb (0 0 1)", nullptr, "P 1 21 1", 0},
        // At neither origin of its group: named by the setting before the
        // change of basis.
        {"-F 4vw 2vw 3 (1 1 1)", nullptr, "F d -3 m :2", 0},
        {"F 4d 2 3 -1d (1 1 1)", nullptr, "F d -3 m :1", 0},
        {"-R 3 2\" (z,x,y)", nullptr, "Unknown", 0},
        {"-P 2ybc (z,x,y)", "M", "", 0},
        // The hand changed outside the table, a lattice not kept, and texts
        // that are no change of basis or no Hall symbol.
        {"-R 3 2\" (x,z,y)", nullptr, "", 0},
        {"P 4 (x+y,y,z)", nullptr, "", 0},
        {"P 2 (2x,y,z)", nullptr, "", 0},
        {"-P 1 (1/2*x+1/2*y,1/2*x-1/2*y,-z)", nullptr, "", 0},
        {"-P 2ybc (x,y)", nullptr, "", 0},
        {"-P 2ybc (x,y,z,x)", nullptr, "", 0},
        {"-P 2ybc (x,y,z+0.25)", nullptr, "", 0},
        {"-P 2ybc (x,y,z+1/5)", nullptr, "", 0},
        {"-P 2ybc (x,y,zx)", nullptr, "", 0},
        {"-P 2ybc (x,y,z", nullptr, "", 0},
        {"-P 2ybc ()", nullptr, "", 0},
        {"-P 2ybc (0 0)", nullptr, "", 0},
        {"-P 2ybc (x,y,z) (x,y,z)", nullptr, "", 0},
        {"Q 2 (x,y,z)", nullptr, "", 0},
        {"P 5 (x,y,z)", nullptr, "", 0},
        {"P 2k (x,y,z)", nullptr, "", 0},
    };
    for (const auto& c : cases) {
        bool found = false;
        const SPACEG_TYPE g = looked_up(c.symbol, c.options, found);
        EXPECT_EQ(found, *c.hm != 0) << c.symbol;
        if (!found) {
            EXPECT_EQ(g.number, 0) << c.symbol;
            continue;
        }
        EXPECT_EQ(trim(g.hm_symbol), c.hm) << c.symbol;
        EXPECT_EQ(g.table_position >= 0, c.position == 1) << c.symbol;
        if (c.position == 0) {
            EXPECT_EQ(g.hall_symbol, c.symbol);
            EXPECT_FALSE(spaceg_needs_transform(g)) << c.symbol;
        }
    }
    // The other lookups name the group as well.
    EXPECT_EQ(spacegroup_number_of("P 21/c", "-P 2ybc (z,x,y)"), -14);
}

TEST(SpaceGroupLookup, ByNumberSettingAndOperators) {
    load_library();
    SPACEG_TYPE g;
    bool found = false;
    get_spacegroup(g, found, 14);
    ASSERT_TRUE(found);
    EXPECT_EQ(g.setting_code, "b1");
    EXPECT_EQ(g.basis_from_standard, "a,b,c");
    EXPECT_TRUE(g.is_standard);
    EXPECT_EQ(setting_index(g), 1);
    get_spacegroup(g, found, 14, std::nullopt, nullptr, std::nullopt, 2);
    ASSERT_TRUE(found);
    EXPECT_EQ(g.table_position + 1, settings_by_number[13][1]);
    EXPECT_EQ(setting_index(g), 2);
    EXPECT_FALSE(g.is_standard);
    EXPECT_TRUE(spaceg_needs_transform(g));
    for (auto [n, s] : {std::pair{231, 1}, {0, 1}, {14, 0}, {14, 99}}) {
        get_spacegroup(g, found, n, std::nullopt, nullptr, std::nullopt, s);
        EXPECT_FALSE(found) << n << " " << s;
    }

    std::vector<symmetry_operator> ops(4);
    const char* texts[] = {"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"};
    for (int i = 0; i < 4; ++i) parse_symop(texts[i], ops[std::size_t(i)]);
    get_spacegroup(g, found, std::nullopt, std::nullopt, &ops);
    ASSERT_TRUE(found);
    EXPECT_EQ(g.hm_symbol, "P 1 21/c 1");
    ops.pop_back();
    get_spacegroup(g, found, std::nullopt, std::nullopt, &ops);
    EXPECT_FALSE(found);

    set_spacegroup(g, std::string_view("no such group"));
    EXPECT_EQ(g.number, 1);
    EXPECT_FALSE(g.defined);
    EXPECT_EQ(spacegroup_number_of("P 21/c", "-P 2ybc"), -14);
    EXPECT_EQ(spacegroup_number_of("P 21/c", ""), 14);

    SPACEG_TYPE std14;
    spaceg_standard_setting(std14, g);  // undefined P 1 from the failed set: number 1, index 0
    EXPECT_EQ(std14.hm_symbol, "Unknown");
}

TEST(SpaceGroupLookup, BuiltinSettingsRows) {
    int row = 0;
    SettingEntry e = lookup_hm_symbol("P121", false, &row);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(e.hall, "P 2y");
    lookup_hm_symbol("P 2", false, &row);
    EXPECT_EQ(row, 0);
    lookup_hm_symbol("P 2", true, &row);
    EXPECT_EQ(row, 3);
    lookup_hm_symbol("P n n n", true, &row);
    EXPECT_EQ(row, 229);
    e = lookup_hm_symbol("R 3", true, &row);
    EXPECT_EQ(row, 434);
    EXPECT_EQ(e.to_standard, "a-b,b-c,a+b+c");
    EXPECT_EQ(split_name_value("P2:b = P121"), "P121");
    EXPECT_EQ(split_name_value("Pnnn:1"), "Pnnn:1");
    // rows given in full
    EXPECT_STREQ(builtin_settings[9].name, "A2:b2 = A121");
    EXPECT_STREQ(builtin_settings[9].from_standard, "-a-c,b,a");
    EXPECT_STREQ(builtin_settings[227].hall, " P 2 2 -1n");
    EXPECT_STREQ(builtin_settings[529].hall, "-I 4bd 2c 3");
}

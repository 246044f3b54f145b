// Oriented site-symmetry symbols of every special Wyckoff position of the
// space-group settings, against spglib (scripts/site_symmetry_oracle.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/crystal/sitesym.hpp"
#include "core/crystal/symop.hpp"
#include "core/crystal/unitcell.hpp"
#include "tests/core/crystal/crystal_test_support.hpp"

namespace {

// One reference position: the space-group setting, a cell, a point on the site, and the order and
// symbol expected there.
struct OracleRow {
    int hall_number = 0;
    std::string hall, wyckoff, symbol;
    int number = 0;
    unit_cell::Cell6 cell{};
    std::array<float, 3> x{};
    int site_order = 0;
};

std::vector<OracleRow> read_oracle() {
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/sitesym/oriented_symbols.csv");
    EXPECT_TRUE(in);
    std::vector<OracleRow> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string item;
        while (std::getline(ss, item, ',')) f.push_back(item);
        // The fields are three for the setting, six for the cell, three for the point, then
        // letter, order and symbol, 15 in all. Lines with another count are passed over, which
        // also keeps the fixed indices below in range.
        if (f.size() != 15) continue;
        OracleRow r;
        r.hall_number = std::stoi(f[0]);
        r.hall = f[1];
        r.number = std::stoi(f[2]);
        for (int i = 0; i < 6; ++i) r.cell[std::size_t(i)] = std::stof(f[std::size_t(3 + i)]);
        for (int i = 0; i < 3; ++i) r.x[std::size_t(i)] = std::stof(f[std::size_t(9 + i)]);
        r.wyckoff = f[12];
        r.site_order = std::stoi(f[13]);
        r.symbol = f[14];
        rows.push_back(r);
    }
    return rows;
}

// While in_library is false, the other members keep their defaults and must not be compared.
struct Analysed {
    speclib::SiteSymbolKey key;
    std::string symbol;
    bool in_library = false;
    std::string hall;
};

Analysed analyse(const OracleRow& r) {
    Analysed a;
    spginfom::SPACEG_TYPE g;
    spginfom::get_spacegroup(g, a.in_library, std::nullopt, std::string_view(r.hall));
    // A Hall symbol is also read as other symbols; only the very setting counts.
    auto words = [](const std::string& t) {
        std::istringstream in(t);
        std::vector<std::string> w;
        for (std::string x; in >> x;) w.push_back(x);
        return w;
    };
    // Splitting at blanks makes the comparison independent of spacing, so that only a real
    // difference between the two Hall symbols rejects the row.
    a.in_library = a.in_library && words(g.hall_symbol) == words(r.hall);
    if (!a.in_library) return a;
    a.hall = g.hall_symbol;
    speclib::Position in{}, out{};
    for (int i = 0; i < 3; ++i) in[std::size_t(i)] = r.x[std::size_t(i)];
    speclib::site_constraints c;
    const int lattice = spginfom::crystal_system_of_group(g, r.cell);
    // No listing is wanted here, so the serial, label and header pointers are null. The call has
    // to come first, because the key and the symbol below are both derived from the constraints it
    // fills in.
    speclib::site_symmetry(in, out, c, g, lattice, unit_cell::metric_from_parameters(r.cell), 2, nullptr, nullptr,
                           nullptr, 0.001f);
    a.key = speclib::site_symbol_key(c, lattice, g);
    int pattern = 0;
    speclib::site_symmetry_symbol(c, 2, lattice, g, a.symbol, pattern);
    return a;
}

// With VELMO_SITE_KEYS_OUT set, writes the keys of every position for
// scripts/gen_site_symbol_keys.py instead of checking.
TEST(SiteSymbolTable, EverySpecialPositionGetsTheOracleSymbol) {
    // The settings are looked up by their Hall symbol, so the library has to be loaded before the
    // first row is analysed.
    load_spacegroup_library();
    const char* dump = std::getenv("VELMO_SITE_KEYS_OUT");
    std::ofstream out;
    if (dump) {
        out.open(dump);
        // These names must stay in the order in which the loop below writes its values.
        out << "hall_number,wyckoff,order,e,u,w,first,second,symbol\n";
    }
    int checked = 0;
    std::map<std::string, int> wrong;
    for (const auto& r : read_oracle()) {
        const Analysed a = analyse(r);
        if (!a.in_library) continue;
        // The site order is checked in both modes, so even a run that only writes keys fails if an
        // order is wrong.
        EXPECT_EQ(a.key.order, r.site_order) << r.hall << " " << r.wyckoff << " library " << a.hall;
        // Orientations the stabiliser's rotation orders cannot tell apart are
        // written with one symbol for both, or the unoriented one.
        static const std::map<std::string, std::string> merged = {
            {"-42m", "-4m2"}, {"-42.m", "-4m.2"}, {"-62m", "-6m2"}, {"32.", "32"}, {"3.2", "32"},
            {"3m.", "3m"},    {"3.m", "3m"},      {"-3m.", "-3m"},  {"-3.m", "-3m"}};
        const auto m = merged.find(r.symbol);
        // When keys are written, the reference symbol keeps its full orientation. Only the check
        // replaces it, for example 3m. by 3m, so that it matches the symbol the code can produce.
        const std::string want = dump || m == merged.end() ? r.symbol : m->second;
        if (dump) {
            out << r.hall_number << ',' << r.wyckoff << ',' << a.key.order << ',' << a.key.e << ',' << a.key.u << ','
                << a.key.w << ',' << a.key.first() << ',' << a.key.second << ',' << want << '\n';
            continue;
        }
        ++checked;
        // Differences are collected rather than reported one at a time, so a single failure at the
        // end shows them all, sorted by setting.
        if (a.symbol != want) ++wrong[r.hall + " " + r.wyckoff + ": " + a.symbol + " for " + want];
    }
    // Nothing was counted in this mode, so the minimum below would fail.
    if (dump) return;
    // Rows whose setting is not in the library are skipped without notice. The minimum keeps the
    // test from passing when nearly all of them drop out.
    EXPECT_GT(checked, 2000);
    std::string list;
    for (const auto& [what, n] : wrong) list += "  " + what + "\n";
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " positions differ:\n" << list;
}

}  // namespace

/*
 * Holds the bond-distance windows in two flat arrays, lower limits and upper limits, that are
 * shared by the whole process. Until init_bond_table has filled them, every window reads as 0.0
 * and changes are dropped. All changes to single windows go through store, which writes a pair in
 * both atom orders, so readers need not sort the two atomic numbers. The rest either reads windows
 * back (one at a time, as a list for the elements present, or as printed text) or feeds an edited
 * list back into the arrays.
 */
#include "core/connect/bond_table.hpp"

#include <array>
#include <cmath>
#include <iostream>

#include "core/crystal/elements.hpp"
#include "core/numerics/epsilon.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace connect_mod {

namespace {

constexpr int kOrders = 3;
// 3 orders x 111 x 111 pairs give 36963 floats in each array.
constexpr std::size_t kCells = static_cast<std::size_t>(kOrders) * kBondTableMaxZ * kBondTableMaxZ;

std::vector<float> table_min;  // empty until the first fill
std::vector<float> table_max;

bool in_range(int k, int z1, int z2) {
    return k >= 1 && k <= kOrders && z1 >= 1 && z1 <= kBondTableMaxZ && z2 >= 1 && z2 <= kBondTableMaxZ;
}

// The order runs fastest, then z1, then z2: k=2, z1=6, z2=8 gives 1 + 3 * (5 + 111 * 7) = 2347.
// Nothing is checked here, so callers must have passed in_range first.
std::size_t cell(int k, int z1, int z2) {
    return static_cast<std::size_t>(k - 1) +
           kOrders * (static_cast<std::size_t>(z1 - 1) + kBondTableMaxZ * static_cast<std::size_t>(z2 - 1));
}

void store(int k, int z1, int z2, float lo, float hi) {
    // Testing table_min alone is enough, because both arrays are filled and released together.
    if (table_min.empty() || !in_range(k, z1, z2)) return;
    table_min[cell(k, z1, z2)] = lo;
    table_min[cell(k, z2, z1)] = lo;
    table_max[cell(k, z1, z2)] = hi;
    table_max[cell(k, z2, z1)] = hi;
}

std::string trimmed_symbol(int z) { return std::string(textutil::trim_right(elements::element_get_by_z(z).symbol)); }

}  // namespace

void init_bond_table() {
    // Starting again from zeros means that a second call also discards windows set through
    // bond_table_store_list. If an order and pair occur twice among the built-in entries, the
    // later one wins.
    table_min.assign(kCells, 0.0f);
    table_max.assign(kCells, 0.0f);
    for (const bond_tab_type& e : builtin_bond_entries()) store(e.order, e.z1, e.z2, e.min, e.max);
}

void free_bond_table() {
    table_min.clear();
    // clear() alone keeps the capacity; shrink_to_fit asks for the memory itself to be given back.
    table_min.shrink_to_fit();
    table_max.clear();
    table_max.shrink_to_fit();
}

bool bond_table_allocated() { return !table_min.empty(); }

float bond_table_min(int k, int z1, int z2) {
    return (table_min.empty() || !in_range(k, z1, z2)) ? 0.0f : table_min[cell(k, z1, z2)];
}

float bond_table_max(int k, int z1, int z2) {
    return (table_max.empty() || !in_range(k, z1, z2)) ? 0.0f : table_max[cell(k, z1, z2)];
}

float bond_table_value(int k, int z1, int z2) {
    // The midpoint of the window, e.g. 1.2 and 1.8 give 1.5. An undefined window gives 0.0 because
    // both limits are 0.0.
    return (bond_table_min(k, z1, z2) + bond_table_max(k, z1, z2)) * 0.5f;
}

void bond_table_lookup(int z1, int z2, int k, float& value, int& undefined) {
    undefined = 1;
    // With k below 1 the caller's value stays untouched, whereas k above 3 sets it to 0.0;
    // undefined is 1 in both cases.
    if (k < 1) return;
    value = bond_table_value(k, z1, z2);
    if (std::fabs(value) >= numutil::kEpsilonF) undefined = 0;
}

void bond_table_extract_list(const std::vector<int>& atomic_numbers, std::vector<bond_pair_entry>& list,
                             int& count) {
    list.clear();
    // The atomic number is used directly as index, hence 103 slots for 1..102. Heavier elements
    // are left out of the list although the table itself reaches 111.
    std::array<int, 103> present{};
    for (int z : atomic_numbers)
        if (z >= 1 && z <= 102) ++present[static_cast<std::size_t>(z)];
    std::vector<int> elements_present;
    for (int z = 102; z >= 1; --z)
        if (present[static_cast<std::size_t>(z)] > 0) elements_present.push_back(z);
    for (std::size_t i = 0; i < elements_present.size(); ++i) {
        // Starting at i takes each unordered pair once, equal elements included. Atoms 6, 8, 6
        // give the pairs 8-8, 8-6 and 6-6, the heavier element first.
        for (std::size_t j = i; j < elements_present.size(); ++j) {
            const int a = elements_present[i], b = elements_present[j];
            // The single-bond row is listed even when its window is undefined, so each pair has at
            // least one row to edit. A triple row appears only below a defined double one.
            list.push_back({a, b, bond_table_min(1, a, b), bond_table_max(1, a, b), 1, 1});
            if (bond_table_min(2, a, b) != 0.0f) {
                list.push_back({a, b, bond_table_min(2, a, b), bond_table_max(2, a, b), 2, 2});
                if (bond_table_min(3, a, b) != 0.0f)
                    list.push_back({a, b, bond_table_min(3, a, b), bond_table_max(3, a, b), 3, 3});
            }
        }
    }
    count = static_cast<int>(list.size());
}

void bond_table_store_list(const std::vector<bond_pair_entry>& list) {
    // order2 selects the window that is written; changing only order in an entry has no effect
    // here.
    for (const bond_pair_entry& e : list) store(e.order2, e.z1, e.z2, e.min, e.max);
}

std::string bond_order_word(int k, int z1, int z2) {
    static const char* const kWords = "single    double    triple    ";
    const std::string blanks(10, ' ');
    if (std::min(z1, z2) != 6) return blanks;
    // A carbon atom paired with a heavier element gets no word either.
    if (std::max(z1, z2) != 6 || k < 1 || k > kOrders) return blanks;
    std::cerr << " kleg=" << k << '\n';
    // Each word is padded to 10 characters, so k=2 starts at offset 10 and yields "double" with
    // four blanks.
    return std::string(kWords + 10 * (k - 1), 10);
}

void write_bond_table_source(std::ostream& out) {
    for (int z1 = 1; z1 <= 103; ++z1) {
        for (int z2 = z1; z2 <= 103; ++z2) {
            for (int k = 1; k <= kOrders; ++k) {
                // Orders are written up to the first undefined one; a pair without a single-bond
                // window yields no line at all.
                if (bond_table_max(k, z1, z2) == 0.0f) break;
                std::string line = "   nb=nb+1; bond(nb)";
                line.resize(21, ' ');
                line += "= bond_tab_type(" + trimmed_symbol(z1) + "_at,";
                // The max() lets resize only pad and never cut, so one-letter and two-letter
                // symbols end at the same column.
                line.resize(std::max<std::size_t>(line.size(), 44), ' ');
                line += trimmed_symbol(z2) + "_at,";
                line.resize(std::max<std::size_t>(line.size(), 50), ' ');
                out << line << numfmt::fixed_text(bond_table_min(k, z1, z2), 4, 8) << ','
                    << numfmt::fixed_text(bond_table_max(k, z1, z2), 4, 8) << ',' << numfmt::edit_i(k, 3)
                    << ")\n";
            }
        }
    }
}

void print_undefined_bond_pairs(std::ostream& out) {
    const std::string rule(43, '=');
    for (int z1 = 1; z1 <= 103; ++z1) {
        out << ' ' << rule << '\n' << "    Distance for " << trimmed_symbol(z1) << '\n' << ' ' << rule << '\n';
        for (int z2 = z1; z2 <= 103; ++z2)
            if (bond_table_max(1, z1, z2) == 0.0f)
                out << " Undefined distance: " << trimmed_symbol(z1) << '-' << trimmed_symbol(z2) << '\n';
    }
}

}  // namespace connect_mod

#include "core/crystal/chemtables.hpp"

namespace connect_mod {
// This only registers the function; the windows stay undefined until the loader runs it.
void install_bond_table() { chemtables::set_bond_table_init(&init_bond_table); }
}  // namespace connect_mod

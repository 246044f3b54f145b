// The built-in table of bonded-distance windows: per bond order k (1 single,
// 2 double, 3 triple) and pair of atomic numbers 1..111, the shortest and the
// longest distance (A) at which two atoms count as bonded with that order.
// 0.0 marks an undefined window.  Filled once at start-up (init_bond_table,
// installed into the chemical-table loader) and read for the life of the
// process.
//
// The windows not given explicitly in scripts/bond_windows_listed.csv are the
// sum of the two covalent radii of Cordero et al. (2008) +- 0.3 A; see
// scripts/gen_bond_table.py for the pairs covered.
//
// Orders and atomic numbers outside 1..3 and 1..111 read as undefined windows
// (0.0) and are never written.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace connect_mod {

struct bond_tab_type {
    int z1 = 0;
    int z2 = 0;
    float min = 0.0f;
    float max = 0.0f;
    int order = 1;
};

struct bond_pair_entry {
    int z1 = 0;
    int z2 = 0;
    float min = 0.0f;
    float max = 0.0f;
    int order = 1;
    int order2 = 1;  // the order bond_table_store_list reads
};

inline constexpr int kBondTableMaxZ = 111;

const std::vector<bond_tab_type>& builtin_bond_entries();  // generated source

void init_bond_table();
void free_bond_table();
bool bond_table_allocated();

float bond_table_min(int k, int z1, int z2);
float bond_table_max(int k, int z1, int z2);
float bond_table_value(int k, int z1, int z2);             // typical length, 0.0 undefined
void bond_table_lookup(int z1, int z2, int k, float& value, int& undefined);
void bond_table_extract_list(const std::vector<int>& atomic_numbers, std::vector<bond_pair_entry>& list,
                             int& count);
void bond_table_store_list(const std::vector<bond_pair_entry>& list);
std::string bond_order_word(int k, int z1, int z2);         // 10 characters

void write_bond_table_source(std::ostream& out);
void print_undefined_bond_pairs(std::ostream& out);

}  // namespace connect_mod

namespace connect_mod {
// Installs init_bond_table into the chemical-table loader (call once before
// chemtables::load_chemical_tables).
void install_bond_table();
}  // namespace connect_mod

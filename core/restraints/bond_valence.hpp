// The built-in table of bond-valence parameters: R0 and b of
// s = exp((R0 - d)/b) for ordered element pairs with valences.  Rows 1..1370
// (row numbers below are 1-based, as listings and the generator number them);
// filled once at start-up by init_bval_table through the chemical-table
// loader.  Valence 9 means "not specified"; element number 0 stands for a
// species the element table does not know (ammonium).
#pragma once

#include <array>
#include <iosfwd>
#include <string>

namespace bond_valence {

struct BOND_VALENCE_T {
    int z1 = 0;
    int z2 = 0;
    int val1 = 0;
    int val2 = 0;
    float r0 = 0.0f;   // A
    float b = 0.0f;    // A
    int match_code = 1;  // 1 no pair, 2 exact, 3 nearest valences, 4 one exact and one unspecified
    float rmin = 1.0f;
    float rmax = 3.0f;   // 0.0: never bonded
};

struct BvalRow {
    int z1, z2, val1, val2;
    float r0, b;
};

inline constexpr int kBvalTableSize = 1370;

const std::array<BvalRow, kBvalTableSize>& builtin_bval_rows();  // generated source

extern std::array<BOND_VALENCE_T, kBvalTableSize> bval_table;  // index 0 is row 1

void init_bval_table();
void bval_lookup(BOND_VALENCE_T& result, int element_a, int element_b, int valence_a, int valence_b);
// Row n (1-based; rows outside 1..1370 give a default record), halves
// exchanged when the row's z1 differs from element.
void bval_entry_oriented(BOND_VALENCE_T& result, int n, int element);
void print_bval_entry(const BOND_VALENCE_T& entry, std::ostream& out, bool header = false);
std::string bval_label(int z, int valence);  // 6 characters

// Installs init_bval_table into the chemical-table loader.
void install_bval_table();

}  // namespace bond_valence

namespace bond_valence {
// Writes the table-row definitions of a bond-valence parameter file in the
// CIF layout (rows after "_valence_param_details" and one more line, up to a
// line beginning with "#"; consecutive repeats of one key written once) to
// output_name, one line "   bval_table(n) = bond_valence_t(z1, z2, v1, v2, R0, b)"
// per row.  Problems go to the standard error stream; returns the number of
// rows written.
int write_bval_table_source(const std::string& input_name, const std::string& output_name);
}  // namespace bond_valence

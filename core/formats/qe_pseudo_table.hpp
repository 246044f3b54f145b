// The pseudopotentials of the pw.x input writer: the SSSP Efficiency 1.1
// table for PBE, alphabetical by element symbol (generated data in
// qe_pseudo_table_data.cpp, from scripts/gen_pseudo_table.py).
#pragma once

#include <array>
#include <cstddef>

namespace qe_pseudo_table {

struct PseudoRow {
    const char* symbol;
    float wfc, rho;    // wave-function and charge-density cut-offs, Ry
    const char* file;  // at most 30 characters
};

inline constexpr std::size_t kPseudoRows = 85;
extern const std::array<PseudoRow, kPseudoRows> kPseudoTable;

}  // namespace qe_pseudo_table

// Chemical formulae: the parser (text -> counts per element-table entry and
// cell-content list) and the writer (cell content or symbols -> text, in Hill
// order or table order).
//
// Grammar: element tokens of one or two letters (Fe, fe, FE), optionally a
// charge written digits-then-sign (Fe3+), optionally a count of digits and
// "." (C6H5.5); blanks may stand between a symbol and its count; groups in
// (), [] or {} with an optional multiplier (Ca(OH)2, K2[Fe(CN)6], (SO4)1.5).
// An upper-case second letter starts a new element when a letter follows it
// or when it names an element by itself (CO = C + O, CL = Cl, NB = N + B).
//
// Status: 0 on success, otherwise the 1-based position of the error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/elements.hpp"

namespace elements {

// Counts per element-table entry (size element_count + 1, entry 0 unused).
// With `rounding`, per entry the rounding its counts may carry as written:
// half a unit of the last decimal of a count with decimals ("Al1.95" 0.005,
// "Na.1" 0.05), times the multipliers of its groups, plus the count times
// the rounding of a multiplier with decimals; 0 for whole counts.
int parse_formula_counts(std::string_view text, std::vector<float>& counts, std::vector<float>* rounding = nullptr);
// A formula sum as CIF files write it: moieties separated by commas, each
// after an optional multiplier ("C8 H22 B2 N2 S4 , 0.33C H2 Cl2",
// "C30 B2 F20, 1.5 C7 H8"), each moiety in the grammar above with its
// element symbols spelled as the table spells them ("Na", not "na" or
// "NA").  Counts and rounding as parse_formula_counts gives them, summed
// over the moieties; the status is 0 or the 1-based position of the error
// in the text.
int parse_formula_sum(std::string_view text, std::vector<float>& counts, std::vector<float>* rounding = nullptr);

struct FormulaOptions {
    int separator_mode = 1;   // 1: "C 6 H 12", otherwise "C6 H12"
    bool hill = true;         // Hill order (C, H, then alphabetical) or list order
    bool omit_ones = false;   // a count of 1 written as nothing
    bool strip_charges = false;
};

// Parses the text; on success fills the list (entries with a positive count,
// table order, unrounded counts) and the text (written with `options`, by
// default separator 1, table order, ones kept).  A blank text gives status 1.
int parse_formula(std::string_view text, ElementList* list = nullptr, std::string* formula = nullptr,
                  std::optional<FormulaOptions> options = std::nullopt);
// parse_formula, then f', f'' and mu/rho at lambda for X-rays (status 1 when
// that fails).
int parse_formula_to_content(std::string_view text, float lambda, int kind, ElementList& list);

// The card and CIF form: FormulaOptions{2, true, true, true} gives C6 H12 O6.
std::string formula_from_content(const ElementList& list, const FormulaOptions& options = {});
std::string formula_text(const std::vector<std::string>& symbols, const std::vector<float>& counts,
                         const FormulaOptions& options = {});
// Hill order of the symbols: permutation[new position] = old position (0-based).
std::vector<int> formula_order(const std::vector<std::string>& symbols);
std::string formula_from_symbols(const std::vector<std::string>& symbols, int separator_mode = 1,
                                 bool hill = true);
bool symbols_within_elements(const std::vector<int>& atomic_numbers,
                             const std::vector<std::string>& symbols);

}  // namespace elements

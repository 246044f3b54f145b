// Cell-content lists: the species of a unit cell, one ELEMENT_TYPE per
// element or ion with its number of atoms and the values of the radiation
// and wavelength in use.
//
// Indexing: a list is a 0-based vector; positions returned here are 0-based
// and -1 means "none".  (An atom's type code keeps 100 x (position + 1).)
// Element-table indices follow elements.hpp (0 = no entry).
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/crystal/elements.hpp"
#include "core/util/errormod.hpp"

namespace elements {

// ---- coefficients and wavelength-dependent values --------------------------
// Fills the active block from the record's radiation; returns the kind.
int element_select_coefficients(ELEMENT_TYPE& record);
void element_set_radiation(ELEMENT_TYPE& record, int kind);
void cell_content_select_coefficients(ElementList& list);
void cell_content_set_flag(ElementList& list, int kind);
// f', f'' and mu/rho at lambda (Å) for X-rays; 0 for other kinds or on error.
void element_fill_dispersion(ELEMENT_TYPE& record, float lambda, int kind, errormod::ERROR_TYPE& err);
// The same for every entry; stops at the first entry that fails.
void cell_content_fill_properties(ElementList& list, float lambda, int kind, errormod::ERROR_TYPE& err);

// ---- building and changing lists -------------------------------------------
// One record per element-table entry with a non-zero sum of weights (1 per
// atom without weights), in table order; index 0 and indices outside the
// table are ignored.  number_in_cell is the sum as it is (not rounded, so a
// dopant of 0.4 atoms or a site of 2.5 keeps its count).
void cell_content_from_indices(ElementList& list, const std::vector<int>& indices,
                               const std::vector<float>* weights = nullptr);
void cell_content_merge(ElementList& target, const std::vector<int>& indices, float lambda,
                        int kind, bool append, int multiplier,
                        const std::vector<float>* weights = nullptr);
void cell_content_add(ElementList& list, int z, float lambda, int kind,
                      std::optional<int> count = std::nullopt,
                      std::optional<int> multiplicity = std::nullopt, bool* added = nullptr);
void cell_content_union(ElementList& target, const ElementList& source);
void cell_content_assign(ElementList& target, const ElementList& source);
// Sorts by mode 0 atomic_number, 1 |neutron_b|, 2 z_real; ascending, or
// descending with order < 0.  permutation[new position] = old position.
void cell_content_by_mode(ElementList& list, int mode, std::optional<int> order = std::nullopt,
                          std::vector<int>* permutation = nullptr);
void cell_content_neutralise(ElementList& list);
void element_set_neutron_length(ELEMENT_TYPE& record, float b);

// ---- searching and comparing ----------------------------------------------
int cell_content_find(const ElementList& list, int z);
int cell_content_find_symbol(const ElementList& list, std::string_view symbol);
bool cell_content_entry_equal(const ELEMENT_TYPE& a, const ELEMENT_TYPE& b);
bool cell_content_equal(const ElementList& a, const ElementList& b);
int lightest_entry(const ElementList& list, bool skip_hydrogen);
int heaviest_entry(const ElementList& list);

// ---- sums and counts -------------------------------------------------------
float sum_element_property(const std::vector<int>& indices, const std::vector<float>& counts);
float atoms_per_unit(const ElementList& list, float n, int mode);
float atoms_per_unit2(const ElementList& list, float n, bool skip_hydrogen);
float scattering_power_ratio(const ElementList& list, int mode, std::optional<int> m = std::nullopt);

struct IndexHistogram {
    int distinct = 0;
    std::vector<int> counts;    // atoms per entry
    std::vector<int> entries;   // element-table indices, in table order
};
IndexHistogram element_index_histogram(const std::vector<int>& indices);
int count_value(int v, const std::vector<int>& values);

// ---- unformatted record ----------------------------------------------------
// Count record, one record of n x 304-byte entries (when n > 0), then the
// text as a line record pair.
void write_cell_content(std::ostream& out, const ElementList& list, std::string_view text);
// Reads the group back.  Entries are tied to the element table loaded now:
// table_index is kept when that entry has the stored symbol, otherwise
// re-resolved by symbol, then by atomic number (0 when neither is found).
void read_cell_content(std::istream& in, ElementList& list, std::string& text,
                       errormod::ERROR_TYPE& err);

// ---- listings --------------------------------------------------------------
void print_cell_content(const ElementList& list, std::ostream& out, int kind, float lambda);
void print_cell_content_table(const ElementList& list, std::ostream& out, int kind);
void print_scattering_factors(const ElementList& list, std::ostream& out, int kind, float lambda);

}  // namespace elements

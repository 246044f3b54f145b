// Atom lists leaving memory: the unformatted structure records of the save
// files (atoms and bonds of a crystal phase, of its model atoms and of every
// saved model) and the atom tables of the core's listings.
//
// Structure records, in this order, each framed by its byte count:
//   1  atom count n (int32; 0 for an empty list)
//   2  only for n > 0: the n 168-byte atom records as one record
//   3  bond count m (int32; 0 when no bond list is given)
//   4  only for m > 0: the m 20-byte bond records as one record
// Atom numbers in tables are 1-based.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/util/errormod.hpp"

namespace atomlist {

inline constexpr int kBondRecordBytes = 20;

// Writes records 1..4.  A stream that fails sets "Error on writing structure"
// in `error` (when given) and returns false.
bool write_structure_binary(std::ostream& out, const atom_basic::AtomList& atoms,
                            const connect_mod::BondList* bonds = nullptr, errormod::ERROR_TYPE* error = nullptr);
// Reads records 1..4 back.  Without a bond list record 4 is not consumed, so
// writer and reader must agree on whether bonds are stored.  Every failed or
// short read gives "Error on reading structure" and leaves both lists as they
// were before the call.
void read_structure_binary(std::istream& in, atom_basic::AtomList& atoms, connect_mod::BondList* bonds,
                           errormod::ERROR_TYPE& error);

// The atom table: label (first five characters), x, y, z, B and occupancy
// ("Site"); with heights the peak height before the coordinates, with
// site_fractions the site fraction after the occupancy ("Occ").
void print_atom_table(const atom_basic::AtomList& atoms, std::ostream& out, bool heights = false,
                      std::optional<std::string_view> title = std::nullopt, bool site_fractions = false);

// The ten-column table on a unit: number, label, element, height, x, y, z,
// B (displacement kind 1) or U (any other kind), occupancy x site fraction,
// and the text of the operator that made the atom ("x, y, z" without a
// group).  `columns` chooses the columns shown (all without it).
void print_atom_table_symop(const atom_basic::AtomList& atoms, int unit, const std::vector<int>* columns = nullptr,
                            std::optional<std::string_view> title = std::nullopt, int displacement_kind = 1,
                            const spginfom::SPACEG_TYPE* group = nullptr);

}  // namespace atomlist

// Connectivity report: the pair list ICONN, the table of connectivity
// (neighbours of every atom), the bond table (or semicolon lines), the angle
// table and the torsion table, as plain text, in that order, each when its
// part is given.  names[i] names atom i + 1; atom numbers in the lists are
// 1-based as everywhere in bond lists.  Every table cell is 10 characters.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/connect/bond_edit.hpp"
#include "core/connect/bond_record.hpp"
#include "core/connect/graph.hpp"
#include "core/util/errormod.hpp"

namespace connect_mod {

struct ReportParts {
    const PairList* pairs = nullptr;            // ICONN: count, then (first, second, flag) per pair
    const BondList* bonds = nullptr;
    const NeighbourLists* neighbours = nullptr;
    const AngleList* angles = nullptr;
    const TorsionList* torsions = nullptr;
    const std::vector<int>* columns = nullptr;  // column switches, default all shown
    bool semicolons = false;                    // bonds as ";tag;A;B;length" lines
    std::string tag;
};

void write_connectivity_report(const std::vector<std::string>& names, const ReportParts& parts, std::ostream& out);
/// The same report into a file of that name, created or replaced.  Returns 0,
/// or 1 with "Cannot open: <name>" or "Cannot write: <name>" and the system's
/// message in err (an existing file is then left as it was, unless the
/// failure came while writing it).
int write_connectivity_report(const std::vector<std::string>& names, const ReportParts& parts,
                              const std::string& file_name, errormod::ERROR_TYPE& err);

}  // namespace connect_mod

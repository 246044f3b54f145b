// Connectivity report: the table of connectivity (neighbours of every atom),
// the bond table (or semicolon lines), the angle table and the torsion table,
// as plain text.  names[i] names atom i + 1; atom numbers in the lists are
// 1-based as everywhere in bond lists.  Every table cell is 10 characters.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/connect/graph.hpp"

namespace connect_mod {

struct ReportParts {
    const BondList* bonds = nullptr;
    const NeighbourLists* neighbours = nullptr;
    const AngleList* angles = nullptr;
    const TorsionList* torsions = nullptr;
    const std::vector<int>* columns = nullptr;  // column switches, default all shown
    bool semicolons = false;                    // bonds as ";tag;A;B;length" lines
    std::string tag;
};

void write_connectivity_report(const std::vector<std::string>& names, const ReportParts& parts, std::ostream& out);

}  // namespace connect_mod

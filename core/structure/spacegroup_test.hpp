// A diagnostic of the structure-solution tools: which space-group settings
// of the built-in table map an atom set (fractional positions, such as all
// atoms of a unit cell) onto itself, and how many atoms then remain in the
// asymmetric unit.  Only positions count, not elements; images match
// within 0.5 Å.  A setting is accepted only when every atom not already
// matched has an image on the set under every operator.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"

namespace atomlist {

struct AcceptedSetting {
    int row = 0;               // 1-based row of the built-in setting table
    std::string symbol;        // extended Hermann-Mauguin symbol
    int asymmetric_atoms = 0;  // atoms not matched as an image of an earlier atom
};

// Tries every setting but P 1 in table order.  The full report (headings,
// one line per match, acceptance lines) goes to `report`, the acceptance
// lines alone to `summary`; either may be null.  An empty atom list writes
// nothing.  Returns the accepted settings.
std::vector<AcceptedSetting> test_space_group(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                                              std::ostream* report = nullptr, std::ostream* summary = nullptr);

}  // namespace atomlist

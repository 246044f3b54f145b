// Loader of the chemical tables at start-up and before a database build:
// the element table (AtomProperties.xen), the space-group table
// (syminfo.lib), the bond-distance table and the bond-valence table.
#pragma once

#include <string_view>

#include "core/util/errormod.hpp"

namespace chemtables {

// folder: the program data folder with its trailing separator; the file
// names are appended to it directly.  On return `error` is clear when every
// table was loaded, else it holds the message of the first step that failed
// (the tables of the earlier steps stay loaded, the later ones untouched).
void load_chemical_tables(std::string_view folder, errormod::ERROR_TYPE& error);

// The bond-distance and bond-valence tables belong to the connectivity and
// bond-valence modules, which build on this library; they install their
// table builders here.  Until then the two steps do nothing.
using TableInit = void (*)();
void set_bond_table_init(TableInit init_bond_table);
void set_bond_valence_table_init(TableInit init_bval_table);

}  // namespace chemtables

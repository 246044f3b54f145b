/*
 * Loads the atom properties, then the space-group library, then runs whichever bond and
 * bond-valence initialisers were registered; these are kept in file-wide pointers, so they must be
 * set before the load.
 */
#include "core/crystal/chemtables.hpp"

#include <string>

#include "core/crystal/atomprops.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/util/textutil.hpp"

namespace chemtables {

namespace {
TableInit bond_table_init = nullptr;
TableInit bval_table_init = nullptr;
}  // namespace

void set_bond_table_init(TableInit f) { bond_table_init = f; }
void set_bond_valence_table_init(TableInit f) { bval_table_init = f; }

void load_chemical_tables(std::string_view folder, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    const std::string dir(textutil::trim_right(folder));
    elements::read_atom_properties(elements::atom_properties_file_name(dir), error);
    if (error.error) return;
    // The name is appended directly, so folder must end with its own separator. A failure here
    // also keeps the initialisers from running.
    spginfom::open_syminfo(dir + "syminfo.lib", error);
    if (error.error) return;
    spginfom::read_syminfo_library(error);
    if (error.error) return;
    if (bond_table_init) bond_table_init();
    if (bval_table_init) bval_table_init();
}

}  // namespace chemtables

// Start-up wiring of the connectivity tables: installs the bond-distance and
// bond-valence table builders into the chemical-table loader and makes the
// bond search of the structure model read the bond-distance windows.  Call
// once before chemtables::load_chemical_tables.
#pragma once

namespace fragmentmod {
void install_connectivity_tables();
}

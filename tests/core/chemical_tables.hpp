#pragma once
// The chemical tables of the staged data folder for the tests: the element
// properties and the space-group library alone, loaded once per test process,
// for the tests that read structures; or every table of the folder.
#include <gtest/gtest.h>

#include <string>

#include "core/crystal/atomprops.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/crystal/spginfo.hpp"

namespace testtables {

// Fails the calling test when a table cannot be read (fatally: wrap in
// ASSERT_NO_FATAL_FAILURE where the test must stop there).
inline void load_chemical_tables() {
    static bool loaded = false;
    if (loaded) return;
    errormod::ERROR_TYPE err;
    elements::read_atom_properties(std::string(VELMO_DATA_DIR) + "/AtomProperties.xen", err);
    ASSERT_FALSE(err.error) << err.message;
    spginfom::open_syminfo(std::string(VELMO_DATA_DIR) + "/syminfo.lib", err);
    ASSERT_FALSE(err.error) << err.message;
    spginfom::read_syminfo_library(err);
    ASSERT_FALSE(err.error) << err.message;
    loaded = true;
}

// Every table the data folder holds, read as the program reads them at
// start-up; a bond or valence table the test installs goes first.
inline void load_data_folder_tables() {
    errormod::ERROR_TYPE error;
    chemtables::load_chemical_tables(VELMO_DATA_DIR "/", error);
    ASSERT_FALSE(error.error) << error.message;
}

}  // namespace testtables

// Shared set-up of the calculated-pattern tests: the space-group library
// and the element table of the build's data folder, loaded once.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/crystal/atomprops.hpp"
#include "core/crystal/spginfo.hpp"
#include "tests/core/chemical_tables.hpp"

inline const std::string kCalcDataDir = std::string(VELMO_DATA_DIR);
inline const std::string kCalcFixtureDir = std::string(VELMO_SOURCE_DIR) + "/tests/data/calc";

inline void load_calc_tables() { testtables::load_chemical_tables(); }

inline spginfom::SPACEG_TYPE calc_group(const char* symbol) {
    load_calc_tables();
    spginfom::SPACEG_TYPE g;
    bool found = false;
    spginfom::get_spacegroup(g, found, std::nullopt, std::string_view(symbol));
    EXPECT_TRUE(found) << symbol;
    return g;
}

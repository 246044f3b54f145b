// Shared set-up of the crystallographic tests: the space-group library of
// the build's data folder, loaded once.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/crystal/spginfo.hpp"

inline const std::string kSyminfoPath = std::string(VELMO_DATA_DIR) + "/syminfo.lib";

inline void load_spacegroup_library() {
    static bool loaded = false;
    if (loaded) return;
    errormod::ERROR_TYPE err;
    spginfom::open_syminfo(kSyminfoPath, err);
    ASSERT_FALSE(err.error) << err.message;
    spginfom::read_syminfo_library(err);
    ASSERT_FALSE(err.error) << err.message;
    loaded = true;
}

inline spginfom::SPACEG_TYPE group_of(const char* symbol) {
    load_spacegroup_library();
    spginfom::SPACEG_TYPE g;
    bool found = false;
    spginfom::get_spacegroup(g, found, std::nullopt, std::string_view(symbol));
    EXPECT_TRUE(found) << symbol;
    return g;
}

// Small files written for one test, and the copied real files.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tests/core/temp_folder.hpp"

namespace fixture {

inline std::filesystem::path dir() {
    static const testfiles::TempFolder folder("pattern");
    return folder.path();
}

inline std::string write(const std::string& name, const std::string& text) {
    const auto p = dir() / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

inline std::string real(const std::string& name) {
    return std::string(VELMO_SOURCE_DIR) + "/tests/data/pattern/" + name;
}

}  // namespace fixture

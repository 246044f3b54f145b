// Small files written for one test, and the copied real files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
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

// The bytes of a file.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string real(const std::string& name) {
    return std::string(VELMO_SOURCE_DIR) + "/tests/data/pattern/" + name;
}

}  // namespace fixture

// Small files written for one test, and the copied real files.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fixture {

inline std::filesystem::path dir() {
    static const std::filesystem::path d = [] {
        auto p = std::filesystem::temp_directory_path() / ("velmo_pattern_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return d;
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

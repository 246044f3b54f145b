// Shared set-up of the bridge tests: a fresh core with the recording
// callbacks, a listing file per test, and small pattern files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "bridge/bridge.hpp"
#include "core/util/units.hpp"
#include "recorder.hpp"
#include "tests/core/temp_folder.hpp"

using recorder::joined;
using recorder::log;

inline namespace bridge_test {

inline std::filesystem::path tmpdir() {
    static const testfiles::TempFolder folder("bridge");
    return folder.path();
}

inline std::string writeFile(const std::string& name, const std::string& text) {
    const auto p = tmpdir() / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string real(const std::string& name) { return std::string(VELMO_SOURCE_DIR) + "/tests/data/pattern/" + name; }

// A two-column pattern 10..10+n-1 with one peak of 250 counts in the middle,
// its flanks at 130 (a peak is more than one point high).
inline std::string columns(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const int count = i == n / 2 ? 250 : (i == n / 2 - 1 || i == n / 2 + 1) && n >= 5 ? 130 : 10 + i;
        s += std::to_string(10 + i) + " " + std::to_string(count) + "\n";
    }
    return s;
}

inline int32_t startup(int nogui, int autoMode, const std::string& pattern = "") {
    const RunFlags flags{nogui, autoMode, 0, -1.0f};
    const std::string folder = "/data";
    int32_t error = 0;
    startup_load(&flags, pattern.data(), static_cast<int32_t>(pattern.size()), folder.data(),
                 static_cast<int32_t>(folder.size()), &error);
    return error;
}

inline int32_t open(const std::string& name, int add = 0) {
    int32_t error = -1;
    open_pattern_file(name.data(), static_cast<int32_t>(name.size()), "", 0, add, &error);
    return error;
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        bridge::reset_core_state();
        bridge::set_chemical_table_loader([](const std::string&, errormod::ERROR_TYPE&) {});
        bridge::set_phase_source({});
        listing_ = (tmpdir() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".out"))
                       .string();
        // The folder is named by the process id, which a later run can get
        // again: start every test with a listing of its own.
        std::filesystem::remove(listing_);
        fileutil::set_listing_file(listing_);
        recorder::install();
    }
    void TearDown() override { fileutil::set_listing_file(""); }
    std::string listing() { return readFile(listing_); }
    int framedBlocks() {
        const std::string l = listing();
        int n = 0;
        for (std::size_t p = 0; (p = l.find(" ERROR ", p)) != std::string::npos; ++p) ++n;
        return n;
    }
    std::string listing_;
};

}  // namespace bridge_test

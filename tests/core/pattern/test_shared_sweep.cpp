// The measured files of the shared collection and of samples/patterns read
// exactly as recorded in tests/data/pattern/shared_patterns.tsv: the same
// points (a hash of their bytes), range, step and radiation, or the same
// refusal.  A file missing from the table must at least load as an
// ascending scan or be refused with a message.
//
// After a deliberate change of what a file gives, write the table anew with
//   VELMO_WRITE_PATTERN_SWEEP=tests/data/pattern/shared_patterns.tsv
//     build/tests/core/pattern/test_pattern --gtest_filter='SharedPatterns.*'
// (one command line) and look at the diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/pattern/pattern_io.hpp"

namespace {

namespace fs = std::filesystem;

std::string real(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::uint64_t pointsHash(const std::vector<pointmod::POINT_TYPE>& points) {
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& p : points) {
        unsigned char bytes[8];
        std::memcpy(bytes, &p.x, 4);
        std::memcpy(bytes + 4, &p.y, 4);
        for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

// One line of the table for the file's reading (without its name).
std::string fingerprint(const std::string& path) {
    patternio::PatternReadResult r;
    errormod::ERROR_TYPE err;
    patternio::read_observed_pattern(path, patternio::pattern_format_from_extension(path), r, err);
    std::string message = err.message.substr(0, err.message.find('\n'));
    for (char& c : message)
        if (c == '\t') c = ' ';
    // A message naming the file names it by its name alone: the table does
    // not depend on where the collection lies.
    if (const std::size_t at = message.find(path); at != std::string::npos)
        message.replace(at, path.size(), fs::path(path).filename().string());
    std::ostringstream o;
    if (err.error) {
        o << "refused\t" << message;
        return o.str();
    }
    o << (err.warning ? "warning" : "read") << '\t' << r.points.size() << '\t' << real(r.first) << '\t'
      << real(r.step) << '\t' << real(r.last) << '\t' << r.nwave;
    for (int i = 0; i < r.nwave && i < 3; ++i)
        o << ' ' << real(r.wavelengths[std::size_t(i)]) << '/' << real(r.ratios[std::size_t(i)]);
    o << '\t' << r.abscissa_kind << '\t' << std::hex << pointsHash(r.points) << std::dec;
    if (err.warning) o << '\t' << message;
    return o.str();
}

struct Root {
    fs::path folder;
    std::string label;
};

std::vector<std::pair<std::string, std::string>> collectionFiles() {
    const Root roots[] = {{fs::path(VELMO_SHARED_DATA_DIR) / "patterns", "shared"},
                          {fs::path(VELMO_SOURCE_DIR) / "samples/patterns", "samples"}};
    std::vector<std::pair<std::string, std::string>> files;  // label path, full path
    for (const auto& root : roots) {
        if (!fs::exists(root.folder)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root.folder)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || ext == ".md" || ext == ".csv") continue;
            files.emplace_back(root.label + "/" + fs::relative(e.path(), root.folder).generic_string(),
                               e.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(SharedPatterns, ReadAsRecorded) {
    const auto files = collectionFiles();
    if (files.empty()) GTEST_SKIP() << "no shared data on this machine";
    const fs::path table = fs::path(VELMO_SOURCE_DIR) / "tests/data/pattern/shared_patterns.tsv";
    if (const char* out = std::getenv("VELMO_WRITE_PATTERN_SWEEP")) {
        std::ofstream o(out);
        for (const auto& [label, path] : files) o << label << '\t' << fingerprint(path) << '\n';
        GTEST_SKIP() << "table written to " << out;
    }
    std::map<std::string, std::string> expected;
    std::ifstream in(table);
    ASSERT_TRUE(in) << table;
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) expected[line.substr(0, tab)] = line.substr(tab + 1);
    }
    int recorded = 0;
    for (const auto& [label, path] : files) {
        const std::string got = fingerprint(path);
        const auto it = expected.find(label);
        if (it != expected.end()) {
            EXPECT_EQ(got, it->second) << label;
            ++recorded;
            continue;
        }
        // A file added to the collection later: load or refuse, never a
        // pattern that runs backwards.
        patternio::PatternReadResult r;
        errormod::ERROR_TYPE err;
        patternio::read_observed_pattern(path, patternio::pattern_format_from_extension(path), r, err);
        if (err.error) {
            EXPECT_FALSE(err.message.empty()) << label;
            continue;
        }
        ASSERT_GE(r.points.size(), 2u) << label;
        for (std::size_t i = 1; i < r.points.size(); ++i) ASSERT_GE(r.points[i].x, r.points[i - 1].x) << label;
    }
    EXPECT_GT(recorded, 0) << "the table " << table << " names none of the collection's files";
}

// Inputs the fuzzer found: each pattern file of tests/data/fuzz/pattern,
// read by its extension through the file entry, must give an error or a
// pattern, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/pattern/read_dataset.hpp"

namespace {

const std::filesystem::path kFolder = std::filesystem::path(VELMO_SOURCE_DIR) / "tests/data/fuzz/pattern";

int readDataset(const std::string& path, datasetmod::DATASET_TYPE& p) {
    int error = -1;
    datasetmod::read_dataset_file(p, path, nullptr, error);
    return error;
}

}  // namespace

TEST(PatternFuzzRegressions, EveryInputGivesAnErrorOrAPattern) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kFolder)) {
        datasetmod::DATASET_TYPE p;
        const int error = readDataset(entry.path().string(), p);
        EXPECT_TRUE(error == 1 || (error == 0 && !p.twotheta.empty())) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0) << "no inputs in " << kFolder;
}

// Range headers whose number of points is not a count: refused with the
// range message, not converted from an infinite or undefined value.
TEST(PatternFuzzRegressions, RangeHeaderWithoutACountOfPoints) {
    datasetmod::DATASET_TYPE p;
    EXPECT_EQ(readDataset((kFolder / "range_header_overflow.dat").string(), p), 1);
    EXPECT_TRUE(p.twotheta.empty());
}

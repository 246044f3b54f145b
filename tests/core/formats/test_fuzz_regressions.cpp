// Inputs the fuzzer found: each CIF of tests/data/fuzz/cif must read into
// blocks (with errors or warnings as they deserve), never crash.
#include "core/formats/cif_structure.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::filesystem::path kFolder = std::filesystem::path(VELMO_SOURCE_DIR) / "tests/data/fuzz/cif";

}  // namespace

TEST(CifFuzzRegressions, EveryInputReadsIntoBlocks) {
    for (const auto& entry : std::filesystem::directory_iterator(kFolder))
        for (bool strict : {false, true}) {
            cif_frm::CifReadOptions options;
            options.strict = strict;
            EXPECT_FALSE(cif_frm::read_cif_blocks(entry.path().string(), options).empty()) << entry.path();
        }
}

// A space-group number beyond any int counts as not given.
TEST(CifFuzzRegressions, HugeSpaceGroupNumberIsNotGiven) {
    const auto blocks = cif_frm::read_cif_blocks((kFolder / "int_tables_number_overflow.cif").string());
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0].it_number, 0);
}

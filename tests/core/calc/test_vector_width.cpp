// The one vector width of the core: the limit and the environment's
// ceiling hold the byte-mask readings and the structure-factor kernel
// alike, and at 0 every path is the plain one.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "core/calc/strfac.hpp"
#include "core/numerics/cpu_features.hpp"
#include "core/util/byte_masks.hpp"
#include "tests/core/util/width_limit.hpp"

namespace {

using testwidths::WidthLimit;

TEST(VectorWidth, OneLimitNarrowsEveryPath) {
    const struct {
        int bytes;
        int mostLanes;  // of the kernel: four bytes a lane, 4 (atom lanes) at least
    } cases[] = {{64, 16}, {32, 8}, {16, 4}, {0, 4}};
    for (const auto& c : cases) {
        const WidthLimit limit(c.bytes);
        EXPECT_LE(numutil::vector_bytes(), c.bytes);
        EXPECT_LE(bytemasks::usable_bytes(), c.bytes) << c.bytes;
        EXPECT_LE(bytemasks::fixed_items_width(), c.bytes) << c.bytes;
        EXPECT_LE(strfacmod::kernel_lanes(), c.mostLanes) << c.bytes;
    }
    const WidthLimit none(0);
    EXPECT_EQ(bytemasks::usable_bytes(), 0);
    EXPECT_EQ(bytemasks::fixed_items_width(), 0);
    EXPECT_EQ(strfacmod::kernel_lanes(), 4);
}

TEST(VectorWidth, LimitIsGivenBack) {
    const int before = numutil::vector_bytes_limit.load();
    { const WidthLimit limit(16); }
    EXPECT_EQ(numutil::vector_bytes_limit.load(), before);
}

TEST(VectorWidth, CeilingOfTheEnvironmentValue) {
    const struct {
        const char* text;
        int ceiling;
    } cases[] = {{nullptr, INT_MAX}, {"", INT_MAX}, {"0", 0}, {"16", 16}, {"32", 32},
                 {"-8", 0},          {"off", 0},    {"16x", 0}, {" 32", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(numutil::vector_bytes_ceiling_of(c.text), c.ceiling) << (c.text ? c.text : "(unset)");
}

// No limit widens the paths above the environment's ceiling; a test of its
// own runs this with VELMO_VECTOR_BYTES=0 (tests/core/calc/CMakeLists.txt).
TEST(VectorWidth, EnvironmentCeilingHoldsAboveAnyLimit) {
    const int ceiling = numutil::vector_bytes_ceiling_of(std::getenv("VELMO_VECTOR_BYTES"));
    const WidthLimit widest(64);
    EXPECT_LE(numutil::widest_vector_bytes(), ceiling);
    EXPECT_LE(numutil::vector_bytes(), ceiling);
    EXPECT_LE(bytemasks::widest_bytes(), ceiling);
    EXPECT_LE(bytemasks::usable_bytes(), ceiling);
    if (ceiling < 32) {
        EXPECT_EQ(strfacmod::kernel_lanes(), 4);
    }
}

}  // namespace

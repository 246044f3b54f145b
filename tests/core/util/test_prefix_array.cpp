#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/prefix_array.hpp"

using arrayutil::PrefixArray;

TEST(PrefixArray, HoldsUpToTheLastValueWritten) {
    PrefixArray<int, 192> a;
    EXPECT_EQ(a.size(), 192u);
    EXPECT_EQ(a.held(), 0u);
    const auto& ca = a;
    EXPECT_EQ(ca[191], 0);      // a read through a const array stores nothing
    EXPECT_EQ(a.held(), 0u);

    a[3] = 7;
    ASSERT_EQ(a.held(), 4u);
    // Entries never written before the last one are held as value-initialised
    // values; data() gives them so, and nothing past held().
    const std::vector<int> stored(a.data(), a.data() + a.held());
    EXPECT_EQ(stored, (std::vector<int>{0, 0, 0, 7}));
    EXPECT_EQ(ca[100], 0);
    EXPECT_EQ(a.held(), 4u);

    (void)a[9];                 // a reference through a non-const array holds up to it
    EXPECT_EQ(a.held(), 10u);
    EXPECT_EQ(a.data()[9], 0);

    EXPECT_EQ(a.leading(6), (std::vector<int>{0, 0, 0, 7, 0, 0}));
    EXPECT_EQ(a.leading(12).size(), 12u);  // past held(): defaults
    EXPECT_TRUE(a.leading(0).empty());

    a.clear();
    EXPECT_EQ(a.held(), 0u);
    EXPECT_EQ(ca[3], 0);
}

TEST(PrefixArray, UnwrittenTextsAreEmptyAndEqualityIgnoresHeldLength) {
    PrefixArray<std::string, 8> a, b;
    a[2] = "x,y,z";
    EXPECT_EQ(a.data()[0], "");
    EXPECT_EQ(a.data()[1], "");
    b[2] = "x,y,z";
    b[6] = "";                  // an explicit default past a's last value
    EXPECT_EQ(b.held(), 7u);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b == a);
    b[5] = "-x,-y,-z";
    EXPECT_FALSE(a == b);

    PrefixArray<std::string, 8> copy = a;  // a copy holds what the original holds
    EXPECT_EQ(copy.held(), 3u);
    EXPECT_TRUE(copy == a);
}

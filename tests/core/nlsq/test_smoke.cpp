/*
 * Checks one NL2SOL workspace index, which also proves the header links.
 */
#include <gtest/gtest.h>
#include "core/nlsq/nl2sol.hpp"
TEST(Smoke, Builds) { EXPECT_EQ(nlsq::nl2sol_d_index(3, 2), 137); }

/*
 * Pins down how a fatal stop looks from outside: which helper is named in the stop text, how the
 * tag enters the message, and what reaches standard output. stopOf runs a callable and returns the
 * message line and the stop text, so a stop can be examined without ending the test program.
 */
#include "core/numerics/nrerror.hpp"

#include <gtest/gtest.h>

#include "stop_helper.hpp"

using namespace numutil;

TEST(FatalStop, SizeChecksReturnTheCommonSizeOrStop) {
    EXPECT_EQ(assert_eq2(5, 5, "t"), 5);
    // A single size agrees with itself, so it is returned as the common one.
    EXPECT_EQ(assert_eqn({7}, "t"), 7);
    auto [line, stop] = stopOf([] { assert_eq2(5, 4, "indexx_sp"); });
    EXPECT_EQ(line, "nrerror: an assert_eq failed with this tag:indexx_sp");
    EXPECT_EQ(stop, "program terminated by assert_eq2");
    EXPECT_EQ(stopOf([] { assert_eqn({3, 3, 3, 3, 2}, "x"); }).second,
              "program terminated by assert_eqn");
    EXPECT_EQ(stopOf([] { assert_eq3(1, 1, 2, "x"); }).second, "program terminated by assert_eq3");
    EXPECT_EQ(stopOf([] { assert_eq4(1, 1, 1, 2, "x"); }).second, "program terminated by assert_eq4");
}

TEST(FatalStop, AssertionsAndNrerrorKeepTheirTexts) {
    // An empty list holds no false condition and passes.
    assert_v({}, "empty passes");
    EXPECT_EQ(stopOf([] { assert_v({true, false}, "v"); }).second, "program terminated by assert_v");
    EXPECT_EQ(stopOf([] { assert2(true, false, "two"); }).second, "program terminated by assert2");
    auto [line, stop] = stopOf([] { assert4(true, true, true, false, "savgol args"); });
    EXPECT_EQ(line, "nrerror: an assertion failed with this tag:savgol args");
    EXPECT_EQ(stop, "program terminated by assert4");
    auto [l2, s2] = stopOf([] { nrerror("sort: NSTACK too small  "); });
    EXPECT_EQ(l2, "nrerror: sort: NSTACK too small  ");  // trailing blanks kept
    EXPECT_EQ(s2, "program terminated by nrerror");
}

TEST(FatalStop, WritesOneLineWithLeadingBlankToStandardOutput) {
    // Capturing begins just before each stop, and fetching the text ends it, so the two calls must
    // stay paired. The printed line has a leading blank and a newline that the line from stopOf
    // lacks.
    testing::internal::CaptureStdout();
    stopOf([] { assert_eq2(5, 4, "indexx_sp"); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " nrerror: an assert_eq failed with this tag:indexx_sp\n");
    testing::internal::CaptureStdout();
    stopOf([] { nrerror("tag with blanks  "); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " nrerror: tag with blanks  \n");
}

// Digamma values and poles, messages by level, trimmed copies, Jacobi eigen.
#include "core/util/digamma.hpp"
#include "core/util/eigen3.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace smallmath;

namespace {
// The code is a copy because error_message_by_level can write to its argument, as the level
// changes below show.
std::string messageOf(int code, const char* name) {
    testing::internal::CaptureStdout();
    error_message_by_level(code, name);
    return testing::internal::GetCapturedStdout();
}
}  // namespace

TEST(Digamma, ValuesAcrossTheBranches) {
    struct Case { double x, psi; };
    const Case cases[] = {{1, -0.5772156649015329},   {0.5, -1.9635100260214235},
                          {2, 0.42278433509846713},   {1.4616321449683618, 0.0},
                          {10, 2.2517525890667211},   {-0.5, 0.03648997397857652},
                          {1e-11, -100000000000.57722}, {0.25, -4.2274535333762654},
                          {-2.5, 1.1031566406452431}, {1e6, 13.815510057964274}};
    for (const auto& c : cases) {
        int code = -1;
        const double v = MMPSI(c.x, code);
        EXPECT_EQ(code, 0) << c.x;
        // The tolerance is relative for large values and absolute below 1: near -1e11 it allows
        // about 1e-3, at the zero near 1.46 it allows 1e-14.
        EXPECT_NEAR(v, c.psi, 1e-14 * std::max(1.0, std::fabs(c.psi))) << c.x;
    }
}

TEST(Digamma, PolesAndHugeArgumentsAreReported) {
    struct Case { double x; int code; double result; };
    // Zero and the negative integers give code 130, a tiny positive argument 131 with a negative
    // result, and a huge negative one 129 with 0; the message is printed as well as the code
    // returned.
    const Case cases[] = {{0, 130, 1.797693e307}, {-1, 130, 1.797693e307}, {-2, 130, 1.797693e307},
                          {1e-305, 131, -1.797693e307}, {-1e16, 129, 0.0}};
    for (const auto& c : cases) {
        int code = 0;
        testing::internal::CaptureStdout();
        const double v = MMPSI(c.x, code);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, c.code) << c.x;
        EXPECT_EQ(v, c.result);
        char expect[80];
        std::snprintf(expect, sizeof expect, " *** TERMINAL ERROR          (IER = %3d) FROM IMSL ROUTINE MMPSI \n",
                      c.code);
        EXPECT_EQ(out, expect);
    }
}

TEST(MessagesByLevel, LevelsClassesAndRememberedNames) {
    EXPECT_EQ(messageOf(10, "ABC"), " *** UNDEFINED ERROR         (IER =    10) FROM IMSL ROUTINE ABC   \n");
    EXPECT_EQ(messageOf(70, "XYZ"), " *** WARNING WITH FIX ERROR  (IER =  70) FROM IMSL ROUTINE XYZ   \n");
    EXPECT_EQ(messageOf(40, "XYZ"), " *** WARNING ERROR           (IER =  40) FROM IMSL ROUTINE XYZ   \n");

    // A negative code prints nothing but has its name remembered; the next message shows it before
    // its own name, joined by =, and then it is forgotten.
    EXPECT_EQ(messageOf(-40, "ABCDEF"), "");
    EXPECT_EQ(messageOf(129, "MMPSI"),
              " *** TERMINAL ERROR          (IER = 129) FROM IMSL ROUTINE ABCDEF=MMPSI \n");
    EXPECT_EQ(messageOf(129, "MMPSI"), " *** TERMINAL ERROR          (IER = 129) FROM IMSL ROUTINE MMPSI \n");

    int code = 0;
    // The name UERSET turns the call into a setter: the argument brings the new level and takes
    // back the old one. Level 0 silences even the terminal message, and level 2 silences code 40
    // but not 70.
    error_message_by_level(code, "UERSET");
    EXPECT_EQ(code, 4);  // the old level
    EXPECT_EQ(messageOf(129, "MMPSI"), "");
    code = 7;
    error_message_by_level(code, "UERSET");
    EXPECT_EQ(code, 0);
    code = 2;
    error_message_by_level(code, "UERSET");
    EXPECT_EQ(code, 4);  // 7 was out of range, so 4
    EXPECT_EQ(messageOf(40, "XYZ"), "");
    EXPECT_NE(messageOf(70, "XYZ"), "");
    // The level outlives the test, so it is put back to 4 for tests that expect messages.
    code = 4;
    error_message_by_level(code, "UERSET");
}

TEST(MessagesByLevel, Units) {
    int in = 0, out = 0;
    // Option 1 reads the units and option 2 sets the input unit; the last call restores 5 because
    // the setting persists.
    io_units(1, in, out);
    EXPECT_EQ(in, 5);
    EXPECT_EQ(out, 6);
    int newIn = 8;
    io_units(2, newIn, out);
    io_units(1, in, out);
    EXPECT_EQ(in, 8);
    newIn = 5;
    io_units(2, newIn, out);
}

TEST(JacobiEigen3, DiagonalSymmetricAndDegenerate) {
    std::array<float, 3> e{};
    Mat3 v{};
    bool conv = false;

    Mat3 d{3, 0, 0, 0, 2, 0, 0, 0, 1};
    jacobi_eigen3(d, e, v, conv);
    EXPECT_TRUE(conv);
    EXPECT_EQ(e, (std::array<float, 3>{3, 2, 1}));
    EXPECT_EQ(v, (Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    // The lower triangle holds rubbish: only the upper one is read.
    Mat3 a{2, 99, -7, 1, 2, 42, 0, 0, 5};
    // Storage is by columns, so the 1 at index 3 is the element (0, 1) and the rows of the matrix
    // read are 2 1 0, 1 2 0 and 0 0 5. The eigenvalues come out as 3, 1, 5, not sorted.
    jacobi_eigen3(a, e, v, conv);
    EXPECT_TRUE(conv);
    EXPECT_NEAR(e[0], 3, 1e-6f);
    EXPECT_NEAR(e[1], 1, 1e-6f);
    EXPECT_NEAR(e[2], 5, 1e-6f);
    const Mat3 expect{0.7071068f, 0.7071068f, 0, 0.7071068f, -0.7071068f, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(v[std::size_t(k)], expect[std::size_t(k)], 1e-6f) << k;
    EXPECT_EQ(a[1], 99.0f);
    EXPECT_EQ(a[2], -7.0f);
    EXPECT_EQ(a[5], 42.0f);

    Mat3 id{1, 0, 0, 0, 1, 0, 0, 0, 1};
    jacobi_eigen3(id, e, v, conv);
    EXPECT_TRUE(conv);
    for (float x : e) EXPECT_NEAR(x, 1, 1e-6f);

    // Multiples of the identity this small are reported as not converged, though the identity
    // itself converges.
    for (float scale : {0.0f, 0.0001f}) {
        Mat3 small{scale, 0, 0, 0, scale, 0, 0, 0, scale};
        jacobi_eigen3(small, e, v, conv);
        EXPECT_FALSE(conv) << scale;
    }

    // A general symmetric matrix: A v = e v for every column.
    const Mat3 g{4, 1, 2, 1, 3, 0.5f, 2, 0.5f, 1};
    Mat3 work = g;
    jacobi_eigen3(work, e, v, conv);
    ASSERT_TRUE(conv);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            float av = 0;
            // The product uses g, since the solver was handed only the copy.
            for (int k = 0; k < 3; ++k) av += g[std::size_t(i + 3 * k)] * v[std::size_t(k + 3 * j)];
            EXPECT_NEAR(av, e[std::size_t(j)] * v[std::size_t(i + 3 * j)], 2e-5f);
        }
}

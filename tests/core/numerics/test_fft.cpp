/*
 * Checks the complex, row-wise and real Fourier transforms and the convolution, using cases worked
 * by hand and a slow direct sum in double precision. The transforms overwrite their input, so the
 * tests keep a copy wherever they compare. No transform divides by the length: a real forward and
 * inverse pair returns the data times n / 2, while convlv scales its own result. Lengths must be
 * powers of 2, and a bad length or size ends in a fatal stop that stopOf turns into text.
 */
#include "core/numerics/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "stop_helper.hpp"

using namespace numutil;

namespace {
// The reference for the fast transforms: the defining sum, with isign as the sign of the exponent
// and no scaling. Its cost grows with n squared, so lengths are kept small.
std::vector<complex_dp> dft(const std::vector<complex_sp>& x, int isign) {
    const int n = int(x.size());
    std::vector<complex_dp> out(x.size());
    for (int u = 0; u < n; ++u)
        for (int t = 0; t < n; ++t)
            out[u] += complex_dp(x[t]) * std::polar(1.0, 2 * M_PI * isign * double(t) * u / n);
    return out;
}
}  // namespace

TEST(Four1, ImpulseShiftAndSmallCases) {
    std::vector<complex_sp> v{{0, 0}, {1, 0}, {0, 0}, {0, 0}};
    four1_sp(v, 1);
    // An impulse at position 1 becomes exp(i * pi * k / 2), which runs 1, i, -1, -i. Unlike an
    // impulse at 0, it shows the sign convention.
    const complex_sp plus[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(v[k].real(), plus[k].real(), 1e-6f);
        EXPECT_NEAR(v[k].imag(), plus[k].imag(), 1e-6f);
    }
    std::vector<complex_sp> w{{0, 0}, {1, 0}, {0, 0}, {0, 0}};
    four1_sp(w, -1);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(w[k].imag(), -plus[k].imag(), 1e-6f);
    std::vector<complex_sp> imp(16, {0, 0});
    imp[0] = {1, 0};
    four1_sp(imp, 1);
    for (auto c : imp) EXPECT_EQ(c, complex_sp(1, 0));
    std::vector<complex_sp> one{{3, 4}};
    four1_sp(one, 1);
    EXPECT_EQ(one[0], complex_sp(3, 4));
    std::vector<complex_sp> two{{1, 2}, {3, 5}};
    four1_sp(two, -1);
    // For length 2 the result is the sum and the difference, (1 + 3, 2 + 5) and (1 - 3, 2 - 5),
    // whichever the sign.
    EXPECT_EQ(two[0], complex_sp(4, 7));
    EXPECT_EQ(two[1], complex_sp(-2, -3));
}

TEST(Four1, FoldShapeTable) {
    // Above length 1 the row count is 2^(k / 2 + 1) with whole-number division, so the fold is not
    // square for even k: 1024 is 64 rows by 16 columns.
    const int rows[] = {1, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64};
    for (int k = 0; k <= 10; ++k) EXPECT_EQ(four1_fold_rows(1 << k), rows[k]) << (1 << k);
}

TEST(Four1, AgreesWithADirectTransformForEveryFolding) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> d(-1, 1);
    // These lengths cover folds with two and with four times as many rows as columns. The
    // tolerance grows with n, as the sums do.
    for (int n : {8, 16, 32, 64, 256, 1024}) {
        std::vector<complex_sp> x(n);
        for (auto& c : x) c = {d(gen), d(gen)};
        for (int isign : {1, -1}) {
            auto y = x;
            four1_sp(y, isign);
            const auto ref = dft(x, isign);
            for (int k = 0; k < n; ++k) {
                ASSERT_NEAR(y[k].real(), ref[k].real(), 2e-5 * n) << n << " " << k;
                ASSERT_NEAR(y[k].imag(), ref[k].imag(), 2e-5 * n) << n << " " << k;
            }
            std::vector<complex_dp> yd(x.begin(), x.end());
            four1_dp(yd, isign);
            for (int k = 0; k < n; ++k) ASSERT_NEAR(std::abs(yd[k] - ref[k]), 0.0, 1e-11 * n);
        }
    }
}

TEST(Fourrow, RowsAndLengthRule) {
    Matrix<complex_sp> m(2, 4);
    // The two rows have different transforms, so mixing rows or transforming along columns would
    // show: row 0 gives i at position 1, and row 1 gives 4 at position 0 and zero elsewhere.
    m(0, 1) = {1, 0};  // row 0: impulse at 1; row 1: constant
    for (int j = 0; j < 4; ++j) m(1, j) = {1, 0};
    fourrow_sp(m, 1);
    EXPECT_NEAR(m(0, 1).imag(), 1.0f, 1e-6f);
    EXPECT_NEAR(m(1, 0).real(), 4.0f, 1e-6f);
    EXPECT_NEAR(std::abs(m(1, 2)), 0.0f, 1e-6f);
    Matrix<complex_sp> bad(1, 3);
    auto [line, stop] = stopOf([&] { fourrow_sp(bad, 1); });
    EXPECT_EQ(line, assertTag("n must be a power of 2 in fourrow_sp"));
    EXPECT_EQ(stop, "program terminated by assert1");
    // No rows or no columns is accepted and does nothing, while three columns stop.
    Matrix<complex_sp> none(0, 4), zero(3, 0);
    fourrow_sp(none, 1);
    fourrow_sp(zero, 1);
    std::vector<complex_sp> v6(6);
    EXPECT_EQ(stopOf([&] { four1_sp(v6, 1); }).first, assertTag("n must be a power of 2 in four1_sp"));
}

TEST(Realft, ForwardInverseAndSpectrumVector) {
    std::vector<float> two{1, 2};
    realft_sp(two, 1);
    // The packed form starts with the sum and then the alternating sum, 1 + 2 and 1 - 2. Both are
    // real, so they share the place of one complex number.
    EXPECT_EQ(two, (std::vector<float>{3, -1}));
    realft_sp(two, -1);
    EXPECT_EQ(two, (std::vector<float>{1, 2}));
    std::vector<float> imp{1, 0, 0, 0};
    realft_sp(imp, 1);
    // The spectrum is 1 everywhere: two real ends, then 1 + 0i for the single frequency between
    // them.
    EXPECT_EQ(imp, (std::vector<float>{1, 1, 1, 0}));

    std::mt19937 gen(5);
    std::uniform_real_distribution<float> d(-1, 1);
    for (int n : {8, 64, 512}) {
        std::vector<float> x(n);
        for (auto& v : x) v = d(gen);
        auto y = x;
        realft_sp(y, 1);
        // Packed half spectrum against a direct transform.
        std::vector<complex_sp> xc(x.begin(), x.end());
        const auto ref = dft(xc, 1);
        EXPECT_NEAR(y[0], ref[0].real(), 1e-4);
        EXPECT_NEAR(y[1], ref[n / 2].real(), 1e-4);
        for (int k = 1; k < n / 2; ++k) {
            ASSERT_NEAR(y[2 * k], ref[k].real(), 1e-4);
            ASSERT_NEAR(y[2 * k + 1], ref[k].imag(), 1e-4);
        }
        realft_sp(y, -1);
        // Going forward and back multiplies by n / 2, so the caller has to divide by it.
        for (int k = 0; k < n; ++k) ASSERT_NEAR(y[k], x[k] * n / 2, 2e-5 * n);
        std::vector<double> xd(x.begin(), x.end());
        realft_dp(xd, 1);
        realft_dp(xd, -1);
        // The double twin takes its roots of unity in single precision.
        for (int k = 0; k < n; ++k) ASSERT_NEAR(xd[k], x[k] * n / 2.0, 1e-6 * n);
    }
    std::vector<float> data{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<complex_sp> spectrum(4);
    std::span<complex_sp> s(spectrum);
    // With a spectrum vector of n / 2 entries the result goes there and data stays as it was.
    // Entry 0 holds the two real ends, the sum 36 and the alternating sum -4.
    realft_sp(data, 1, &s);
    EXPECT_EQ(data, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_NEAR(spectrum[0].real(), 36, 1e-5);
    EXPECT_NEAR(spectrum[0].imag(), -4, 1e-5);
    std::vector<float> out(8, 99.0f);
    // The inverse reads the spectrum, so the 99s in out are overwritten without influence, and the
    // values come back times 4.
    realft_sp(out, -1, &s);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(out[k], 4.0f * (k + 1), 1e-4f);
    std::vector<complex_sp> wrong(3);
    std::span<complex_sp> ws(wrong);
    EXPECT_EQ(stopOf([&] { realft_sp(data, 1, &ws); }).first, sizeTag("realft_sp"));
    std::vector<float> six(6);
    // Length 3 would suit n = 6, so only the power of 2 rule is broken here.
    EXPECT_EQ(stopOf([&] { realft_sp(six, 1, &ws); }).first, assertTag("n must be a power of 2 in realft_sp"));
}

TEST(Convlv, ShiftsScalesAndDeconvolves) {
    const std::vector<float> data{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<float> res(8);
    // The response is in wrap-around order: zero lag, positive lags, then negative lags at the
    // end. {0, 1, 0} therefore delays the data by one place and {0, 0, 1} advances it, both
    // circularly.
    const struct { std::vector<float> resp; std::vector<float> expect; } cases[] = {
        {{0, 1, 0}, {8, 1, 2, 3, 4, 5, 6, 7}},
        {{0, 0, 1}, {2, 3, 4, 5, 6, 7, 8, 1}},
        {{1, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{2}, {2, 4, 6, 8, 10, 12, 14, 16}},
    };
    for (const auto& c : cases) {
        convlv(res, data, c.resp, 1);
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(res[k], c.expect[k], 1e-5f) << k;
    }
    // m = n - 1 and a round trip through deconvolution.
    const std::vector<float> resp{0.5f, 0.2f, 0.1f, 0.05f, 0.05f, 0.1f, 0.3f};
    convlv(res, data, resp, 1);
    double direct = 0;  // element 0: sum_j x[(0 - j) mod 8] r_j
    // The response spread over 8 places: lags 0 to 3 stay in front, the last three values move to
    // places 5 to 7, and the gap at 4 is zero.
    const float r[8] = {0.5f, 0.2f, 0.1f, 0.05f, 0.0f, 0.05f, 0.1f, 0.3f};
    // The remainder maps j = 0 back to element 0; otherwise index 8 would be read.
    for (int j = 0; j < 8; ++j) direct += data[(8 - j) % 8] * r[j];
    EXPECT_NEAR(res[0], direct, 1e-5);
    std::vector<float> back(8);
    convlv(back, res, resp, -1);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(back[k], data[k], 1e-4f);
    std::vector<float> two(2);
    convlv(two, std::vector<float>{1, 3}, std::vector<float>{2}, 1);
    EXPECT_NEAR(two[0], 2, 1e-6f);
    EXPECT_NEAR(two[1], 6, 1e-6f);
}

TEST(Convlv, RefusesBeforeWriting) {
    const std::vector<float> data(8, 1.0f);
    std::vector<float> res(8, 7.0f);
    // rn is the length of the result. The first case breaks two rules, since 12 is no power of 2
    // and a response of 4 is even, so it also fixes which check reports first.
    const struct { std::vector<float> d, resp; int isign; std::size_t rn; std::string line; } bad[] = {
        {std::vector<float>(12, 1.0f), {1, 0, 0, 0}, 1, 12, assertTag("n must be a power of 2 in convlv")},
        {data, {1, 0, 0, 0}, 1, 8, assertTag("m must be odd in convlv")},
        {data, {1}, 1, 4, sizeTag("convlv: result")},
        {data, std::vector<float>(9, 1.0f), 1, 8, assertTag("convlv: response longer than data")},
        {data, {0, 0, 0}, -1, 8, "nrerror: deconvolving at response zero in convlv"},
        {data, {1, 0, 0}, 0, 8, "nrerror: no meaning for isign in convlv"},
    };
    for (const auto& b : bad) {
        std::vector<float> r(b.rn, 7.0f);
        EXPECT_EQ(stopOf([&] { convlv(r, b.d, b.resp, b.isign); }).first, b.line);
        // Only the argument checks promise an untouched result; for the zero response and the bad
        // isign the message alone is compared.
        if (b.line.find("assert") != std::string::npos) {
            EXPECT_EQ(r, std::vector<float>(b.rn, 7.0f));
        }
    }
}

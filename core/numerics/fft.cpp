/*
 * Computes power-of-two Fourier transforms in layers, each built on the one below. The base
 * routine transforms all rows of a matrix at once; a complex vector is folded into a matrix and
 * passes through it twice, a real vector is treated as a complex one of half the length, and
 * convolution multiplies or divides two real half spectra. Templates serve both precisions, with
 * twiddle factors advanced in double. None of the transforms normalizes, so the convolution
 * divides by n/2 itself.
 */
#include "core/numerics/fft.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "core/numerics/nrerror.hpp"
#include "core/numerics/angles.hpp"

namespace numutil {

namespace {

// A power of two shares no bit with its predecessor: 8 & 7 is 0, while 12 & 11 is 8.
bool power_of_two(std::size_t n) {
    const auto k = std::int32_t(n);
    return (k & (k - 1)) == 0;
}

template <class T>
using cplx = std::complex<T>;

// Works on whole columns, so each butterfly handles the same pair of points in every row and the
// inner loops run over contiguous memory.
template <class T>
void fourrow(Matrix<cplx<T>>& data, int isign, std::string_view tag) {
    const int n = data.cols;
    const int mrows = data.rows;
    assert1(power_of_two(std::size_t(n)), tag);
    auto col = [&](int j) { return std::span<cplx<T>>(data.column(j), std::size_t(mrows)); };
    const int n2 = n / 2;
    if (n > 2) {
        // Bit-reversal reordering: j follows i as a counter whose carry runs from the top bit
        // down. For n = 8 this swaps 1 with 4 and 3 with 6. The test j > i keeps a pair from being
        // swapped back; columns 0 and n - 1 stay in place.
        int j = n2;
        for (int i = 1; i <= n - 2; ++i) {
            if (j > i) swap_vec(col(j), col(i));
            int m = n2;
            while (m >= 2 && j >= m) {
                j -= m;
                m /= 2;
            }
            j += m;
        }
    }
    if (n < 2) return;
    std::vector<cplx<T>> temp(static_cast<std::size_t>(mrows));
    // Each stage joins transforms of length h into transforms of length 2h, which requires the
    // bit-reversed order made above.
    for (int h = 1; h < n; h *= 2) {
        const int step = 2 * h;
        const double theta = kPi / double(isign * h);
        const double st = std::sin(0.5 * theta);
        // wp is exp(i theta) - 1. Writing its real part as -2 sin^2(theta/2) avoids the
        // cancellation of cos(theta) - 1 at small angles, and w * wp + w then turns w by theta
        // with little loss.
        const cplx<double> wp(-2.0 * st * st, std::sin(theta));
        cplx<double> w(1.0, 0.0);
        for (int m = 0; m < h; ++m) {
            const cplx<T> ws(w);
            for (int i = m; i < n; i += step) {
                auto ci = col(i);
                auto cj = col(i + h);
                for (int r = 0; r < mrows; ++r) temp[r] = ws * cj[r];
                for (int r = 0; r < mrows; ++r) {
                    cj[r] = ci[r] - temp[r];
                    ci[r] = ci[r] + temp[r];
                }
            }
            w = w * wp + w;
        }
    }
}

// Four-step transform: the rows of the folded matrix, a twiddle factor for each element, a
// transpose, then the rows again. The caller's vector is overwritten at the end.
template <class T, class Row>
void four1(std::span<cplx<T>> data, int isign, std::string_view tag, Row rowTransform) {
    const int n = int(data.size());
    assert1(power_of_two(data.size()), tag);
    if (n == 0) return;
    // For n = 8 the fold is 4 rows by 2 columns. Both factors are powers of two, as the row
    // transform demands.
    const int m1 = four1_fold_rows(n);
    const int m2 = n / m1;
    Matrix<cplx<T>> a(m1, m2);
    for (int k = 0; k < n; ++k) a.data[k] = data[k];
    rowTransform(a, isign);
    // Row k needs the angle isign * 2 pi k b / n in column b, so g carries the signed row number.
    const std::vector<int> g = arith_prog_i(0, isign, m1);
    for (int k = 0; k < m1; ++k) {
        const double theta = double(g[k]) * (2.0 * kPi) * (1.0 / double(n));
        const double st = std::sin(0.5 * theta);
        const cplx<double> wp(-2.0 * st * st, std::sin(theta));
        cplx<double> w(1.0, 0.0);
        for (int b = 1; b < m2; ++b) {
            // w advances before its use because column 0 has the factor 1 and is skipped.
            w = w * wp + w;
            a(k, b) = cplx<T>(cplx<double>(a(k, b)) * w);
        }
    }
    // After the transpose the second pass again runs along rows, and its output, read column by
    // column, is in natural order.
    Matrix<cplx<T>> bt(m2, m1);
    for (int p = 0; p < m1; ++p)
        for (int q = 0; q < m2; ++q) bt(q, p) = a(p, q);
    rowTransform(bt, isign);
    for (int k = 0; k < n; ++k) data[k] = bt.data[k];
}

// Packs even elements as real and odd ones as imaginary parts. Forward, the half-length transform
// comes first and its result is then separated into the real spectrum; the inverse recombines
// first and transforms last.
template <class T, class Four1>
void realft(std::span<T> data, int isign, std::span<cplx<T>>* zdata, std::string_view lenTag,
            std::string_view specTag, Four1 four) {
    const int n = int(data.size());
    assert1(power_of_two(data.size()), lenTag);
    const int nh = n / 2, nq = n / 4;
    if (zdata) assert_eq2(int(zdata->size()), nh, specTag);
    if (nh == 0) return;
    std::vector<cplx<T>> local;
    std::span<cplx<T>> c;
    // A given spectrum is the working storage itself. In the inverse direction it is the input and
    // is overwritten, so a caller who still needs it must copy it.
    if (zdata) {
        c = *zdata;
        if (isign == 1)
            for (int j = 0; j < nh; ++j) c[j] = cplx<T>(data[2 * j], data[2 * j + 1]);
    } else {
        local.resize(static_cast<std::size_t>(nh));
        for (int j = 0; j < nh; ++j) local[j] = cplx<T>(data[2 * j], data[2 * j + 1]);
        c = local;
    }
    T c2;
    if (isign == 1) {
        c2 = T(-0.5);
        four(c, 1);
    } else {
        c2 = T(0.5);
    }
    if (nq >= 1) {
        const std::vector<complex_sp> roots = roots_of_unity(isign >= 0 ? n : -n, nq);
        std::vector<cplx<T>> w(static_cast<std::size_t>(nq));
        for (int j = 0; j < nq; ++j) {
            const cplx<T> r(roots[j]);  // widened first in double precision
            // Multiplies the root by i: (re, im) becomes (-im, re).
            w[j] = cplx<T>(-r.imag(), r.real());
        }
        // Elements j and nh - j are computed from each other, so h1 and h2 are gathered for all
        // pairs before any is stored. Element nq is its own partner and needs no change.
        const int cnt = nq - 1;
        std::vector<cplx<T>> h1(static_cast<std::size_t>(std::max(cnt, 0))), h2(h1.size());
        for (int j = 1; j < nq; ++j) {
            const cplx<T> cj = c[j], cjm = std::conj(c[nh - j]);
            h1[j - 1] = T(0.5) * (cj + cjm);
            h2[j - 1] = c2 * (cj - cjm);
        }
        for (int j = 1; j < nq; ++j) c[j] = h1[j - 1] + w[j] * h2[j - 1];
        for (int j = 1; j < nq; ++j) c[nh - j] = std::conj(h1[j - 1] - w[j] * h2[j - 1]);
    }
    // Two real values share element 0. Forward, (3, 1) becomes (4, 2); the inverse halves sum and
    // difference and gets (3, 1) back.
    const T a = c[0].real(), b = c[0].imag();
    if (isign == 1) {
        c[0] = cplx<T>(a + b, a - b);
    } else {
        c[0] = cplx<T>(T(0.5) * (a + b), T(0.5) * (a - b));
        four(c, -1);
    }
    if (!zdata || isign != 1)
        for (int j = 0; j < nh; ++j) {
            data[2 * j] = c[j].real();
            data[2 * j + 1] = c[j].imag();
        }
}

}  // namespace

// The scale is about 1 / (2 ln 2), so prod is half of log2 n: for n = 8 it is about 1.5, rounded
// up to 2, which gives 4 rows. Another rounding here would fold some lengths differently and so
// change the last bits of their transforms.
int four1_fold_rows(int n) {
    if (n < 1) return 0;
    const float lnScale = std::bit_cast<float>(std::uint32_t(0x3F38AA3E));  // 0.72134769
    const float prod = std::log(float(n)) * lnScale;
    return 1 << int(std::ceil(prod));
}

void fourrow_sp(Matrix<complex_sp>& data, int isign) {
    fourrow<float>(data, isign, "n must be a power of 2 in fourrow_sp");
}
void fourrow_dp(Matrix<complex_dp>& data, int isign) {
    fourrow<double>(data, isign, "n must be a power of 2 in fourrow_dp");
}

void four1_sp(std::span<complex_sp> data, int isign) {
    four1<float>(data, isign, "n must be a power of 2 in four1_sp", fourrow_sp);
}
void four1_dp(std::span<complex_dp> data, int isign) {
    four1<double>(data, isign, "n must be a power of 2 in four1_dp", fourrow_dp);
}

void realft_sp(std::span<float> data, int isign, std::span<complex_sp>* spectrum) {
    realft<float>(data, isign, spectrum, "n must be a power of 2 in realft_sp", "realft_sp",
                  [](std::span<complex_sp> c, int s) { four1_sp(c, s); });
}
void realft_dp(std::span<double> data, int isign, std::span<complex_dp>* spectrum) {
    realft<double>(data, isign, spectrum, "n must be a power of 2 in realft_dp", "realft_dp",
                   [](std::span<complex_dp> c, int s) { four1_dp(c, s); });
}

// Transforms data and response, combines them element by element and transforms back. result first
// serves as scratch for the response, before data is read, so it must not share storage with data.
void convlv(std::span<float> result, std::span<const float> data, std::span<const float> respns,
            int isign) {
    const int n = int(data.size());
    const int m = int(respns.size());
    assert1(power_of_two(data.size()), "n must be a power of 2 in convlv");
    assert1(m % 2 == 1, "m must be odd in convlv");
    // Checked before the response is laid out in the result vector.
    assert_eq2(int(result.size()), n, "convlv: result");
    assert1(m <= n, "convlv: response longer than data");
    if (n == 1) {  // no half spectrum to work on: lag 0 only
        if (isign == 1) {
            result[0] = data[0] * respns[0];
        } else if (isign == -1) {
            if (respns[0] == 0.0f) nrerror("deconvolving at response zero in convlv");
            result[0] = data[0] / respns[0];
        } else {
            nrerror("no meaning for isign in convlv");
        }
        return;
    }
    const int half = (m - 1) / 2;
    for (int k = 0; k < m; ++k) result[k] = respns[k];
    if (m >= 3) {
        // The negative lags are copied out first because source and target can overlap: n = 8, m =
        // 7 moves elements 4..6 to 5..7. With n = 8, m = 5 the layout becomes r0 r1 r2 0 0 0 r3
        // r4.
        const std::vector<float> neg(result.begin() + half + 1, result.begin() + m);
        for (int k = 0; k < half; ++k) result[n - half + k] = neg[k];
    }
    for (int k = half + 1; k < n - half; ++k) result[k] = 0.0f;
    const int no2 = n / 2;
    std::vector<complex_sp> dv(static_cast<std::size_t>(no2)), rv(dv.size());
    std::span<complex_sp> D(dv), R(rv);
    std::vector<float> dcopy(data.begin(), data.end());
    realft_sp(dcopy, 1, &D);
    realft_sp(result, 1, &R);
    if (isign == 1) {
        // The inverse transform returns n/2 times the sequence, which this factor cancels. Element
        // 0 holds two separate real terms, so its parts are multiplied one by one and not as a
        // complex number.
        const float inv = 1.0f / float(no2);
        R[0] = complex_sp(R[0].real() * D[0].real() * inv, R[0].imag() * D[0].imag() * inv);
        for (int k = 1; k < no2; ++k)
            R[k] = complex_sp(complex_dp(D[k] * R[k]) / double(no2));
    } else if (isign == -1) {
        // In element 0 either part being zero rules out the division; elsewhere both must be zero.
        // The test covers the whole spectrum before anything is divided.
        bool zero = R[0].real() == 0.0f || R[0].imag() == 0.0f;
        for (int k = 1; k < no2; ++k) zero = zero || (R[k].real() == 0.0f && R[k].imag() == 0.0f);
        if (zero) nrerror("deconvolving at response zero in convlv");
        const float fno2 = float(no2);
        R[0] = complex_sp(D[0].real() / (R[0].real() * fno2), D[0].imag() / (R[0].imag() * fno2));
        for (int k = 1; k < no2; ++k) {
            const double re = R[k].real(), im = R[k].imag();
            // Division by way of the conjugate, in double, where the squares of very small float
            // values do not underflow to zero.
            const complex_sp q(complex_dp(D[k]) * std::conj(complex_dp(R[k])) * (1.0 / (re * re + im * im)));
            R[k] = complex_sp(complex_dp(q) / double(no2));
        }
    } else {
        nrerror("no meaning for isign in convlv");
    }
    realft_sp(result, -1, &R);
}

}  // namespace numutil

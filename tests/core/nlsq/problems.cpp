// Residual functions and data of the test problems.
//
// Sources: J. J. More, B. S. Garbow, K. E. Hillstrom, "Testing unconstrained
// optimization software", ACM Trans. Math. Software 7 (1981) 17-41, for the
// functions, starting points and minima; NIST Statistical Reference Datasets,
// Nonlinear Regression (itl.nist.gov/div898/strd/nls), for the data of
// Misra1a, BoxBOD, DanWood, MGH09 and MGH10, typed from the published data
// pages together with their certified parameters and residual sums of
// squares (MGH09 and MGH10 use the Kowalik-Osborne and Meyer data below).

#include "problems.hpp"

namespace nlsqtest {

namespace {

// The two overloads give the plain number behind either scalar type, so one generic residual
// lambda can branch on a value whether it runs on double or on Dual.
inline double val(double x) { return x; }
inline double val(const Dual& x) { return x.v; }

// Kept at file scope because KowalikOsborne and MGH09 both read these values; entry i belongs to
// entry i of kKowalikU, so the two arrays must keep the same order and length.
const double kKowalikY[11] = {0.1957, 0.1947, 0.1735, 0.1600, 0.0844, 0.0627,
                              0.0456, 0.0342, 0.0323, 0.0235, 0.0246};
const double kKowalikU[11] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.167, 0.125, 0.1, 0.0833, 0.0714, 0.0625};
// Shared by Meyer and MGH10. Entry k, counted from 0, belongs to the abscissa 50 + 5k, so the
// values run from 50 to 125.
const double kMeyerY[16] = {34780, 28610, 23650, 19630, 16370, 13720, 11540, 9744,
                            8261,  7030,  6005,  5147,  4427,  3820,  3307,  2872};

}  // namespace

// Each entry gives the name, the number of parameters, the number of residuals, the start point,
// the sum of squares at the minimum (without a factor 1/2) and the residual function. The lambdas
// are generic and must write every r[i] up to the stated count. Intermediates that depend on x are
// declared auto so that they keep the scalar type and any derivative it carries.
std::vector<Problem> mghProblems() {
    std::vector<Problem> list;
    list.push_back(makeProblem("Rosenbrock", 2, 2, {-1.2, 1.0}, 0.0, [](const auto& x, auto& r) {
        r[0] = 10.0 * (x[1] - x[0] * x[0]);
        r[1] = 1.0 - x[0];
    }));
    // The first residual vanishes only where x[0] * x[1] = 1e-4, and the second then forces one
    // parameter near 1e-5 and the other near 9, so the two have very different scales.
    list.push_back(makeProblem("PowellBadlyScaled", 2, 2, {0.0, 1.0}, 0.0, [](const auto& x, auto& r) {
        r[0] = 1e4 * x[0] * x[1] - 1.0;
        r[1] = exp(-x[0]) + exp(-x[1]) - 1.0001;
    }));
    // All three residuals vanish at (1e6, 2e-6), where the product is 2. The parameters there
    // differ by a factor of 5e11.
    list.push_back(makeProblem("BrownBadlyScaled", 2, 3, {1.0, 1.0}, 0.0, [](const auto& x, auto& r) {
        r[0] = x[0] - 1e6;
        r[1] = x[1] - 2e-6;
        r[2] = x[0] * x[1] - 2.0;
    }));
    list.push_back(makeProblem("Beale", 2, 3, {1.0, 1.0}, 0.0, [](const auto& x, auto& r) {
        const double y[3] = {1.5, 2.25, 2.625};
        for (int i = 0; i < 3; ++i) {
            // t becomes x[1] to the power i + 1: the inner loop runs 0, 1 and 2 times. At (3, 0.5)
            // the models are 3 * 0.5, 3 * 0.75 and 3 * 0.875, which equal y.
            auto t = x[1];
            for (int k = 0; k < i; ++k) t = t * x[1];
            r[i] = y[i] - x[0] * (1.0 - t);
        }
    }));
    list.push_back(makeProblem("JennrichSampson", 2, 10, {0.3, 0.4}, 124.362182, [](const auto& x, auto& r) {
        for (int i = 1; i <= 10; ++i) r[i - 1] = 2.0 + 2.0 * i - (exp(double(i) * x[0]) + exp(double(i) * x[1]));
    }));
    list.push_back(makeProblem("HelicalValley", 3, 3, {-1.0, 0.0, 0.0}, 0.0, [](const auto& x, auto& r) {
        const double pi = 3.14159265358979323846;
        // The angle is measured in turns. atan covers only a quarter turn to either side, so half
        // a turn is added for negative x[0]. The start (-1, 0, 0) gives theta = 0.5 and r[0] =
        // -50. The added constant leaves the derivatives unchanged.
        auto theta = atan(x[1] / x[0]) / (2.0 * pi);
        if (val(x[0]) < 0.0) theta = theta + 0.5;
        r[0] = 10.0 * (x[2] - 10.0 * theta);
        r[1] = 10.0 * (sqrt(x[0] * x[0] + x[1] * x[1]) - 1.0);
        r[2] = x[2];
    }));
    list.push_back(makeProblem("Bard", 3, 15, {1.0, 1.0, 1.0}, 8.21487e-3, [](const auto& x, auto& r) {
        const double y[15] = {0.14, 0.18, 0.22, 0.25, 0.29, 0.32, 0.35, 0.39,
                              0.37, 0.58, 0.73, 0.96, 1.34, 2.10, 4.39};
        for (int i = 1; i <= 15; ++i) {
            // v counts down as u counts up, and w is the smaller of the two: i = 1 gives 1, 15, 1,
            // i = 8 gives 8, 8, 8 and i = 15 gives 15, 1, 1.
            const double u = i, v = 16 - i, w = std::min(u, v);
            r[i - 1] = y[i - 1] - (x[0] + u / (v * x[1] + w * x[2]));
        }
    }));
    list.push_back(makeProblem("Gaussian", 3, 15, {0.4, 1.0, 0.0}, 1.12793e-8, [](const auto& x, auto& r) {
        const double y[15] = {0.0009, 0.0044, 0.0175, 0.0540, 0.1295, 0.2420, 0.3521, 0.3989,
                              0.3521, 0.2420, 0.1295, 0.0540, 0.0175, 0.0044, 0.0009};
        for (int i = 1; i <= 15; ++i) {
            // t falls from 3.5 to -3.5 in steps of 0.5 and is 0 at i = 8, where y has its peak of
            // 0.3989.
            const double t = (8.0 - i) / 2.0;
            auto dt = t - x[2];
            r[i - 1] = x[0] * exp(-0.5 * x[1] * dt * dt) - y[i - 1];
        }
    }));
    // At the start the first exponent is 4000 / (50 + 250) = 13.3, so the model gives about 12350
    // against the measured 34780. The exponential makes the residuals very sensitive to x[1] and
    // x[2].
    list.push_back(makeProblem("Meyer", 3, 16, {0.02, 4000.0, 250.0}, 87.9458, [](const auto& x, auto& r) {
        for (int i = 1; i <= 16; ++i) r[i - 1] = x[0] * exp(x[1] / (45.0 + 5.0 * i + x[2])) - kMeyerY[i - 1];
    }));
    // The residuals vanish at (1, 10, 1), but also at (10, 1, -1) and wherever x[0] = x[1] with
    // x[2] = 0. A result is therefore better judged by its sum of squares than by its parameters.
    list.push_back(makeProblem("Box3D", 3, 10, {0.0, 10.0, 20.0}, 0.0, [](const auto& x, auto& r) {
        for (int i = 1; i <= 10; ++i) {
            const double t = 0.1 * i;
            // std::exp is used for plain numbers such as t, while the unqualified exp lets
            // argument-dependent lookup find the overload for the scalar type of x.
            r[i - 1] = exp(-t * x[0]) - exp(-t * x[1]) - x[2] * (std::exp(-t) - std::exp(-10.0 * t));
        }
    }));
    // r[2] and r[3] are squares, so their derivatives vanish at the solution x = 0. The Jacobian
    // has rank 2 there instead of 4, which slows methods that rely on full rank.
    list.push_back(makeProblem("PowellSingular", 4, 4, {3.0, -1.0, 0.0, 1.0}, 0.0, [](const auto& x, auto& r) {
        r[0] = x[0] + 10.0 * x[1];
        r[1] = std::sqrt(5.0) * (x[2] - x[3]);
        auto a = x[1] - 2.0 * x[2];
        r[2] = a * a;
        auto b = x[0] - x[3];
        r[3] = std::sqrt(10.0) * b * b;
    }));
    // The square roots turn the weights 90, 10 and 1/10 of the summed function into factors on the
    // residuals. All six residuals vanish at (1, 1, 1, 1).
    list.push_back(makeProblem("Wood", 4, 6, {-3.0, -1.0, -3.0, -1.0}, 0.0, [](const auto& x, auto& r) {
        r[0] = 10.0 * (x[1] - x[0] * x[0]);
        r[1] = 1.0 - x[0];
        r[2] = std::sqrt(90.0) * (x[3] - x[2] * x[2]);
        r[3] = 1.0 - x[2];
        r[4] = std::sqrt(10.0) * (x[1] + x[3] - 2.0);
        r[5] = (x[1] - x[3]) / std::sqrt(10.0);
    }));
    list.push_back(makeProblem("KowalikOsborne", 4, 11, {0.25, 0.39, 0.415, 0.39}, 3.07505e-4,
                               [](const auto& x, auto& r) {
                                   for (int i = 0; i < 11; ++i) {
                                       const double u = kKowalikU[i];
                                       r[i] = kKowalikY[i] - x[0] * (u * u + u * x[1]) / (u * u + u * x[2] + x[3]);
                                   }
                               }));
    // Each residual is itself a sum of two squares, so the objective is of fourth order in a and
    // b. The minimum is far from zero, so second derivatives of the residuals matter near the
    // solution.
    list.push_back(makeProblem("BrownDennis", 4, 20, {25.0, 5.0, -5.0, -1.0}, 85822.2, [](const auto& x, auto& r) {
        for (int i = 1; i <= 20; ++i) {
            const double t = i / 5.0;
            auto a = x[0] + t * x[1] - std::exp(t);
            auto b = x[2] + std::sin(t) * x[3] - std::cos(t);
            r[i - 1] = a * a + b * b;
        }
    }));
    list.push_back(makeProblem("Osborne1", 5, 33, {0.5, 1.5, -1.0, 0.01, 0.02}, 5.46489e-5,
                               [](const auto& x, auto& r) {
                                   const double y[33] = {0.844, 0.908, 0.932, 0.936, 0.925, 0.908, 0.881, 0.850, 0.818,
                                                         0.784, 0.751, 0.718, 0.685, 0.658, 0.628, 0.603, 0.580, 0.558,
                                                         0.538, 0.522, 0.506, 0.490, 0.478, 0.467, 0.457, 0.448, 0.438,
                                                         0.431, 0.424, 0.420, 0.414, 0.411, 0.406};
                                   for (int i = 0; i < 33; ++i) {
                                       // Times run from 0 to 320. At t = 0 both exponentials are
                                       // 1, so the start gives 0.844 - (0.5 + 1.5 - 1.0) = -0.156.
                                       const double t = 10.0 * i;
                                       r[i] = y[i] - (x[0] + x[1] * exp(-t * x[3]) + x[2] * exp(-t * x[4]));
                                   }
                               }));
    list.push_back(makeProblem("Watson6", 6, 31, {0, 0, 0, 0, 0, 0}, 2.28767e-3, [](const auto& x, auto& r) {
        for (int i = 1; i <= 29; ++i) {
            const double t = i / 29.0;
            // Multiplying by 0.0 gives a zero of the same scalar type as x; a plain 0.0 would make
            // s1 a double that cannot take the Dual terms added below.
            auto s1 = x[0] * 0.0;
            auto s2 = x[0];
            double tp = 1.0;
            for (int j = 2; j <= 6; ++j) {
                // s1 is the derivative of the polynomial s2 at t. It needs t^(j-2) and s2 needs
                // t^(j-1), so tp must be multiplied between the two sums. For j = 2 they add x[1]
                // and t * x[1].
                s1 = s1 + double(j - 1) * tp * x[j - 1];
                tp *= t;
                s2 = s2 + tp * x[j - 1];
            }
            r[i - 1] = s1 - s2 * s2 - 1.0;
        }
        r[29] = x[0];
        r[30] = x[1] - x[0] * x[0] - 1.0;
    }));
    return list;
}

// The start point is a parameter so that the problem can be run from other starts; the data and
// the certified sum do not depend on it. Inside the lambda x is the measured abscissa and b holds
// the fitted parameters.
Problem misra1a(double b1, double b2) {
    return makeProblem("Misra1a", 2, 14, {b1, b2}, 1.2455138894e-01, [](const auto& b, auto& r) {
        const double x[14] = {77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                              378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
        const double y[14] = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                              44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
        for (int i = 0; i < 14; ++i) r[i] = y[i] - b[0] * (1.0 - exp(-x[i] * b[1]));
    });
}

std::vector<Problem> strdProblems() {
    std::vector<Problem> list;
    list.push_back(misra1a(500.0, 1e-4));
    list.push_back(makeProblem("BoxBOD", 2, 6, {100.0, 0.75}, 1.1680088766e+03, [](const auto& b, auto& r) {
        const double x[6] = {1, 2, 3, 5, 7, 10};
        const double y[6] = {109, 149, 149, 191, 213, 224};
        for (int i = 0; i < 6; ++i) r[i] = y[i] - b[0] * (1.0 - exp(-b[1] * x[i]));
    }));
    list.push_back(makeProblem("DanWood", 2, 6, {1.0, 5.0}, 4.3173084083e-03, [](const auto& b, auto& r) {
        const double x[6] = {1.309, 1.471, 1.490, 1.565, 1.611, 1.680};
        const double y[6] = {2.138, 3.421, 3.597, 4.340, 4.882, 5.660};
        // This is the power law b[0] * x^b[1] written as an exponential, so the logarithm acts
        // only on plain data and the derivative with respect to the exponent comes from exp. It
        // needs x > 0.
        for (int i = 0; i < 6; ++i) r[i] = y[i] - b[0] * exp(b[1] * std::log(x[i]));
    }));
    // The same model, data and start as KowalikOsborne, here with the minimum given to more
    // digits.
    list.push_back(makeProblem("MGH09", 4, 11, {0.25, 0.39, 0.415, 0.39}, 3.0750560385e-04,
                               [](const auto& b, auto& r) {
                                   for (int i = 0; i < 11; ++i) {
                                       const double x = kKowalikU[i];
                                       r[i] = kKowalikY[i] - b[0] * (x * x + x * b[1]) / (x * x + x * b[2] + b[3]);
                                   }
                               }));
    list.push_back(makeProblem("MGH10", 3, 16, {0.02, 4000.0, 250.0}, 8.7945855171e+01, [](const auto& b, auto& r) {
        // Counting from 0 with 50 + 5i gives the same abscissas as 45 + 5i from 1 in Meyer. The
        // residuals have the opposite sign, which does not change the sum of squares.
        for (int i = 0; i < 16; ++i) r[i] = kMeyerY[i] - b[0] * exp(b[1] / (50.0 + 5.0 * i + b[2]));
    }));
    return list;
}

}  // namespace nlsqtest

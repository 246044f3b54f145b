// NL2SOL on the More-Garbow-Hillstrom problems and NIST nonlinear
// regression problems, with the default parameters, through both drivers.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/nlsq/nl2sol.hpp"
#include "problems.hpp"

using nlsqtest::Problem;

namespace {

struct Outcome {
    int code = 0;
    double f = 0.0;
    std::vector<double> x;
    int niter = 0, nfcall = 0, ngcall = 0;
};

// Problems that take more than the default 50 iterations (and 200
// evaluations): from the standard starts the solver needs about 260
// iterations on Wood (it first creeps past the saddle near f = 3.94) and
// about 200 on Meyer and MGH10 (the same data).  Such a run must stop on the
// iteration limit and reach the minimum when continued with raised limits
// (the same arrays, iv(1) = 10).
bool needsMoreIterations(const std::string& name) { return name == "Wood" || name == "Meyer" || name == "MGH10"; }

Outcome runNl2sol(const Problem& pr, bool differences) {
    const int n = pr.m, p = pr.p;
    std::vector<int> iv(std::size_t(nlsq::nl2sol_iv_length(p)), 0);
    std::vector<double> v(std::size_t(nlsq::nl2sol_v_length(n, p)), 0.0);
    std::vector<int> ui(2, 0);
    Outcome out;
    out.x = pr.x0;
    auto calcr = [&](int, int, std::span<const double> x, int&, std::span<double> r, int*) {
        pr.residuals(x.data(), r.data());
    };
    auto calcj = [&](int, int, std::span<const double> x, int&, std::span<double> j, int*) {
        pr.jacobian(x.data(), j.data());
    };
    auto run = [&] {
        if (differences)
            nlsq::nl2sno(n, p, out.x, calcr, iv, v, ui);
        else
            nlsq::nl2sol(n, p, out.x, calcr, calcj, nullptr, iv, v, ui);
    };
    run();
    if (needsMoreIterations(pr.name)) {
        EXPECT_EQ(iv[0], 10) << pr.name;
        EXPECT_EQ(iv[30], 50) << pr.name;
        iv[17] = 400;   // mxiter
        iv[16] = 1000;  // mxfcal
        run();
    }
    out.code = iv[0];
    out.f = v[9];
    out.niter = iv[30];
    out.nfcall = iv[5];
    out.ngcall = iv[29];
    return out;
}

bool converged(int code) { return code >= 3 && code <= 6; }

void expectMinimum(const Problem& pr, const Outcome& out, double rel) {
    const double sumsq = 2.0 * out.f;
    if (pr.sumsq == 0.0)
        EXPECT_LT(sumsq, 1e-10) << pr.name;
    else
        EXPECT_NEAR(sumsq, pr.sumsq, rel * pr.sumsq) << pr.name;
}

}  // namespace

TEST(Nl2solProblems, MoreGarbowHillstromMinimaWithAnalyticJacobian) {
    for (const Problem& pr : nlsqtest::mghProblems()) {
        const Outcome out = runNl2sol(pr, false);
        EXPECT_TRUE(converged(out.code) || out.code == 7) << pr.name << " code " << out.code;
        expectMinimum(pr, out, 1e-5);
        if (!needsMoreIterations(pr.name)) {
            EXPECT_LE(out.niter, 50) << pr.name;
        }
    }
}

TEST(Nl2solProblems, MoreGarbowHillstromMinimaWithDifferenceJacobian) {
    for (const Problem& pr : nlsqtest::mghProblems()) {
        const Outcome out = runNl2sol(pr, true);
        EXPECT_TRUE(converged(out.code) || out.code == 7) << pr.name << " code " << out.code;
        expectMinimum(pr, out, 1e-4);
    }
}

TEST(Nl2solProblems, FreudensteinRothEndsInOneOfItsTwoMinima) {
    // From the standard start the local minimum 48.9842 competes with the
    // global minimum 0 at (5, 4).
    const Problem pr = nlsqtest::makeProblem("FreudensteinRoth", 2, 2, {0.5, -2.0}, 0.0, [](const auto& x, auto& r) {
        r[0] = -13.0 + x[0] + ((5.0 - x[1]) * x[1] - 2.0) * x[1];
        r[1] = -29.0 + x[0] + ((x[1] + 1.0) * x[1] - 14.0) * x[1];
    });
    const Outcome out = runNl2sol(pr, false);
    EXPECT_TRUE(converged(out.code)) << out.code;
    const double sumsq = 2.0 * out.f;
    EXPECT_TRUE(sumsq < 1e-10 || std::fabs(sumsq - 48.98425) < 1e-4) << sumsq;
}

TEST(Nl2solProblems, NistCertifiedValues) {
    struct Certified {
        const char* name;
        std::vector<double> b;
    };
    const std::vector<Certified> certified = {
        {"Misra1a", {2.3894212918e+02, 5.5015643181e-04}},
        {"BoxBOD", {2.1380940889e+02, 5.4723748542e-01}},
        {"DanWood", {7.6886226176e-01, 3.8604055871e+00}},
        {"MGH09", {1.9280693458e-01, 1.9128232873e-01, 1.2305650693e-01, 1.3606233068e-01}},
        {"MGH10", {5.6096364710e-03, 6.1813463463e+03, 3.4522363462e+02}},
    };
    const auto problems = nlsqtest::strdProblems();
    ASSERT_EQ(problems.size(), certified.size());
    for (std::size_t k = 0; k < problems.size(); ++k) {
        const Problem& pr = problems[k];
        ASSERT_EQ(pr.name, certified[k].name);
        const Outcome out = runNl2sol(pr, false);
        EXPECT_TRUE(converged(out.code)) << pr.name << " code " << out.code;
        expectMinimum(pr, out, 1e-8);
        for (int i = 0; i < pr.p; ++i)
            EXPECT_NEAR(out.x[std::size_t(i)], certified[k].b[std::size_t(i)],
                        1e-5 * std::fabs(certified[k].b[std::size_t(i)]))
                << pr.name << " b" << i + 1;
    }
}

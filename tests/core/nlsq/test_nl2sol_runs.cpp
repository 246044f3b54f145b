// NL2SOL runs: parameter check, return codes and counters of the drivers,
// covariance forms, length checks and the printed listing.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/nlsq/nl2sol.hpp"
#include "core/nlsq/nl2sol_routines.hpp"
#include "core/numerics/nrerror.hpp"
#include "core/util/units.hpp"
#include "problems.hpp"
#include "tests/core/temp_folder.hpp"

using namespace nlsq;
using nlsqtest::Problem;

namespace {

// The reference is built from the vector's data pointer and length, so the vector must outlive it
// and must not be resized while it is in use. The name is passed along with the length.
DRef ref(std::vector<double>& v) { return DRef(v.data(), (long long)v.size(), "v"); }
IRef iref(std::vector<int>& v) { return IRef(v.data(), (long long)v.size(), "iv"); }

// A run of NL2SOL on a problem, with arrays the test can set up first.
struct Nl2solRun {
    Problem pr;
    // These are declared after pr because members are initialised in declaration order: n and p
    // are read from the problem already moved into pr, and iv, v and x are then sized from them.
    int n, p;
    std::vector<int> iv, ui = {0, 0};
    std::vector<double> v, x;
    int residualCalls = 0, jacobianCalls = 0;
    // The predicate runs after residualCalls has been incremented, so it sees a count that
    // includes the evaluation it is deciding on. Left empty, no evaluation fails.
    std::function<bool(std::span<const double>)> residualFails;  // true: nf = 0
    bool jacobianFails = false;

    // iv and v start as zeros, and iv(1) = 0 makes the parameter check install the defaults
    // itself. A parameter set without calling defaults() first would therefore be overwritten at
    // the start.
    explicit Nl2solRun(Problem problem)
        : pr(std::move(problem)), n(pr.m), p(pr.p), iv(std::size_t(nl2sol_iv_length(p)), 0),
          v(std::size_t(nl2sol_v_length(n, p)), 0.0), x(pr.x0) {}
    // Defaults installed, so that the test can change parameters (iv(1) = 12).
    Nl2solRun& defaults() {
        dfault(iref(iv), ref(v));
        return *this;
    }
    // Takes the 1-based subscript that the ix constants use, so IV(ix::NITER) reads iv[ix::NITER -
    // 1]. The result is a reference, which lets tests assign through it; k must be at least 1.
    int& IV(int k) { return iv[std::size_t(k - 1)]; }
    double& V(int k) { return v[std::size_t(k - 1)]; }
    // Runs on the members in place, so x, iv, v and ui keep what the run left in them. A second
    // call continues from iv(1) instead of starting afresh, and the call counters keep adding up.
    void go(bool differences = false) {
        auto calcr = [&](int, int, std::span<const double> xs, int& nf, std::span<double> r, int*) {
            ++residualCalls;
            if (residualFails && residualFails(xs)) {
                // A zero nf reports that the residuals could not be computed at this point; r is
                // then left unwritten.
                nf = 0;
                return;
            }
            pr.residuals(xs.data(), r.data());
        };
        auto calcj = [&](int, int, std::span<const double> xs, int& nf, std::span<double> j, int*) {
            ++jacobianCalls;
            if (jacobianFails) {
                nf = 0;
                return;
            }
            pr.jacobian(xs.data(), j.data());
        };
        // The difference driver takes no Jacobian routine, so jacobianCalls does not move in that
        // mode and residualCalls also counts the evaluations made for difference columns.
        if (differences)
            nl2sno(n, p, x, calcr, iv, v, ui);
        else
            nl2sol(n, p, x, calcr, calcj, nullptr, iv, v, ui);
    }
};

// Linear problem r = A x - b with an inconsistent b (3 parameters, 6 residuals).
Problem linearProblem() {
    // The parameter count comes before the residual count here, 3 and then 6, the reverse of the
    // n, p order the solver takes.
    return nlsqtest::makeProblem("Linear", 3, 6, {0.0, 0.0, 0.0}, 0.0, [](const auto& x, auto& r) {
        const double a[6][3] = {{1, 0, 1}, {2, 1, 0}, {0, 3, 1}, {1, 1, 2}, {3, 0, 1}, {-1, 1, 4}};
        const double b[6] = {1.0, 2.5, 2.0, 4.0, 3.0, 5.5};
        for (int i = 0; i < 6; ++i) r[i] = a[i][0] * x[0] + a[i][1] * x[1] + a[i][2] * x[2] - b[i];
    });
}

// Output of a unit, through a temporary file.
class UnitCapture {
public:
    // folder_ is declared before path_ and so exists when path_ is built from it, whatever the
    // order of this list. The unit number goes into the file name to keep captures on different
    // units apart.
    explicit UnitCapture(int unit) : unit_(unit), path_(folder_ / ("nl2sol_listing_" + std::to_string(unit) + ".txt")) {
        std::string message;
        // A non-fatal check is needed because the fatal ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(fileutil::unit_open(unit_, path_, fileutil::OpenStatus::Unknown, fileutil::OpenAction::Write,
                                      fileutil::OpenForm::Formatted, message),
                  0)
            << message;
    }
    // Ends the capture: the unit is closed first so that buffered output reaches the file before
    // it is read. Call it once, after the last write. Blank records come back as empty strings,
    // which the expected listings count.
    std::vector<std::string> lines() {
        fileutil::unit_close(unit_);
        std::ifstream in(path_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    testfiles::TempFolder folder_{"nl2sol_listing"};
    int unit_;
    std::string path_;
};

// Compares whole lines, so a match also fixes the leading carriage control character and all
// spacing.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

}  // namespace

TEST(Nl2solParameterCheck, DefaultsAndRefusals) {
    {  // defaults at a start, nothing printed
        // With iv(1) = 0 the check fills in the defaults itself and reports an accepted start as
        // 12.
        std::vector<int> iv(70, 0);
        std::vector<double> v(200, 0.0);
        parchk(iref(iv), 5, 5, 2, ref(v));
        EXPECT_EQ(iv[0], 12);
        EXPECT_EQ(iv[ix::DTYPE0 - 1], 1);
        EXPECT_EQ(iv[ix::OLDN - 1], 5);
        EXPECT_EQ(iv[ix::OLDNN - 1], 5);
        EXPECT_EQ(iv[ix::OLDP - 1], 2);
        // The parameters v(19) to v(45) must have a second copy 32 places further on: k = 19
        // compares v(51) with v(19), and k = 45 compares v(77) with v(45).
        for (int k = 19; k <= 45; ++k) EXPECT_EQ(v[std::size_t(k + 31)], v[std::size_t(k - 1)]) << k;
        EXPECT_EQ(v[ix::AFCTOL - 1], 1e-20);
        EXPECT_EQ(v[ix::RFCTOL - 1], 1e-10);
        EXPECT_EQ(iv[ix::MXITER - 1], 50);
        EXPECT_EQ(iv[ix::MXFCAL - 1], 200);
    }
    // Each case changes arrays that already hold the defaults, then states the sizes and the iv(1)
    // expected from the check. The changes use 0-based indices, so v[41] is v(42).
    struct Case {
        const char* what;
        std::function<void(std::vector<int>&, std::vector<double>&)> change;
        int n, p, code;
    };
    // A bad V value is reported by its own subscript, such as 42 for rlimit. With inits, iv(25),
    // and afctol, v(31), both bad, the code is that of the later one, 31. The upper end of the
    // rlimit range is itself allowed. In the last case a zero v(39) makes the check use the given
    // jtol values: v(87) = 1 passes and v(88) = 0 is refused.
    const std::vector<Case> cases = {
        {"p > n", [](auto&, auto&) {}, 5, 6, 16},
        {"inits and afctol", [](auto& iv, auto& v) { iv[24] = 3; v[30] = 0.0; }, 5, 2, 31},
        {"rlimit below its range", [](auto&, auto& v) { v[41] = 1e9; }, 5, 2, 42},
        {"rlimit at its maximum", [](auto&, auto& v) { v[41] = rmdcon(5); }, 5, 2, 12},
        {"NaN parameter", [](auto&, auto& v) { v[25] = std::nan(""); }, 5, 2, 26},
        {"jtol not positive", [](auto&, auto& v) { v[38] = 0.0; v[86] = 1.0; v[87] = 0.0; }, 5, 2, 88},
    };
    for (const auto& c : cases) {
        std::vector<int> iv(70, 0);
        std::vector<double> v(200, 0.0);
        dfault(iref(iv), ref(v));
        c.change(iv, v);
        parchk(iref(iv), c.n, c.n, c.p, ref(v));
        EXPECT_EQ(iv[0], c.code) << c.what;
    }
    {  // continued runs: changed sizes before a bad iv(1)
        std::vector<int> iv(70, 0);
        std::vector<double> v(200, 0.0);
        parchk(iref(iv), 5, 5, 2, ref(v));
        // Both p and iv(1) are wrong in the next call. The result 17 shows that the size
        // comparison comes before iv(1) is examined.
        iv[0] = 99;
        parchk(iref(iv), 5, 5, 3, ref(v));
        EXPECT_EQ(iv[0], 17);
        // With the sizes back at 5, 5, 2 the answer is 50 and not 17, so the refused call must not
        // have stored p = 3 as the old size.
        iv[0] = 13;
        parchk(iref(iv), 5, 5, 2, ref(v));
        EXPECT_EQ(iv[0], 50);
    }
}

TEST(Nl2solParameterCheck, MessagesAndChangedValues) {
    UnitCapture cap(41);
    std::vector<int> iv(70, 0);
    std::vector<double> v(200, 0.0);
    dfault(iref(iv), ref(v));
    iv[ix::PRUNIT - 1] = 41;
    iv[ix::INITS - 1] = 3;
    v[ix::AFCTOL - 1] = 0.0;
    parchk(iref(iv), 5, 5, 2, ref(v));
    EXPECT_EQ(iv[0], 31);
    // Each bad value is put right before the next one is planted, so that every call prints only
    // its own complaint. iv(1) has to be set to 12 again as well, because the check replaced it
    // with the error code.
    v[ix::AFCTOL - 1] = 1e-20;
    iv[ix::INITS - 1] = 0;
    v[ix::RLIMIT - 1] = 1e9;
    iv[0] = 12;
    parchk(iref(iv), 5, 5, 2, ref(v));
    EXPECT_EQ(iv[0], 42);
    v[ix::RLIMIT - 1] = rmdcon(5);
    iv[0] = 12;
    // The arguments after iv are n, nn and p, so this is n = 5, nn = 6, p = 6 and is refused
    // because p exceeds n. The message prints nn first.
    parchk(iref(iv), 5, 6, 6, ref(v));
    EXPECT_EQ(iv[0], 16);

    // A clean start with xctol changed, then a continued run with xctol changed again.
    dfault(iref(iv), ref(v));
    // The defaults have just been installed anew, so the unit and the changed xctol have to be set
    // after them.
    iv[ix::PRUNIT - 1] = 41;
    v[ix::XCTOL - 1] = 1e-3;
    parchk(iref(iv), 5, 5, 2, ref(v));
    EXPECT_EQ(iv[0], 12);
    v[86] = v[87] = 1e-6;  // jtol, as the iteration's start fills it
    // Code 10, an iteration limit return, marks a continued run. An accepted continuation keeps
    // its code, whereas a start comes back as 12.
    iv[0] = 10;
    iv[ix::MXITER - 1] = 99;
    parchk(iref(iv), 5, 5, 2, ref(v));  // only an IV limit changed: nothing listed
    EXPECT_EQ(iv[0], 10);
    v[ix::XCTOL - 1] = 1e-4;
    parchk(iref(iv), 5, 5, 2, ref(v));
    EXPECT_EQ(iv[0], 10);
    const auto lines = cap.lines();
    // Numbers are printed in fields of eleven characters with three decimals. 1e9 would need
    // fourteen characters, 1000000000.000, so the field is filled with asterisks in the Fortran
    // manner. The 0 in the first column is Fortran carriage control for a blank line before the
    // record.
    const std::vector<std::string> expected = {
        "0/////  inits... iv(25) =   3 should be between 0 and 2.",
        "0/////  afctol.... v(31) =      0.000 should be between      0.000 AND***********",
        "0/////  rlimit.... v(42) =*********** should be between*********** AND***********",
        "0///// bad nn, n, or p... nn =    6, n =    5, p =    6",
        "0nondefault values....",
        "",
        " xctol..... v(33) =      0.0010000",
        "0---changed values....",
        "",
        " xctol..... v(33) =      0.0001000",
    };
    // A fatal check, because the loop below indexes expected by the line numbers of the listing.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k], expected[k]) << k;
}

TEST(Nl2solDrivers, StartCodesAndCounters) {
    {  // a start takes r and J at x0, then asks for the first trial point
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        run.defaults();
        run.IV(ix::MXITER) = 1;
        run.go();
        EXPECT_EQ(run.iv[0], 10);
        EXPECT_EQ(run.IV(ix::NITER), 1);
        // One evaluation is the start and at least one more is the trial point. The count is a
        // lower bound because an iteration may try more than one step.
        EXPECT_GE(run.IV(ix::NFCALL), 2);
    }
    {  // mxiter 0: iteration limit right after the initial report, no trial point
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        run.defaults();
        run.IV(ix::MXITER) = 0;
        run.go();
        EXPECT_EQ(run.iv[0], 10);
        EXPECT_EQ(run.residualCalls, 1);
        EXPECT_EQ(run.jacobianCalls, 1);
    }
    {  // mxfcal 1: evaluation limit at once
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        run.defaults();
        // The evaluation at x0 already uses up the limit of one, so no trial point is evaluated.
        run.IV(ix::MXFCAL) = 1;
        run.go();
        EXPECT_EQ(run.iv[0], 9);
        EXPECT_EQ(run.residualCalls, 1);
    }
    {  // residuals not computable at the start: 13, no Jacobian, defaults not set
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        run.residualFails = [](std::span<const double>) { return true; };
        run.go();
        EXPECT_EQ(run.iv[0], 13);
        EXPECT_EQ(run.IV(ix::NFCALL), 1);
        EXPECT_EQ(run.IV(ix::NFGCAL), 1);
        EXPECT_EQ(run.jacobianCalls, 0);
        // The default limit is 50, so a value still at zero shows that the run ended before the
        // parameter check installed the defaults.
        EXPECT_EQ(run.IV(ix::MXITER), 0);
    }
    {  // residual norm above rlimit at the start
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        run.defaults();
        // Fourteen residuals of 1e11 have a norm of about 3.7e11, well above this limit. Replacing
        // pr.residuals works after construction because the callback looks it up at every call.
        run.V(ix::RLIMIT) = 1e10;
        run.pr.residuals = [](const double*, double* r) {
            for (int i = 0; i < 14; ++i) r[i] = 1e11;
        };
        run.go();
        EXPECT_EQ(run.iv[0], 13);
    }
    {  // NaN residuals at the start are refused the same way
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        run.pr.residuals = [](const double*, double* r) {
            // Every ordered comparison with NaN is false, so a plain test for a norm above rlimit
            // would let these residuals through. This case guards against that.
            for (int i = 0; i < 14; ++i) r[i] = std::nan("");
        };
        run.go();
        EXPECT_EQ(run.iv[0], 13);
    }
    {  // Jacobian not computable
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        run.jacobianFails = true;
        run.go();
        EXPECT_EQ(run.iv[0], 15);
    }
    {  // p > n: one r and J, then the parameter check refuses
        Nl2solRun run(nlsqtest::makeProblem("OneResidual", 2, 1, {1.0, 2.0}, 0.0,
                                            [](const auto& x, auto& r) { r[0] = x[0] * x[1] - 1.0; }));
        run.go();
        EXPECT_EQ(run.iv[0], 16);
        EXPECT_EQ(run.residualCalls, 1);
        EXPECT_EQ(run.jacobianCalls, 1);
    }
    {  // a stop request on entry ends the run after the first residuals
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        run.ui[0] = 1;
        run.go();
        // iv(1) is expected to be 0, the value the zeroed array had on entry, and not one of the
        // solver's return codes.
        EXPECT_EQ(run.iv[0], 0);
        EXPECT_EQ(run.residualCalls, 1);
    }
}

TEST(Nl2solDrivers, FrontEndRequestsAndTrialPointFailures) {
    int pending = 0;
    // The source is read and cleared in one step, so each request is delivered to a single poll.
    // It captures a local variable by reference and therefore has to be removed before this test
    // returns.
    set_gui_request_source([&] {
        const int c = pending;
        pending = 0;
        return c;
    });
    {  // code 3 is handed back and the run goes on; 2 ends it
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        pending = 3;
        run.go();
        EXPECT_EQ(run.ui[1], 0);  // overwritten by later polls
        EXPECT_EQ(run.iv[0], 3);
        Nl2solRun stopped(nlsqtest::misra1a(500.0, 1e-4));
        stopped.residualFails = [&](std::span<const double>) {
            // The request appears while the third residual evaluation is running. The next poll
            // picks it up, and the run must end with iv(1) = 1 before a fourth evaluation. No
            // later poll follows, so ui(2) still holds the 2.
            if (stopped.residualCalls == 3) pending = 2;
            return false;
        };
        stopped.go();
        EXPECT_EQ(stopped.ui[1], 2);
        EXPECT_EQ(stopped.iv[0], 1);
        EXPECT_EQ(stopped.residualCalls, 3);
        // An unknown number must be treated as no request.
        pending = 7;
        EXPECT_EQ(poll_gui_request(), GuiRequest::None);
    }
    // Without this, later tests would poll a function that refers to the dead local variable
    // pending.
    set_gui_request_source(nullptr);
    {  // residuals that fail far from the start shorten the step and still converge
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        // The start at 500 lies inside the region that can be evaluated. A step beyond 5000 is
        // reported as not computable, which must lead to a shorter step and not end the run.
        run.residualFails = [](std::span<const double> x) { return x[0] > 5000.0; };
        run.go();
        EXPECT_TRUE(run.iv[0] >= 3 && run.iv[0] <= 6) << run.iv[0];
        EXPECT_NEAR(run.x[0], 2.3894212918e+02, 1e-3);
    }
    {  // a difference column that always fails ends with 15 after 17 tries
        Nl2solRun run(nlsqtest::misra1a(0.5, 0.5));
        // 0.5 is exactly representable, so the exact comparison accepts the start and rejects
        // every point with a perturbed first parameter. The first difference column can therefore
        // never succeed.
        run.residualFails = [&](std::span<const double> x) { return x[0] != 0.5; };
        run.go(true);
        EXPECT_EQ(run.iv[0], 15);
        // One evaluation at the start, then seventeen attempts at the first column, each with a
        // changed first parameter.
        EXPECT_EQ(run.residualCalls, 1 + 17);
    }
}

TEST(Nl2solDrivers, ShortArraysAreRefusedBeforeAnythingIsWritten) {
    Problem pr = nlsqtest::misra1a(500.0, 1e-4);
    auto calcr = [&](int, int, std::span<const double> x, int&, std::span<double> r, int*) {
        pr.residuals(x.data(), r.data());
    };
    auto calcj = [&](int, int, std::span<const double> x, int&, std::span<double> j, int*) {
        pr.jacobian(x.data(), j.data());
    };
    std::vector<double> x = pr.x0;
    std::vector<int> ui(2, 0), iv(std::size_t(nl2sol_iv_length(2)), 0), ivShort(std::size_t(nl2sol_iv_length(2) - 1), 0);
    // Both short arrays lack just one element, so the checks are tested at their exact limits.
    std::vector<double> v(std::size_t(nl2sol_v_length(14, 2)), 0.0), vShort(v.size() - 1, 0.0);
    // For n = 14 and p = 2 the parts are 28 = 14 * 2, 42 = 14 * 3 and two terms without n, 202
    // doubles in all.
    EXPECT_EQ(v.size(), 93u + 28u + 42u + 39u);
    // Each refused call gets one short array and otherwise full ones, so the exception can only
    // come from the array under test. The last of them shows that ui needs two elements.
    EXPECT_THROW(nl2sol(14, 2, x, calcr, calcj, nullptr, iv, vShort, ui), numutil::FatalStop);
    EXPECT_THROW(nl2sol(14, 2, x, calcr, calcj, nullptr, ivShort, v, ui), numutil::FatalStop);
    EXPECT_THROW(nl2sno(14, 2, x, calcr, ivShort, v), numutil::FatalStop);
    std::vector<int> one(1, 0);
    EXPECT_THROW(nl2sol(14, 2, x, calcr, calcj, nullptr, iv, v, one), numutil::FatalStop);
    EXPECT_EQ(x, pr.x0);
    // Zeros throughout show that the refusal came before any default or result was stored.
    for (double e : vShort) EXPECT_EQ(e, 0.0);
    // A pointer in IV spoiled between calls is caught, not followed.
    nl2sol(14, 2, x, calcr, calcj, nullptr, iv, v, ui);
    ASSERT_EQ(iv[0], 3);
    // iv(STEP) is a subscript into v, which has 202 elements. Continuing from code 3 makes the
    // solver use the stored subscript again.
    iv[ix::STEP - 1] = 100000;
    iv[0] = 3;
    EXPECT_THROW(nl2sol(14, 2, x, calcr, calcj, nullptr, iv, v, ui), numutil::FatalStop);
}

TEST(Nl2solCovariance, EveryFormGivesTheScaledInverseForALinearProblem) {
    // Reference: scale (A^T A)^-1 at the solution.
    Nl2solRun ref0(linearProblem());
    ref0.defaults();
    ref0.IV(ix::COVREQ) = 3;
    ref0.go();
    ASSERT_GT(ref0.IV(ix::COVMAT), 0);
    const int c0 = ref0.IV(ix::COVMAT);
    // A positive iv(COVMAT) is the 1-based subscript in v where the covariance starts. The packed
    // lower triangle of a 3 by 3 matrix has 3 * 4 / 2 = 6 elements.
    std::vector<double> reference(ref0.v.begin() + c0 - 1, ref0.v.begin() + c0 - 1 + 6);
    // Check against the normal matrix directly.
    {
        std::vector<double> ata(6, 0.0), j(18);
        linearProblem().jacobian(ref0.x.data(), j.data());
        // Forms the lower triangle of A^T A from a Jacobian stored by columns, where element i of
        // column a is at i + 6 * (a - 1). The Jacobian of a linear problem is constant, so the
        // solution's rounding does not matter here.
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= a; ++b)
                for (int i = 0; i < 6; ++i) ata[packed(a, b) - 1] += j[std::size_t(i + 6 * (a - 1))] * j[std::size_t(i + 6 * (b - 1))];
        // f is half the sum of squares, so 2 f is the full sum. Dividing by n - p = 6 - 3 gives
        // the residual variance.
        const double scale = 2.0 * ref0.V(ix::F) / 3.0;
        for (int a = 0; a < 3; ++a) {
            std::vector<double> e(3, 0.0), col(3), back(3);
            e[std::size_t(a)] = 1.0;
            // Multiplies a unit vector by the covariance and the result by A^T A. If the
            // covariance is scale * (A^T A)^-1, this returns the unit vector times scale, so no
            // matrix has to be inverted in the test.
            slvmul(3, DRef(col.data(), 3, "c"), DRef(reference.data(), 6, "r"), DRef(e.data(), 3, "e"));
            slvmul(3, DRef(back.data(), 3, "b"), DRef(ata.data(), 6, "a"), DRef(col.data(), 3, "c"));
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[std::size_t(i)] / scale, i == a ? 1.0 : 0.0, 1e-12);
        }
    }
    struct Form {
        int covreq, nfcov, ngcov;
        double tol;
    };
    // Positive forms difference gradients and need Jacobians; negative ones use residuals alone,
    // hence ngcov = 0. Their count of 9 equals one point per parameter plus one per element of the
    // lower triangle, 3 + 6. Second differences of function values lose more digits, so the
    // tolerance is looser there.
    for (const Form f : {Form{1, 3, 4, 1e-6}, Form{2, 3, 4, 1e-6}, Form{-1, 9, 0, 1e-4}, Form{-2, 9, 0, 1e-4}}) {
        Nl2solRun run(linearProblem());
        run.defaults();
        run.IV(ix::COVREQ) = f.covreq;
        run.go();
        EXPECT_TRUE(run.iv[0] >= 3 && run.iv[0] <= 6) << f.covreq;
        const int c = run.IV(ix::COVMAT);
        ASSERT_GT(c, 0) << f.covreq;
        EXPECT_EQ(run.IV(ix::NFCOV), f.nfcov) << f.covreq;
        EXPECT_EQ(run.IV(ix::NGCOV), f.ngcov) << f.covreq;
        // iv(H) must be negative for the forms 1 and -1 and not negative for 2 and -2.
        EXPECT_EQ(run.IV(ix::H) < 0, std::abs(f.covreq) != 2) << f.covreq;
        // The tolerance is relative to the first variance, so that small off-diagonal elements are
        // not held to their own size.
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(run.v[std::size_t(c - 1 + k)], reference[std::size_t(k)], f.tol * std::fabs(reference[0]))
                << "form " << f.covreq << " element " << k;
    }
    {  // covprt alone asks for the first form; nl2sno turns it into residual differences
        Nl2solRun run(linearProblem());
        run.defaults();
        run.IV(ix::COVPRT) = 1;
        run.go(true);
        EXPECT_EQ(run.IV(ix::COVREQ), -1);
        ASSERT_GT(run.IV(ix::COVMAT), 0);
        EXPECT_EQ(run.IV(ix::NFCOV), 9);
        Nl2solRun three(linearProblem());
        three.defaults();
        three.IV(ix::COVREQ) = 3;
        three.go(true);
        // The sign is turned because the difference driver has no Jacobian routine to call; the
        // form number itself is kept.
        EXPECT_EQ(three.IV(ix::COVREQ), -3);
    }
    {  // residuals that cannot be had at the perturbed points: oversize steps
        Nl2solRun run(linearProblem());
        run.defaults();
        run.IV(ix::COVREQ) = -1;
        // The predicate reads iv(MODE) while the solver is running, so evaluations fail only
        // during the covariance work and the iterations before it go undisturbed.
        run.residualFails = [&](std::span<const double>) { return run.IV(ix::MODE) > 0; };
        run.go();
        EXPECT_TRUE(run.iv[0] >= 3 && run.iv[0] <= 6) << run.iv[0];
        EXPECT_EQ(run.IV(ix::COVMAT), -2);
        EXPECT_EQ(run.IV(ix::NFCOV), 2);  // the first column and its one retry
        // Exact equality: the iterations are the same as in the reference run, and the perturbed
        // parameter must be restored without rounding even when the covariance fails.
        EXPECT_EQ(run.x, ref0.x);
    }
}

TEST(Nl2solListing, SummaryStopMessageStatisticsSolutionAndCovariance) {
    UnitCapture cap(42);
    Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
    run.defaults();
    run.IV(ix::PRUNIT) = 42;
    run.IV(ix::STATPR) = 1;
    run.IV(ix::SOLPRT) = 1;
    run.IV(ix::X0PRT) = 1;
    run.IV(ix::COVPRT) = 1;
    run.IV(ix::COVREQ) = 3;
    run.go();
    ASSERT_EQ(run.iv[0], 3);
    const auto lines = cap.lines();
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[0], "0 i     initial x(i)       d(i)");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].substr(0, 23), "     1       500.000000");
    EXPECT_EQ(lines[2].size(), 37u);
    EXPECT_EQ(lines[4],
              "0  it    nf      f        reldf      preldf     reldx    model    stppar      size      d*step     npreldf");
    EXPECT_EQ(lines[5].substr(0, 6), "0 0  1");
    // Six characters for iteration and evaluation count, then f in a field of eleven.
    EXPECT_EQ(lines[5].size(), 17u);
    // Iteration lines: I5, I6, four F11.3, the model label, four F11.3.
    EXPECT_EQ(lines[6].size(), 1u + 5 + 6 + 44 + 7 + 44);
    EXPECT_EQ(lines[6].substr(0, 6), "     1");
    // The label starts after 1 + 5 + 6 + 44 = 56 characters.
    EXPECT_EQ(lines[6].substr(56, 7), "    g  ");
    EXPECT_TRUE(contains(lines, "0***** x-convergence *****"));
    bool stats = false, sol = false;
    for (const auto& l : lines) {
        if (l.rfind("0function", 0) == 0 && l.find("   reldx") == 26) stats = true;
        if (l == "0 i      final x(i)        d(i)          g(i)") sol = true;
    }
    EXPECT_TRUE(stats);
    EXPECT_TRUE(sol);
    EXPECT_TRUE(contains(lines, "0covariance = scale * (j**t * j)**-1"));
    EXPECT_EQ(lines.back().substr(0, 9), " row  2  ");
    // Row 2 of the lower triangle has two elements of twelve characters after a nine-character
    // label. Being the last line, it also shows that the covariance is printed at the end.
    EXPECT_EQ(lines.back().size(), 9u + 24u);

    // Codes outside 2 ... 15 and values too wide for their fields.
    UnitCapture cap2(43);
    // The summary routine is called directly on hand-filled arrays, so codes that are awkward to
    // reach in a run can be printed.
    std::vector<int> iv(70, 0);
    std::vector<double> v(200, 0.0), d(1, 1.0), x(1, 0.0);
    iv[ix::PRUNIT - 1] = 43;
    iv[ix::OUTLEV - 1] = -1;
    iv[0] = 1;
    itsmry(ref(d), iref(iv), 1, ref(v), ref(x));
    iv[0] = 12;
    // 12345678.900 takes twelve characters and does not fit the field of eleven, so asterisks are
    // expected. The negative outlev chooses the short heading that ends at reldx.
    v[ix::F - 1] = 12345678.9;
    itsmry(ref(d), iref(iv), 1, ref(v), ref(x));
    iv[0] = 14;
    itsmry(ref(d), iref(iv), 1, ref(v), ref(x));
    const auto small = cap2.lines();
    const std::vector<std::string> expected = {"0***** iv(1) =    1 *****",
                                               "0  it    nf      f        reldf      preldf     reldx",
                                               "0 0  1***********", "0***** bad parameters to assess *****"};
    EXPECT_EQ(small, expected);
}

TEST(Nl2solDrivers, EndedRunsContinueWithTheSameArrays) {
    {  // tighter tolerances after a convergence return
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        run.go();
        ASSERT_TRUE(run.iv[0] >= 3 && run.iv[0] <= 6) << run.iv[0];
        const int iterations = run.IV(ix::NITER);
        // The tolerances are changed after the first run because its start installed the defaults,
        // which would have overwritten earlier values.
        run.V(ix::XCTOL) = 1e-12;
        run.V(ix::RFCTOL) = 1e-15;
        run.go();
        // Codes 7 and 8, singular and false convergence, are accepted too, since a relative
        // tolerance of 1e-15 is close to the rounding level of a double.
        EXPECT_TRUE(run.iv[0] >= 3 && run.iv[0] <= 8) << run.iv[0];
        // The iteration count carries on across the two calls and is not reset.
        EXPECT_GE(run.IV(ix::NITER), iterations);
        EXPECT_NEAR(run.x[0], 2.3894212918e+02, 1e-6 * 2.3894212918e+02);
    }
    {  // the evaluation limit raised after a stop on it
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        run.defaults();
        run.IV(ix::MXFCAL) = 3;
        run.go();
        EXPECT_EQ(run.iv[0], 9);
        run.IV(ix::MXFCAL) = 200;
        run.go();
        EXPECT_TRUE(run.iv[0] >= 3 && run.iv[0] <= 6) << run.iv[0];
        EXPECT_NEAR(run.x[1], 5.5015643181e-04, 1e-5 * 5.5015643181e-04);
    }
    {  // a continued run whose sizes changed is refused
        Nl2solRun run(nlsqtest::misra1a(500.0, 1e-4));
        run.defaults();
        run.IV(ix::MXITER) = 2;
        run.go();
        ASSERT_EQ(run.iv[0], 10);
        std::vector<double> x(run.x);
        auto calcr = [&](int, int, std::span<const double>, int&, std::span<double> r, int*) {
            std::fill(r.begin(), r.end(), 1.0);
        };
        auto calcj = [&](int, int, std::span<const double>, int&, std::span<double> j, int*) {
            std::fill(j.begin(), j.end(), 1.0);
        };
        std::vector<int> ui(2, 0);
        // The arrays were sized for n = 14 and are long enough for 13, so the length check passes
        // and the refusal with 17 comes from comparing the stored sizes. The callbacks' constant
        // values play no part in that.
        nl2sol(13, 2, x, calcr, calcj, nullptr, run.iv, run.v, ui);
        EXPECT_EQ(run.iv[0], 17);
    }
}

TEST(Nl2solDrivers, SingularAndFalseConvergenceComeBackWithoutACovariance) {
    // Singular: the residuals depend on x1 + x2 only, so J has rank 1 and the
    // minimum (x1 + x2 = 2, f = 1) is a whole line.  False: the residual
    // jumps from x to 5 below x = 1, so the steps shrink towards x = 1 where
    // f stays 1/2 with a non-zero slope.
    struct Case {
        Problem pr;
        int code;
        const char* message;
        // Receives the final x and f, because each problem pins down a different property of the
        // point where its run stops.
        std::function<void(const std::vector<double>&, double)> check;
    };
    const std::vector<Case> cases = {
        {nlsqtest::makeProblem("RankOne", 2, 3, {0.0, 0.0}, 1.0,
                               [](const auto& x, auto& r) {
                                   // At x1 + x2 = 2 the residuals are 1, 0 and -1, so f = (1 + 0 +
                                   // 1) / 2 = 1.
                                   for (int i = 0; i < 3; ++i) r[i] = x[0] + x[1] - double(i + 1);
                               }),
         7, "0***** singular convergence *****",
         [](const std::vector<double>& x, double f) {
             EXPECT_NEAR(x[0] + x[1], 2.0, 1e-6);
             EXPECT_NEAR(f, 1.0, 1e-12);
         }},
        {nlsqtest::makeProblem("Jump", 1, 1, {3.0}, 0.5,
                               [](const auto& x, auto& r) {
                                   // The residual body is also instantiated for a number type that
                                   // carries derivatives, so the branch is decided on the value
                                   // alone. x[0] * 0.0 + 5.0 keeps that type while making the
                                   // derivative zero. Crossing the jump raises f from 0.5 to 12.5,
                                   // so such a step brings no decrease.
                                   if (nlsqtest::Dual(x[0]).v >= 1.0)
                                       r[0] = x[0];
                                   else
                                       r[0] = x[0] * 0.0 + 5.0;
                               }),
         8, "0***** false convergence *****",
         [](const std::vector<double>& x, double f) {
             EXPECT_GE(x[0], 1.0);
             EXPECT_NEAR(x[0], 1.0, 1e-6);
             EXPECT_NEAR(f, 0.5, 1e-6);
         }},
    };
    for (const Case& c : cases) {
        for (bool differences : {false, true}) {
            UnitCapture cap(44);
            Nl2solRun run(c.pr);
            run.defaults();
            // A covariance is asked for explicitly, so the zero counters below show that it was
            // not attempted, and not merely that nobody wanted it.
            run.IV(ix::COVREQ) = 1;
            run.IV(ix::COVPRT) = 1;
            run.IV(ix::PRUNIT) = 44;
            // Turns off the iteration summary, which leaves the stop message and the covariance
            // line as the whole listing.
            run.IV(ix::OUTLEV) = 0;
            run.go(differences);
            const auto lines = cap.lines();
            EXPECT_EQ(run.iv[0], c.code) << c.pr.name << " differences " << differences;
            c.check(run.x, run.V(ix::F));
            EXPECT_EQ(run.IV(ix::COVMAT), 0) << c.pr.name;
            EXPECT_EQ(run.IV(ix::NFCOV), 0) << c.pr.name;
            EXPECT_EQ(run.IV(ix::NGCOV), 0) << c.pr.name;
            const std::vector<std::string> expected = {c.message, "0++++++ covariance matrix not computed ++++++"};
            EXPECT_EQ(lines, expected) << c.pr.name;
        }
    }
}

TEST(Nl2solIteration, SecantUpdateReproducesTheJacobianChangeOverEachStep) {
    // After every iteration S maps the step just taken onto
    // y# = (J(x) - J(x0))^T r(x), the part of the gradient change that J^T J
    // misses (when the update was not damped).  Checked along the first
    // iterations on Wood's function, continuing the run one iteration at a
    // time, against J and r computed here.
    Problem wood;
    for (const Problem& pr : nlsqtest::mghProblems())
        if (pr.name == "Wood") wood = pr;
    // Also catches the case where no problem of that name was found and wood is still empty.
    ASSERT_EQ(wood.p, 4);
    Nl2solRun run(wood);
    run.defaults();
    const int n = run.n, p = run.p;
    std::vector<double> x0 = run.x;
    int checked = 0;
    for (int it = 1; it <= 12; ++it) {
        // The iteration count continues between calls, so raising the limit by one each time
        // allows one further iteration per pass.
        run.IV(ix::MXITER) = it;
        run.go();
        ASSERT_EQ(run.iv[0], 10) << it;
        // A scale other than 1 means the update was damped, and an unchanged x means there was no
        // step to test. Both are skipped, but x0 still moves to the current point so that the next
        // step is measured from the right place.
        if (run.V(ix::WSCALE) != 1.0 || run.x == x0) {
            x0 = run.x;
            run.iv[0] = 10;
            continue;
        }
        const std::size_t nr = static_cast<std::size_t>(n), np = static_cast<std::size_t>(p);
        std::vector<double> r(nr), j0(nr * np), j1(nr * np);
        wood.residuals(run.x.data(), r.data());
        // The residuals are taken at the new point only, while the Jacobian is needed at both ends
        // of the step.
        wood.jacobian(x0.data(), j0.data());
        wood.jacobian(run.x.data(), j1.data());
        std::vector<double> step(np), y(np, 0.0), sstep(np);
        for (int k = 0; k < p; ++k) {
            step[std::size_t(k)] = run.x[std::size_t(k)] - x0[std::size_t(k)];
            for (int i = 0; i < n; ++i)
                y[std::size_t(k)] += (j1[std::size_t(i + n * k)] - j0[std::size_t(i + n * k)]) * r[std::size_t(i)];
        }
        // iv(S) is the 1-based start of S in v. S is kept as a packed lower triangle, so its
        // length is packed(4, 4) = 10 for Wood's function.
        slvmul(p, DRef(sstep.data(), p, "s step"), DRef(&run.V(run.IV(ix::S)), packed(p, p), "S"),
               DRef(step.data(), p, "step"));
        double ynorm = 0.0;
        // The largest component sets the scale of the tolerance, so that components near zero are
        // not judged by their own rounding error.
        for (double e : y) ynorm = std::max(ynorm, std::fabs(e));
        for (int k = 0; k < p; ++k)
            EXPECT_NEAR(sstep[std::size_t(k)], y[std::size_t(k)], 1e-9 * ynorm) << "iteration " << it << " k " << k;
        ++checked;
        x0 = run.x;
        run.iv[0] = 10;
    }
    // Keeps the test from passing when most of the twelve iterations were skipped.
    EXPECT_GE(checked, 8);
}

TEST(Nl2solListing, LongRowsWrapAsLaidOut) {
    {  // jtol and d0 of eight parameters at a start: six values a line
        UnitCapture cap(45);
        std::vector<int> iv(80, 0);
        std::vector<double> v(300, 0.0);
        dfault(iref(iv), ref(v));
        iv[ix::PRUNIT - 1] = 45;
        // Zero initial values make the check take jtol and d0 from v as given. For p = 8 jtol
        // occupies v(87) to v(94) and d0 v(95) to v(102).
        v[ix::JTINIT - 1] = 0.0;
        v[ix::D0INIT - 1] = 0.0;
        for (int i = 87; i <= 86 + 16; ++i) v[std::size_t(i - 1)] = i <= 94 ? 0.5 : 2.0;
        parchk(iref(iv), 9, 9, 8, ref(v));
        EXPECT_EQ(iv[0], 12);
        const auto lines = cap.lines();
        // A line starts with one blank and holds up to six values of twelve characters, so eight
        // values split into six and two. The d0 heading is expected before both of its lines, the
        // jtol heading only once.
        std::string sixJ = " ", sixD = " ", twoJ = " ", twoD = " ";
        for (int k = 0; k < 6; ++k) {
            sixJ += "       0.500";
            sixD += "       2.000";
        }
        for (int k = 0; k < 2; ++k) {
            twoJ += "       0.500";
            twoD += "       2.000";
        }
        const std::vector<std::string> expected = {"0nondefault values....",
                                                   "",
                                                   " d0init.... v(37) =      0.0000000",
                                                   " jtinit.... v(39) =      0.0000000",
                                                   "0(initial) jtol array...",
                                                   sixJ,
                                                   twoJ,
                                                   "0(initial) d0 array...",
                                                   sixD,
                                                   "0(initial) d0 array...",
                                                   twoD};
        EXPECT_EQ(lines, expected);
    }
    // Covariance rows of ten parameters: nine values a record with the long
    // summary form, five with the short one, continuations indented by nine.
    for (const int outlev : {1, -1}) {
        UnitCapture cap(46);
        const int p = 10;
        std::vector<int> iv(80, 0);
        std::vector<double> v(300, 0.0), d(p, 1.0), x(p, 0.0);
        iv[0] = 3;
        iv[ix::PRUNIT - 1] = 46;
        iv[ix::OUTLEV - 1] = outlev;
        iv[ix::COVPRT - 1] = 1;
        iv[ix::COVREQ - 1] = 3;
        // Points the covariance at v(101), which is v[100]. Ten parameters need 10 * 11 / 2 = 55
        // packed elements.
        iv[ix::COVMAT - 1] = 101;
        iv[ix::NEEDHD - 1] = 0;
        for (int k = 0; k < 55; ++k) v[std::size_t(100 + k)] = 0.25;
        itsmry(ref(d), iref(iv), p, ref(v), ref(x));
        const auto lines = cap.lines();
        std::vector<std::string> rows;
        // Only what follows the covariance heading is compared, so the summary lines that differ
        // between the two outlev values stay out of it.
        bool inRows = false;
        for (const auto& l : lines) {
            if (l == "0covariance = scale * (j**t * j)**-1") inRows = true;
            else if (inRows && !l.empty()) rows.push_back(l);
        }
        const std::size_t per = outlev > 0 ? 9 : 5;
        const std::string value = "      0.2500";
        std::vector<std::string> expected;
        for (int i = 1; i <= p; ++i) {
            // The row number is right-aligned in three columns, so the label is nine characters
            // long for row 1 as well as row 10 and matches the indent of continuation lines.
            std::string line = " row" + std::string(i < 10 ? "  " : " ") + std::to_string(i) + "  ";
            for (std::size_t k = 0, count = 0; k < std::size_t(i); ++k, ++count) {
                // A full line is closed only when another value arrives, so row 9 with nine values
                // a line gets no empty continuation. Row 10 then splits into 9 + 1 with the long
                // form and 5 + 5 with the short one.
                if (count == per) {
                    expected.push_back(line);
                    line = std::string(9, ' ');
                    count = 0;
                }
                line += value;
            }
            expected.push_back(line);
        }
        EXPECT_EQ(rows, expected) << "outlev " << outlev;
    }
}

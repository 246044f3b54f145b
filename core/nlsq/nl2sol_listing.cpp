// Defaults, the parameter check and the printed listing of NL2SOL.  All
// printing goes to the unit in IV(21); unit 0 prints nothing.

#include <cmath>
#include <string>

#include "core/nlsq/nl2sol_routines.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/units.hpp"

namespace nlsq {

namespace {

using numfmt::edit_f;
using numfmt::edit_i;

// Non-empty lines start with a Fortran carriage-control character, '0' for a blank line before and
// ' ' for single spacing. parchk builds its messages before this test, so it formats them even
// when the unit is 0.
void put(int unit, const std::string& line) {
    if (unit != 0) fileutil::unit_write_line(unit, line);
}

std::string blanks(int n) { return std::string(std::size_t(n), ' '); }

// Printed names of V(19) ... V(45), eight characters each.
const char* const kVNames[27] = {"epslon..", "phmnfc..", "phmxfc..", "decfac..", "incfac..", "rdfcmn..", "rdfcmx..",
                                 "tuner1..", "tuner2..", "tuner3..", "tuner4..", "tuner5..", "afctol..", "rfctol..",
                                 "xctol...", "xftol...", "lmax0...", "dltfdj..", "d0init..", "dinit...", "jtinit..",
                                 "dltfdc..", "dfac....", "rlimit..", "cosmin..", "delta0..", "fuzz...."};

// Allowed ranges of V(19) ... V(45); the machine-dependent entries are
// filled at the first check of the process.
double vmin[27] = {1e-3, -0.99, 1e-3, 1e-2, 1.2, 1e-2, 1.2, 0.0, 0.0, 1e-3, -1.0, 0, 0, 0,
                   0.0,  0.0,   0,    0,    0.0, -10.0, 0.0, 0, 0.0, 1e10, 0, 0, 1.01};
// Entry k - 19 belongs to V(k). Each 0 in vmax, and each 0 without a decimal point in vmin, is a
// slot that fill_bounds overwrites; a 0.0 in vmin is a real limit.
double vmax[27] = {0.9, -1e-3, 1e1, 0.8, 1e2, 0.8, 1e2, 0.5, 0.5, 1.0, 1.0, 0, 0, 0.1,
                   1.0, 1.0,   0,   1.0, 0,   0,   0,   1.0, 1.0, 0, 1.0, 1.0, 1e2};
// The reversed order, tiny above big, marks the bounds as not yet filled. Once fill_bounds has
// stored the machine's numbers, later calls return at its first test.
double boundsTiny = 1.0, boundsBig = 0.0;

void fill_bounds() {
    if (boundsBig > boundsTiny) return;
    boundsTiny = rmdcon(1);
    boundsBig = rmdcon(6);
    const double machep = rmdcon(3);
    // The bounds of V(30)..V(44) that the machine sets: its precision, the
    // smallest and the largest number.
    for (int i : {30, 32, 36, 40, 43, 44}) vmin[i - 19] = machep;
    // The smallest number as lower bound makes V(31) and V(35) strictly positive, whereas V(37)
    // and V(39) may be zero.
    for (int i : {31, 35}) vmin[i - 19] = boundsTiny;
    for (int i : {30, 31, 35, 37, 38, 39}) vmax[i - 19] = boundsBig;
    // dfault stores the same rmdcon(5) in RLIMIT, so the default lies exactly on this bound and
    // passes the inclusive test in parchk.
    vmax[42 - 19] = rmdcon(5);
}

}  // namespace

// Besides preparing a new problem, this supplies parchk with reference values: there iv and v are
// subviews, so default V(k) lands at V(k + 32) and default IV(16) at IV(36) of the real arrays.
void dfault(IRef iv, DRef v) {
    using namespace ix;
    const double machep = rmdcon(3);
    const double sqteps = rmdcon(4);
    const double mepcrt = std::pow(machep, 0.3333333333333333);
    // parchk reads 12 as a fresh start whose defaults are already in place.
    iv(1) = 12;
    iv(COVPRT) = 0;
    iv(COVREQ) = 0;
    iv(DTYPE) = 1;
    iv(MXFCAL) = 200;
    iv(MXITER) = 50;
    iv(OUTLEV) = 1;
    iv(PARPRT) = 1;
    iv(PRUNIT) = 0;
    iv(SOLPRT) = 0;
    iv(STATPR) = 0;
    iv(X0PRT) = 0;
    iv(INITS) = 0;

    v(EPSLON) = 0.1;
    v(PHMNFC) = -0.1;
    v(PHMXFC) = 0.1;
    v(DECFAC) = 0.5;
    v(INCFAC) = 2.0;
    v(RDFCMN) = 0.1;
    v(RDFCMX) = 4.0;
    v(TUNER1) = 0.1;
    v(TUNER2) = 1e-4;
    v(TUNER3) = 0.75;
    v(TUNER4) = 0.5;
    v(TUNER5) = 0.75;
    // A precision near 2.2e-16 gives 1e-20 here; the square is taken only when the precision is
    // coarser than 1e-10.
    v(AFCTOL) = machep > 1e-10 ? machep * machep : 1e-20;
    // At a precision of 2.2e-16, mepcrt is about 6.1e-6 and its square 3.7e-11, so the floor of
    // 1e-10 applies.
    v(RFCTOL) = std::max(mepcrt * mepcrt, 1e-10);
    v(XCTOL) = 1e-5;
    v(XFTOL) = 100.0 * machep;
    v(LMAX0) = 500.0;
    v(DLTFDJ) = sqteps;
    v(D0INIT) = 1.0;
    v(DINIT) = 0.0;
    // While this is positive, parchk skips the jtol array on a fresh start; at 0 it checks and
    // lists V(87) ... V(86 + p) instead.
    v(JTINIT) = 1e-6;
    v(DLTFDC) = mepcrt;
    v(DFAC) = 0.6;
    v(RLIMIT) = rmdcon(5);
    v(COSMIN) = std::max(100.0 * machep, 1e-6);
    v(DELTA0) = sqteps;
    v(FUZZ) = 1.5;
}

// The outcome is left in iv(1): 16 for bad dimensions, 17 for changed ones, 50 for a code out of
// range, 18 for a bad INITS, or the index of an offending V entry. When all checks pass, iv(1)
// keeps the caller's code, or 12 if it was 0.
void parchk(IRef iv, int n, int nn, int p, DRef v) {
    using namespace ix;
    if (iv(1) == 0) dfault(iv, v);
    // Read after dfault, which sets PRUNIT to 0, so a call that enters with iv(1) == 0 prints
    // nothing.
    const int pu = iv(PRUNIT);
    // iv(1) is overwritten on failure, so the later decisions use this copy.
    const int iv1 = iv(1);
    const char* which = nullptr;
    if (iv1 == 12) {
        if (!(nn >= n && n >= p && p >= 1)) {
            iv(1) = 16;
            put(pu, "0///// bad nn, n, or p... nn =" + edit_i(nn, 5) + ", n =" + edit_i(n, 5) + ", p =" + edit_i(p, 5));
            return;
        }
        // dfault writes 12 into element 1 of its iv, and element 1 of this subview is IV(21), the
        // print unit itself. Without the save and restore, output would move to unit 12.
        const int k = iv(PRUNIT);
        dfault(iv.sub(21, iv.size() - 20), v.sub(33, v.size() - 32));
        iv(PRUNIT) = k;
        iv(DTYPE0) = iv(36);
        iv(OLDN) = n;
        iv(OLDNN) = nn;
        iv(OLDP) = p;
        which = "nondefault v";
    } else {
        // The dimensions are compared with those of the fresh start before the code itself is
        // checked, so a call wrong in both respects reports 17, not 50.
        if (n != iv(OLDN) || nn != iv(OLDNN) || p != iv(OLDP)) {
            iv(1) = 17;
            put(pu, "0///// (nn,n,p) changed from (" + edit_i(iv(OLDNN), 5) + "," + edit_i(iv(OLDN), 5) + "," +
                        edit_i(iv(OLDP), 3) + ") to (" + edit_i(nn, 5) + "," + edit_i(n, 5) + "," + edit_i(p, 3) +
                        ").");
            return;
        }
        if (iv1 < 1 || iv1 > 11) {
            iv(1) = 50;
            put(pu, "0/////  iv(1) =" + edit_i(iv1, 5) + " should be between 0 and 12.");
            return;
        }
        // The heading lambda completes this text with "alues....".
        which = "---changed v";
    }
    fill_bounds();

    // The checks go on after a failure so that each bad value is listed. m keeps the last one
    // found: if V(20) and V(33) are both bad, iv(1) becomes 33.
    int m = 0;
    if (iv(INITS) < 0 || iv(INITS) > 2) {
        m = 18;
        put(pu, "0/////  inits... iv(25) =" + edit_i(iv(INITS), 4) + " should be between 0 and 2.");
    }
    for (int k = 19; k <= 45; ++k) {
        const double vk = v(k);
        // The negated form also rejects a NaN, for which both comparisons are false.
        if (!(vmin[k - 19] <= vk && vk <= vmax[k - 19])) {
            m = k;
            put(pu, std::string("0/////  ") + kVNames[k - 19] + ".. v(" + edit_i(k, 2) + ") =" + edit_f(vk, 11, 3) +
                        " should be between" + edit_f(vmin[k - 19], 11, 3) + " AND" + edit_f(vmax[k - 19], 11, 3));
        }
    }
    // On a fresh start with positive JTINIT the jtol array is not examined. Otherwise its p
    // entries, which dupdu reads as lower limits for the scales, must be positive.
    if (!(iv1 == 12 && v(JTINIT) > 0.0)) {
        for (int i = 87; i <= 86 + p; ++i) {
            if (!(v(i) > 0.0)) {
                m = i;
                put(pu, "0///// jtol(" + edit_i(i - 86, 3) + ") = v(" + edit_i(i, 3) + ") =" + edit_f(v(i), 11, 3) +
                            " should be positive.");
            }
        }
    }
    if (m != 0) {
        iv(1) = m;
        return;
    }
    // Leaving here also skips the update of the reference copy in V(51) ... V(77), so a change
    // made now is still listed by a later call that does print.
    if (pu == 0 || iv(PARPRT) == 0) return;

    bool headed = false;
    // Printed on the first difference only, so a call without differences gives no heading.
    auto heading = [&] {
        if (headed) return;
        put(pu, std::string("0") + which + "alues....");
        put(pu, "");
        headed = true;
    };
    // INITS has no reference copy and is compared with its default 0. Setting headed stops the
    // lambda from printing a second heading.
    if (iv1 == 12 && iv(INITS) != 0) {
        put(pu, "0nondefault values....");
        put(pu, " inits..... iv(25) =" + edit_i(iv(INITS), 3));
        headed = true;
    }
    if (iv(DTYPE) != iv(DTYPE0)) {
        heading();
        put(pu, " dtype..... iv(16) =" + edit_i(iv(DTYPE), 3));
    }
    for (int k = 19; k <= 45; ++k) {
        // Exact comparison is right here, because an untouched entry is a bitwise copy of its
        // reference.
        if (v(k) != v(k + 32)) {
            heading();
            put(pu, std::string(" ") + kVNames[k - 19] + ".. v(" + edit_i(k, 2) + ") =" + edit_f(v(k), 15, 7));
        }
    }
    iv(DTYPE0) = iv(DTYPE);
    // From now on the reference is the current set, so the next call lists just what changed since
    // this one.
    for (int k = 19; k <= 45; ++k) v(k + 32) = v(k);
    if (iv1 != 12) return;

    // Six numbers go on a line and the remainder is flushed at the end: 8 entries give a line of 6
    // and a line of 2.
    auto printSix = [&](int first, int last, const char* head, bool repeatHead) {
        put(pu, head);
        std::string line = " ";
        int count = 0;
        for (int i = first; i <= last; ++i) {
            if (count == 6) {
                put(pu, line);
                if (repeatHead) put(pu, head);
                line = " ";
                count = 0;
            }
            line += edit_f(v(i), 12, 3);
            ++count;
        }
        if (count > 0) put(pu, line);
    };
    // The arrays matter only when the scalar that stands in for them is not positive. jtol
    // occupies V(87) ... V(86 + p) and d0 the p entries after it, as dupdu reads them.
    if (!(v(JTINIT) > 0.0)) printSix(87, 86 + p, "0(initial) jtol array...", false);
    if (!(v(D0INIT) > 0.0)) printSix(87 + p, 86 + 2 * p, "0(initial) d0 array...", true);
}

// iv(1) picks the report: 2 an iteration line, 3 to 11 a stop message with statistics and
// solution, 12 and 13 the initial report, 14 a message alone, 15 a message and then solution or
// initial report. PRNTIT and NEEDHD in iv carry the listing state between calls.
void itsmry(DRef d, IRef iv, int p, DRef v, DRef x) {
    using namespace ix;
    const int pu = iv(PRUNIT);
    if (pu == 0) return;
    const int iv1 = iv(1);
    const int ol = iv(OUTLEV);
    if (iv1 < 2 || iv1 > 15) {
        put(pu, "0***** iv(1) =" + edit_i(iv1, 5) + " *****");
        return;
    }
    // Both tables are indexed by SUSED - 1 and printed side by side, the first cut to three
    // characters: 3 gives "g-s" and 5 gives "g-s-g".
    static const char* const kModel1[6] = {"    ", "    ", "    ", "    ", "  g ", "  s "};
    static const char* const kModel2[6] = {" g  ", " s  ", "g-s ", "s-g ", "-s-g", "-g-s"};
    auto heading = [&] {
        std::string h = "0  it    nf      f        reldf      preldf     reldx";
        if (ol > 0) h += "    model    stppar      size      d*step     npreldf";
        put(pu, h);
    };
    // Expresses a change relative to F0; a zero F0 yields 0 instead of a division by zero.
    auto rel = [&](double a) { return v(F0) > 0.0 ? a / v(F0) : 0.0; };

    // Stops 10 and 11 get an iteration line only if iterations have passed since the last printed
    // one.
    if (ol != 0 && iv1 <= 11 && !((iv1 == 10 || iv1 == 11) && iv(PRNTIT) == 0)) {
        bool print = true;
        if (iv1 == 2) {
            iv(PRNTIT) += 1;
            // With OUTLEV = -3 the counter suppresses iterations 1 and 2, prints at 3 and starts
            // again from 0.
            if (iv(PRNTIT) < std::abs(ol)) print = false;
        }
        if (print) {
            const int nf = iv(NFCALL) - std::abs(iv(NFCOV));
            iv(PRNTIT) = 0;
            if (iv(NEEDHD) == 1) {
                heading();
                iv(NEEDHD) = 0;
            }
            std::string line = " " + edit_i(iv(NITER), 5) + edit_i(nf, 6) + edit_f(v(F), 11, 3) +
                               edit_f(rel(v(FDIF)), 11, 3) + edit_f(rel(v(PREDUC)), 11, 3) + edit_f(v(RELDX), 11, 3);
            if (ol > 0) {
                const int mi = iv(SUSED);
                const bool ok = mi >= 1 && mi <= 6;
                line += std::string(ok ? kModel1[mi - 1] : "    ").substr(0, 3);
                line += ok ? kModel2[mi - 1] : "    ";
                line += edit_f(v(STPPAR), 11, 3) + edit_f(v(SIZE), 11, 3) + edit_f(v(DSTNRM), 11, 3) +
                        edit_f(rel(v(NREDUC)), 11, 3);
            }
            put(pu, line);
        }
    }

    static const char* const kStop[14] = {"0***** x-convergence *****",
                                          "0***** relative function convergence *****",
                                          "0***** x- and relative function convergence *****",
                                          "0***** absolute function convergence *****",
                                          "0***** singular convergence *****",
                                          "0***** false convergence *****",
                                          "0***** function evaluation limit *****",
                                          "0***** iteration limit *****",
                                          "0***** stopx *****",
                                          "",
                                          "0***** initial sum of squares overflows *****",
                                          "0***** bad parameters to assess *****",
                                          "0***** j could not be computed *****",
                                          ""};
    enum { Stats, Solution, Initial } next = Initial;
    if (iv1 == 2) return;
    if (iv1 >= 3 && iv1 <= 11) {
        put(pu, kStop[iv1 - 3]);
        next = Stats;
    } else if (iv1 == 12) {
        next = Initial;
    } else if (iv1 == 13) {
        put(pu, kStop[iv1 - 3]);
        next = Initial;
    } else if (iv1 == 14) {
        put(pu, kStop[iv1 - 3]);
        return;
    } else {  // 15
        put(pu, kStop[iv1 - 3]);
        // Without a completed iteration there is no solution to show, so the starting point is
        // listed.
        next = iv(NITER) > 0 ? Solution : Initial;
    }

    if (next == Stats) {
        // Text now follows the table, so the next iteration line must repeat the column heading.
        iv(NEEDHD) = 1;
        if (iv(STATPR) != 0) {
            const int nf = iv(NFCALL) - iv(NFCOV);
            const int ng = iv(NGCALL) - iv(NGCOV);
            put(pu, "0function" + edit_f(v(F), 17, 6) + "   reldx" + edit_f(v(RELDX), 20, 6));
            put(pu, " func. evals" + edit_i(nf, 8) + "         grad. evals" + edit_i(ng, 8));
            put(pu, " preldf" + edit_f(rel(v(PREDUC)), 19, 6) + "   npreldf" + edit_f(rel(v(NREDUC)), 18, 6));
            if (iv(NFCOV) > 0) put(pu, "0" + edit_i(iv(NFCOV), 4) + " extra func. evals for covariance.");
            if (iv(NGCOV) > 0) put(pu, " " + edit_i(iv(NGCOV), 4) + " extra grad. evals for covariance.");
        }
        next = Solution;
    }
    if (next == Solution) {
        if (iv(SOLPRT) != 0) {
            iv(NEEDHD) = 1;
            DRef g = v.sub(iv(G), p);
            put(pu, "0 i      final x(i)" + blanks(8) + "d(i)" + blanks(10) + "g(i)");
            put(pu, "");
            for (int i = 1; i <= p; ++i)
                put(pu, " " + edit_i(i, 5) + edit_f(x(i), 17, 6) + edit_f(d(i), 14, 3) + edit_f(g(i), 14, 3));
        }
        if (iv(COVPRT) == 0) return;
        iv(NEEDHD) = 1;
        // A positive value is the position in V where the packed covariance begins; zero and
        // negative values are status codes.
        const int c = iv(COVMAT);
        if (c == -1) {
            put(pu, "0++++++ indefinite covariance matrix ++++++");
        } else if (c == -2) {
            put(pu, "0++++++ oversize steps in computing covariance +++++");
        } else if (c == 0) {
            put(pu, "0++++++ covariance matrix not computed ++++++");
        } else if (c > 0) {
            const int k = std::abs(iv(COVREQ));
            if (k <= 1)
                put(pu, "0covariance = scale * h**-1 * (j**t * j) * h**-1");
            else if (k == 2)
                put(pu, "0covariance = scale * h**-1");
            else
                put(pu, "0covariance = scale * (j**t * j)**-1");
            put(pu, "");
            // The row label takes 9 characters, which the blanks(9) of continuation lines match,
            // and each number takes 12.
            const int per = ol > 0 ? 9 : 5;
            for (int i = 1; i <= p; ++i) {
                std::string line = " row" + edit_i(i, 3) + "  ";
                int count = 0;
                for (int jj = 1; jj <= i; ++jj) {
                    if (count == per) {
                        put(pu, line);
                        line = blanks(9);
                        count = 0;
                    }
                    line += edit_f(v(c + packed(i, jj) - 1), 12, 4);
                    ++count;
                }
                put(pu, line);
            }
        }
        return;
    }
    // initial report
    if (iv(X0PRT) != 0) {
        put(pu, "0 i     initial x(i)" + blanks(7) + "d(i)");
        put(pu, "");
        for (int i = 1; i <= p; ++i) put(pu, " " + edit_i(i, 5) + edit_f(x(i), 17, 6) + edit_f(d(i), 14, 3));
    }
    // Codes 13 and 15 arrive here after a failure, so no table is opened for them.
    if (iv1 >= 13) return;
    iv(NEEDHD) = 0;
    iv(PRNTIT) = 0;
    if (ol == 0) return;
    heading();
    put(pu, "0 0  1" + edit_f(v(F), 11, 3));
}

}  // namespace nlsq

// The NL2SOL iteration (reverse communication) and its two drivers.

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/nlsq/nl2sol.hpp"
#include "core/nlsq/nl2sol_routines.hpp"
#include "core/numerics/nrerror.hpp"

namespace nlsq {

// Runs the minimisation as a state machine: each call resumes at the point named by iv(1) and
// MODE, works until it needs residuals or a Jacobian, and returns with iv(1) = 1 or 2 to ask for
// them. A larger value on return ends the run. Locals are lost between calls, so lasting state
// sits in iv and v, at offsets set when a run starts. The drivers nl2sol and nl2sno answer the
// requests in a loop, one with a Jacobian routine, the other with differences.
void nl2itr(DRef d, IRef iv, DRef j, int n, int nn, int p, DRef r, DRef v, DRef x) {
    using namespace ix;
    const long long pp = packed(p, p);
    auto col = [&](int i) { return j.sub(1 + (long long)(i - 1) * nn, n); };
    auto jac = [&](int i, int k) -> double& { return j(i + (long long)(k - 1) * nn); };
    auto s_matrix = [&] { return v.sub(iv(ix::S), pp, "v (S)"); };
    auto vec = [&](int ptr, long long len, const char* what) { return v.sub(iv(ptr), len, what); };
    auto ipivot = [&] { return iv.sub(IPIVOT, p, "iv (ipivot)"); };
    int k = 0, m = 0, code = 0;
    double t = 0.0;

    {
        const int iv1 = iv(1);
        if (iv1 == 2) {
            if (iv(NFGCAL) == 0) {
                iv(1) = 15;
                goto printReturn;
            }
            goto gradient;
        }
        if (iv1 == 1) goto residual;
        parchk(iv, n, nn, p, v);
        const int c = iv(1);
        if (c < 3 || c > 12) return;
        if (c <= 8) goto assessment;
        if (c == 9 || c == 11) {
            if (v(F) >= v(F0)) goto evalLimit;
            v(RADFAC) = 1.0;
            k = iv(NITER);
            goto iterationCount;
        }
        if (c == 10) goto iterationStart;
    }

    // ---- start of a run ----
    iv(NITER) = 0;
    iv(NFCALL) = iv(NGCALL) = iv(NFGCAL) = 1;
    iv(MODE) = -1;
    iv(STGLIM) = 2;
    iv(TOOBIG) = iv(CNVCOD) = iv(COVMAT) = iv(NFCOV) = iv(NGCOV) = iv(RADINC) = 0;
    iv(KALM) = -1;
    // The work blocks lie end to end in v: for p = 2, S starts at 91 and, with three packed
    // elements, X0 at 94. A changed length shifts the later blocks and must still fit
    // nl2sol_v_length.
    iv(ix::S) = 87 + 2 * p;
    iv(X0) = iv(ix::S) + (int)pp;
    iv(STEP) = iv(X0) + p;
    iv(STLSTG) = iv(STEP) + p;
    iv(DIG) = iv(STLSTG) + p;
    iv(G) = iv(DIG) + p;
    iv(LKY) = iv(G) + p;
    iv(RD) = iv(LKY) + p;
    iv(RSAVE) = iv(RD) + p;
    iv(QTR) = iv(RSAVE) + n;
    iv(H) = iv(QTR) + n;
    iv(W) = iv(H) + (int)pp;
    iv(LMAT) = iv(W) + 4 * p + 7;
    if (v(DINIT) >= 0.0) vscopy(p, d, v(DINIT));
    if (v(JTINIT) > 0.0) vscopy(p, v.sub(JTOL, p), v(JTINIT));
    if (v(D0INIT) > 0.0) vscopy(p, v.sub(JTOL + p, p), v(D0INIT));
    v(RAD0) = 0.0;
    v(STPPAR) = 0.0;
    v(RADIUS) = v(LMAX0) / (1.0 + v(PHMXFC));
    iv(MODEL) = iv(INITS) == 2 ? 2 : 1;
    // For other values of INITS, S is used as the caller left it.
    if (iv(INITS) == 0) vscopy((int)pp, s_matrix(), 0.0);

residual:
    t = v2norm(n, r);
    // A norm that is not finite (NaN residuals) is as unusable as one above rlimit.
    if (!(t <= v(RLIMIT))) iv(TOOBIG) = 1;
    // r = (3, 4) gives F = 12.5. An unusable point leaves F unchanged, and MODE then tells which
    // stage asked for the residuals.
    if (iv(TOOBIG) == 0) v(F) = 0.5 * t * t;
    if (iv(MODE) < 0) {
        if (iv(TOOBIG) != 0) {
            iv(1) = 13;
            goto printReturn;
        }
        goto gradient;
    }
    if (iv(MODE) == 0) goto assessment;
    goto covarianceEval;

gradient:
    // J is new and unfactored; g = J^T r must be formed now, before qrfact overwrites J.
    iv(KALM) = -1;
    {
        DRef g = vec(G, p, "v (g)");
        for (int i = 1; i <= p; ++i) g(i) = dotprd(n, r, col(i));
    }
    if (iv(MODE) > 0) goto covarianceStep;
    if (iv(DTYPE) > 0) dupdu(d, iv, j, nn, p, v);
    vcopy(n, vec(RSAVE, n, "v (rsave)"), r);
    vcopy(n, vec(QTR, n, "v (qtr)"), r);
    {
        DRef g = vec(G, p, "v (g)"), dig = vec(DIG, p, "v (dig)");
        for (int i = 1; i <= p; ++i) dig(i) = g(i) / d(i);
        v(DGNORM) = v2norm(p, dig);
    }
    // A Jacobian fetched after the decision to stop only brings g up to date, so no further step
    // follows.
    if (iv(CNVCOD) != 0) goto finishing;
    if (iv(MODE) != 0) {
        iv(MODE) = 0;
        itsmry(d, iv, p, v, x);
        goto iterationStart;
    }

secantUpdate: {
    DRef g = vec(G, p, "v (g)"), w = vec(W, p, "v (w)"), stlstg = vec(STLSTG, p, "v (stlstg)"),
         step = vec(STEP, p, "v (step)"), lky = vec(LKY, p, "v (lky)"), x0 = vec(X0, p, "v (x0)");
    // W holds the gradient saved by jacobianRequest, so w becomes the change in g over the step.
    for (int i = 1; i <= p; ++i) w(i) = g(i) - w(i);
    if (iv(IRC) == 3) {
        // stlstg arrives from acceptedStep as the model Hessian times step. RADFAC becomes INCFAC
        // if the model predicted the new gradient closely, or if the slope along step is still
        // below TUNER5 times GTSTEP.
        for (int i = 1; i <= p; ++i) stlstg(i) = (stlstg(i) - w(i)) / d(i);
        if (v2norm(p, stlstg) <= v(TUNER4) * v(DGNORM))
            v(RADFAC) = v(INCFAC);
        else if (dotprd(p, g, step) < v(TUNER5) * v(GTSTEP))
            v(RADFAC) = v(INCFAC);
    }
    // lky arrives as the old J^T times the new r, so this leaves (J_new - J_old)^T r, which the
    // updated S should match along step.
    for (int i = 1; i <= p; ++i) lky(i) = g(i) - lky(i);
    slvmul(p, stlstg, s_matrix(), step);
    const double t1 = std::fabs(dotprd(p, step, stlstg));
    const double t2 = std::fabs(dotprd(p, step, lky));
    // Scales S down when its curvature along step is too large: t1 = 4 and t2 = 1 give 0.25, while
    // t1 = 0 gives 1 without a division.
    v(SIZE) = t1 > t2 ? t2 / t1 : 1.0;
    slupdt(s_matrix(), v(COSMIN), p, v(SIZE), step, stlstg, x0, w, v(WSCALE), lky);
    iv(1) = 2;
    itsmry(d, iv, p, v, x);
}

iterationStart:
    k = iv(NITER);
    if (k >= iv(MXITER)) {
        iv(1) = 10;
        goto printReturn;
    }
iterationCount:
    iv(NITER) = k + 1;
    {
        DRef step = vec(STEP, p, "v (step)");
        if (k > 0) {
            for (int i = 1; i <= p; ++i) step(i) = d(i) * step(i);
            // The new radius follows the scaled length of the last step; in the first iteration
            // the starting radius stands.
            v(RADIUS) = v(RADFAC) * v2norm(p, step);
        }
    }
    v(F0) = v(F);
    iv(KAGQT) = -1;
    iv(IRC) = 4;
    // A negative offset marks H as stale; computeStep rebuilds it and turns the sign back.
    iv(H) = -std::abs(iv(H));
    iv(SUSED) = iv(MODEL);
    vcopy(p, vec(X0, p, "v (x0)"), x);

evalLimit:
    // Adding NFCOV keeps covariance evaluations from counting against MXFCAL. If F has dropped
    // below F0, a Jacobian is fetched before stopping, so that the gradient belongs to the final
    // x.
    if (iv(NFCALL) >= iv(MXFCAL) + iv(NFCOV)) {
        iv(1) = 9;
        if (v(F) >= v(F0)) goto printReturn;
        iv(CNVCOD) = 9;
        goto jacobianRequest;
    }

computeStep:
    if (iv(MODEL) == 2) {
        if (iv(H) <= 0) {
            iv(H) = -iv(H);
            DRef h = vec(H, pp, "v (h)"), s = s_matrix();
            if (iv(KALM) == -1) {
                // Forms D^-1 (J^T J + S) D^-1, lower triangle only.
                for (int i = 1; i <= p; ++i)
                    for (int c = 1; c <= i; ++c)
                        h(packed(i, c)) = (dotprd(n, col(i), col(c)) + s(packed(i, c))) / (d(i) * d(c));
            } else {
                IRef piv = ipivot();
                DRef rd = vec(RD, p, "v (rd)");
                for (int i = 1; i <= p; ++i) {
                    const int a = piv(i);
                    DRef ci = j.sub(1 + (long long)(i - 1) * nn, i);  // J(1 .. i, i)
                    // J now holds R above the diagonal, with the diagonal itself in rd, so
                    // products of R's columns replace those of J. piv leads back to the parameter
                    // order in which S and d are kept.
                    h(packed(a, a)) = (rd(i) * rd(i) + dotprd(i - 1, ci, ci) + s(packed(a, a))) / (d(a) * d(a));
                    for (int c = 1; c < i; ++c) {
                        const int b = piv(c);
                        DRef cc = j.sub(1 + (long long)(c - 1) * nn, c);
                        h(packed_sym(a, b)) =
                            (dotprd(c - 1, ci, cc) + rd(c) * jac(c, i) + s(packed_sym(a, b))) / (d(a) * d(b));
                    }
                }
            }
        }
        gqtstp(d, vec(DIG, p, "v (dig)"), vec(H, pp, "v (h)"), iv(KAGQT), vec(LMAT, pp, "v (lmat)"), p,
               vec(STEP, p, "v (step)"), v, vec(W, 4LL * p + 7, "v (w)"));
    } else {
        // -1 needs both the factorisation and Q^T r; -2 comes from covclc, which has factored J
        // but not transformed QTR.
        if (iv(KALM) < 0) {
            if (iv(KALM) == -1)
                qrfact(n, p, j, nn, vec(RD, p, "v (rd)"), ipivot(), iv(IERR), 0, vec(W, p, "v (w)"));
            qapply(n, p, j, nn, vec(QTR, n, "v (qtr)"), iv(IERR));
        }
        if (iv(H) <= 0) {
            iv(H) = -iv(H);
            DRef h = vec(H, pp, "v (h)"), rd = vec(RD, p, "v (rd)");
            long long e = 1;
            // For this model H holds R^T instead of a Hessian: packed row i is column i of R.
            h(e++) = rd(1);
            for (int i = 2; i <= p; ++i) {
                for (int c = 1; c < i; ++c) h(e++) = jac(c, i);
                h(e++) = rd(i);
            }
        }
        // This can exceed the 4p + 7 elements of W and run on into LMAT behind it: p = 10 takes 55
        // + 20 + 4 = 79 against 47.
        const long long wlen = pp + 2LL * p + 4;
        lmstep(d, vec(G, p, "v (g)"), iv(IERR), ipivot(), iv(KALM), p, vec(QTR, p, "v (qtr)"), vec(H, pp, "v (h)"),
               vec(STEP, p, "v (step)"), v, vec(W, wlen, "v (w)"));
    }

    // trial point
    if (iv(IRC) == 6) goto assessment;
    {
        DRef x0 = vec(X0, p, "v (x0)"), step = vec(STEP, p, "v (step)");
        for (int i = 1; i <= p; ++i) x(i) = x0(i) + step(i);
    }
    iv(NFCALL) += 1;
    iv(1) = 1;
    iv(TOOBIG) = 0;
    return;

assessment:
    assess(d, iv, p, vec(STEP, p, "v (step)"), vec(STLSTG, p, "v (stlstg)"), v, x, vec(X0, p, "v (x0)"));
    if (iv(SWITCH) != 0) {
        iv(H) = -std::abs(iv(H));
        // SUSED starts as MODEL and rises by 2 with each switch, so its parity still tells the
        // first model. The nine values saved by modelChoice then return to v(1 ... 9).
        iv(SUSED) += 2;
        for (int i = 1; i <= 9; ++i) v(i) = v(VSAVE1 + i - 1);
    }
    if (iv(RESTOR) != 0) vcopy(n, r, vec(RSAVE, n, "v (rsave)"));
    // Remember the model that made this step, since modelChoice may change MODEL before
    // acceptedStep needs it.
    m = iv(MODEL);
    switch (iv(IRC)) {
        case 1:
        case 2:
        case 3:
        case 4: goto modelChoice;
        case 5:
            v(RADIUS) = v(RADFAC) * v(DSTNRM);
            if (v(F) < v(F0)) vcopy(n, vec(RSAVE, n, "v (rsave)"), r);
            goto evalLimit;
        case 6: v(RADIUS) = v(LMAX0); goto computeStep;
        case 13: iv(1) = 14; goto printReturn;
        case 14: goto secantUpdate;
        default: break;  // 7 ... 12
    }
    // Codes 7 to 12 become 3 to 8. If F improved, one more Jacobian is fetched first, and XIRC =
    // 14 records that.
    iv(CNVCOD) = iv(IRC) - 4;
    if (v(F) >= v(F0) || iv(XIRC) == 14) goto finishing;
    iv(XIRC) = 14;
    goto acceptedStep;

modelChoice: {
    DRef lky = vec(LKY, p, "v (lky)"), step = vec(STEP, p, "v (step)");
    // e is the error of this model's predicted reduction, and e + q that of the other model, which
    // differs by half step^T S step. With MODEL = 1, FUZZ = 1.5, e = 0.4 and a half product of
    // 0.3, the test compares 0.15 with 0.4 and the model changes.
    const double e = v(PREDUC) - v(FDIF);
    slvmul(p, lky, s_matrix(), step);
    double q = 0.5 * dotprd(p, step, lky);
    if (iv(MODEL) == 1) q = -q;
    if (v(FUZZ) * std::fabs(e + q) >= std::fabs(e)) {
        if (iv(IRC) == 1) {
            v(RADIUS) = v(RADFAC) * v(DSTNRM);
            goto evalLimit;
        }
        goto acceptedStep;
    }
    iv(MODEL) = 3 - iv(MODEL);
    // The two step routines share W, and lmstep may also write into LMAT, so neither may continue
    // from state it left there before the switch.
    if (iv(MODEL) == 1) iv(KAGQT) = -1;
    if (iv(MODEL) == 2 && iv(KALM) > 0) iv(KALM) = 0;
    if (iv(IRC) <= 2) {
        iv(H) = -std::abs(iv(H));
        iv(SUSED) += 2;
        // Keep the results of this step, so that assessment can go back to them if assess sets
        // SWITCH after the other model's try from the same x0.
        for (int i = 1; i <= 9; ++i) v(VSAVE1 + i - 1) = v(i);
        if (v(F) < v(F0)) vcopy(n, vec(RSAVE, n, "v (rsave)"), r);
        goto evalLimit;
    }
}

acceptedStep:
    // x has moved, so an earlier covariance matrix no longer applies.
    iv(COVMAT) = 0;
    {
        DRef lky = vec(LKY, p, "v (lky)"), stlstg = vec(STLSTG, p, "v (stlstg)"), step = vec(STEP, p, "v (step)"),
             x0 = vec(X0, p, "v (x0)"), rd = vec(RD, p, "v (rd)");
        if (iv(KALM) < 0) {
            // Old Jacobian with new residuals, for secantUpdate; it must be formed before the next
            // Jacobian replaces J.
            for (int i = 1; i <= p; ++i) lky(i) = dotprd(n, col(i), r);
        } else {
            DRef qtr = vec(QTR, n, "v (qtr)");
            vcopy(n, qtr, r);
            qapply(n, p, j, nn, qtr, iv(IERR));
            rptmul(3, ipivot(), j, nn, p, rd, qtr, lky, stlstg);
        }
        if (iv(IRC) == 3) {
            if (m == 2) {
                // H carries D^-1 on both sides, so D H D step gives the unscaled product. x0 can
                // serve as scratch because iterationCount reloads it.
                for (int i = 1; i <= p; ++i) x0(i) = d(i) * step(i);
                slvmul(p, stlstg, vec(H, pp, "v (h)"), x0);
                for (int i = 1; i <= p; ++i) stlstg(i) = d(i) * stlstg(i);
            } else {
                rptmul(2, ipivot(), j, nn, p, rd, step, stlstg, x0);
            }
        }
    }
jacobianRequest:
    iv(NGCALL) += 1;
    vcopy(p, vec(W, p, "v (w)"), vec(G, p, "v (g)"));
    iv(1) = 2;
    return;

finishing:
    if ((iv(COVREQ) != 0 || iv(COVPRT) != 0) && iv(COVMAT) == 0 && iv(CNVCOD) <= 6) {
        iv(MODE) = 0;
        goto covarianceStep;
    }
    iv(1) = iv(CNVCOD);
    iv(CNVCOD) = 0;
    goto printReturn;

covarianceStep:
    covclc(code, d, iv, j, n, nn, p, r, v, x);
    if (code == 1 || code == 2) {
        iv(NFCOV) += 1;
        iv(NFCALL) += 1;
        // RESTOR carries the kind of request across the return: 1 needs residuals alone, 2 makes
        // covarianceEval ask for the Jacobian as well.
        iv(RESTOR) = code;
        iv(TOOBIG) = 0;
        iv(1) = 1;
        return;
    }
    if (code == 3) {
        iv(NGCOV) += 1;
        iv(NGCALL) += 1;
        iv(1) = 2;
        return;
    }
    // covclc can leave MODE positive, which would send the next residuals to the covariance stage.
    iv(MODE) = iv(NITER) == 0 ? -1 : 0;
    iv(1) = iv(CNVCOD);
    iv(CNVCOD) = 0;
    goto printReturn;

covarianceEval:
    if (iv(RESTOR) == 1 || iv(TOOBIG) != 0) goto covarianceStep;
    iv(NFGCAL) = iv(NFCALL);
    iv(NGCOV) += 1;
    iv(NGCALL) += 1;
    iv(1) = 2;
    return;

printReturn:
    itsmry(d, iv, p, v, x);
}

// ---- drivers ------------------------------------------------------------------

namespace {

GuiRequestSource& gui_source() {
    static GuiRequestSource source;
    return source;
}

double ndHlim = 0.0;  // smallest difference step of nl2sno

void check_lengths(int n, int p, std::span<double> x, std::span<int> iv, std::span<double> v) {
    const int nn = n < 0 ? 0 : n, pn = p < 0 ? 0 : p;
    auto fail = [](const std::string& what) {
        numutil::fatal_stop("nl2sol: ", what, "program terminated by nl2sol");
    };
    if ((long long)iv.size() < nl2sol_iv_length(pn))
        fail("iv has " + std::to_string(iv.size()) + " elements, " + std::to_string(nl2sol_iv_length(pn)) +
             " needed");
    if ((long long)v.size() < nl2sol_v_length(nn, pn))
        fail("v has " + std::to_string(v.size()) + " elements, " + std::to_string(nl2sol_v_length(nn, pn)) +
             " needed");
    if ((long long)x.size() < pn)
        fail("x has " + std::to_string(x.size()) + " elements, " + std::to_string(pn) + " needed");
}

// The caller's arrays as the drivers see them, after the length checks:
// the pointers of D, R and J set in IV (on every call) and views of them.
struct DriverArrays {
    int pn, nn;
    IRef iv;
    DRef v, x, d, r, j;
    std::span<const double> xs;
    std::span<double> rs;

    DriverArrays(int n, int p, std::span<double> xv, std::span<int> ivv, std::span<double> vv)
        : pn(p < 0 ? 0 : p), nn(n < 0 ? 0 : n) {
        using namespace ix;
        check_lengths(n, p, xv, ivv, vv);
        iv = IRef(ivv, "iv");
        v = DRef(vv, "v");
        x = DRef(xv.data(), pn, "x");
        // D, R and J follow one another: n = 3 and p = 2 put R at D + 2 and J at D + 5.
        iv(D) = nl2sol_d_index(nn, pn);
        iv(R) = iv(D) + pn;
        iv(J) = iv(R) + nn;
        d = v.sub(iv(D), pn);
        r = v.sub(iv(R), nn);
        j = v.sub(iv(J), (long long)nn * pn);
        // These spans view the same storage as x and r, so the residual routine sees each trial
        // point without a copy.
        xs = std::span<const double>(xv.data(), std::size_t(pn));
        rs = std::span<double>(r.data(), std::size_t(nn));
    }
};

}  // namespace

void set_gui_request_source(GuiRequestSource source) { gui_source() = std::move(source); }

GuiRequest poll_gui_request() { return gui_source() ? gui_request_of(gui_source()()) : GuiRequest::None; }

// Serves nl2itr's requests until iv(1) shows a final code. A positive uiparm[0] after calcr, or a
// polled request that ends the run, returns at once with iv(1) untouched.
void nl2sol(int n, int p, std::span<double> x, const ResidualRoutine& calcr, const JacobianRoutine& calcj,
            const void* /*reserved*/, std::span<int> iv, std::span<double> v, std::span<int> uiparm) {
    using namespace ix;
    if (uiparm.size() < 2) numutil::fatal_stop("nl2sol: ", "uiparm needs two elements", "program terminated by nl2sol");
    DriverArrays a(n, p, x, iv, v);
    IRef ivr = a.iv;
    DRef vr = a.v, xr = a.x, d = a.d, r = a.r, j = a.j;
    const std::span<const double> xs = a.xs;
    const std::span<double> rs = a.rs, js(j.data(), std::size_t(a.nn) * a.pn);
    bool started = false;
    int nf = 0;

    // On a new run nl2itr passes through residuals and gradient without returning, so both r and J
    // are computed before its first call.
    if (ivr(1) == 0 || ivr(1) == 12) {
        ivr(NFCALL) = 1;
        ivr(NFGCAL) = 1;
        started = false;
    } else {
        started = true;
        goto iterate;
    }
residuals:
    nf = ivr(NFCALL);
    calcr(n, p, xs, nf, rs, uiparm.data());
    if (uiparm[0] > 0) return;
    {
        const GuiRequest request = poll_gui_request();
        uiparm[1] = int(request);
        if (ends_run(request)) return;
    }
    if (!started) {
        if (nf <= 0) {
            ivr(1) = 13;
            return;
        }
        goto jacobian;
    }
    if (nf <= 0) ivr(TOOBIG) = 1;
iterate:
    nl2itr(d, ivr, j, n, n, p, r, vr, xr);
    if (ivr(1) <= 1) goto residuals;
    if (ivr(1) != 2) return;
jacobian:
    calcj(n, p, xs, ivr(NFGCAL), js, uiparm.data());
    started = true;
    if (ivr(NFGCAL) == 0) {
        ivr(1) = 15;
        return;
    }
    goto iterate;
}

void nl2sno(int n, int p, std::span<double> x, const ResidualRoutine& calcr, std::span<int> iv,
            std::span<double> v, std::span<int> uiparm) {
    using namespace ix;
    DriverArrays a(n, p, x, iv, v);
    const int pn = a.pn, nn = a.nn;
    IRef ivr = a.iv;
    DRef vr = a.v, xr = a.x, d = a.d, r = a.r, j = a.j;
    const std::span<const double> xs = a.xs;
    const std::span<double> rs = a.rs;
    int* ui = uiparm.empty() ? nullptr : uiparm.data();
    bool started = false;
    int nf = 0;

    if (ivr(1) == 0) dfault(ivr, vr);
    {
        const int req = ivr(COVREQ);
        // A negative COVREQ makes covclc difference function values; from 3 upwards it uses the QR
        // factor whatever the sign.
        ivr(COVREQ) = -std::abs(req);
        if (req == 0 && ivr(COVPRT) != 0) ivr(COVREQ) = -1;
    }
    if (ivr(1) != 12) {
        started = true;
        goto iterate;
    }
    started = false;
    ivr(NFCALL) = 1;
    ivr(NFGCAL) = 1;
    // The first differences divide by d(k) before nl2itr has run, so the scale must be filled in
    // here.
    if (ivr(DTYPE) > 0) vscopy(pn, d, 1.0);
    if (vr(DINIT) > 0.0) vscopy(pn, d, vr(DINIT));
residuals:
    nf = ivr(NFCALL);
    calcr(n, p, xs, nf, rs, ui);
    if (!started) {
        if (nf > 0) goto differences;
        ivr(1) = 13;
        itsmry(d, ivr, p, vr, xr);
        return;
    }
    if (nf <= 0) ivr(TOOBIG) = 1;
iterate:
    nl2itr(d, ivr, j, n, n, p, r, vr, xr);
    if (ivr(1) < 2) goto residuals;
    if (ivr(1) != 2) return;
differences:
    started = true;
    if (ndHlim == 0.0) ndHlim = 1000.0 * rmdcon(3);
    for (int k = 1; k <= pn; ++k) {
        const double xk = xr(k);
        double h = vr(DLTFDJ) * std::max(std::fabs(xk), 1.0 / d(k));
        DRef column = j.sub(1 + (long long)(k - 1) * nn, nn);
        for (;;) {
            xr(k) = xk + h;
            nf = ivr(NFGCAL);
            // The shifted residuals go straight into column k and become differences in place. An
            // unusable point halves the step and changes side, as in 0.1, -0.05, 0.025, until the
            // step is smaller than ndHlim.
            calcr(n, p, xs, nf, std::span<double>(column.data(), std::size_t(nn)), ui);
            if (nf > 0) break;
            h = -0.5 * h;
            if (std::fabs(h) < ndHlim) {
                ivr(1) = 15;
                itsmry(d, ivr, p, vr, xr);
                return;
            }
        }
        xr(k) = xk;
        const double hinv = 1.0 / h;
        for (int i = 1; i <= nn; ++i) column(i) = (column(i) - r(i)) * hinv;
    }
    goto iterate;
}

}  // namespace nlsq

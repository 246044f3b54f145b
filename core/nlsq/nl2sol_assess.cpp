// Step assessment with the stopping tests, and the secant update of the
// second-order term.

#include <algorithm>
#include <cmath>

#include "core/nlsq/nl2sol_routines.hpp"

namespace nlsq {

// Judges trial steps of NL2SOL and updates the secant part of its Hessian model. reldst gives the
// largest scaled change relative to the largest scaled size, or 0 when both points are zero, and
// assess uses it in its convergence tests. The code assess leaves in iv(IRC) also selects the
// label where its next call resumes, so what it saves in iv, v and stlstg must survive between
// calls. slupdt does not use that state. Indices count from 1.
double reldst(int p, DRef d, DRef x, DRef x0) {
    double emax = 0.0, xmax = 0.0;
    for (int i = 1; i <= p; ++i) {
        const double t = std::fabs(d(i) * (x(i) - x0(i)));
        if (emax < t) emax = t;
        const double s = d(i) * (std::fabs(x(i)) + std::fabs(x0(i)));
        if (xmax < s) xmax = s;
    }
    return xmax > 0.0 ? emax / xmax : 0.0;
}

void assess(DRef d, IRef iv, int p, DRef step, DRef stlstg, DRef v, DRef x, DRef x0) {
    using namespace ix;
    double rfac1 = 1.0, emax = 0.0, reldx1 = 0.0;
    bool goodx = true;
    int nfc = iv(NFCALL);
    int i = 0;

    iv(SWITCH) = 0;
    iv(RESTOR) = 0;
    const int irc = iv(IRC);
    if (irc < 1 || irc > 12) {
        iv(IRC) = 13;
        return;
    }
    switch (irc) {
        case 1: goto s3;
        case 2: goto s4;
        case 3:
        case 4: goto s2;
        case 5: goto s5;
        case 6: goto s23;
        case 12: goto s14;
        default: goto s17;  // 7 ... 11
    }

s2:  // first call of a new iteration
    iv(STAGE) = 1;
    iv(RADINC) = 0;
    v(FLSTGD) = v(F0);
    if (iv(TOOBIG) == 0) goto s10;
    // A negative STAGE marks a step that could not be evaluated, and XIRC keeps the code to resume
    // with; s5 flips the sign back once a shorter step works.
    iv(STAGE) = -1;
    iv(XIRC) = irc;
    goto s7;

s3:  // recomputed after code 1
    if (iv(MODEL) == iv(MLSTGD)) {
        iv(STAGE) = iv(STGLIM);
        iv(RADINC) = -1;
        goto s10;
    }
s4:
    iv(STAGE) += 1;
s5:
    if (iv(STAGE) > 0) goto s6;
    if (iv(TOOBIG) != 0) goto s7;
    iv(STAGE) = -iv(STAGE);
    switch (iv(XIRC)) {
        case 1: goto s3;
        case 2: goto s4;
        case 3:
        case 4: goto s10;
        case 5: goto s8;
        default: goto s6;
    }
s6:
    if (iv(TOOBIG) == 0) goto s8;
    if (iv(RADINC) > 0) goto s9;
    iv(STAGE) = -iv(STAGE);
    iv(XIRC) = iv(IRC);
s7:  // oversize step: shrink
    v(RADFAC) = v(DECFAC);
    iv(RADINC) -= 1;
    iv(IRC) = 5;
    return;

s8:
    if (v(F) < v(FLSTGD)) goto s10;
    if (iv(MODEL) != iv(MLSTGD)) {
        iv(MODEL) = iv(MLSTGD);
        iv(SWITCH) = 1;
    }
s9:
    if (v(FLSTGD) >= v(F0)) goto s10;
    iv(RESTOR) = 1;
    v(F) = v(FLSTGD);
    v(PREDUC) = v(PLSTGD);
    v(GTSTEP) = v(GTSLST);
    // Refers the factor to the rejected step although DSTNRM now becomes the restored length:
    // lengths 4 and 2 give 2, and half of that times 2 is half the rejected length.
    if (iv(SWITCH) == 0) rfac1 = v(DSTNRM) / v(DSTSAV);
    v(DSTNRM) = v(DSTSAV);
    nfc = iv(NFGCAL);
    goodx = false;

s10:
    // Measured before x is put back, so it describes the step just tried.
    reldx1 = reldst(p, d, x, x0);
    if (!goodx)
        for (int k = 1; k <= p; ++k) {
            step(k) = stlstg(k);
            x(k) = x0(k) + stlstg(k);
        }

    v(FDIF) = v(F0) - v(F);
    if (v(FDIF) > v(TUNER2) * v(PREDUC)) goto s12;
    // no or only a trivial reduction
    v(RELDX) = reldx1;
    if (v(F) < v(F0)) {
        iv(NFGCAL) = nfc;
    } else {
        iv(MLSTGD) = iv(MODEL);
        v(FLSTGD) = v(F);
        v(F) = v(F0);
        for (int k = 1; k <= p; ++k) x(k) = x0(k);
        iv(RESTOR) = 1;
    }
    iv(IRC) = 1;
    if (iv(STAGE) >= iv(STGLIM)) {
        iv(IRC) = 5;
        iv(RADINC) -= 1;
    }
    goto s13;

s12:  // a real reduction
    iv(NFGCAL) = nfc;
    rfac1 = 1.0;
    if (goodx) v(RELDX) = reldx1;
    v(DSTSAV) = v(DSTNRM);
    if (v(FDIF) > v(TUNER1) * v(PREDUC)) goto s15;
    iv(IRC) = iv(STAGE) < iv(STGLIM) ? 2 : 4;

s13:  // decrease factor
    iv(XIRC) = iv(IRC);
    emax = v(GTSTEP) + v(FDIF);
    // Halves by default. If F rose, a parabola sets the cut: GTSTEP = -2 and FDIF = -3 give 0.5 *
    // -2 / -5 = 0.2, with RDFCMN as floor.
    v(RADFAC) = 0.5 * rfac1;
    if (emax < v(GTSTEP)) v(RADFAC) = rfac1 * std::max(v(RDFCMN), 0.5 * v(GTSTEP) / emax);

s14:  // false convergence test
    if (v(RELDX) <= v(XFTOL)) {
        iv(IRC) = 12;
        goto s19;
    }
    iv(IRC) = iv(XIRC);
    if (v(F) < v(F0)) goto s16;
    goto s18;

s15:  // a good reduction
    // The radius is kept if the gain is modest, a shrink already happened in this iteration or an
    // earlier step was restored; growing again could cycle.
    if (v(FDIF) < -v(TUNER3) * v(GTSTEP) || iv(RADINC) < 0 || iv(RESTOR) == 1) {
        v(RADFAC) = 1.0;
        iv(IRC) = 3;
        goto s18;
    }
    {
        v(RADFAC) = v(RDFCMX);
        const double gts = v(GTSTEP);
        // The same parabola for growth: GTSTEP = -2 and FDIF = 1.5 give -1 / -0.5 = 2. The
        // condition keeps the result below RDFCMX and the denominator away from zero.
        if (v(FDIF) < (0.5 / v(RADFAC) - 1.0) * gts) v(RADFAC) = std::max(v(INCFAC), 0.5 * gts / (gts + v(FDIF)));
    }
    iv(IRC) = 4;
    if (v(STPPAR) == 0.0) goto s18;
    iv(IRC) = 5;
    iv(RADINC) += 1;

// Must save the same quantities that s9 and s10 restore.
s16:  // save the current step as the best of this iteration
    v(FLSTGD) = v(F);
    iv(MLSTGD) = iv(MODEL);
    for (int k = 1; k <= p; ++k) stlstg(k) = step(k);
    v(DSTSAV) = v(DSTNRM);
    iv(NFGCAL) = nfc;
    v(PLSTGD) = v(PREDUC);
    v(GTSLST) = v(GTSTEP);
    goto s18;

s17:  // restart after a convergence return
    iv(IRC) = iv(XIRC);
    if (v(DSTSAV) < 0.0) iv(IRC) = 12;
    goto s19;

s18:
    iv(XIRC) = iv(IRC);

s19:  // stopping tests
    if (std::fabs(v(F)) < v(AFCTOL)) iv(IRC) = 10;
    // A reduction of more than twice the prediction shows the model is poor here, so the tests
    // built on its predictions are skipped.
    if (0.5 * v(FDIF) > v(PREDUC)) return;
    emax = v(RFCTOL) * std::fabs(v(F0));
    if (v(DSTNRM) > v(LMAX0) && v(PREDUC) <= emax) iv(IRC) = 11;
    if (v(DST0) >= 0.0) {
        i = 0;
        if ((v(NREDUC) > 0.0 && v(NREDUC) <= emax) || (v(NREDUC) == 0.0 && v(PREDUC) == 0.0)) i = 2;
        if (v(STPPAR) == 0.0 && v(RELDX) <= v(XCTOL) && goodx) ++i;
        // i = 1, 2 or 3 gives code 7 (x), 8 (function) or 9 (both), replacing codes set above.
        if (i > 0) iv(IRC) = i + 6;
    }

    // consider a recomputation for the singular-convergence test
    {
        const int code = iv(IRC);
        if (!((code >= 1 && code <= 5) || code == 12)) return;
    }
    if (v(DSTNRM) > v(LMAX0)) {
        if (!(0.5 * v(DSTNRM) > v(LMAX0))) return;
        const double xmax = v(LMAX0) / v(DSTNRM);
        if (xmax * (2.0 - xmax) * v(PREDUC) >= emax) return;
    } else {
        if (v(PREDUC) >= emax) return;
        if (v(DST0) > 0.0 && 0.5 * v(DST0) <= v(LMAX0)) return;
    }
    // A negative NREDUC is the mark s23 leaves, so the extra step is not requested again.
    if (v(NREDUC) < 0.0) goto s24;

    // ask for the step of length lmax0
    v(GTSLST) = v(GTSTEP);
    v(DSTSAV) = v(DSTNRM);
    // The sign carries code 12 through the recomputation; s17 and s23 read it back.
    if (iv(IRC) == 12) v(DSTSAV) = -v(DSTSAV);
    v(PLSTGD) = v(PREDUC);
    iv(IRC) = 6;
    for (int k = 1; k <= p; ++k) stlstg(k) = step(k);
    return;

s23:  // after the recomputation
    v(GTSTEP) = v(GTSLST);
    v(DSTNRM) = std::fabs(v(DSTSAV));
    for (int k = 1; k <= p; ++k) step(k) = stlstg(k);
    iv(IRC) = v(DSTSAV) <= 0.0 ? 12 : iv(XIRC);
    // Must precede the next line, which overwrites the PREDUC of the recomputed step.
    v(NREDUC) = -v(PREDUC);
    v(PREDUC) = v(PLSTGD);

s24:  // singular convergence
    if (-v(NREDUC) <= v(RFCTOL) * std::fabs(v(F0))) iv(IRC) = 11;
}

// Replaces the packed lower triangle s by size * s plus a symmetric rank-two term. With wscale = 1
// the new matrix times step equals y; a step nearly orthogonal to wchmtd lowers wscale and damps
// the update.
void slupdt(DRef s, double cosmin, int p, double size, DRef step, DRef u, DRef w, DRef wchmtd, double& wscale,
            DRef y) {
    const double sdotwm = dotprd(p, step, wchmtd);
    const double denmin = cosmin * v2norm(p, step) * v2norm(p, wchmtd);
    wscale = 1.0;
    if (denmin != 0.0) wscale = std::min(1.0, std::fabs(sdotwm / denmin));
    // A zero product makes w zero, so s is merely scaled by size.
    double t = sdotwm != 0.0 ? wscale / sdotwm : 0.0;
    for (int i = 1; i <= p; ++i) w(i) = t * wchmtd(i);
    slvmul(p, u, s, step);
    t = 0.5 * (size * dotprd(p, step, u) - dotprd(p, step, y));
    for (int i = 1; i <= p; ++i) u(i) = t * w(i) + y(i) - size * u(i);
    // k walks the triangle row by row; p = 3 takes 6 elements.
    long long k = 1;
    for (int i = 1; i <= p; ++i) {
        const double ui = u(i), wi = w(i);
        for (int j = 1; j <= i; ++j, ++k) s(k) = size * s(k) + ui * w(j) + wi * u(j);
    }
}

}  // namespace nlsq

// The two trust-region step routines of NL2SOL: the augmented model
// (Hebden-More search on a Cholesky factor, with the near-singular case)
// and the Levenberg-Marquardt step on the QR factor (fast Givens folding).

#include <algorithm>
#include <cmath>

#include "core/nlsq/nl2sol_routines.hpp"

namespace nlsq {

namespace {

double dgxfac = 0.0;  // 50 times the machine precision, set at first need

// uk * max(0.001, sqrt(lk / uk)), a negative ratio counting as 0.
double safeguarded(double lk, double uk) {
    // Inside the floor this is the geometric mean of the bounds: lk = 1 and uk = 4 give 2, while
    // lk = 0 gives 0.001 uk.
    const double ratio = lk / uk;
    const double root = ratio > 0.0 ? std::sqrt(ratio) : 0.0;
    return uk * std::max(0.001, root);
}

// One square-root-free (fast) Givens rotation of lmstep: a stored row with
// leading element x and squared scale d1 against a row with leading element
// y and squared scale d2.  The x form (a = y/x) keeps the first row's
// elements as the base, the y form (b = x/y) the second's; the preferred
// form gives way to the other when its growth factor t exceeds 2.5.
struct Rotation {
    bool xForm;
    double a, b, t;
};

// The products a*b of the two forms are reciprocal, so when one form has t above 2.5 the other has
// t below 1.67. With x = 1, y = 2 and equal scales the x form gives t = 5 and the y form 1.25.
Rotation choose_rotation(bool xForm, double y, double x, double d1, double d2) {
    Rotation r{xForm, 0.0, 0.0, 0.0};
    auto useX = [&] {
        r.xForm = true;
        r.a = y / x;
        r.b = d2 * r.a / d1;
        r.t = r.a * r.b + 1.0;
    };
    auto useY = [&] {
        r.xForm = false;
        r.b = x / y;
        r.a = d1 * r.b / d2;
        r.t = r.a * r.b + 1.0;
    };
    if (xForm) {
        useX();
        if (r.t > 2.5) useY();
    } else {
        useY();
        if (r.t > 2.5) useX();
    }
    return r;
}

}  // namespace

// Solves (A + alpha I) q = dig with A = dihdi and takes step = -q / d, searching for an alpha at
// which the length of q matches the radius. Negative ka starts a new matrix; otherwise l, w and
// the results in v must be as the previous call left them. The diagonal of dihdi is shifted during
// the search and restored before return.
void gqtstp(DRef d, DRef dig, DRef dihdi, int& ka, DRef l, int p, DRef step, DRef v, DRef w) {
    using namespace ix;
    // W layout: 1..p scratch, p+1 largest |A|, p+2 emax, p+3 emin, p+4 lk,
    // p+5 phi' factor, p+6 uk, p+7 dst, then the diagonal copy, q and x.
    const int dggdmx = p + 1, emaxI = p + 2, eminI = p + 3, lk0 = p + 4, phipin = p + 5, uk0 = p + 6,
              dstsav = p + 7;
    DRef diag = w.sub(p + 8, p), q = w.sub(2 * p + 8, p), xv = w.sub(3 * p + 8, p), wv = w.sub(1, p);

    const double rad = v(RADIUS);
    // phi = dst - rad is accepted between these limits; with the defaults of dfault and a radius
    // of 2, lengths from 1.8 to 2.2 will do.
    const double phimax = v(PHMXFC) * rad;
    const double phimin = v(PHMNFC) * rad;
    const double epso6 = v(EPSLON) * (1.0 / 6.0);
    auto psiTest = [&](double twopsi) { return twopsi * (2.0 * v(EPSLON)) / (rad * rad * (36.0 * v(PHMNFC) + 48.0)); };

    double alphak = 0.0, dst = 0.0, phi = 0.0, oldphi = 0.0, lk = 0.0, uk = 0.0, delta = 0.0, twopsi = 0.0;
    double signedAlpha = 0.0;
    bool restart = false, pdef = false;
    int kalim = 0, irc = 0;

    auto restoreDiag = [&] {
        for (int i = 1; i <= p; ++i) dihdi(packed(i, i)) = diag(i);
    };
    // Overestimate of the smallest eigenvalue from a failed factorisation.
    auto failedFactor = [&](double& eig) {
        const long long jj = packed(irc, irc);
        const double t = l(jj);
        // With 1 in place of the failed pivot t, the solution z of L^T z = e_irc satisfies z^T A z
        // = t. Then t / |z|^2 is a Rayleigh quotient, which cannot lie below the smallest
        // eigenvalue.
        l(jj) = 1.0;
        for (int i = 1; i <= irc; ++i) wv(i) = 0.0;
        wv(irc) = 1.0;
        litvmu(irc, wv, l, wv);
        const double t1 = v2norm(irc, wv);
        eig = t / t1 / t1;
    };

    if (ka < 0) {
        ka = 0;
        kalim = 50;
        for (int i = 1; i <= p; ++i) diag(i) = dihdi(packed(i, i));
        double big = 0.0;
        for (long long k = 1; k <= packed(p, p); ++k) big = std::max(big, std::fabs(dihdi(k)));
        // The largest element gives the scale by which the near-singular case judges whether delta
        // is negligible.
        w(dggdmx) = big;
        goto stepD;
    }
    // Each restart is granted 50 more passes on top of those already counted in ka.
    kalim = ka + 50;
    // A positive DST0 is the length of the Newton step. If that now fits the radius, A is factored
    // again without a shift, since l may hold a shifted factor.
    if (v(DST0) > 0.0 && v(DST0) - rad <= phimax) {
        ka += 1;
        restart = true;
        restoreDiag();
        goto stepD;
    }
    // ka still at 0 means that no shifted factorisation has overwritten l.
    if (ka == 0) {
        kalim = 50;
        goto stepE;
    }
    {
        // The sign of STPPAR only flags the near-singular case; its magnitude is alpha.
        alphak = std::fabs(v(STPPAR));
        dst = w(dstsav);
        phi = dst - rad;
        const double t = v(DGNORM) / rad;
        uk = t - w(eminI);
        // The step length falls as alpha grows. A larger radius therefore keeps the old upper
        // bound valid, and a smaller one the old lower bound.
        if (rad > v(RAD0)) {
            if (v(STPPAR) != 0.0) uk = std::min(uk, w(uk0));
            lk = std::max({0.0, -v(DST0), t - w(emaxI)});
        } else {
            lk = v(STPPAR) != 0.0 ? w(lk0) : 0.0;
            lk = std::max(lk, t - w(emaxI));
        }
        if (v(DST0) > 0.0) lk = std::max(lk, (v(DST0) - rad) * w(phipin));
        goto stepJ2;
    }

stepD:  // try alpha = 0
    lsqrt(1, p, l, dihdi, irc);
    if (irc == 0) goto stepE;
    {
        double eig = 0.0;
        failedFactor(eig);
        lk = -eig;
        // DST0 has two meanings: positive it is the Newton step length, otherwise an estimate of
        // the smallest eigenvalue of A. The tests on its sign below rely on this.
        v(DST0) = eig;
    }
    pdef = false;
    if (restart) {
        uk = -1.0;
        oldphi = 0.0;
        alphak = 0.0;
        goto stepG;
    }
    v(NREDUC) = 0.0;
    goto stepF;

stepE:  // Newton step
    livmul(p, q, l, dig);
    // With q = L^-1 dig, half its squared length is the reduction of the Newton step; the next
    // solve turns q into the step itself.
    v(NREDUC) = 0.5 * dotprd(p, q, q);
    litvmu(p, q, l, q);
    alphak = 0.0;
    dst = v2norm(p, q);
    v(DST0) = dst;
    phi = dst - rad;
    // There is no lower limit here: an unshifted step inside the region already minimises the
    // model.
    if (phi <= phimax) {
        lk = 0.0;
        uk = -1.0;
        signedAlpha = 0.0;
        goto stepK1;
    }
    lk = 0.0;
    pdef = true;
    if (restart) {
        uk = -1.0;
        oldphi = 0.0;
        goto stepG;
    }

stepF:  // bounds for alpha
    v(DGNORM) = v2norm(p, dig);
    // Leaving for the zero step needs no restoring of the diagonal, because no shift has been
    // applied yet.
    if (v(DGNORM) == 0.0) goto stepL;
    {
        // wv(i) collects the absolute off-diagonal sum of row i, the radius of its Gerschgorin
        // disc.
        for (int i = 1; i <= p; ++i) wv(i) = 0.0;
        long long k = 0;
        for (int i = 1; i <= p; ++i) {
            for (int j = 1; j < i; ++j) {
                ++k;
                const double t = std::fabs(dihdi(k));
                wv(i) += t;
                wv(j) += t;
            }
            ++k;
        }
        // lower estimate of the smallest eigenvalue
        int kmin = 1;
        // The row with the lowest disc edge is chosen, and the loop after it tightens that edge
        // with the other rows. For the matrix with rows (1, 1) and (1, 4) the plain edge is 0, but
        // t = 0.303 gives 0.697.
        double t = dihdi(1) - wv(1);
        for (int i = 2; i <= p; ++i) {
            const double t1 = dihdi(packed(i, i)) - wv(i);
            if (t1 < t) {
                t = t1;
                kmin = i;
            }
        }
        double sk = wv(kmin), akk = dihdi(packed(kmin, kmin));
        t = 0.0;
        for (int i = 1; i <= p; ++i) {
            if (i == kmin) continue;
            const double aki = std::fabs(dihdi(packed_sym(kmin, i)));
            const double psi = 0.5 * (akk - dihdi(packed(i, i)) + wv(i) - aki);
            const double t1 = psi + std::sqrt(psi * psi + sk * aki);
            if (t < t1) t = t1;
        }
        w(eminI) = akk - t;
        // The step length is at most DGNORM / (alpha + emin), so no alpha above this value can
        // reach the radius.
        uk = v(DGNORM) / rad - w(eminI);
        // upper estimate of the largest eigenvalue
        int kmax = 1;
        // The same construction from above; the example matrix gives 4 + 0.303 = 4.303.
        t = dihdi(1) + wv(1);
        for (int i = 2; i <= p; ++i) {
            const double t1 = dihdi(packed(i, i)) + wv(i);
            if (t1 > t) {
                t = t1;
                kmax = i;
            }
        }
        sk = wv(kmax);
        akk = dihdi(packed(kmax, kmax));
        t = 0.0;
        for (int i = 1; i <= p; ++i) {
            if (i == kmax) continue;
            const double aki = std::fabs(dihdi(packed_sym(kmax, i)));
            const double psi = 0.5 * (dihdi(packed(i, i)) + wv(i) - aki - akk);
            const double t1 = psi + std::sqrt(psi * psi + sk * aki);
            if (t < t1) t = t1;
        }
        w(emaxI) = akk + t;
        lk = std::max(lk, v(DGNORM) / rad - w(emaxI));
        // The first guess scales the previous alpha inversely with the radius: alpha 3 at radius 2
        // becomes 6 at radius 1.
        alphak = std::fabs(v(STPPAR)) * v(RAD0) / rad;
        oldphi = 0.0;
        // phipin is -1 / phi'(0), so phi * phipin is the Newton iterate from alpha = 0. phi is
        // convex in alpha, which makes this a lower bound.
        if (pdef) {
            livmul(p, wv, l, q);
            const double tn = v2norm(p, wv);
            w(phipin) = dst / tn / tn;
            lk = std::max(lk, phi * w(phipin));
        }
    }

stepG:  // safeguarded search, one factorisation per pass
    ka += 1;
    // If A is not positive definite, alpha must also exceed -DST0. A value outside the bounds is
    // replaced by a point between them.
    if (alphak <= -v(DST0) || alphak < lk || alphak >= uk) alphak = safeguarded(lk, uk);
    // The shift is added to the saved diagonal, so the shifts of successive passes do not
    // accumulate.
    for (int i = 1; i <= p; ++i) dihdi(packed(i, i)) = diag(i) + alphak;
    lsqrt(1, p, l, dihdi, irc);
    if (irc != 0) {
        double eig = 0.0;
        failedFactor(eig);
        // The estimate belongs to the shifted matrix. With alpha = 2 and eig = -0.5 the new lower
        // bound is 2.5 and DST0 becomes -2.5.
        lk = alphak - eig;
        v(DST0) = -lk;
        goto stepG;
    }

    // positive definite A + alpha I
    livmul(p, q, l, dig);
    litvmu(p, q, l, q);
    dst = v2norm(p, q);
    phi = dst - rad;
    signedAlpha = alphak;
    if (phi <= phimax && phi >= phimin) goto stepK1;
    // An unchanged phi means that further passes gain nothing in this arithmetic, so the step is
    // taken as it is.
    if (phi == oldphi) goto stepK1;
    // What follows applies only to a step that is too short while A itself is not positive
    // definite.
    if (phi > 0.0 || v(DST0) > 0.0) goto stepJ;
    // DST0 estimates the smallest eigenvalue of A, so delta estimates that of the shifted matrix.
    delta = alphak + v(DST0);
    twopsi = alphak * dst * dst + dotprd(p, dig, q);
    if (!(psiTest(twopsi) > delta)) goto stepJ;

    // near-singular case
    if (dgxfac == 0.0) dgxfac = 50.0 * rmdcon(3);
    if (delta <= dgxfac * w(dggdmx)) goto stepK1;
    {
        double sigma = 0.0;
        lsvmin(p, l, xv, wv, sigma);
        double c = sigma, a = 0.0;
        // Inverse iteration with the factor: wv approaches the eigenvector of the smallest
        // eigenvalue and est = c / a its value. It ends once est is at most 2 delta, or after 32
        // cycles with the normal step.
        for (int cycle = 0;; ++cycle) {
            for (int i = 1; i <= p; ++i) wv(i) *= c;
            litvmu(p, wv, l, wv);
            a = v2norm(p, wv);
            const double est = c / a;
            if (est <= 2.0 * delta) {
                // lengthen the step along the unit vector w = W / a
                for (int i = 1; i <= p; ++i) wv(i) /= a;
                const double qw = dotprd(p, q, wv);
                v(PREDUC) = 0.5 * twopsi;
                const double xw = dotprd(p, xv, wv);
                const double dd = (rad + dst) * (rad - dst);
                const double root = std::sqrt(qw * qw + dd);
                // tau solves |q + tau w| = rad, and matching the sign of qw picks the smaller root
                // without cancellation. For dst = 3, rad = 5 and qw = 0, dd is 16 and tau is 4.
                const double tau = dd / (qw + (qw >= 0.0 ? root : -root));
                // Increase of the predicted reduction when the scaled step -q
                // moves by -tau w: tau alpha (q.w) - tau^2 (w^T A w) / 2,
                // with w^T A w = est (x.w) - alpha.
                const double dpsi = tau * alphak * qw - 0.5 * tau * tau * (est * xw - alphak);
                double mult = 0.0;
                // If the gain is too small next to the reduction already reached, mult stays 0 and
                // the plain step -q is used.
                if (!(twopsi * epso6 > dpsi)) {
                    v(PREDUC) += dpsi;
                    mult = -tau;
                    dst = rad;
                }
                for (int i = 1; i <= p; ++i) {
                    q(i) = mult * wv(i) - q(i);
                    step(i) = q(i) / d(i);
                }
                v(GTSTEP) = dotprd(p, dig, q);
                signedAlpha = -alphak;
                // step, GTSTEP and PREDUC are complete here, so the normal step code is bypassed.
                goto stepK2;
            }
            if (cycle == 31) {
                signedAlpha = -alphak;
                goto stepK1;
            }
            for (int i = 1; i <= p; ++i) xv(i) = wv(i) / a;
            livmul(p, wv, l, xv);
            c = 1.0 / v2norm(p, wv);
        }
    }

stepJ:  // Hebden-More update of alpha
    if (ka >= kalim) {
        signedAlpha = alphak;
        goto stepK1;
    }
    oldphi = phi;
// On a restart this runs before any factorisation, with l and q as the previous call left them.
stepJ2: {
    livmul(p, wv, l, q);
    const double t1 = v2norm(p, wv);
    if (phi < 0.0) uk = std::min(uk, alphak);
    // A Newton step on the reciprocal of the length, which is nearly linear in alpha. For p = 1, A
    // = 1, dig = 4 and rad = 1, starting from alpha = 0, phi is 3 and alpha becomes 3, which gives
    // length 1 at once.
    alphak += phi * dst * dst / (rad * t1 * t1);
    lk = std::max(lk, alphak);
    goto stepG;
}

stepK1:  // normal step from q
    for (int i = 1; i <= p; ++i) step(i) = -q(i) / d(i);
    v(GTSTEP) = -dotprd(p, dig, q);
    v(PREDUC) = 0.5 * (std::fabs(signedAlpha) * dst * dst + dotprd(p, dig, q));
stepK2:
    v(DSTNRM) = dst;
    v(STPPAR) = signedAlpha;
    // The bounds, the radius and the length are kept for a restart with another radius.
    w(lk0) = lk;
    w(uk0) = uk;
    v(RAD0) = rad;
    w(dstsav) = dst;
    restoreDiag();
    return;

stepL:  // zero gradient
    v(STPPAR) = 0.0;
    v(PREDUC) = 0.0;
    v(DSTNRM) = 0.0;
    v(GTSTEP) = 0.0;
    for (int i = 1; i <= p; ++i) step(i) = 0.0;
}

// Works on R from the pivoted QR instead of a Hessian. For alpha > 0 the rows sqrt(alpha) D are
// folded into a copy of R by rotations, and the triangular system is then solved. Negative ka
// marks a new factor; otherwise w must be kept from the previous call.
void lmstep(DRef d, DRef g, int ierr, IRef ipivot, int& ka, int p, DRef qtr, DRef r, DRef step, DRef v,
            DRef w) {
    using namespace ix;
    const long long pp = packed(p, p);
    const int lk0 = p + 1, phipin = p + 2, uk0 = p + 3, dstsav = p + 4;
    const long long rmat0 = p + 4;       // element k of the packed copy of R at W(rmat0 + k)
    const long long res = p + 4 + pp;    // qtr copy at W(res + i)
    DRef rmat = w.sub(rmat0 + 1, pp + p);  // [R | qtr] packed by columns
    // This is the same storage as column p + 1 of rmat, so the rotations transform the right-hand
    // side together with R.
    DRef qcopy = w.sub(res + 1, p);
    DRef wv = w.sub(1, p);

    const double rad = v(RADIUS);
    const double phimax = v(PHMXFC) * rad;
    const double phimin = v(PHMNFC) * rad;
    double psifac = 0.0;
    if (rad > 0.0) psifac = v(EPSLON) / ((8.0 * v(PHMNFC) + 11.0) * rad * rad);
    double oldphi = 0.0, lk = 0.0, uk = 0.0, alphak = 0.0, dst = 0.0, phi = 0.0;
    int limit = 12;
    bool negStored = false, asFresh = false;

    // Position of element (i, j), j in i+1 ... p+1, of the packed [R | qtr].
    auto elem = [&](int i, int j) -> double& { return rmat(packed(j, i)); };
    auto diagAt = [&](int i) -> double& { return rmat(packed(i, i)); };

    if (ka < 0) {
        ka = 0;
        // Only the leading elements that belong to completed reflections count: ierr = 4 leaves 3
        // of them.
        const int kb = ierr == 0 ? p : std::abs(ierr) - 1;
        v(NREDUC) = 0.5 * dotprd(kb, qtr, qtr);
        goto s4;
    }
    if (ka == 0) goto s4;
    limit = ka + 12;
    // restart for the same factor
    lk = w(lk0);
    uk = w(uk0);
    if (v(DST0) > 0.0 && v(DST0) - rad <= phimax) goto s4;
    if (v(STPPAR) == 0.0) {
        // The previous call returned the Gauss-Newton step, so W holds no
        // row scales of a pass: start the search afresh for this radius.
        lk = uk = 0.0;
        asFresh = true;
        goto s4;
    }
    {
        alphak = std::fabs(v(STPPAR));
        dst = w(dstsav);
        phi = dst - rad;
        const double t = v(DGNORM) / rad;
        if (rad > v(RAD0)) {
            uk = v(STPPAR) == 0.0 ? t : std::min(uk, t);
            lk = 0.0;
        } else {
            uk = t;
            if (v(STPPAR) == 0.0) lk = 0.0;
        }
        if (v(DST0) > 0.0) lk = std::max(lk, (v(DST0) - rad) * w(phipin));
        if (phi < 0.0) uk = std::min(uk, alphak);
        goto s10;
    }

s4:  // Gauss-Newton trial
    // Stays negative when R is singular and no Gauss-Newton step exists.
    v(DST0) = -1.0;
    if (ierr != 0) goto s6;
    // R packed by columns is R^T packed by rows, so the transposed solve gives R x = qtr.
    litvmu(p, wv, r, qtr);
    for (int i = 1; i <= p; ++i) step(i) = d(ipivot(i)) * wv(i);
    dst = v2norm(p, step);
    v(DST0) = dst;
    phi = dst - rad;
    if (phi <= phimax) {
        for (int i = 1; i <= p; ++i) step(ipivot(i)) = -wv(i);
        alphak = 0.0;
        goto s12;
    }
    // On a restart the slope and gradient norm are already stored. alphak = 0 makes the pass
    // choose a value from the bounds.
    if (ka > 0 && !asFresh) {
        alphak = 0.0;
        goto s7;
    }
    {  // lower bound
        for (int i = 1; i <= p; ++i) step(i) = d(ipivot(i)) * step(i) / dst;
        livmul(p, step, r, step);
        const double t = 1.0 / v2norm(p, step);
        // As in gqtstp this is -1 / phi'(0), and phi times it bounds alpha from below.
        w(phipin) = t * t / dst;
        lk = phi * w(phipin);
    }
s6:  // upper bound
    for (int i = 1; i <= p; ++i) wv(i) = g(i) / d(i);
    v(DGNORM) = v2norm(p, wv);
    uk = v(DGNORM) / rad;
    if (uk <= 0.0) goto s11;
    alphak = std::fabs(v(STPPAR)) * v(RAD0) / rad;

s7:  // start of a pass
    ka += 1;
    // The rotations destroy their input, so each pass begins with a fresh copy and r stays intact.
    for (long long k = 1; k <= pp; ++k) rmat(k) = r(k);
    for (int i = 1; i <= p; ++i) qcopy(i) = qtr(i);
    if (alphak <= 0.0 || alphak < lk || alphak >= uk) alphak = safeguarded(lk, uk);
    {
        const double sqrtak = std::sqrt(alphak);
        // wv holds the squared row scales; the true row i is sqrt(wv(i)) times the stored one.
        for (int i = 1; i <= p; ++i) wv(i) = 1.0;
        for (int i = 1; i <= p; ++i) {
            // fold the row sqrt(alpha) d(ipivot(i)) e_i into row i
            double wl = diagAt(i);
            double d1 = wv(i), d2 = 1.0;
            const double adi = sqrtak * d(ipivot(i));
            Rotation rot = choose_rotation(adi < std::fabs(wl), adi, wl, d1, d2);
            double a = rot.a, b = rot.b, t = rot.t;
            if (rot.xForm) {
                wv(i) = d1 / t;
                d2 = d2 / t;
                diagAt(i) = t * wl;
                // step(j) holds column j + 1 of the row being folded in. Its fill-in is then
                // rotated into the rows below, one after another.
                for (int j = i; j <= p; ++j) step(j) = -a * elem(i, j + 1);
            } else {
                wv(i) = d2 / t;
                d2 = d1 / t;
                diagAt(i) = t * adi;
                for (int j = i; j <= p; ++j) {
                    double& e = elem(i, j + 1);
                    step(j) = -e;
                    e = a * e;
                }
            }
            if (i == p) break;
            for (int i1 = i + 1; i1 <= p; ++i1) {
                const double si = step(i1 - 1);
                wl = diagAt(i1);
                d1 = wv(i1);
                // The rotations divide the scales by t, so they shrink steadily. Multiplying the
                // scale by 65536 and dividing the row by 256 leaves the true row unchanged and
                // prevents underflow.
                if (d1 < 1.0 / 256.0) {
                    d1 *= 65536.0;
                    wl /= 256.0;
                    for (int j = i1 + 1; j <= p + 1; ++j) elem(i1, j) /= 256.0;
                    diagAt(i1) = wl;
                    wv(i1) = d1;
                }
                if (si == 0.0) continue;
                rot = choose_rotation(!(std::fabs(si) > std::fabs(wl)), si, wl, d1, d2);
                a = rot.a;
                b = rot.b;
                t = rot.t;
                if (rot.xForm) {
                    diagAt(i1) = t * wl;
                    wv(i1) = d1 / t;
                    d2 = d2 / t;
                    for (int j = i1; j <= p; ++j) {
                        double& e = elem(i1, j + 1);
                        const double x = e, y = step(j);
                        e = x + b * y;
                        step(j) = y - a * x;
                    }
                } else {
                    wv(i1) = d2 / t;
                    d2 = d1 / t;
                    diagAt(i1) = t * si;
                    for (int j = i1; j <= p; ++j) {
                        double& e = elem(i1, j + 1);
                        const double x = e, y = step(j);
                        e = a * x + y;
                        step(j) = b * y - x;
                    }
                }
                if (d2 < 1.0 / 256.0) {
                    d2 *= 65536.0;
                    for (int j = i1; j <= p; ++j) step(j) /= 256.0;
                }
            }
        }
    }

    // solve and measure
    litvmu(p, qcopy, rmat, qcopy);
    for (int i = 1; i <= p; ++i) {
        const double t = qcopy(i);
        step(ipivot(i)) = -t;
        qcopy(i) = t * d(ipivot(i));
    }
    dst = v2norm(p, qcopy);
    phi = dst - rad;
    if (phi <= phimax && phi >= phimin) goto s12;
    if (phi == oldphi) goto s12;
    if (phi <= 0.0) {
        // The limit of 12 passes is tested only for steps within the radius; one that is too long
        // keeps the search going.
        if (ka >= limit) goto s12;
        const double twopsi = alphak * dst * dst - dotprd(p, step, g);
        // alpha is already small against the predicted reduction, so the short step is accepted.
        // The negative STPPAR records this, and negStored keeps s12 from overwriting it.
        if (alphak < twopsi * psifac) {
            v(STPPAR) = -alphak;
            negStored = true;
            goto s12;
        }
    }
    if (phi < 0.0) uk = alphak;
    oldphi = phi;

s10:  // update of alpha from the pass
    for (int i = 1; i <= p; ++i) step(i) = d(ipivot(i)) * qcopy(i) / dst;
    livmul(p, step, rmat, step);
    // This solve uses the transpose of the stored rows, where the scales do not cancel and have to
    // be divided out.
    for (int i = 1; i <= p; ++i) step(i) /= std::sqrt(wv(i));
    {
        const double t = 1.0 / v2norm(p, step);
        // The same correction as in gqtstp, with t * t as the reciprocal of the squared length of
        // the solution.
        alphak += t * t * phi / rad;
    }
    lk = std::max(lk, alphak);
    goto s7;

s11:  // zero step
    v(STPPAR) = 0.0;
    dst = 0.0;
    lk = uk = 0.0;
    v(GTSTEP) = 0.0;
    v(PREDUC) = 0.0;
    for (int i = 1; i <= p; ++i) step(i) = 0.0;
    // Skips s12, which would put alphak back into STPPAR.
    goto s13;

s12:
    if (!negStored) v(STPPAR) = alphak;
    v(GTSTEP) = dotprd(p, step, g);
    v(PREDUC) = 0.5 * (alphak * dst * dst - v(GTSTEP));
s13:
    v(DSTNRM) = dst;
    w(dstsav) = dst;
    w(lk0) = lk;
    w(uk0) = uk;
    v(RAD0) = rad;
}

}  // namespace nlsq

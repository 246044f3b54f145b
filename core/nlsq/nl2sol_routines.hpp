// The routines inside the NL2SOL solver: vector and packed-triangle
// kernels, the pivoted QR factorisation, the two trust-region step
// routines, the step assessment, the scale update, the secant update, the
// covariance, the listing and the iteration.  The drivers of nl2sol.hpp are
// the way in for callers; these are public for the tests.
//
// Vectors are checked 1-based views (nl2sol_work.hpp).  Packed triangles
// hold the lower triangle row by row (packed()).  Matrices of nn rows are
// stored column by column: element (i, k) at i + (k-1)*nn.
#pragma once

#include "core/nlsq/nl2sol_work.hpp"

namespace nlsq {

// ---- Kernels --------------------------------------------------------------

// Inner product that drops terms whose product would underflow.
double dotprd(int p, DRef x, DRef y);
// Euclidean norm scaled against overflow and underflow.
double v2norm(int p, DRef x);
void vaxpy(int p, DRef w, double a, DRef x, DRef y);  // w = a x + y
void vcopy(int p, DRef y, DRef x);                     // y = x
void vscopy(int p, DRef y, double s);                  // y(i) = s
void slvmul(int p, DRef y, DRef s, DRef x);            // y = S x, S packed symmetric
void livmul(int n, DRef x, DRef l, DRef y);            // solve L x = y (x may be y)
void litvmu(int n, DRef x, DRef l, DRef y);            // solve L^T x = y (x may be y)
void linvrt(int n, DRef lin, DRef l);                  // lin = L^-1 (may share storage)
void ltsqar(int n, DRef a, DRef l);                    // a = L^T L (may share storage)
// Rows n1 ... n of the Cholesky factor of a; irc = first row whose reduced
// diagonal is not positive (stored in l there), 0 on success.
void lsqrt(int n1, int n, DRef l, DRef a, int& irc);
// Estimate of the smallest singular value of the packed lower triangle l,
// with x a unit vector and y = L^-1 x.
void lsvmin(int p, DRef l, DRef x, DRef y, double& svmin);
// State of the pseudo-random sequence of lsvmin (starts at 2).
int& lsvmin_seed();

// ---- QR factorisation -------------------------------------------------------

// Householder QR of the m x n matrix a (leading dimension lda) with column
// pivoting; R's diagonal in rdiag, ipivot the column order, ierr 0, +k or -k.
void qrfact(int m, int n, DRef a, int lda, DRef rdiag, IRef ipivot, int& ierr, int nopivk, DRef colnorm);
// r = Q^T r with the reflections that qrfact formed.
void qapply(int n, int p, DRef a, int lda, DRef r, int ierr);

// ---- Products with the triangular factor, scale update ------------------------

// func <= 1: y = R P^T x; 2: y = P R^T R P^T x; >= 3: y = P R^T x.
void rptmul(int func, IRef ipivot, DRef j, int nn, int p, DRef rd, DRef x, DRef y, DRef z);
void dupdu(DRef d, IRef iv, DRef j, int nn, int p, DRef v);

// ---- Steps --------------------------------------------------------------------

// Trust-region step for the augmented model (scaled Hessian dihdi).
void gqtstp(DRef d, DRef dig, DRef dihdi, int& ka, DRef l, int p, DRef step, DRef v, DRef w);
// Levenberg-Marquardt step from the QR factor r (packed by columns).
void lmstep(DRef d, DRef g, int ierr, IRef ipivot, int& ka, int p, DRef qtr, DRef r, DRef step, DRef v,
            DRef w);

// ---- Assessment, secant update, covariance ----------------------------------

void assess(DRef d, IRef iv, int p, DRef step, DRef stlstg, DRef v, DRef x, DRef x0);
double reldst(int p, DRef d, DRef x, DRef x0);
void slupdt(DRef s, double cosmin, int p, double size, DRef step, DRef u, DRef w, DRef wchmtd, double& wscale,
            DRef y);
void covclc(int& irc, DRef d, IRef iv, DRef j, int n, int nn, int p, DRef r, DRef v, DRef x);

// ---- Defaults, parameter check, listing -------------------------------------

void dfault(IRef iv, DRef v);
void parchk(IRef iv, int n, int nn, int p, DRef v);
void itsmry(DRef d, IRef iv, int p, DRef v, DRef x);

// ---- Iteration ----------------------------------------------------------------

void nl2itr(DRef d, IRef iv, DRef j, int n, int nn, int p, DRef r, DRef v, DRef x);

}  // namespace nlsq

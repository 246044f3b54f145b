// Work arrays of the NL2SOL solver: checked 1-based views over the caller's
// IV and V arrays, the subscripts of every entry the solver uses, and the
// machine constants.
//
// All state of a run lives in IV (integers) and V (doubles), addressed from
// 1 as in the published algorithm.  Every element access goes through a
// view that knows its length, so a subscript outside an array, or a pointer
// in IV that no longer fits V, stops the run with numutil::FatalStop
// instead of corrupting memory.
#pragma once

#include <cstddef>
#include <span>

namespace nlsq {

// Reports an element or sub-array outside a view (numutil::FatalStop).
[[noreturn]] void index_error(const char* name, long long index, long long size);
[[noreturn]] void range_error(const char* name, long long first, long long length, long long size);

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* data, long long size, const char* name) : data_(data), size_(size), name_(name) {}
    Ref(std::span<T> s, const char* name) : data_(s.data()), size_((long long)s.size()), name_(name) {}

    T& operator()(long long i) const {
        if (i < 1 || i > size_) index_error(name_, i, size_);
        return data_[i - 1];
    }
    // Elements first ... first+length-1 as a view of its own (element 1 = first).
    Ref sub(long long first, long long length, const char* name = nullptr) const {
        if (length < 0 || first < 1 || first - 1 + length > size_) range_error(name ? name : name_, first, length, size_);
        return Ref(data_ + (first - 1), length, name ? name : name_);
    }
    long long size() const { return size_; }
    T* data() const { return data_; }
    const char* name() const { return name_; }

private:
    T* data_ = nullptr;
    long long size_ = 0;
    const char* name_ = "";
};

using DRef = Ref<double>;
using IRef = Ref<int>;

// Subscripts of IV and V (1-based).
namespace ix {
// IV
inline constexpr int TOOBIG = 2, IRC = 3, MLSTGD = 4, MODEL = 5, NFCALL = 6, NFGCAL = 7, RADINC = 8,
                     RESTOR = 9, STAGE = 10, STGLIM = 11, SWITCH = 12, XIRC = 13, COVPRT = 14, COVREQ = 15,
                     DTYPE = 16, MXFCAL = 17, MXITER = 18, OUTLEV = 19, PARPRT = 20, PRUNIT = 21, SOLPRT = 22,
                     STATPR = 23, X0PRT = 24, INITS = 25, COVMAT = 26, D = 27, G = 28, DTYPE0 = 29, NGCALL = 30,
                     NITER = 31, IERR = 32, J = 33, CNVCOD = 34, KAGQT = 35, KALM = 36, LKY = 37, MODE = 38,
                     NEEDHD = 39, NFCOV = 40, NGCOV = 41, DIG = 43, H = 44, OLDN = 45, OLDNN = 46, OLDP = 47,
                     PRNTIT = 48, QTR = 49, R = 50, RD = 51, RSAVE = 52, S = 53, SAVEI = 54, STEP = 55,
                     STLSTG = 56, SUSED = 57, LMAT = 58, W = 59, X0 = 60, IPIVOT = 61;
// V
inline constexpr int DGNORM = 1, DSTNRM = 2, DST0 = 3, GTSTEP = 4, STPPAR = 5, NREDUC = 6, PREDUC = 7,
                     RADIUS = 8, RAD0 = 9, F = 10, FDIF = 11, FLSTGD = 12, F0 = 13, GTSLST = 14, PLSTGD = 15,
                     RADFAC = 16, RELDX = 17, DSTSAV = 18, EPSLON = 19, PHMNFC = 20, PHMXFC = 21, DECFAC = 22,
                     INCFAC = 23, RDFCMN = 24, RDFCMX = 25, TUNER1 = 26, TUNER2 = 27, TUNER3 = 28, TUNER4 = 29,
                     TUNER5 = 30, AFCTOL = 31, RFCTOL = 32, XCTOL = 33, XFTOL = 34, LMAX0 = 35, DLTFDJ = 36,
                     D0INIT = 37, DINIT = 38, JTINIT = 39, DLTFDC = 40, DFAC = 41, RLIMIT = 42, COSMIN = 43,
                     DELTA0 = 44, FUZZ = 45, FX = 46, SIZE = 47, WSCALE = 48, XMSAVE = 49, DELTA = 50,
                     PARSV1 = 51, VSAVE1 = 78, JTOL = 87;
}  // namespace ix

// Minimum lengths of IV and V for n residuals and p parameters.
long long nl2sol_iv_length(int p);
long long nl2sol_v_length(int n, int p);
// Subscript of the scale vector D in V (R and J follow it).
inline int nl2sol_d_index(int n, int p) { return 94 + 2 * n + p * (3 * p + 31) / 2; }

// Machine constants of IEEE double (k = 1 ... 6); an illegal k writes one
// line to standard error and returns 0.
double rmdcon(int k);
// Entry k (1 ... 3) of the table (6, 0, 5).
int imdcon(int k);
// Interrupt test: never asks to stop.
bool stopx();

// Packed lower triangle, row by row: element (i, j), j <= i, 1-based.
inline long long packed(long long i, long long j) { return i * (i - 1) / 2 + j; }
// Symmetric element (i, j) of a packed lower triangle, either order.
inline long long packed_sym(long long i, long long j) { return i >= j ? packed(i, j) : packed(j, i); }

}  // namespace nlsq

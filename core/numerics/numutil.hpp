// The numerical library in one include: module NUMUTIL (namespace numutil),
// the sparse matrices and solver of module SPARSEMOD (namespace sparsemod)
// and the merge-rank sort of module MERGERANK (namespace mergerank).
#pragma once

#include "core/numerics/array_ops.hpp"
#include "core/numerics/chebyshev.hpp"
#include "core/numerics/cholesky.hpp"
#include "core/numerics/debugsink.hpp"
#include "core/numerics/dfridr.hpp"
#include "core/numerics/epsilon.hpp"
#include "core/numerics/fft.hpp"
#include "core/numerics/gamma.hpp"
#include "core/numerics/gauss_jordan.hpp"
#include "core/numerics/gaussian_smooth.hpp"
#include "core/numerics/lsq.hpp"
#include "core/numerics/lu.hpp"
#include "core/numerics/matrix.hpp"
#include "core/numerics/mergerank.hpp"
#include "core/numerics/nrerror.hpp"
#include "core/numerics/sort.hpp"
#include "core/numerics/sparse.hpp"
#include "core/numerics/spline.hpp"
#include "core/numerics/svd.hpp"

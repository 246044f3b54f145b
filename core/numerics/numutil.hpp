// The numerical library (module NUMUTIL) in one include.
#pragma once

#include "core/numerics/arrayutil.hpp"
#include "core/numerics/chebyshev.hpp"
#include "core/numerics/cholesky.hpp"
#include "core/numerics/lu.hpp"
#include "core/numerics/matrix.hpp"
#include "core/numerics/nrerror.hpp"
#include "core/numerics/sort.hpp"
#include "core/numerics/spline.hpp"
#include "core/numerics/svd.hpp"

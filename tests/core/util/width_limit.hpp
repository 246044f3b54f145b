// The core's vector paths held to vectors of a given width while a test
// runs, and given back their limit after it.
#pragma once

#include "core/numerics/cpu_features.hpp"

namespace testwidths {

/// The vector paths limited to vectors of `bytes` (64, 32, 16, 0: none)
/// through `limit` (which returns the limit before) while it lives.
class WidthLimit {
public:
    using Limit = int (*)(int);
    explicit WidthLimit(int bytes, Limit limit = numutil::limit_vector_bytes) : limit_(limit), before_(limit(bytes)) {}
    ~WidthLimit() { limit_(before_); }
    WidthLimit(const WidthLimit&) = delete;
    WidthLimit& operator=(const WidthLimit&) = delete;

private:
    Limit limit_;
    int before_;
};

}  // namespace testwidths

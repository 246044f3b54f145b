// The (x, y) pair of the pattern readers, anchor points and peak markers.
#pragma once

namespace datasetmod {

struct POINT_TYPE {
    float x = 0.0f;
    float y = 0.0f;
};

}  // namespace datasetmod

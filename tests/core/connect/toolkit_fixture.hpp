// Reference records of tests/data/connect/toolkit_geometry.txt (written by
// make_toolkit_oracle.py): each line a tag followed by its fields.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/mat3.hpp"

namespace toolkit_fixture {

struct Record {
    std::string tag;
    std::vector<std::string> fields;
    float number(std::size_t i) const { return std::stof(fields.at(i)); }
};

inline std::vector<Record> records(const std::string& tag) {
    std::ifstream in(VELMO_SOURCE_DIR "/tests/data/connect/toolkit_geometry.txt");
    std::vector<Record> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Record r;
        words >> r.tag;
        if (r.tag != tag) continue;
        for (std::string w; words >> w;) r.fields.push_back(w);
        out.push_back(r);
    }
    return out;
}

// The atom stands at the fractional position p, to within tol on each axis.
inline bool near(const atom_basic::ATOM_TYPE& a, const unit_cell::Vec3& p, float tol = 2e-4f) {
    return std::fabs(a.x - p[0]) < tol && std::fabs(a.y - p[1]) < tol && std::fabs(a.z - p[2]) < tol;
}

}  // namespace toolkit_fixture

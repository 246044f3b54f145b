// Reference records of tests/data/connect/toolkit_geometry.txt (written by
// make_toolkit_oracle.py): each line a tag followed by its fields.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace toolkit_fixture

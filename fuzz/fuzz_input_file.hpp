// The fuzz input as a file, for a reader that takes only a file name (the
// PDF-2 card reader): the input is written to a file of a private temporary
// folder before it is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzinput {

inline const std::string& folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/velmo-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) std::abort();
        return std::string(made);
    }();
    return dir;
}

// Writes the bytes to <folder>/<name> and returns the path.
inline std::string write(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = folder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace fuzzinput

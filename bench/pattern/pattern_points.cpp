// The points of a pattern file as the core reads them, for scripts that
// check the readers on real scans (scripts/summed_scans.py).
//
//   pattern_points FILE    one line "x y" per point (x as the reader gives
//                          it: 2θ, or d for a pdCIF of d-spacings), the
//                          reader's error or warnings on standard error;
//                          exit 1 when the file is refused
#include <cstdio>

#include "core/pattern/pattern_io.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pattern_points FILE\n");
        return 2;
    }
    patternio::PatternReadResult r;
    errormod::ERROR_TYPE err;
    patternio::read_observed_pattern(argv[1], patternio::pattern_format_from_extension(argv[1]), r, err);
    if (!err.message.empty()) std::fprintf(stderr, "%s\n", err.message.c_str());
    if (err.error) return 1;
    for (const auto& p : r.points) std::printf("%.9g %.9g\n", double(p.x), double(p.y));
    return 0;
}

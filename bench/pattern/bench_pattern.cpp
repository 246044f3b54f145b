// Times the main road of pattern preparation on real files: open, subtract
// the background, search the peaks.  Usage: bench_pattern FILE... (each
// file is processed `repeat` times, default 20; the median is printed).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/velmo_core.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [-n repeat] FILE...\n", argv[0]);
        return 1;
    }
    int repeat = 20, first = 1;
    if (std::string(argv[1]) == "-n" && argc > 3) {
        repeat = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    int32_t error = 0;  // the core starts without a window: no callbacks, no boxes
    for (int f = first; f < argc; ++f) {
        const std::string name = argv[f];
        std::vector<double> ms;
        int peaks = 0;
        for (int r = 0; r < repeat; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            open_pattern_file(name.data(), static_cast<int32_t>(name.size()), "", 0, 0, &error);
            if (error != 0) break;
            subtract_background();
            run_peak_search();
            const auto t1 = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            peaks = peak_count();
        }
        if (ms.empty()) {
            std::printf("%s: not read\n", name.c_str());
            continue;
        }
        std::sort(ms.begin(), ms.end());
        int32_t np = 0, nb = 0, nw = 0;
        get_dataset_sizes(&np, &nb, &nw);
        std::printf("%s: %d points, %d peaks, median %.2f ms (min %.2f, %d runs)\n", name.c_str(), np, peaks,
                    ms[ms.size() / 2], ms.front(), static_cast<int>(ms.size()));
    }
    return 0;
}

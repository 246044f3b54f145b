// Times the main road of pattern preparation on real files: open, subtract
// the background, search the peaks.
//
//   bench_pattern [-n repeat] FILE...   each file `repeat` times (default
//       20): the median of open + background + peak search (wall and CPU
//       time of all threads), and of the
//       peak search alone (the typical-width estimate and the search, on
//       the background-subtracted pattern, as the program runs them), its
//       fastest run and its CPU time (the width fits run on several threads)
//   bench_pattern [-n repeat] --columns POINTS [FILE...]   first a column
//       file of POINTS points (at least 2) that the benchmark writes into a
//       temporary folder (a scan from 5 degrees in 0.0005-degree steps,
//       peaks on a falling background, with counting noise), then the
//       files as above
//   bench_pattern --peaks FILE...       the peak list of each file, every
//       figure to the last bit (%.9g), to compare two builds
//   bench_pattern --dump FILE OUT       the background-subtracted pattern
//       the peak search sees, "2θ intensity" per line, for the reference
//       script scripts/peak_search_reference.py
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bridge/velmo_core.h"
#include "core/pattern/dataset.hpp"
#include "core/pattern/peak_search.hpp"

namespace {

bool prepare(const std::string& name) {
    int32_t error = 0;  // the core starts without a window: no callbacks, no boxes
    open_pattern_file(name.data(), static_cast<int32_t>(name.size()), "", 0, 0, &error);
    if (error != 0) return false;
    subtract_background();
    return datasetmod::current_dataset() != nullptr;
}

// The search as run_peak_search does it on the prepared pattern (its
// background is subtracted, so the intensities are the net ones).
int search_alone(const datasetmod::DATASET_TYPE& p) {
    peakutil::peak_search_params params = peakutil::module_search_params();
    params.min_twotheta = datasetmod::dataset_first_2theta(p);
    params.max_twotheta = datasetmod::dataset_last_2theta(p);
    const float lambda = p.wavelength.empty() ? 1.54056f : p.wavelength[0];
    params.typical_fwhm = peakutil::estimate_typical_fwhm(p.twotheta_work, p.intensity, lambda);
    peakutil::PeakList peaks, unfiltered;
    peakutil::peak_search(p.twotheta_work, p.intensity, peaks, params, lambda, &unfiltered);
    return static_cast<int>(peaks.size());
}

int print_peaks(int count, char** names) {
    for (int f = 0; f < count; ++f) {
        const std::string name = names[f];
        if (!prepare(name)) {
            std::printf("file %s not read\n", name.c_str());
            continue;
        }
        run_peak_search();
        std::vector<PeakRow> rows(static_cast<std::size_t>(std::max(peak_count(), 1)));
        get_peaks(rows.data());
        std::printf("file %s %d\n", name.c_str(), peak_count());
        for (int i = 0; i < peak_count(); ++i) {
            const PeakRow& r = rows[static_cast<std::size_t>(i)];
            std::printf("%.9g %.9g %.9g %.9g\n", double(r.twotheta), double(r.d), double(r.intensity),
                        double(r.fwhm));
        }
    }
    return 0;
}

int dump(const std::string& name, const char* out) {
    if (!prepare(name)) {
        std::fprintf(stderr, "bench_pattern: %s not read\n", name.c_str());
        return 1;
    }
    const datasetmod::DATASET_TYPE& p = *datasetmod::current_dataset();
    std::FILE* file = std::fopen(out, "w");
    if (!file) return 1;
    for (std::size_t i = 0; i < p.twotheta_work.size() && i < p.intensity.size(); ++i)
        std::fprintf(file, "%.9g %.9g\n", double(p.twotheta_work[i]), double(p.intensity[i]));
    std::fclose(file);
    return 0;
}

// CPU time of the process (all its threads), ms.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

// A column file of `points` points in a new temporary folder; empty when it
// cannot be written.
std::string write_columns(long points, std::filesystem::path& folder) {
    folder = std::filesystem::temp_directory_path() / ("bench_pattern_" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string name = (folder / ("columns_" + std::to_string(points) + ".xy")).string();
    std::FILE* file = std::fopen(name.c_str(), "w");
    if (!file) return {};
    const double peaks[] = {11.2, 23.7, 28.4, 31.9, 34.5, 36.3, 47.6, 56.7, 62.9, 68.0, 77.1, 89.4, 104.9, 116.3};
    unsigned noise = 12345u;
    for (long i = 0; i < points; ++i) {
        const double x = 5.0 + 0.0005 * double(i);
        double y = 200.0 + 3000.0 * std::exp(-x / 15.0);
        for (double c : peaks) y += 8000.0 * std::exp(-0.5 * (x - c) * (x - c) / (0.04 * 0.04));
        noise = noise * 1103515245u + 12345u;
        y += std::sqrt(y) * (double((noise >> 16) & 0x7FFF) / 16384.0 - 1.0);
        std::fprintf(file, "%.4f %.1f\n", x, y);
    }
    return std::fclose(file) == 0 ? name : std::string();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [-n repeat] [--columns POINTS] FILE... | --peaks FILE... | --dump FILE OUT\n",
                     argv[0]);
        return 1;
    }
    const std::string mode = argv[1];
    if (mode == "--peaks") return print_peaks(argc - 2, argv + 2);
    if (mode == "--dump" && argc == 4) return dump(argv[2], argv[3]);
    int repeat = 20, first = 1;
    if (mode == "-n" && argc > 3) {
        repeat = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    std::vector<std::string> names;
    std::filesystem::path folder;
    if (first + 1 < argc && std::string(argv[first]) == "--columns") {
        const long points = std::max(2L, std::atol(argv[first + 1]));
        const std::string generated = write_columns(points, folder);
        if (generated.empty()) {
            std::fprintf(stderr, "bench_pattern: cannot write a column file of %ld points\n", points);
            return 1;
        }
        names.push_back(generated);
        first += 2;
    }
    names.insert(names.end(), argv + first, argv + argc);
    using clock = std::chrono::steady_clock;
    for (const std::string& name : names) {
        std::vector<double> road, roadCpu, alone, aloneCpu;
        int peaks = 0;
        for (int r = 0; r < repeat; ++r) {
            const auto t0 = clock::now();
            const double c0 = cpu_ms();
            if (!prepare(name)) break;
            run_peak_search();
            const auto t1 = clock::now();
            roadCpu.push_back(cpu_ms() - c0);
            road.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            peaks = peak_count();
            const auto t2 = clock::now();
            const double c2 = cpu_ms();
            search_alone(*datasetmod::current_dataset());
            alone.push_back(std::chrono::duration<double, std::milli>(clock::now() - t2).count());
            aloneCpu.push_back(cpu_ms() - c2);
        }
        if (road.empty()) {
            std::printf("%s: not read\n", name.c_str());
            continue;
        }
        int32_t np = 0, nb = 0, nw = 0;
        get_dataset_sizes(&np, &nb, &nw);
        std::printf("%s: %d points, %d peaks, median %.2f ms (min %.2f, CPU %.2f ms, %d runs), peak search alone "
                    "%.2f ms (min %.2f, CPU %.2f ms)\n",
                    name.c_str(), np, peaks, median(road), *std::min_element(road.begin(), road.end()),
                    median(roadCpu), static_cast<int>(road.size()), median(alone),
                    *std::min_element(alone.begin(), alone.end()), median(aloneCpu));
    }
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}

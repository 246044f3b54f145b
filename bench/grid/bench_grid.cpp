// Times the box-grid neighbour search on a cell of 2 000 atoms: the grid
// build and fill, then the walk around every atom counting the images
// within the cut-off.  For comparison the same count over the 27 cell
// translations of every atom (what a single-box grid does).
//
// Usage: bench_grid [-n runs] [-a atoms] [-r cut-off]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/benchtime.hpp"
#include "core/connect/cell_grid.hpp"
#include "core/crystal/geometry.hpp"

namespace {

using benchutil::Clock;
using benchutil::median;
using benchutil::msSince;

}  // namespace

// Counts the same neighbours twice, once through the box grid and once over the 27 cell
// translations, and returns 0 only when both totals agree, so the timing is also a check of the
// grid. Options are read in pairs; an unknown one is skipped together with its value.
int main(int argc, char** argv) {
    int runs = 5, n = 2000;
    float cutoff = 3.0f;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "-n")) runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "-a")) n = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "-r")) cutoff = static_cast<float>(std::atof(argv[i + 1]));
    }
    // A triclinic cell of oxide density (about 0.1 atoms per cubic Angstrom).
    const float edge = std::cbrt(static_cast<float>(n) / 0.1f);
    // For 2000 atoms the edge is the cube root of 20000, about 27.1 A, which gives axes of about
    // 27.1, 28.5 and 25.8 A.
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {edge, 1.05f * edge, 0.95f * edge, 85, 95, 100});
    // The fixed seed gives the same atoms each time, so counts and timings can be compared between
    // builds.
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    atom_basic::AtomList atoms(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        atoms[k].x = u(rng);
        atoms[k].y = u(rng);
        atoms[k].z = u(rng);
        atoms[k].source_atom = k + 1;
    }

    std::vector<double> grid_ms, single_ms;
    // Both totals start again from zero in every run, so the figures printed and compared are
    // those of the last run.
    long long grid_pairs = 0, single_pairs = 0;
    connect_mod::GridDims dims{};
    for (int run = 0; run < runs; ++run) {
        // The clock starts before the grid exists: the grid pays for its build and fill as well as
        // for the walk.
        auto t0 = Clock::now();
        connect_mod::BoxGrid grid;
        connect_mod::GridFold fold;
        dims = {};
        connect_mod::build_cell_grid(grid, fold, cell, cutoff, 1, dims);
        connect_mod::grid_fill_atoms(atoms, grid, dims);
        const connect_mod::GridView view = connect_mod::make_grid_view(atoms, grid, dims, cell, cutoff);
        grid_pairs = 0;
        for (int k = 0; k < n; ++k) {
            const unit_cell::Vec3 c{atoms[k].x, atoms[k].y, atoms[k].z};
            connect_mod::grid_neighbour_walk(view, c, [&](int m, const unit_cell::Vec3& x, const unit_cell::Vec3&) {
                // The distance test is the same as in the plain loop below, so both totals rest on
                // one measure.
                if (m != k && geometry::dist_metric(c, x, cell.metric) <= cutoff) ++grid_pairs;
            });
        }
        grid_ms.push_back(msSince(t0));

        t0 = Clock::now();
        single_pairs = 0;
        // This costs 27 n² distance tests, 108 million for 2000 atoms.
        for (int k = 0; k < n; ++k) {
            const unit_cell::Vec3 c{atoms[k].x, atoms[k].y, atoms[k].z};
            // One cell each way is enough only while the cut-off stays below the spacing of the
            // cell's faces.
            for (int ta = -1; ta <= 1; ++ta)
                for (int tb = -1; tb <= 1; ++tb)
                    for (int tc = -1; tc <= 1; ++tc)
                        for (int m = 0; m < n; ++m) {
                            // Only the atom itself is left out; its own translated images are
                            // tested like others.
                            if (m == k && ta == 0 && tb == 0 && tc == 0) continue;
                            const unit_cell::Vec3 x{atoms[m].x + ta, atoms[m].y + tb, atoms[m].z + tc};
                            if (geometry::dist_metric(c, x, cell.metric) <= cutoff) ++single_pairs;
                        }
        }
        single_ms.push_back(msSince(t0));
    }
    std::printf("atoms %d, cell %.1f x %.1f x %.1f A (triclinic), cut-off %.2f A, %d runs\n", n, cell.a, cell.b,
                cell.c, cutoff, runs);
    std::printf("| search | median ms | neighbour images found |\n|---|---|---|\n");
    std::printf("| grid %d x %d x %d boxes (build, fill, walk of every atom) | %.1f | %lld |\n", dims[0], dims[1],
                dims[2], median(grid_ms), grid_pairs);
    std::printf("| 27 cell translations of every atom | %.1f | %lld |\n", median(single_ms), single_pairs);
    return grid_pairs == single_pairs ? 0 : 1;
}

// Times the calculated reference card over a folder of CIF files.
//
//   card_bench [folder]        every *.cif below the folder (default: the
//                              shared COD sample data), cards per second;
//                              the five slowest files with their wall and
//                              CPU time (all threads)
//   card_bench --card file.cif the card of one file, one line per card line
//   card_bench --atoms file.cif the atoms the card was computed from
//   card_bench --kernel [folder]
//                              the structure-factor kernel alone on every
//                              card of the folder, the one before the
//                              vectorised kernel and the present one in the
//                              same run: times, ratio, largest difference
//   card_bench --record file.cif...
//                              per file its status, refusal and every field
//                              of the card record, floats to the last bit
//                              (hexadecimal): before/after comparisons
//   card_bench --lanes N ...   any of the above with the structure-factor
//                              kernel narrowed to N lanes (16, 8; 4: the
//                              atoms four at a time, the form without
//                              reflection lanes), before/after runs
//   card_bench --intensities file.cif...
//                              per file its lines (h k l, intensity before
//                              scaling, nine digits): the fixture of the
//                              card intensity test
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "card_kernel_before.hpp"
#include "core/cards/cifcard.hpp"
#include "core/calc/strfac.hpp"
#include "core/numerics/cpu_features.hpp"
#include "core/crystal/atomprops.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/fragments/install.hpp"
#include "core/numerics/nrerror.hpp"

namespace {

// The tables as the program reads them, the bond-distance table with them
// (a card's read searches the bonds and gathers the fragments).
bool load_tables() {
    errormod::ERROR_TYPE err;
    const std::string dir = VELMO_DATA_DIR;
    fragmentmod::install_connectivity_tables();
    chemtables::load_chemical_tables(dir + "/", err);
    if (err.error) std::fprintf(stderr, "card_bench: %s\n", err.message.c_str());
    return !err.error;
}

int print_card(const char* path) {
    auto rec = std::make_unique<cifcard::CifCrystalInfo>();
    const int status = cifcard::cif_to_card(path, 0, rec.get());
    std::printf("status %d\n", status);
    if (status != 0) return 1;
    const auto& r = *rec;
    std::printf("formula %s\nz %d\natoms %d\nreflections %d\nlines %d\nvolume %.4f\ndensity %.5f\nmu %.3f\nrir %.4f\n"
                "spacegroup %s\nsystem %s\nclass %s\n",
                r.formula, r.z, r.atomCount, r.reflectionCount, r.lineCount, double(r.volume), double(r.density),
                double(r.mu), double(r.rir), r.spaceGroup, r.crystalSystem, r.compoundClass);
    for (int i = 0; i < r.lineCount; ++i)
        std::printf("line %d %d %d %d %.4f %.5f %.3f\n", r.h[i], r.k[i], r.l[i], r.multiplicity[i],
                    double(r.twoTheta[i]), double(r.d[i]), double(r.intensityScaled[i]) / 10.0);
    return 0;
}

// The atoms the card is computed from: label, element entry, B, site fraction.
int print_atoms(const char* path) {
    cardmod::CardPhase phase;
    std::string name, mineral;
    errormod::ERROR_TYPE err;
    if (!cifcard::read_structure_for_card(path, phase, name, mineral, err)) return 1;
    cardmod::CardQuantities card;
    cardmod::compute_card_quantities(phase, card);
    for (const auto& a : phase.atoms)
        std::printf("atom %s %s %.6f %.6f %.6f %.4f %.4f %.6f %.6f %.6f %.6f %.6f %.6f\n", a.label.c_str(),
                    elements::element_symbol(a.element_index).c_str(), double(a.x), double(a.y), double(a.z),
                    double(a.b_iso), double(a.doc_factor), double(a.beta[0]), double(a.beta[1]), double(a.beta[2]),
                    double(a.beta[3]), double(a.beta[4]), double(a.beta[5]));
    return 0;
}

int print_intensities(int count, char** paths) {
    auto rec = std::make_unique<cifcard::CifCrystalInfo>();
    for (int f = 0; f < count; ++f) {
        *rec = cifcard::CifCrystalInfo{};
        const int status = cifcard::cif_to_card(paths[f], 0, rec.get());
        const std::string name = std::filesystem::path(paths[f]).filename().string();
        std::printf("file %s %d %d\n", name.c_str(), status, status == 0 ? rec->lineCount : 0);
        if (status != 0) continue;
        for (int i = 0; i < rec->lineCount; ++i)
            std::printf("%d %d %d %.9g\n", rec->h[i], rec->k[i], rec->l[i], double(rec->intensity[i]));
    }
    return 0;
}

int print_records(int count, char** paths) {
    auto rec = std::make_unique<cifcard::CifCrystalInfo>();
    for (int f = 0; f < count; ++f) {
        *rec = cifcard::CifCrystalInfo{};
        int status = 0;
        try {
            status = cifcard::cif_to_card(paths[f], 0, rec.get());
        } catch (const numutil::FatalStop&) {
            status = 99;
        }
        const auto& r = *rec;
        std::printf("file %s status %d refusal %s\n", paths[f], status, cifcard::last_card_refusal().c_str());
        if (status != 0) continue;
        std::printf("atoms %d z %d reflections %d lines %d elements %d\n", r.atomCount, r.z, r.reflectionCount,
                    r.lineCount, r.elementCount);
        for (int i = 0; i < 6; ++i) std::printf("cell %a %d\n", double(r.cell[i]), r.cellFree[i]);
        std::printf("volume %a density %a mu %a rir %a wavelength %a\n", double(r.volume), double(r.density),
                    double(r.mu), double(r.rir), double(r.wavelength));
        std::printf("formula %s|class %s|group %s|system %s|name %s|mineral %s\n", r.formula, r.compoundClass,
                    r.spaceGroup, r.crystalSystem, r.name, r.mineralName);
        for (int i = 0; i < r.elementCount; ++i) std::printf("element %s\n", r.elements[i]);
        for (int i = 0; i < r.lineCount; ++i)
            std::printf("line %d %d %d %d %a %a %a %a %a %a\n", r.h[i], r.k[i], r.l[i], r.multiplicity[i],
                        double(r.twoTheta[i]), double(r.d[i]), double(r.angleFactor[i]), double(r.f2[i]),
                        double(r.intensity[i]), double(r.intensityScaled[i]));
    }
    return 0;
}

std::vector<std::string> cif_files(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (e.is_regular_file() && ext == ".cif") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The kernel of the card road on the state the card computation leaves
// (atoms with site fractions and type codes, species list, reflections).
int time_kernels(const std::vector<std::string>& files) {
    using clock = std::chrono::steady_clock;
    constexpr int kRepeat = 5;
    double before_s = 0.0, after_s = 0.0, worst = 0.0, worst_strongest = 0.0;
    std::string worst_file;
    std::vector<double> ratios;
    int cards = 0;
    long reflections = 0;
    for (const std::string& f : files) {
        cardmod::CardPhase phase;
        std::string name, mineral;
        errormod::ERROR_TYPE err;
        try {
            if (!cifcard::read_structure_for_card(f, phase, name, mineral, err)) continue;
            cardmod::CardQuantities card;
            cardmod::compute_card_quantities(phase, card);
            if (card.status != cardmod::kCardOk || phase.reflections.empty() || phase.content.empty()) continue;
        } catch (const numutil::FatalStop&) {
            continue;
        }
        auto before = phase.reflections, after = phase.reflections;
        const auto t0 = clock::now();
        for (int r = 0; r < kRepeat; ++r)
            strfac_before::calc_structure_factors(before, phase.atoms, phase.spacegroup, phase.content,
                                                  elements::kXray, false, true);
        const auto t1 = clock::now();
        for (int r = 0; r < kRepeat; ++r)
            strfacmod::calc_structure_factors(after, phase.atoms, phase.spacegroup, phase.content, elements::kXray,
                                              false, true);
        const auto t2 = clock::now();
        const double b = std::chrono::duration<double>(t1 - t0).count() / kRepeat;
        const double a = std::chrono::duration<double>(t2 - t1).count() / kRepeat;
        before_s += b;
        after_s += a;
        if (a > 0) ratios.push_back(b / a);
        ++cards;
        reflections += long(before.size());
        // |F|² as the line intensities carry it: relative to the line, and
        // relative to the strongest line of the card.
        double fmax = 0.0;
        for (const auto& r : before) fmax = std::max(fmax, double(r.fc) * r.fc);
        for (std::size_t i = 0; i < before.size(); ++i) {
            const double x = double(before[i].fc) * before[i].fc, y = double(after[i].fc) * after[i].fc;
            const double d = std::fabs(x - y);
            worst_strongest = std::max(worst_strongest, fmax > 0 ? d / fmax : 0.0);
            if (x > 1e-3 * fmax && d / x > worst) {
                worst = d / x;
                worst_file = std::filesystem::path(f).filename().string();
            }
        }
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%d cards, %ld reflections; kernel per card: before %.3f ms, after %.3f ms; total ratio %.2f, "
                "median ratio per card %.2f\n",
                cards, reflections, 1e3 * before_s / std::max(cards, 1), 1e3 * after_s / std::max(cards, 1),
                after_s > 0 ? before_s / after_s : 0.0, ratios.empty() ? 0.0 : ratios[ratios.size() / 2]);
    std::printf("largest |F|^2 difference: %.3g of the line (lines above 1e-3 of the strongest; %s), "
                "%.3g of the strongest line\n",
                worst, worst_file.c_str(), worst_strongest);
    return 0;
}

}  // namespace

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

int main(int argc, char** argv) {
    if (!load_tables()) return 1;
    if (argc >= 3 && std::strcmp(argv[1], "--lanes") == 0) {
        numutil::limit_vector_bytes(4 * std::atoi(argv[2]));  // four bytes a lane
        argc -= 2;
        argv += 2;
    }
    std::fprintf(stderr, "card_bench: structure-factor kernel with %d lanes\n", strfacmod::kernel_lanes());
    try {
        if (argc == 3 && std::strcmp(argv[1], "--card") == 0) return print_card(argv[2]);
        if (argc == 3 && std::strcmp(argv[1], "--atoms") == 0) return print_atoms(argv[2]);
        if (argc >= 3 && std::strcmp(argv[1], "--intensities") == 0) return print_intensities(argc - 2, argv + 2);
        if (argc >= 3 && std::strcmp(argv[1], "--record") == 0) return print_records(argc - 2, argv + 2);
        const bool kernels = argc > 1 && std::strcmp(argv[1], "--kernel") == 0;
        if (kernels) {
            --argc;
            ++argv;
        }
        std::string folder = argc > 1 ? argv[1] : std::string(VELMO_SHARED_DATA_DIR) + "/cif";
        if (argc <= 1 && !std::filesystem::is_directory(folder)) folder = "/work/shared/data/cif";
        if (!std::filesystem::is_directory(folder)) {
            std::fprintf(stderr, "card_bench: no folder %s\n", folder.c_str());
            return 1;
        }
        const std::vector<std::string> files = cif_files(folder);
        if (kernels) return time_kernels(files);
        std::map<int, int> by_status;
        auto rec = std::make_unique<cifcard::CifCrystalInfo>();
        struct FileTime {
            double wall, cpu;
            int status;
            std::string path;
        };
        std::vector<FileTime> times;
        const auto t0 = std::chrono::steady_clock::now();
        for (const std::string& f : files) {
            *rec = cifcard::CifCrystalInfo{};
            int status = 0;
            const auto f0 = std::chrono::steady_clock::now();
            const double c0 = cpu_seconds();
            try {
                status = cifcard::cif_to_card(f.c_str(), 0, rec.get());
            } catch (const numutil::FatalStop&) {
                status = 99;
            }
            times.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count(),
                             cpu_seconds() - c0, status, f});
            ++by_status[status];
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Cards are the files that gave one (status 0); the others were read
        // and refused, and take part in the time as in a build.
        const int cards = by_status.count(0) ? by_status[0] : 0;
        std::printf("%zu files, %d cards in %.3f s: %.1f cards per second (%.1f files per second)\n", files.size(),
                    cards, s, double(cards) / s, double(files.size()) / s);
        for (const auto& [status, n] : by_status) std::printf("  status %d: %d\n", status, n);
        std::sort(times.begin(), times.end(), [](const FileTime& a, const FileTime& b) { return a.wall > b.wall; });
        std::printf("slowest files (wall, CPU of all threads, status):\n");
        for (std::size_t i = 0; i < std::min<std::size_t>(times.size(), 5); ++i)
            std::printf("  %8.1f ms %8.1f ms  %d  %s\n", 1e3 * times[i].wall, 1e3 * times[i].cpu, times[i].status,
                        std::filesystem::path(times[i].path).filename().string().c_str());
    } catch (const numutil::FatalStop&) {
        std::fprintf(stderr, "card_bench: fatal stop\n");
        return 1;
    }
    return 0;
}

// Times the calculated reference card over a folder of CIF files.
//
//   card_bench [folder]        every *.cif below the folder (default: the
//                              shared COD sample data), cards per second
//   card_bench --card file.cif the card of one file, one line per card line
//   card_bench --atoms file.cif the atoms the card was computed from
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/calc/cifcard.hpp"
#include "core/crystal/atomprops.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/numerics/nrerror.hpp"

namespace {

bool load_tables() {
    errormod::ERROR_TYPE err;
    const std::string dir = VELMO_DATA_DIR;
    spginfom::open_syminfo(dir + "/syminfo.lib", err);
    if (!err.error) spginfom::read_syminfo_library(err);
    if (!err.error) elements::read_atom_properties(dir + "/AtomProperties.xen", err);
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

}  // namespace

int main(int argc, char** argv) {
    if (!load_tables()) return 1;
    try {
        if (argc == 3 && std::strcmp(argv[1], "--card") == 0) return print_card(argv[2]);
        if (argc == 3 && std::strcmp(argv[1], "--atoms") == 0) return print_atoms(argv[2]);
        std::string folder = argc > 1 ? argv[1] : std::string(VELMO_SHARED_DATA_DIR) + "/cif";
        if (argc <= 1 && !std::filesystem::is_directory(folder)) folder = "/work/shared/data/cif";
        if (!std::filesystem::is_directory(folder)) {
            std::fprintf(stderr, "card_bench: no folder %s\n", folder.c_str());
            return 1;
        }
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            std::string ext = e.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (e.is_regular_file() && ext == ".cif") files.push_back(e.path().string());
        }
        std::sort(files.begin(), files.end());
        std::map<int, int> by_status;
        auto rec = std::make_unique<cifcard::CifCrystalInfo>();
        const auto t0 = std::chrono::steady_clock::now();
        for (const std::string& f : files) {
            *rec = cifcard::CifCrystalInfo{};
            int status = 0;
            try {
                status = cifcard::cif_to_card(f.c_str(), 0, rec.get());
            } catch (const numutil::FatalStop&) {
                status = 99;
            }
            ++by_status[status];
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%zu files in %.3f s: %.1f cards per second\n", files.size(), s, double(files.size()) / s);
        for (const auto& [status, n] : by_status) std::printf("  status %d: %d\n", status, n);
    } catch (const numutil::FatalStop&) {
        std::fprintf(stderr, "card_bench: fatal stop\n");
        return 1;
    }
    return 0;
}

// The line intensities of the bundled sample structures against those the
// scalar structure-factor kernel gave (tests/data/calc/
// card_intensities_samples.txt, written by `card_bench --intensities` before
// the kernel took four atoms at a time): within 1e-5 of each line, and of
// the strongest line for the very weak ones, whose structure factors are
// small differences of large sums.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include "tests/core/calc/calc_test_support.hpp"
#include "core/cards/cifcard.hpp"

namespace {

using Hkl = std::tuple<int, int, int>;

struct FixtureCard {
    int status = 0;
    std::map<Hkl, double> lines;
};

std::map<std::string, FixtureCard> read_fixture(const std::string& path) {
    std::map<std::string, FixtureCard> cards;
    std::ifstream in(path);
    std::string line, current;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (line.rfind("file ", 0) == 0) {
            std::string tag;
            int count = 0;
            words >> tag >> current;
            words >> cards[current].status >> count;
            continue;
        }
        int h = 0, k = 0, l = 0;
        double intensity = 0;
        words >> h >> k >> l >> intensity;
        cards[current].lines[{h, k, l}] = intensity;
    }
    return cards;
}

TEST(CardIntensities, SampleCardsKeepTheLinesOfTheScalarKernel) {
    load_calc_tables();
    const auto fixture = read_fixture(kCalcFixtureDir + "/card_intensities_samples.txt");
    ASSERT_EQ(fixture.size(), 69u);
    auto record = std::make_unique<cifcard::CifCrystalInfo>();
    for (const auto& [name, expected] : fixture) {
        const std::string path = std::string(VELMO_SOURCE_DIR) + "/samples/cif/" + name;
        *record = cifcard::CifCrystalInfo{};
        ASSERT_EQ(cifcard::cif_to_card(path.c_str(), 0, record.get()), expected.status) << name;
        if (expected.status != 0) continue;
        double strongest = 0;
        for (const auto& [hkl, value] : expected.lines) strongest = std::max(strongest, value);
        EXPECT_EQ(record->lineCount, int(expected.lines.size())) << name;
        for (int i = 0; i < record->lineCount; ++i) {
            const auto found = expected.lines.find({record->h[i], record->k[i], record->l[i]});
            ASSERT_NE(found, expected.lines.end()) << name << " line " << record->h[i] << record->k[i] << record->l[i];
            const double was = found->second, now = record->intensity[i];
            const double scale = std::max(was, 1e-3 * strongest);
            EXPECT_LE(std::fabs(now - was), 1e-5 * scale)
                << name << " " << record->h[i] << " " << record->k[i] << " " << record->l[i];
        }
    }
}

}  // namespace

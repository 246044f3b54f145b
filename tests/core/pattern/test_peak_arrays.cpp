// Peak lists through plain arrays, the unformatted peak file, mark clearing
// and intensities read off a pattern.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/pattern/geometry.hpp"
#include "core/pattern/peak_arrays.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/units.hpp"
#include "tests/core/pattern/fixture.hpp"

using namespace peakutil;

namespace {

// Sets just the three named fields; flag, tag, d and the rest stay at the defaults of PEAK_TYPE,
// which some tests rely on.
PEAK_TYPE peak(float x, float intensity, float fwhm = 0.2f) {
    PEAK_TYPE p;
    p.twotheta = x;
    p.intensity = intensity;
    p.fwhm = fwhm;
    return p;
}

// Returns void because ASSERT_TRUE leaves the function by a bare return. That return ends this
// helper alone: after a failed open the calling test still goes on.
void writeList(const std::string& file, const PeakList& list) {
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, file, "wb");
    ASSERT_TRUE(fileutil::file_ok(fh)) << fileutil::file_message(fh);
    peak_list_write_unformatted(fileutil::file_unit(fh), list);
    fileutil::file_close(fh);
}

// The list handed to the reader starts with one peak, so an empty result shows that the reader
// cleared it and did not just leave it untouched. A failed open is reported with EXPECT, since
// ASSERT cannot be used in a function that returns a value.
PeakList readList(const std::string& file, errormod::ERROR_TYPE& err, PeakList list = {peak(1, 1)}) {
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, file, "b");
    EXPECT_TRUE(fileutil::file_ok(fh)) << fileutil::file_message(fh);
    peak_list_read_unformatted(fileutil::file_unit(fh), list, err);
    fileutil::file_close(fh);
    return list;
}

// One unformatted record: length, bytes, length.
std::string record(const std::string& bytes) {
    // The length is four bytes in the machine's own byte order and counts the payload alone: a
    // 4-byte count gives a record of 4 + 4 + 4 = 12 bytes.
    const auto n = static_cast<std::uint32_t>(bytes.size());
    std::string r(4, '\0');
    std::memcpy(r.data(), &n, 4);
    return r + bytes + r;
}

std::string int32Bytes(std::int32_t v) {
    std::string b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

}  // namespace

TEST(PeakArrays, FromArraysFillsWhatIsGivenAndComputesD) {
    std::vector<float> tt = {20.0f, 30.0f}, in = {100.0f, 50.0f, 25.0f}, w = {0.1f, 0.12f, 0.14f};
    std::vector<int> flags = {3, 4, 5};
    PeakList list;
    // The slots run 2θ, intensity, width, auxiliary value, flags. The null one gives nothing for
    // its field, 7 is the tag set on the whole list and the last argument is the wavelength.
    peak_list_from_arrays(list, 3, {&tt, &in, &w, nullptr, &flags}, 7, 1.54056f);
    ASSERT_EQ(list.size(), 3u);
    // the short 2θ array fills the first two peaks only; d follows 2θ there
    EXPECT_FLOAT_EQ(list[1].twotheta, 30.0f);
    EXPECT_FLOAT_EQ(list[1].dspacing, diffgeom::d_from_2theta(30.0f, 1.54056f));
    // The third peak got no angle, so 2θ stays 0, and d stays 0 as well instead of being worked
    // out from a zero angle.
    EXPECT_FLOAT_EQ(list[2].twotheta, 0.0f);
    EXPECT_FLOAT_EQ(list[2].dspacing, 0.0f);
    EXPECT_FLOAT_EQ(list[2].intensity, 25.0f);
    EXPECT_FLOAT_EQ(list[2].fwhm, 0.14f);
    EXPECT_EQ(list[2].flag, 5);
    for (const auto& p : list) EXPECT_EQ(p.tag, 7);

    // Without a count the list keeps its size; without a wavelength d stays.
    std::vector<float> moved = {21.0f, 31.0f, 41.0f};
    peak_list_from_arrays(list, std::nullopt, {&moved});
    EXPECT_FLOAT_EQ(list[2].twotheta, 41.0f);
    // The second peak now stands at 31, yet its d is still the one computed for 30 in the first
    // call.
    EXPECT_FLOAT_EQ(list[1].dspacing, diffgeom::d_from_2theta(30.0f, 1.54056f));
    EXPECT_EQ(list[0].tag, 7);

    // The same count keeps the records; another one starts from default peaks.
    peak_list_from_arrays(list, 3, {});
    EXPECT_EQ(list[0].flag, 3);
    peak_list_from_arrays(list, 2, {});
    ASSERT_EQ(list.size(), 2u);
    // Flag 0, width 0.2 and tag 1 are defaults, where the old first record had 3, 0.1 and 7: a
    // changed count rebuilds the records and does not cut the list short.
    EXPECT_EQ(list[0].flag, 0);
    EXPECT_FLOAT_EQ(list[0].fwhm, 0.2f);
    EXPECT_EQ(list[0].tag, 1);
}

TEST(PeakArrays, ToArraysStopsAtTheShorterOfListAndTwoTheta) {
    PeakList list = {peak(10, 1, 0.1f), peak(20, 2, 0.2f), peak(30, 3, 0.3f)};
    list[1].flag = -999;
    list[1].aux_value = 9;
    // The arrays differ in length and are prefilled with values the list does not hold, so a place
    // that was not written can be told from one that was.
    std::vector<float> tt(2, -1.0f), in(5, -1.0f), aux(1, -1.0f);
    std::vector<int> flags(5, 1);
    int n = -1;
    peak_list_to_arrays(list, n, {&tt, &in, nullptr, &aux, &flags});
    // Three peaks against two 2θ places give 2, and that count also limits the longer arrays: the
    // intensities have room for five but receive two.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(tt, (std::vector<float>{10, 20}));
    EXPECT_EQ(in, (std::vector<float>{1, 2, -1, -1, -1}));
    EXPECT_EQ(aux, (std::vector<float>{0}));  // filled as far as it holds
    EXPECT_EQ(flags, (std::vector<int>{0, -999, 1, 1, 1}));

    std::vector<float> many(6, -1.0f);
    peak_list_to_arrays(list, n, {&many});
    // With six places the list is the shorter one, so all three peaks are counted.
    EXPECT_EQ(n, 3);
    peak_list_to_arrays(list, n, {nullptr, &in});
    EXPECT_EQ(n, 0);  // no 2θ array, nothing to count against

    peak_list_clear_marks(list);
    for (const auto& p : list) EXPECT_EQ(p.flag, 0);
}

TEST(PeakArrays, IntensitiesComeFromTheNearestPatternPoint) {
    const std::vector<float> x = {10, 11, 12, 13}, y = {5, 50, 500, 5000}, b = {1, 2, 3, 4};
    // 10.2 is nearest to 10, 11.5 lies midway between 11 and 12 and takes 12, and 40 is beyond the
    // pattern and takes its last point, 13.
    PeakList list = {peak(10.2f, -1), peak(11.5f, -1), peak(40, -1)};  // halfway takes the upper point
    peak_list_intensities_from_pattern(list, x, y);
    EXPECT_FLOAT_EQ(list[0].intensity, 5);
    EXPECT_FLOAT_EQ(list[1].intensity, 500);
    EXPECT_FLOAT_EQ(list[2].intensity, 5000);
    peak_list_intensities_from_pattern(list, x, y, &b);
    // The background is subtracted at the same point the intensity came from: 500 - 3 = 497, and
    // 5000 - 4 = 4996 for the peak past the end.
    EXPECT_FLOAT_EQ(list[1].intensity, 497);
    EXPECT_FLOAT_EQ(list[2].intensity, 4996);

    // no pattern, or arrays of different lengths: the list stays as it is
    peak_list_intensities_from_pattern(list, {}, {});
    peak_list_intensities_from_pattern(list, x, {1, 2});
    EXPECT_FLOAT_EQ(list[1].intensity, 497);
}

TEST(PeakArrays, UnformattedFileRoundTripsBitForBit) {
    PeakList list = {peak(5.25f, 1000, 0.07f), peak(18.0f, 0.0f), peak(77.5f, 3.5f)};
    list[0].dspacing = 16.8187f;
    list[0].area = 12.5f;
    // The smallest denormal, like the negative zero, the infinity and the NaN below, would be lost
    // or altered by a detour through text or rounding.
    list[0].aux_value = std::numeric_limits<float>::denorm_min();
    list[0].flag = -999;
    list[0].tag = 2147483647;
    list[0].unindexed_mark = -5;
    list[1].intensity = -0.0f;
    list[1].area = std::numeric_limits<float>::infinity();
    std::uint32_t payload = 0x7fc01234u;  // a quiet NaN with a payload
    // Copied as bytes so that the payload bits arrive unchanged by any numeric conversion.
    std::memcpy(&list[2].aux_value, &payload, 4);
    list[2].fwhm = std::numeric_limits<float>::max();

    // Creates the file to obtain its path; writeList then opens the same path and fills it.
    const std::string file = fixture::write("peaks.bin", "");
    writeList(file, list);
    errormod::ERROR_TYPE err;
    const PeakList back = readList(file, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(back.size(), list.size());
    // Compared as memory because == would fail on the NaN and would take -0 for 0.
    EXPECT_EQ(std::memcmp(back.data(), list.data(), list.size() * sizeof(PEAK_TYPE)), 0);

    // the file holds the count record and one 36-byte record per peak
    std::string peaksBytes(list.size() * 36, '\0');
    std::memcpy(peaksBytes.data(), list.data(), peaksBytes.size());
    // For three peaks the file is 12 bytes of count record plus 4 + 108 + 4 bytes of peaks, 128 in
    // all. The copy above matches this only while PEAK_TYPE itself is 36 bytes long.
    const std::string expected = record(int32Bytes(3)) + record(peaksBytes);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, expected);

    // an empty list is one record and reads back empty
    writeList(file, {});
    EXPECT_TRUE(readList(file, err).empty());
    EXPECT_FALSE(err.error);
}

TEST(PeakArrays, DamagedUnformattedFileGivesAnEmptyListAndAnError) {
    // One peak's worth of zero bytes, a payload of the right size for a single peak.
    const std::string one(36, '\0');
    struct Case {
        const char* name;
        std::string bytes;
    };
    // In the last case the length 0x24 announces 36 bytes, but three follow and no closing length.
    // Its explicit size of 7 is needed because the literal contains zero bytes, at which the
    // string would otherwise end.
    const Case cases[] = {
        {"empty file", ""},
        {"count only, peaks missing", record(int32Bytes(2))},
        {"fewer peaks than counted", record(int32Bytes(2)) + record(one)},
        {"negative count", record(int32Bytes(-1)) + record(one)},
        {"count record of the wrong size", record(std::string(8, '\1'))},
        {"record cut short", record(int32Bytes(1)) + std::string("\x24\0\0\0abc", 7)},
    };
    for (const Case& c : cases) {
        const std::string file = fixture::write("bad.bin", c.bytes);
        errormod::ERROR_TYPE err;
        const PeakList back = readList(file, err);
        EXPECT_TRUE(err.error) << c.name;
        EXPECT_EQ(err.message, "Error on reading peak positions") << c.name;
        // Also holds where one of two counted peaks could be read: a partial list is not handed
        // back.
        EXPECT_TRUE(back.empty()) << c.name;
    }
}

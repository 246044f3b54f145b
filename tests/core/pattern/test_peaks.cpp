/*
 * Checks the operations that edit a peak list and the lookups that read widths, heights and areas,
 * on data small enough to work out by hand. The edits change a list in place, and most are judged
 * by reducing it to its 2θ values, so one comparison covers order, length and which peaks
 * survived. Cutting a range takes two calls, one that marks peaks and a packing call that removes
 * the marked ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/pattern/peaks.hpp"

using namespace peakutil;

namespace {

PeakList at(std::initializer_list<float> pos) {
    PeakList l;
    for (float x : pos) {
        PEAK_TYPE p;
        p.twotheta = x;
        l.push_back(p);
    }
    return l;
}

std::vector<float> positions(const PeakList& l) {
    std::vector<float> v;
    for (const auto& p : l) v.push_back(p.twotheta);
    return v;
}

PEAK_TYPE peak(float x, float intensity = 0, float fwhm = 0.2f) {
    PEAK_TYPE p;
    p.twotheta = x;
    p.intensity = intensity;
    p.fwhm = fwhm;
    return p;
}

}  // namespace

TEST(PeakList, SortedInsertAndReplace) {
    PeakList l;
    peak_list_insert(l, peak(20), 7);  // any mode on an empty list
    EXPECT_EQ(positions(l), (std::vector<float>{20}));
    l = at({10, 20});
    peak_list_insert(l, peak(25), 2);
    peak_list_insert(l, peak(5), 2);
    PEAK_TYPE twin = peak(20);
    twin.tag = 7;
    peak_list_insert(l, twin, 2);
    EXPECT_EQ(positions(l), (std::vector<float>{5, 10, 20, 20, 25}));
    EXPECT_EQ(l[2].tag, 7);  // before the existing 20

    struct Case { int index; float x; std::vector<float> expect; };
    // Index 0 drops 10 and puts 26 between 20 and 30, so the new peak goes where its position
    // belongs, not into the old row. Index 3 is past the end and changes nothing.
    const Case cases[] = {{0, 26, {20, 26, 30}}, {2, 15, {10, 15, 20}}, {1, 21, {10, 21, 30}}, {3, 1, {10, 20, 30}}};
    for (const auto& c : cases) {
        l = at({10, 20, 30});
        peak_list_replace_sorted(l, peak(c.x), c.index);
        EXPECT_EQ(positions(l), c.expect) << c.index << " " << c.x;
    }
}

TEST(PeakList, DeleteCutPackMerge) {
    PeakList l = at({10, 20, 30});
    // An offset of 0.001 is already too far to match, so the list keeps its three peaks.
    peak_list_delete_near(l, 20.001f);
    EXPECT_EQ(l.size(), 3u);
    peak_list_delete_near(l, 20.0f);
    EXPECT_EQ(positions(l), (std::vector<float>{10, 30}));

    l = at({10, 20, 30, 40});
    // Rows are counted in the list as it was before the call: 0 and 2 remove 10 and 30, and 9,
    // past the end, is ignored.
    peak_list_delete_rows(l, {0, 2, 9});
    EXPECT_EQ(positions(l), (std::vector<float>{20, 40}));

    l = at({10, 20, 30, 40});
    // The last argument turns the cut to the outside. Since the limits 20 and 30 are cut in either
    // sense, nothing survives here, while the plain cut below leaves 10 and 40.
    peak_list_cut_range(l, 20, 30, kDeleteMark, true);  // limits count as outside
    peak_list_pack(l);
    EXPECT_TRUE(l.empty());
    l = at({10, 20, 30, 40});
    peak_list_cut_range(l, 20, 30, kDeleteMark);
    peak_list_pack(l);
    EXPECT_EQ(positions(l), (std::vector<float>{10, 40}));

    // 10.06 is 0.06 from the first peak but 0.03 from its neighbour, and it still goes: closeness
    // carries along the chain.
    l = at({10.00f, 10.03f, 10.06f, 11.0f});
    peak_list_merge_close(l, 0.05f);
    EXPECT_EQ(positions(l), (std::vector<float>{10.00f, 11.0f}));
}

TEST(PeakList, ThresholdAndSort) {
    PeakList l = {peak(1, 1000), peak(2, 20), peak(3, 10)};
    int count = -1;
    // The threshold is a fraction of the strongest peak: 0.015 of 1000 is 15, so 20 stays and 10
    // goes.
    peak_list_threshold(l, 0.015f, count, 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(positions(l), (std::vector<float>{1, 2}));
    peak_list_threshold(l, 0.0f, count, 1);
    EXPECT_EQ(count, 2);

    l = {peak(1, 5), peak(2, 9), peak(3, 7)};
    // Key 2 is the intensity, key 1 is 2θ, and a minus sign sorts downwards: 9, 7, 5. Key 4 leaves
    // this list as it stands.
    peak_list_sort(l, -2);
    EXPECT_EQ(positions(l), (std::vector<float>{2, 3, 1}));
    peak_list_sort(l, 4);
    EXPECT_EQ(positions(l), (std::vector<float>{2, 3, 1}));
    peak_list_sort(l, 1);
    EXPECT_EQ(positions(l), (std::vector<float>{1, 2, 3}));
}

TEST(PeakList, WidthForANewPeak) {
    EXPECT_EQ(peak_list_fwhm_at({}, 5), 0.2f);
    EXPECT_EQ(peak_list_fwhm_at({peak(20, 0, 0.1f)}, 50), 0.1f);
    const PeakList l = {peak(10, 0, 0.1f), peak(20, 0, 0.3f)};
    EXPECT_FLOAT_EQ(peak_list_fwhm_at(l, 9), 0.1f);
    // Between two peaks the plain mean of their widths is taken, (0.1 + 0.3) / 2; weighting by
    // distance would give 0.14 at 12.
    EXPECT_FLOAT_EQ(peak_list_fwhm_at(l, 12), 0.2f);
    EXPECT_FLOAT_EQ(peak_list_fwhm_at(l, 21), 0.3f);
}

TEST(PeakList, PatternLookupsUseNearestPoint) {
    const std::vector<float> x = {10, 11, 12, 13, 14};
    const std::vector<float> y = {1, 5, 9, 5, 1};
    EXPECT_EQ(pattern_value_at(11.5f, x, y), 9.0f);  // halfway: higher index
    const std::vector<float> b(5, 1.0f);
    PEAK_TYPE p = peak(12, 0, 0.5f);
    peak_intensity_from_pattern(p, x, y, &b);
    EXPECT_EQ(p.intensity, 8.0f);
    // By trapezoids this is (4 + 8) / 2 + (8 + 4) / 2 = 12; a plain sum of the three points would
    // give 16.
    peak_area_from_pattern(p, x, y, &b);  // points 11..13 net 4, 8, 4
    EXPECT_FLOAT_EQ(p.area, 12.0f);
}

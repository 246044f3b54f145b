// Bins, histograms, mean per bin.
#include "core/util/binning.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace numarray;

TEST(Binning, IndexAndCentre) {
    struct Case { double v; int bin; };
    // Five bins of width 2 cover 0 to 10. The upper edge itself belongs to the last bin, a value
    // below the range gives -1 and one above gives the bin count, 5.
    for (Case c : {Case{2.5, 1}, Case{0, 0}, Case{10, 4}, Case{-1, -1}, Case{11, 5}, Case{1.999, 0}})
        EXPECT_EQ(bin_index(0.0, 10.0, c.v, 5), c.bin) << c.v;
    EXPECT_EQ(bin_index(0.0f, 10.0f, 10.0f, 5), 4);
    EXPECT_DOUBLE_EQ(bin_centre(0.0, 10.0, 0, 5), 1.0);
}

TEST(Binning, HistogramsMasksWeights) {
    const std::vector<double> x{1, 2, 2, 9, 10, 11};
    std::vector<double> centres(5), counts(5);
    // 9 and 10 share the last bin and 11 is left out; each call sets counts afresh.
    histogram(x, 0.0, 10.0, 5, centres, counts);
    EXPECT_EQ(counts, (std::vector<double>{1, 2, 0, 0, 2}));
    EXPECT_EQ(centres, (std::vector<double>{1, 3, 5, 7, 9}));
    const std::vector<bool> mask{true, false, true, true, true, true};
    histogram(x, 0.0, 10.0, 5, centres, counts, &mask);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    const std::vector<double> w{0.5, 1, 1, 1, 1, 1};
    histogram(x, 0.0, 10.0, 5, centres, counts, nullptr, w);
    EXPECT_EQ(counts[0], 0.5);

    const std::vector<float> px{1, 9}, py{1, 9};
    numutil::MatrixF c2;
    histogram_2d(2, px, py, 0, 10, 0, 10, 2, 2, c2);
    EXPECT_EQ(c2.data, (std::vector<float>{1, 0, 0, 1}));
    // With no points the matrix is still cleared of the earlier counts.
    histogram_2d(0, px, py, 0, 10, 0, 10, 2, 2, c2);
    EXPECT_EQ(c2.data, (std::vector<float>{0, 0, 0, 0}));

    std::vector<double> bc(2), means(2);
    bin_mean(3, std::vector<double>{1, 2, 8}, std::vector<double>{10, 20, 30}, 2, 0, 10, bc, means);
    EXPECT_EQ(means, (std::vector<double>{15, 30}));
    EXPECT_EQ(bc, (std::vector<double>{2.5, 7.5}));
    std::vector<double> bc3(3), means3(3);
    // Bins are now 10/3 wide: 1 and 2 fall in the first, 8 in the third, and the mean of the empty
    // middle one is NaN.
    bin_mean(3, std::vector<double>{1, 2, 8}, std::vector<double>{10, 20, 30}, 3, 0, 10, bc3, means3);
    EXPECT_TRUE(std::isnan(means3[1]));
}

// Labelled matrix and vector printers, integer and plain matrix printers.
#include "core/util/printers.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "core/util/units.hpp"

using namespace printers;

namespace {
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops the line ends, so the final newline adds no entry, while a blank line inside
    // the output is kept as an empty string.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
}  // namespace

TEST(Printers, MatrixInBlocksOfColumns) {
    const int n = 12;
    numutil::MatrixD m(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m(i, j) = i + 0.5 * j;
    std::vector<std::string> labels;
    for (int i = 0; i < n; ++i) labels.push_back(i == 0 ? "a" : "p" + std::to_string(i + 1));

    testing::internal::CaptureStdout();
    print_labelled_matrix(m, labels, 7, fileutil::kStdoutUnit);
    const auto out = lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(out.size(), 3u * (1 + n));  // blocks of 5, 5 and 2 columns
    // Heads from the fifteenth character, each label centred in 14.
    EXPECT_EQ(out[0].substr(0, 14), std::string(14, ' '));
    // One letter in 14 columns leaves 13 blanks, and the odd one goes to the right: six before,
    // seven after.
    EXPECT_EQ(out[0].substr(14, 14), "      a       ");
    EXPECT_EQ(out[0].size(), 14u + 5 * 14);
    EXPECT_EQ(out[1].substr(0, 2), " a");
    // Each block is a head and n rows, so the third head is at index 2 * 13 = 26, with only two
    // columns left to name.
    EXPECT_EQ(out[2 * (n + 1)].size(), 14u + 2 * 14);
    // Row line i shows element (j, i): row "p2" in the first block.
    EXPECT_EQ(out[2].substr(0, 3), " p2");
    // The second cell of the row starts at 14 + 14 = 28 and holds m(1, 1) = 1 + 0.5 * 1 = 1.5.
    EXPECT_NE(out[2].substr(14 + 14, 14).find("1.5"), std::string::npos) << out[2];

    testing::internal::CaptureStdout();
    print_labelled_matrix(m, labels, 7, fileutil::kStdoutUnit, "Hessian");
    const auto titled = lines(testing::internal::GetCapturedStdout());
    // A title adds two lines in front, one blank and one with the text, and leaves the number of
    // matrix lines unchanged.
    ASSERT_EQ(titled.size(), 2u + out.size());
    EXPECT_EQ(titled[0], "");
    EXPECT_EQ(titled[1].size(), 86u);
    EXPECT_NE(titled[1].find("Hessian"), std::string::npos);
}

TEST(Printers, LongLabelIsOverwrittenByTheCells) {
    numutil::MatrixD m(1, 1, 2.0);
    const std::vector<std::string> labels{"averyveryverylonglabel"};
    testing::internal::CaptureStdout();
    print_labelled_matrix(m, labels, 3, fileutil::kStdoutUnit);
    const auto out = lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(out.size(), 2u);
    // One blank and the first 13 letters of the label fill the 14 columns before the cells; the
    // rest is lost.
    EXPECT_EQ(out[1].substr(0, 14), " averyveryvery");
    EXPECT_NE(out[1].substr(14, 10), "longlabel ");
}

TEST(Printers, VectorAndIntegerMatrix) {
    const std::vector<double> v{1, 2, 3};
    const std::vector<std::string> labels{"x", "y", "z"};
    testing::internal::CaptureStdout();
    print_labelled_vector(v, labels, 7, fileutil::kStdoutUnit);
    const auto out = lines(testing::internal::GetCapturedStdout());
    // Three values fit in one block, so there is one head and one line of values.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].size(), 14u + 3 * 14);

    numutil::Matrix<int> im(2, 3);
    // Each integer gets six columns; 1234567 has seven digits and turns into asterisks.
    im(0, 0) = 1, im(0, 1) = -22, im(0, 2) = 333, im(1, 0) = 4, im(1, 1) = 5, im(1, 2) = 1234567;
    testing::internal::CaptureStdout();
    print_int_matrix(im, fileutil::kStdoutUnit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "     1   -22   333\n"
              "     4     5******\n");
}

TEST(PrintMatrix, ColumnsAsLines) {
    numutil::MatrixD a(2, 3);
    // Each matrix column is printed as one line, in nine-character fields with five decimals.
    // 12345 would need 11 characters and becomes asterisks, and -1e-7 rounds to zero but keeps its
    // sign.
    a(0, 0) = 1, a(1, 0) = -0.5, a(0, 1) = 123.456789, a(1, 1) = 12345, a(0, 2) = 0, a(1, 2) = -1e-7;
    testing::internal::CaptureStdout();
    print_matrix(a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  1.00000  -0.50000 \n"
              "123.45679 ********* \n"
              "  0.00000  -0.00000 \n");
}

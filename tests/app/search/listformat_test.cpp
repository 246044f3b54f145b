// The stored list form, written as the builders write it and read back as
// the search reads it: the same values, in any locale.
#include "app/dbfiles/listformat.hpp"
#include "app/search/rowdecoding.hpp"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cstdint>
#include <vector>

// Writes number lists through listformat and reads them back through the search's decoders, under
// a German locale for both Qt and the C library. The expected texts are fixed, so a decimal comma
// or a changed digit count fails before the reading starts.
TEST(StoredLists, WhatTheBuildersWriteTheSearchReadsBack) {
    // A decimal-comma locale must change nothing.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Where this locale isn't installed, setlocale changes nothing and only the Qt half is tested.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const float d[] = {3.1355f, 1.920171f, 0.5f, 12.0f};
    const int order[] = {3, 0, 2, 1};
    const QString list = listformat::listText(d, order, 4);
    EXPECT_EQ(list, "12.000000,3.135500,0.500000,1.920171,");
    const std::int32_t h[] = {1, -2, 10};
    EXPECT_EQ(listformat::listText(h, nullptr, 3), "1,-2,10,");
    // Takes the first three as given, unsorted: the larger 12.0 stays out.
    EXPECT_EQ(listformat::strongestText(d, 3), "3.135500,1.920171,0.500000");
    EXPECT_FALSE(listformat::strongestText(d, 0).isNull());
    EXPECT_TRUE(listformat::strongestText(d, 0).isEmpty());

    std::vector<double> read;
    const QByteArray bytes = list.toLatin1();
    rowdecode::numberBytes(bytes.constData(), int(bytes.size()), read);
    ASSERT_EQ(read.size(), 4u);
    // Compared with the six-decimal text, not the float: 3.1355f widened to double isn't 3.1355.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read[std::size_t(i)], listformat::formatReal(double(d[order[i]])).toDouble()) << i;
    EXPECT_EQ(decodeNumberList(bytes), QList<double>(read.begin(), read.end()));
    EXPECT_EQ(decodeIntList(listformat::listText(h, nullptr, 3)), (QList<int>{1, -2, 10}));
    EXPECT_EQ(parseStrongestDValues(listformat::strongestText(d, 3), 3), (QList<double>{3.1355, 1.920171, 0.5}));
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
}

// The read-out fields below the plot: whole or cut with "…" at every width
// they are given, the whole text in the tip, both gone with the text; and
// the row's share of its width among the three.
#include "app/plot/readouts.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QWidget>

#include <numeric>

namespace {

constexpr QChar kEllipsis(0x2026);

// What the field shows is its whole text, or a beginning of it and "…",
// and what it shows fits it.
void expectWholeOrCut(const ReadoutLabel& field, const QString& whole) {
    const QString shown = field.text();
    EXPECT_EQ(field.toolTip(), whole);
    if (shown != whole) {
        ASSERT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
        EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
    }
    EXPECT_LE(field.fontMetrics().horizontalAdvance(shown), field.contentsRect().width()) << shown.toStdString();
}

TEST(ReadoutField, IsCutAgainAtEveryWidthAndEmptiedWithItsTip) {
    QWidget row;
    ReadoutLabel field(&row);
    field.setFrameShape(QFrame::Panel);
    row.show();
    const QString whole = "Refl: #4 H: 1 K: 0 L: 2 2θ: 47.540771484375 d: 1.9110690355300903 Phase: 0";
    field.resize(120, 20);
    field.setReadout(whole);
    EXPECT_TRUE(field.text().endsWith(kEllipsis));
    expectWholeOrCut(field, whole);
    // The width it asks for shows it whole; narrower again, it is cut again.
    field.resize(field.sizeHint().width(), 20);
    EXPECT_EQ(field.text(), whole);
    field.resize(200, 20);
    EXPECT_TRUE(field.text().endsWith(kEllipsis));
    expectWholeOrCut(field, whole);
    EXPECT_LT(field.minimumSizeHint().width(), 40);

    field.setReadout({});
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_TRUE(field.toolTip().isEmpty());
    // Emptied as a plain label, it stays empty and shows no tip.
    field.setReadout(whole);
    field.clear();
    field.resize(400, 20);
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_TRUE(field.toolTip().isEmpty());
    field.setToolTip(whole);
    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), QPoint(5, 5));
    EXPECT_TRUE(QCoreApplication::sendEvent(&field, &tip));
    EXPECT_FALSE(tip.isAccepted());
}

// The leading read-out, the point's (the middle need) or the reflection's
// (the pointer over a row of ticks), keeps its whole text, or all of the
// row but the least the other two keep; those share the rest, the cursor's
// two parts to the other's one when the reflection's leads.
TEST(ReadoutRow, SharesTheWidthLeadingReadOutFirst) {
    struct Case {
        const char* name;
        int lead;
        int width;
        std::array<int, 3> needs;
        std::array<int, 3> widths;
    };
    const Case cases[] = {
        {"all whole, the rest one part to two", 1, 1700, {300, 800, 480}, {340, 800, 560}},
        {"the point whole, the rest shared", 1, 1188, {312, 797, 485}, {130, 797, 261}},
        {"the point whole, the others at the least", 1, 865, {317, 797, 485}, {22, 797, 46}},
        {"the point takes all but the least of the others", 1, 608, {312, 797, 485}, {22, 564, 22}},
        {"the others need little", 1, 1000, {50, 2000, 60}, {22, 956, 22}},
        {"the cursor takes what the reflection leaves", 1, 1000, {2000, 100, 100}, {800, 100, 100}},
        {"narrower than the least", 1, 30, {50, 50, 50}, {10, 10, 10}},
        {"no room", 1, 0, {50, 50, 50}, {0, 0, 0}},
        {"led by the reflection, all whole", 2, 1700, {300, 800, 480}, {380, 840, 480}},
        {"the reflection whole, the cursor two parts", 2, 688, {312, 797, 485}, {136, 67, 485}},
        {"the reflection whole, the others at the least", 2, 529, {317, 797, 485}, {22, 22, 485}},
        {"the reflection takes all but the least of the others", 2, 300, {312, 797, 485}, {22, 22, 256}},
    };
    for (const Case& c : cases) {
        const std::array<int, 3> w = readoutWidths(c.width, c.needs, 22, c.lead);
        EXPECT_EQ(w, c.widths) << c.name;
        EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), c.width) << c.name;
    }
}

// In a row the three fields take the shares the row gives and each shows
// its text whole or cut, however the texts and the row's width change.
TEST(ReadoutRow, EachFieldShowsItsTextWholeOrCut) {
    QWidget row;
    auto* layout = new ReadoutRowLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    row.setLayout(layout);
    ReadoutLabel* fields[3];
    for (ReadoutLabel*& f : fields) {
        f = new ReadoutLabel(&row);
        f->setFrameShape(QFrame::Panel);
        layout->addWidget(f);
    }
    const QString texts[3] = {"2θ: 47.56431703380843 I: -24.789760826989543",
                              "Count: #865 (47.576148986816406, 209.0074920654297) d: 1.9097304031395663 "
                              "Graph: TiO2_0p4009-ZnO_0p6010--2min.xrdml",
                              "Refl: #4 H: 1 K: 0 L: 2 2θ: 47.540771484375 d: 1.9110690355300903 Phase: 0"};
    row.show();
    EXPECT_LT(row.minimumSizeHint().width(), 120);  // the read-outs never widen the window
    for (int width : {1700, 1200, 880, 620, 300}) {
        row.resize(width, 30);
        for (int i = 0; i < 3; ++i) fields[i]->setReadout(texts[i]);
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(width);
            expectWholeOrCut(*fields[i], texts[i]);
            EXPECT_GT(fields[i]->width(), 15) << i;
        }
        EXPECT_LE(fields[2]->geometry().right(), width);
    }
}

}  // namespace

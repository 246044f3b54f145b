// The card page: what it shows, what it leaves out, and that nothing from
// the database is taken as markup.
#include "app/shell/cardpage.hpp"

#include <QVariant>

#include <gtest/gtest.h>

namespace {

CardDetails silicon() {
    CardDetails c;
    c.found = true;
    c.id = "9008566";
    c.name = "Silicon";
    c.formula = "Si";
    c.spaceGroup = "F d -3 m";
    c.quality = "C";
    c.rir = "4.7";
    c.a = c.b = c.c = 5.4307;
    c.alpha = c.beta = c.gamma = 90;
    c.volume = 160.16;
    c.z = 8;
    c.crystalDensity = 2.329;
    c.authors = "Hom, T.";
    c.journal = "J. Appl. Cryst.";
    c.journalVolume = "8";
    c.journalYear = 1975;
    c.pageStart = "457";
    c.pageEnd = "458";
    c.dValues = {3.1355, 0.70, 1.9201};  // the middle line is out of reach of Cu Kα1
    c.intensities = {100, 3, 55};
    c.h = {1, 9, 2};
    c.k = {1, 9, 2};
    c.l = {1, 9, 0};
    return c;
}

TEST(CardPage, ShowsIdentityCellReferenceAndLines) {
    const QString html = cardInfoHtml(silicon(), "#1f77b4", 1.54056, "COD");
    EXPECT_TRUE(html.contains("<h3 style='margin:4px 0;color:#1f77b4'>9008566</h3>"));
    EXPECT_TRUE(html.contains("<tr><td><b>Space Group</b></td><td>F d -3 m</td></tr>"));
    EXPECT_TRUE(html.contains("a=5.4307 b=5.4307 c=5.4307 &alpha;=90.000"));
    EXPECT_TRUE(html.contains("<tr><td><b>Z</b></td><td>8</td></tr>"));
    EXPECT_TRUE(html.contains("Hom, T.; J. Appl. Cryst. <b>8</b> (1975) 457-458"));
    EXPECT_TRUE(html.contains("<b>COD Entry</b></td><td><a href='https://www.crystallography.net/cod/9008566.html'>"));
    EXPECT_TRUE(html.contains("Reflections (&lambda; = 1.54056 &Aring;)"));
    EXPECT_TRUE(html.contains("<th>h</th><th>k</th><th>l</th>"));
    // line 1 at 28.442°, line 2 unreachable, line 3 keeps its own 2θ
    EXPECT_TRUE(html.contains("<td align='right'>1</td><td align='right'>28.442</td>"));
    EXPECT_TRUE(html.contains("<td align='right'>2</td><td align='right'>-</td><td align='right'>0.7000</td>"));
    EXPECT_TRUE(html.contains("<td align='right'>3</td><td align='right'>47.302</td>"));
}

TEST(CardPage, LeavesOutEmptyZeroAndUnknownParts) {
    CardDetails c = silicon();
    c.a = 0;
    c.quality = "0";
    c.rir = "0";
    c.authors.clear();
    c.h = {1};
    const QString html = cardInfoHtml(c, "#000000", 1.54056, "PDF2");
    EXPECT_FALSE(html.contains("<b>Cell</b>"));
    EXPECT_FALSE(html.contains("<b>Quality</b>"));
    EXPECT_FALSE(html.contains("<b>RIR</b>"));
    EXPECT_FALSE(html.contains("COD Entry"));
    EXPECT_FALSE(html.contains("<th>h</th>"));
    EXPECT_TRUE(html.contains("<td>J. Appl. Cryst. <b>8</b>"));  // no "; " before the journal
}

// A CIF database stores the RIR as a 32-bit real; the text the database
// hands back carries all the digits of its binary value.
TEST(CardPage, RirIsShownAtThePrecisionItWasStoredIn) {
    const struct {
        QString stored, shown;
    } cases[] = {
        {QVariant(double(7.5255f)).toString(), "7.5255"},  // "7.5255126953125" as read from the file
        {QVariant(double(0.1f)).toString(), "0.1"},
        {QVariant(double(7.5255127f)).toString(), "7.5255"},  // a ratio as computed, to its float's digits
        {" 3.20 ", "3.20"},                 // a PDF-2 card's text stays as written
        {"1.2345678901234", "1.2345678901234"},  // no 32-bit value: as written
        {"n/a", "n/a"},
    };
    for (const auto& c : cases) {
        CardDetails card = silicon();
        card.rir = c.stored;
        EXPECT_TRUE(cardInfoHtml(card, "#000000", 1.54056, "COD")
                        .contains("<tr><td><b>RIR</b></td><td>" + c.shown + "</td></tr>"))
            << c.stored.toStdString();
    }
}

TEST(CardPage, DatabaseTextsAreEscaped) {
    CardDetails c = silicon();
    c.id = "1<img src=x>";
    c.name = "<script>alert(1)</script>";
    c.authors = "O'Brien & <b>Smith</b>";
    c.journal = "<a href='http://evil'>J</a>";
    c.color = "\"red\"";
    const QString html = cardInfoHtml(c, "#000000", 1.54056, "COD");
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_FALSE(html.contains("<img"));
    EXPECT_FALSE(html.contains("<b>Smith</b>"));
    EXPECT_FALSE(html.contains("<a href='http://evil'"));
    EXPECT_TRUE(html.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_TRUE(html.contains("O'Brien &amp; &lt;b&gt;Smith&lt;/b&gt;"));
    // the entry link takes the id percent-encoded
    EXPECT_TRUE(html.contains("cod/1%3Cimg%20src%3Dx%3E.html"));
}

}  // namespace

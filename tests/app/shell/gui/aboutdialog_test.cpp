// The About box and its two small helpers.
#include "app/shell/aboutdialog.hpp"

#include "app/shell/buildinfo.hpp"
#include "tests/app/gui_test_environment.hpp"

#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QUrl>

// Takes the addresses the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // The handler set in the first test finds this slot by its name at run time, so a rename here
    // still compiles but leaves the click undelivered unless the "open" string changes too.
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

TEST(AboutDialog, TheLicenceRowNamesTheLicenceAndOpensItsText) {
    AboutDialog d;
    auto* row = d.findChild<QLabel*>("label_9");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(programLicence().name, "GPL-3.0-or-later");
    EXPECT_EQ(row->text(), makeLinkHtml(programLicence().url, "GPL-3.0-or-later"));

    // A click on the name opens the licence's address.
    UrlCatcher catcher;
    const QUrl url(programLicence().url);
    QDesktopServices::setUrlHandler(url.scheme(), &catcher, "open");
    // The window must be up before the click point is worked out, because the label gets its final
    // geometry from the layout when the dialog is shown.
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Eight pixels in from the left edge lands on the first letters of the link. The middle of the
    // row could fall past the end of the text, where a click hits no link.
    const QPoint onName(row->contentsRect().left() + 8, row->contentsRect().center().y());
    QTest::mouseClick(row, Qt::LeftButton, {}, onName);
    // The handler belongs to the whole process. It goes before the assertions below, since a
    // failing ASSERT returns at once and would leave it set for later tests.
    QDesktopServices::unsetUrlHandler(url.scheme());
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], url);
}

// With no browser on the machine a click on a link is not lost without a
// word: a box says so and gives the address to copy.
TEST(AboutDialog, ALinkNoBrowserOpensGivesItsAddressToCopy) {
    // Set up ahead of the click, so that the box the click raises can be read back from it
    // afterwards.
    PromptRecorder prompts;
    QList<QUrl> tried;
    // Returning false plays the part of a desktop that could not open the address, while the list
    // still shows which address was tried.
    prompts::setUrlHandler([&tried](const QUrl& url) {
        tried.append(url);
        return false;
    });
    AboutDialog d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* row = d.findChild<QLabel*>("label_9");
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->contentsRect().left() + 8, row->contentsRect().center().y()));
    // The lambda refers to the local list, so it must be replaced before the test returns, by a
    // failing ASSERT as well.
    prompts::setUrlHandler({});
    ASSERT_EQ(tried, QList<QUrl>{QUrl(programLicence().url)});
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].icon, QMessageBox::Information);
    EXPECT_TRUE(prompts.asked[0].text.contains("No web browser")) << prompts.asked[0].text.toStdString();
    // The leading newline in the check makes the address stand alone on the last line, easy to
    // select and copy.
    EXPECT_TRUE(prompts.asked[0].text.endsWith("\n" + programLicence().url)) << prompts.asked[0].text.toStdString();
}

TEST(AboutDialog, TitleLinksAndSettingsFile) {
    AboutDialog d;
    EXPECT_EQ(d.windowTitle(), "About " + QCoreApplication::applicationName());
    d.setWebsite("https://example.org/velmo", "");
    EXPECT_EQ(d.findChild<QLabel*>("websiteLabel")->text(), makeLinkHtml("https://example.org/velmo", ""));
    // A build without an address shows none rather than a link to nothing.
    d.setCitation("", "");
    EXPECT_EQ(d.findChild<QLabel*>("citationLabel")->text(), "-");
    // The path differs between machines, so the test asks just that some text is there.
    EXPECT_FALSE(d.findChild<QLabel*>("settingsFileLabel")->text().isEmpty());
}

// Dark pixels (text, logo strokes) inside a rectangle of an image.
int darkPixels(const QImage& image, const QRect& r) {
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=. QRect(250,
    // 132, 200, 26) covers rows 132 to 157 and columns 250 to 449. Each comparison adds 1 or 0 to
    // the count.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += qGray(image.pixel(x, y)) < 90;
    return n;
}

TEST(AboutDialog, TheBannerCarriesNameVersionBuildAndLogos) {
    AboutDialog d;
    const QImage bare(":/images/images/about.png");
    ASSERT_FALSE(bare.isNull());
    const QPixmap shown = d.findChild<QLabel*>("aboutLabel")->pixmap();
    // Equal sizes let the same rectangle be counted in both the bare and the painted image.
    ASSERT_EQ(shown.size(), bare.size());
    EXPECT_EQ(d.findChild<QLabel*>("aboutLabel")->size(), bare.size());
    const QImage painted = shown.toImage();
    // "velmo Version ..." from (250, 155), the build lines from 185 to 225.
    const QRect title(250, 132, 200, 26), build(250, 172, 300, 56);
    // The title area starts with no dark pixels, so a plain count is enough there. The build lines
    // and logos are measured as a gain over the bare image, which allows for dark artwork already
    // in those places.
    EXPECT_EQ(darkPixels(bare, title), 0);
    EXPECT_GT(darkPixels(painted, title), 200);
    EXPECT_GT(darkPixels(painted, build), darkPixels(bare, build) + 200);
    // Both logos land in their rectangles.
    for (const QRect& logo : {QRect(270, 290, 179, 114), QRect(440, 300, 208, 66)})
        EXPECT_GT(darkPixels(painted, logo), darkPixels(bare, logo) + 100) << logo.x();
}

TEST(AboutDialog, TheProgramsImagesAreCompiledIn) {
    for (const char* name :
         {"velmo.png", "about.png", "logo_KVT_compatto.png", "logo_Wq.png", "load_entry.png", "accept_entry.png",
          "delete_entry.png", "quit.png", "addpoint.png", "deletepoint.xpm", "addpeak.xpm", "delpeak.xpm",
          "search_match.png", "filter.png", "search_match_options.png", "change_color.png",
          "computermousecursor.png", "horizontal_zoom.png", "rectangle_zoom.png", "pan_121784.png", "reset_zoom.xpm",
          "autoscale.xpm", "legendaon.xpm", "legendaoff.xpm", "stop.png"}) {
        const QPixmap image(QStringLiteral(":/images/images/") + name);
        // A pixmap is null when the resource is missing or its format cannot be read. EXPECT
        // carries on after a failure, so one run names every bad image.
        EXPECT_FALSE(image.isNull()) << name;
    }
}

TEST(AboutDialog, LinkShowsTheAddressWhenItHasNoText) {
    EXPECT_EQ(makeLinkHtml("https://a.b/c", ""),
              "<html><head/><body><p><a href=\"https://a.b/c\"><span style=\" text-decoration: underline; "
              "color:#0000ff;\">https://a.b/c</span></a></p></body></html>");
    EXPECT_TRUE(makeLinkHtml("https://a.b/c", "page").contains(">page</span>"));
}

TEST(AboutDialog, OnlyAWaitCursorIsLifted) {
    EXPECT_FALSE(restoreWaitCursor());
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    EXPECT_FALSE(restoreWaitCursor());
    // The arrow must still be in place after the refused call, otherwise overrideCursor() would be
    // null here.
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    // Override cursors form a stack. Taking the arrow off first leaves the wait cursor alone on
    // it, so lifting that one gives the null checked at the end.
    QApplication::restoreOverrideCursor();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EXPECT_TRUE(restoreWaitCursor());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace

#include "aboutdialog_test.moc"

// The About box and its two small helpers.
#include "app/shell/aboutdialog.hpp"

#include "tests/app/gui_test_environment.hpp"

#include <QLabel>

namespace {

TEST(AboutDialog, TitleLinksAndSettingsFile) {
    AboutDialog d;
    EXPECT_EQ(d.windowTitle(), "About " + QCoreApplication::applicationName());
    d.setWebsite("https://example.org/velmo", "");
    EXPECT_EQ(d.findChild<QLabel*>("websiteLabel")->text(), makeLinkHtml("https://example.org/velmo", ""));
    EXPECT_FALSE(d.findChild<QLabel*>("settingsFileLabel")->text().isEmpty());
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
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    QApplication::restoreOverrideCursor();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EXPECT_TRUE(restoreWaitCursor());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace

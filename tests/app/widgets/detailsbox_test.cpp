// A box with details, as the end of a database build shows one: the
// details are read whole, in the room of the screen.
#include "app/widgets/prompts.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

// The details of a box (a build's files and reasons) get the room of the
// screen, each line on one line, in a box that can be resized.
TEST(DetailsBox, TheDetailsGetTheRoomOfTheScreen) {
    QStringList lines;
    for (int i = 0; i < 80; ++i) lines << QStringLiteral("/data/cifs/%1.cif: ").arg(9000000 + i) + QString(30, 'w').repeated(4);
    prompts::Question q{QMessageBox::Warning, "Database Created", "78 of 80 CIF files gave cards; 2 refused.",
                        QMessageBox::Ok, QMessageBox::Ok};
    q.details = lines.join('\n');
    bool looked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        [&] {
            EXPECT_TRUE(box->isSizeGripEnabled());
            auto* details = box->findChild<QPlainTextEdit*>("detailsText");
            auto* show = box->findChild<QPushButton*>("showDetails");
            ASSERT_NE(details, nullptr);
            ASSERT_NE(show, nullptr);
            EXPECT_FALSE(details->isVisible());
            show->click();
            QCoreApplication::processEvents();
            EXPECT_TRUE(details->isVisible());
            EXPECT_EQ(details->lineWrapMode(), QPlainTextEdit::NoWrap);
            EXPECT_EQ(details->toPlainText(), q.details);
            const QRect screen = box->screen()->availableGeometry();
            const int widest = details->fontMetrics().horizontalAdvance(lines.front());
            EXPECT_GE(details->viewport()->width(), std::min(widest, screen.width() * 3 / 4));
            EXPECT_GE(details->height(), screen.height() / 2);
            EXPECT_LE(box->frameGeometry().width(), screen.width());
            EXPECT_GT(box->maximumWidth(), box->width());  // it can be made larger still
            looked = true;
        }();
        // Closed with its OK button, whatever was found.
        if (auto* buttons = box->findChild<QDialogButtonBox*>(); buttons && buttons->button(QDialogButtonBox::Ok))
            buttons->button(QDialogButtonBox::Ok)->click();
        else
            box->done(0);
    });
    EXPECT_EQ(prompts::ask(nullptr, q), QMessageBox::Ok);
    EXPECT_TRUE(looked);
}

}  // namespace

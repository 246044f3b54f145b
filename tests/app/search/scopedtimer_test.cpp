// The timing line of a scope, as the logger writes it.
#include "app/search/scopedtimer.hpp"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

namespace {

// At namespace scope because a Qt message handler is a plain function pointer and cannot carry
// state; SetUp empties it so that counts and indexes start afresh in each test.
QStringList captured;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Messages of another level or category are dropped here, not passed on to the previous
    // handler.
    if (type == QtInfoMsg && QString::fromLatin1(context.category) == QLatin1String("velmo.search"))
        captured << message;
}

class ScopedTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        captured.clear();
        QLoggingCategory::setFilterRules("velmo.search.info=true");
        previous_ = qInstallMessageHandler(capture);
    }
    void TearDown() override {
        qInstallMessageHandler(previous_);
        // Sets a fixed rule; unlike the handler, the earlier filter rules are not saved and put
        // back.
        QLoggingCategory::setFilterRules("velmo.search.info=false");
    }

private:
    QtMessageHandler previous_ = nullptr;
};

TEST_F(ScopedTimerTest, WritesTheQuotedLabelAndSeconds) {
    { ScopedTimer timer("DbResultsWidget::setResults"); }
    // The inner block has ended, so the timer is already destroyed; the assertion also guards the
    // captured[0] read below.
    ASSERT_EQ(captured.size(), 1);
    // The seconds with three decimals, whatever the block took on a loaded machine.
    static const QRegularExpression form(
        QStringLiteral("^\"DbResultsWidget::setResults\" elapsed time: \"[0-9]+\\.[0-9]{3}\" sec$"));
    EXPECT_TRUE(form.match(captured[0]).hasMatch()) << captured[0].toStdString();
}

TEST_F(ScopedTimerTest, EmptyLabelAndLeavingThroughAnException) {
    { ScopedTimer timer(QString{}); }
    try {
        // Stack unwinding destroys this timer before the catch block is entered, which gives the
        // second captured line.
        ScopedTimer timer("throwing block");
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(captured.size(), 2);
    EXPECT_TRUE(captured[0].startsWith("Elapsed time: \"")) << captured[0].toStdString();
    EXPECT_TRUE(captured[0].endsWith("\" sec"));
    EXPECT_TRUE(captured[1].startsWith("\"throwing block\" elapsed time: \"")) << captured[1].toStdString();
}

}  // namespace

// The timing line of a scope, as the logger writes it.
#include "app/search/scopedtimer.hpp"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

#include <stdexcept>

namespace {

QStringList captured;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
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
        QLoggingCategory::setFilterRules("velmo.search.info=false");
    }

private:
    QtMessageHandler previous_ = nullptr;
};

TEST_F(ScopedTimerTest, WritesTheQuotedLabelAndSeconds) {
    { ScopedTimer timer("DbResultsWidget::setResults"); }
    ASSERT_EQ(captured.size(), 1);
    // A block far under a millisecond: zero seconds with three decimals.
    EXPECT_EQ(captured[0], QStringLiteral("\"DbResultsWidget::setResults\" elapsed time: \"0.000\" sec"));
}

TEST_F(ScopedTimerTest, EmptyLabelAndLeavingThroughAnException) {
    { ScopedTimer timer(QString{}); }
    try {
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

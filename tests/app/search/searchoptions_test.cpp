// The switches of the stored search options: what the settings file can
// hold, and what a damaged value gives.
#include "app/search/searchoptions.hpp"
#include "tests/app/search/fakecore.hpp"

#include <gtest/gtest.h>

#include <QSettings>

#include <algorithm>

namespace {

TEST(SearchOptionSwitches, UnusableValuesTakeTheirDefaultWithOneWarning) {
    QSettings().remove("SearchOptions");
    FakeCore core;
    core.peaks = {{28.44, 1000, 0.1}};
    setPatternCore(&core);
    const double automatic = SearchOptionSettings::delta2theta();
    QSettings().setValue("SearchOptions/delta2theta", 0.2);

    // What the settings file writes, and its other spellings, are read.
    struct Good { QVariant stored; bool expected; } good[] = {
        {true, true}, {false, false}, {"true", true}, {"false", false}, {"False", false}, {" TRUE ", true},
        {"1", true}, {"0", false}};
    for (const Good& g : good) {
        QSettings().setValue("SearchOptions/checkStrongest", g.stored);
        testing::internal::CaptureStderr();
        EXPECT_EQ(SearchOptionSettings::checkStrongest(), g.expected) << g.stored.toString().toStdString();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }

    // An empty value or a typo is no switch: the default (on), and one
    // warning naming the key however often it is read.
    struct Bad { const char* key; const char* stored; bool (*get)(); } bad[] = {
        {"checkStrongest", "", &SearchOptionSettings::checkStrongest},
        {"checkDeleted", "yes please", &SearchOptionSettings::checkDeleted},
        {"residualSearching", "2", &SearchOptionSettings::residualSearching},
    };
    for (const Bad& b : bad) {
        QSettings().setValue(QStringLiteral("SearchOptions/") + b.key, b.stored);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(b.get()) << b.key;
        EXPECT_TRUE(b.get()) << b.key;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(std::string("\"SearchOptions/") + b.key + "\""), std::string::npos) << err;
    }

    // An empty "delta2thetaAuto=" keeps the automatic tolerance on.
    QSettings().setValue("SearchOptions/delta2thetaAuto", "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(SearchOptionSettings::delta2theta(), automatic);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"SearchOptions/delta2thetaAuto\""), std::string::npos);
    QSettings().setValue("SearchOptions/delta2thetaAuto", "false");
    EXPECT_EQ(SearchOptionSettings::delta2theta(), 0.2);

    setPatternCore(nullptr);
    QSettings().remove("SearchOptions");
}

}  // namespace

// Process set-up shared by the Qt test programs: an application object (for
// Qt SQL) and a settings store of their own in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

class QtTestEnvironment : public ::testing::Environment {
public:
    /// programName must outlive the test run (a string literal).
    explicit QtTestEnvironment(char* programName) { argv_[0] = programName; }
    void SetUp() override {
        app_ = new QCoreApplication(argc_, argv_);
        QCoreApplication::setOrganizationName("WqTest");
        QCoreApplication::setApplicationName("velmo-test");
        QLoggingCategory::setFilterRules("velmo.search.info=false");  // keep test logs short
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    void TearDown() override { delete app_; }

private:
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    QCoreApplication* app_ = nullptr;
    QTemporaryDir dir_;
};

// Process set-up of the build tests: an application object (for Qt SQL)
// and a settings store of their own in a temporary folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

namespace {

class BuildEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_dbbuild";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
        QCoreApplication::setOrganizationName("WqTest");
        QCoreApplication::setApplicationName("velmo-dbbuild-test");
        QLoggingCategory::setFilterRules("velmo.search.info=false\nvelmo.dbbuild.info=false");
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    void TearDown() override { delete app_; }

private:
    QCoreApplication* app_ = nullptr;
    QTemporaryDir dir_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new BuildEnvironment);

}  // namespace

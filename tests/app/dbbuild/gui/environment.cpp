// Process set-up of the database dialog tests: the widget test environment
// with a home folder of its own (the create dialog proposes folders there).
#include "tests/app/gui_test_environment.hpp"

#include <QTemporaryDir>

namespace {

class DialogTestEnvironment : public GuiTestEnvironment {
public:
    using GuiTestEnvironment::GuiTestEnvironment;
    void SetUp() override {
        qputenv("HOME", home_.path().toLocal8Bit());
        GuiTestEnvironment::SetUp();
        QLoggingCategory::setFilterRules("velmo.search.info=false\nvelmo.dbbuild.info=false");
    }

private:
    QTemporaryDir home_;
};

char programName[] = "test_dbbuild_gui";
const auto* registered = ::testing::AddGlobalTestEnvironment(new DialogTestEnvironment(programName));

}  // namespace

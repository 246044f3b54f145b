// Process set-up of the shared widget tests.
#include "tests/app/gui_test_environment.hpp"

namespace {

char programName[] = "test_widgets";
const auto* registered = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment(programName));

}  // namespace

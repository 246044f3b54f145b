// Process set-up of the window tests.
#include "tests/app/gui_test_environment.hpp"

namespace {

char programName[] = "test_shell_gui";
const auto* registered = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment(programName));

}  // namespace

// Process set-up of the result-view tests.
#include "tests/app/gui_test_environment.hpp"

namespace {

char programName[] = "test_results";
const auto* registered = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment(programName));

}  // namespace

// Process set-up of the search widget tests.
#include "tests/app/gui_test_environment.hpp"

namespace {

char programName[] = "test_search_gui";
const auto* registered = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment(programName));

}  // namespace

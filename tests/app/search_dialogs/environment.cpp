// Process set-up of the search dialog tests.
#include "tests/app/gui_test_environment.hpp"

namespace {

char programName[] = "test_search_dialogs";
const auto* registered = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment(programName));

}  // namespace

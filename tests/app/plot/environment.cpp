/*
 * Registers the GUI environment during static initialisation, before any test runs.
 */
#include "tests/app/gui_test_environment.hpp"

namespace {
char programName[] = "test_plot";
const auto* env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment(programName));
}  // namespace

// Process set-up of the shell tests.
#include "tests/app/qt_test_environment.hpp"

namespace {

char programName[] = "test_shell";
const auto* registered = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment(programName));

}  // namespace

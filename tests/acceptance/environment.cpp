// Process set-up of the acceptance tests.
#include "tests/app/qt_test_environment.hpp"

namespace {

char programName[] = "test_acceptance";
const auto* registered = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment(programName));

}  // namespace

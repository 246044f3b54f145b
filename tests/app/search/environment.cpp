// Process set-up of the search tests.
#include "tests/app/qt_test_environment.hpp"

namespace {

char programName[] = "test_search";
const auto* registered = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment(programName));

}  // namespace

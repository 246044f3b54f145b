// Process set-up of the database files' tests.
#include "tests/app/qt_test_environment.hpp"

namespace {

char programName[] = "test_dbfiles";
const auto* registered = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment(programName));

}  // namespace

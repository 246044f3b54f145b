# The layer check's own test: run it on the small tree of fixture/ and
# require that it fails naming exactly the arrows that climb there.
#   cmake -DCHECK_SCRIPT=<check_layer_order.cmake> -DFIXTURE_DIR=<fixture> -P check_layer_order_test.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DVELMO_SOURCE_DIR=${FIXTURE_DIR}" -P "${CHECK_SCRIPT}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
set(text "${out}${err}")

if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with climbing includes:\n${text}")
endif()

set(expected
  "core/low/down.hpp includes core/high/up.hpp: core/low climbs to core/high"
  "core/high/up.hpp includes sub/deeper.hpp: core/high climbs to core/high/sub"
  "core/stray/lost.hpp: its folder is not in the layer order"
  "core/low/CMakeLists.txt names velmo_high: core/low climbs to core/high"
  # Tests: a climbing include, one through a shared helper of tests/core,
  # a climbing library, a folder that mirrors no layer, and a test file
  # included by the code.
  "tests/core/low/climbing_test.cpp includes core/high/up.hpp: core/low climbs to core/high"
  "tests/core/low/climbing_test.cpp includes tests/core/shared.hpp: core/low climbs to core/high"
  "tests/core/low/CMakeLists.txt names velmo_top: core/low climbs to app/top"
  "tests/stray/lost_test.cpp: its folder is not in the layer order"
  "tests/stray/CMakeLists.txt names velmo_low: its folder is not in the layer order"
  "core/low/down.hpp includes tests/core/low/low_fixture.hpp: core/low includes a test file"
  "10 arrow\\(s\\) climb")
foreach(line IN LISTS expected)
  if(NOT text MATCHES "${line}")
    message(FATAL_ERROR "the check did not report \"${line}\":\n${text}")
  endif()
endforeach()

# Down, same-folder, indented, relative-upward and generated includes, and
# names in comments, are not arrows that climb; nor are a test's includes of
# its own and lower layers and of helpers no higher, a helper's own
# includes, and the whole program's tests.
set(unexpected "same.hpp:" "deeper.hpp includes" "window.cpp" " core/low/CMakeLists.txt names velmo_top"
  "app/top/CMakeLists.txt" "core/high/CMakeLists.txt" "same_generated"
  "low_fixture.hpp includes" "climbing_test.cpp includes core/low" "climbing_test.cpp includes low_fixture"
  "high_test.cpp" "shared.hpp includes" "plain.hpp" "run_test.cpp" "tests/CMakeLists.txt" "test_high")
foreach(word IN LISTS unexpected)
  if(text MATCHES "${word}")
    message(FATAL_ERROR "the check reported an arrow that points down (${word}):\n${text}")
  endif()
endforeach()
message(STATUS "the layer check fails on the climbing arrows of its fixture and on nothing else")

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
  "4 arrow\\(s\\) climb")
foreach(line IN LISTS expected)
  if(NOT text MATCHES "${line}")
    message(FATAL_ERROR "the check did not report \"${line}\":\n${text}")
  endif()
endforeach()

# Down, same-folder, indented, relative-upward and generated includes, and
# names in comments, are not arrows that climb.
set(unexpected "same.hpp:" "deeper.hpp includes" "window.cpp" "velmo_top" "velmo_low:" "same_generated")
foreach(word IN LISTS unexpected)
  if(text MATCHES "${word}")
    message(FATAL_ERROR "the check reported an arrow that points down (${word}):\n${text}")
  endif()
endforeach()
message(STATUS "the layer check fails on the climbing arrows of its fixture and on nothing else")

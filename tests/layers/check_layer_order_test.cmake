# The layer check's own test: run it on the small tree of fixture/ and
# require that it fails naming exactly the arrows that climb there and the
# includes by which the window would reach the core's state.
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
  # The window: a core header and a bridge header beyond the listed ones,
  # also by a relative name, a test's core header, a listed folder that is
  # not there.
  "app/top/panes/pane.cpp includes core/high/up.hpp: a window folder reaches the core's state only through the call interface"
  "app/top/panes/pane.cpp includes bridge/inner.hpp: a window folder reaches"
  "app/top/panes/pane.cpp includes ../../../core/high/sub/deeper.hpp: a window folder reaches"
  "tests/app/top/panes/pane_test.cpp includes core/high/up.hpp: a window folder reaches"
  "app/top/gone: docs/conventions.md lists it for the window, and it is not in the tree"
  # A room of files below the two that share it: neither reaches back
  # into it, nor the lower of the two into the higher.
  "app/files/store.hpp includes app/reader/reading.hpp: app/files climbs to app/reader"
  "app/reader/reading.hpp includes app/writer/writing.hpp: app/reader climbs to app/writer"
  # Rooms of one folder: a lower room that includes a higher one, a listed
  # folder that is not there; and units that include each other, across a
  # subfolder and across three folders.
  "core/low/room_low.hpp includes core/low/room_high.hpp: the room of core/low/room_low climbs to core/low/room_high"
  "core/gone: docs/conventions.md lists rooms of it, and it is not in the tree"
  "core/high/sub/deeper <-> core/high/up: these units include each other"
  "app/files/store <-> app/reader/reading <-> app/writer/writing: these units include each other"
  "21 arrow\\(s\\) break the rules")
foreach(line IN LISTS expected)
  if(NOT text MATCHES "${line}")
    message(FATAL_ERROR "the check did not report \"${line}\":\n${text}")
  endif()
endforeach()

# Down, same-folder, indented, relative-upward and generated includes, and
# names in comments, are not arrows that climb; nor are a test's includes of
# its own and lower layers and of helpers no higher, a helper's own
# includes, and the whole program's tests; nor a window file's includes of
# the listed headers, a window test's of the bridge's own, and the includes
# of a folder the window list does not name.
set(unexpected "same.hpp:" "deeper.hpp includes" "window.cpp" " core/low/CMakeLists.txt names velmo_top"
  "app/top/CMakeLists.txt" "core/high/CMakeLists.txt" "same_generated"
  "low_fixture.hpp includes" "climbing_test.cpp includes core/low" "climbing_test.cpp includes low_fixture"
  "high_test.cpp" "shared.hpp includes" "plain.hpp" "run_test.cpp" "tests/CMakeLists.txt" "test_high"
  "pane.cpp includes core/low" "pane.cpp includes bridge/velmo_core" "pane_test.cpp includes core/low"
  "pane_test.cpp includes bridge/inner" "inner.hpp includes" "velmo_core.h:" "core/low: docs"
  "writing.hpp includes" "reading.hpp includes app/files" "names velmo_files" "names velmo_reader"
  "room_top_a.cpp includes" "room_high.hpp includes" "core/low/same <->" "room_top_a <->")
foreach(word IN LISTS unexpected)
  if(text MATCHES "${word}")
    message(FATAL_ERROR "the check reported an arrow that points down (${word}):\n${text}")
  endif()
endforeach()
message(STATUS "the layer check fails on the climbing arrows of its fixture and on nothing else")

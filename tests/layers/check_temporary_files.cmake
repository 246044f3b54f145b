# Checks that the tests make their temporary files through the one helper
# for them: testfiles::TempFolder (tests/core/temp_folder.hpp) in the core's
# tests, QTemporaryDir in the Qt tests.  A path built by hand under the
# system's temporary folder, or a fixed name under GoogleTest's TempDir(),
# is shared by every run of the test at once.  Fails with one line per file
# and construct.
#
#   cmake -DVELMO_SOURCE_DIR=<repository root> -P check_temporary_files.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT VELMO_SOURCE_DIR OR NOT IS_DIRECTORY "${VELMO_SOURCE_DIR}/tests")
  message(FATAL_ERROR "temporary files: VELMO_SOURCE_DIR has no tests folder")
endif()
set(helper "tests/core/temp_folder.hpp")
file(GLOB_RECURSE sources RELATIVE "${VELMO_SOURCE_DIR}" "${VELMO_SOURCE_DIR}/tests/*.cpp"
     "${VELMO_SOURCE_DIR}/tests/*.hpp" "${VELMO_SOURCE_DIR}/tests/*.h")
set(faults "")
foreach(source IN LISTS sources)
  if(source STREQUAL helper)
    continue()
  endif()
  file(READ "${VELMO_SOURCE_DIR}/${source}" text)
  foreach(construct IN ITEMS "temp_directory_path" "testing::TempDir")
    string(FIND "${text}" "${construct}" at)
    if(at GREATER -1)
      list(APPEND faults "${source}: ${construct} (use testfiles::TempFolder)")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "temporary files made beside the helper:\n${text}")
endif()

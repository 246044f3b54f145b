# The check of the unreached files on lists that are wrong in each way: one
# file left out, one file a program links, one name that is no file.  It must
# fail and name each.
#   cmake -DCHECK_SCRIPT=<check_unreached_files.cmake> -DVELMO_SOURCE_DIR=<tree>
#         -DVELMO_BINARY_DIR=<build> -DLIST=<list> -DMAPS=<maps> -DAR=<ar> -DWORK=<folder>
#         -P check_unreached_files_test.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${LIST}" text)
string(REPLACE "core/util/quicksort\n" "" text "${text}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/unreached.txt" "${text}core/util/textutil\ncore/util/no_such_file\n")
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DVELMO_SOURCE_DIR=${VELMO_SOURCE_DIR}" "-DVELMO_BINARY_DIR=${VELMO_BINARY_DIR}"
          "-DLIST=${WORK}/unreached.txt" "-DMAPS=${MAPS}" "-DAR=${AR}" -P "${CHECK_SCRIPT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a wrong list:\n${text}")
endif()
foreach(expected
    "core/util/quicksort: no program links it"
    "core/util/textutil: a program links it"
    "core/util/no_such_file: listed, and no library holds such a file")
  string(FIND "${text}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the check does not say \"${expected}\":\n${text}")
  endif()
endforeach()

# The files no program links, as docs/unreached.txt lists them, against the
# link maps of the programs (velmo, velmo-cardworker and the benchmarks):
# a listed file that a program takes, and a file of the core, the bridge or
# the window folders that no program takes and the list does not name, each
# fail the check, and so does a listed name that is no file.
#   cmake -DVELMO_SOURCE_DIR=<tree> -DVELMO_BINARY_DIR=<build> -DLIST=<list>
#         -DMAPS=<program_maps.txt> -DAR=<ar> -P check_unreached_files.cmake
#
# A file is a source of a folder's library (core/util/quicksort for
# core/util/quicksort.cpp); a program takes it when its map names the
# library's member (libvelmo_util.a(quicksort.cpp.o)), which the linker
# takes only for a symbol the program needs.  A name ending in "/" stands
# for every file of that folder.
cmake_minimum_required(VERSION 3.25)

set(faults "")

# What the programs take.
file(STRINGS "${MAPS}" maps)
if(NOT maps)
  message(FATAL_ERROR "${MAPS} names no link map")
endif()
set(reached "")
foreach(map ${maps})
  if(NOT EXISTS "${map}")
    message(FATAL_ERROR "no link map ${map}: build every program first (cmake --build)")
  endif()
  # GNU ld names the archive members it takes in the map's first section;
  # without that section (another linker) the whole map is read.
  file(READ "${map}" text)
  string(FIND "${text}" "\nDiscarded input sections" end)
  if(end GREATER 0)
    string(SUBSTRING "${text}" 0 ${end} text)
  endif()
  string(REGEX MATCHALL "[^ \t\n(]*lib[A-Za-z0-9_]+\\.a\\([A-Za-z0-9_.+-]+\\.cpp\\.o\\)" members "${text}")
  list(REMOVE_DUPLICATES members)
  foreach(m ${members})
    string(REGEX REPLACE "^(.*)/lib[A-Za-z0-9_]+\\.a\\(([A-Za-z0-9_.+-]+)\\.cpp\\.o\\)$" "\\1/\\2" file "${m}")
    string(REPLACE "${VELMO_BINARY_DIR}/" "" file "${file}")
    list(APPEND reached "${file}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES reached)

# Every file of the libraries of the core, the bridge and the window folders.
file(GLOB_RECURSE archives RELATIVE "${VELMO_BINARY_DIR}"
     "${VELMO_BINARY_DIR}/core/*.a" "${VELMO_BINARY_DIR}/bridge/*.a" "${VELMO_BINARY_DIR}/app/*.a")
set(all "")
foreach(a ${archives})
  get_filename_component(dir "${a}" DIRECTORY)
  execute_process(COMMAND "${AR}" t "${VELMO_BINARY_DIR}/${a}" OUTPUT_VARIABLE members RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${AR} cannot list ${a}")
  endif()
  string(REPLACE "\n" ";" members "${members}")
  foreach(m ${members})
    if(m MATCHES "^(.+)\\.cpp\\.o$")
      set(stem "${CMAKE_MATCH_1}")
      if(EXISTS "${VELMO_SOURCE_DIR}/${dir}/${stem}.cpp")
        list(APPEND all "${dir}/${stem}")
      endif()
    endif()
  endforeach()
endforeach()
if(NOT all)
  message(FATAL_ERROR "no library of the core under ${VELMO_BINARY_DIR}")
endif()

# The list: a name a line, "#" to the end of the line a comment.
file(STRINGS "${LIST}" entries)
set(listed "")
foreach(e ${entries})
  string(REGEX REPLACE "#.*" "" e "${e}")
  string(STRIP "${e}" e)
  if(e STREQUAL "")
    continue()
  endif()
  if(e MATCHES "/$")
    set(in_folder "")
    foreach(f ${all})
      string(FIND "${f}" "${e}" at)
      if(at EQUAL 0)
        string(LENGTH "${e}" n)
        string(SUBSTRING "${f}" ${n} -1 rest)
        if(NOT rest MATCHES "/")
          list(APPEND in_folder "${f}")
        endif()
      endif()
    endforeach()
    if(NOT in_folder)
      list(APPEND faults "${e}: listed, and no library holds such a folder")
    endif()
    list(APPEND listed ${in_folder})
  elseif(e IN_LIST all)
    list(APPEND listed "${e}")
  else()
    list(APPEND faults "${e}: listed, and no library holds such a file")
  endif()
endforeach()

foreach(f ${all})
  if(f IN_LIST listed AND f IN_LIST reached)
    list(APPEND faults "${f}: a program links it, and ${LIST} lists it as linked into none")
  elseif(NOT f IN_LIST listed AND NOT f IN_LIST reached)
    list(APPEND faults "${f}: no program links it, and ${LIST} does not list it")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "the files no program links are not as listed:\n  ${text}")
endif()
list(LENGTH listed n)
list(LENGTH all total)
message(STATUS "${n} of ${total} files linked into no program, as listed")

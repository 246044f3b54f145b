# Checks that every arrow of the source tree points down the layer order
# written in docs/conventions.md ("## Layer order", one folder per line,
# lowest first):
#   - each #include "..." of a .cpp/.hpp/.h/.inl under core/, bridge/, app/
#     and tests/ names a header of its own folder or of a lower one;
#   - each CMakeLists.txt there names only libraries of its own folder or of
#     lower ones.
# A file belongs to the longest listed folder that holds it, so a listed
# subfolder would be a layer of its own.  A file of tests/ that no listed
# folder holds stands at the layer of its path without "tests/"
# (tests/core/cards/... at core/cards); the shared helpers of a folder that
# holds layers (tests/core/*.hpp) stand at the highest layer they include,
# and a test including one is held to that.  Fails with one line per arrow
# that climbs, for files of folders not in the list, and for code of core/,
# bridge/ and app/ that includes a file of tests/.  A file of the window
# folders ("## Window folders") includes of core/ and bridge/ only the
# headers and folders of "## What the window includes of the core" (a
# window test also any header of bridge/); every other include there is a
# failure too.
#
#   cmake -DVELMO_SOURCE_DIR=<repository root> -P check_layer_order.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT VELMO_SOURCE_DIR OR NOT IS_DIRECTORY "${VELMO_SOURCE_DIR}")
  message(FATAL_ERROR "layer order: VELMO_SOURCE_DIR is not a folder")
endif()
set(root "${VELMO_SOURCE_DIR}")
set(doc "${root}/docs/conventions.md")
if(NOT EXISTS "${doc}")
  message(FATAL_ERROR "layer order: ${doc} not found")
endif()

# The written order, the window folders and what they include of the core.
# Only headings and list items are read, so the text around them cannot
# disturb the lists.
file(STRINGS "${doc}" doc_lines REGEX "^(## |- `)")
set(section "")
set(layers "")
set(window_folders "")
set(window_includes "")
foreach(line IN LISTS doc_lines)
  if(line MATCHES "^## ")
    if(line MATCHES "^## Layer order[ \t]*$")
      set(section layers)
    elseif(line MATCHES "^## Window folders[ \t]*$")
      set(section window_folders)
    elseif(line MATCHES "^## What the window includes of the core[ \t]*$")
      set(section window_includes)
    else()
      set(section "")
    endif()
  elseif(section AND line MATCHES "^- `([A-Za-z0-9_./-]*[A-Za-z0-9_-])/?`")
    set(folder "${CMAKE_MATCH_1}")
    if(folder IN_LIST ${section})
      message(FATAL_ERROR "layer order: ${folder} is listed twice in docs/conventions.md")
    endif()
    list(APPEND ${section} "${folder}")
  endif()
endforeach()
list(LENGTH layers layer_count)
if(layer_count EQUAL 0)
  message(FATAL_ERROR "layer order: no \"## Layer order\" list in docs/conventions.md")
endif()

# Layer index of a folder (path relative to the root): the longest listed
# folder that holds it; for a folder of tests/ that none holds, the layer of
# its path without "tests/", or -2 where that path holds layers without
# being one (the shared test helpers); else -1.  Results are kept per folder.
function(layer_of_dir dir out)
  if(DEFINED layer_cache_${dir})
    set(${out} "${layer_cache_${dir}}" PARENT_SCOPE)
    return()
  endif()
  set(best -1)
  set(best_len 0)
  set(i 0)
  foreach(l IN LISTS layers)
    string(LENGTH "${l}" len)
    if(len GREATER best_len)
      if(dir STREQUAL l)
        set(best ${i})
        set(best_len ${len})
      else()
        string(FIND "${dir}/" "${l}/" at)
        if(at EQUAL 0)
          set(best ${i})
          set(best_len ${len})
        endif()
      endif()
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  if(best LESS 0 AND dir MATCHES "^tests(/|$)")
    string(REGEX REPLACE "^tests/?" "" mirrored "${dir}")
    if(NOT mirrored STREQUAL "")
      layer_of_dir("${mirrored}" best)
    endif()
    if(best LESS 0)
      foreach(l IN LISTS layers)
        string(FIND "${l}" "${mirrored}/" at)
        if(mirrored STREQUAL "" OR at EQUAL 0)
          set(best -2)
        endif()
      endforeach()
    endif()
  endif()
  set(layer_cache_${dir} ${best} PARENT_SCOPE)
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# True when path (from the root) is one of the listed paths or lies in one.
function(listed_holds path list_name out)
  set(held FALSE)
  foreach(l IN LISTS ${list_name})
    string(FIND "${path}/" "${l}/" at)
    if(at EQUAL 0)
      set(held TRUE)
      break()
    endif()
  endforeach()
  set(${out} ${held} PARENT_SCOPE)
endfunction()

macro(layer_of_file path out)
  get_filename_component(_lo_dir "${path}" DIRECTORY)
  layer_of_dir("${_lo_dir}" ${out})
  set(layer_cache_${_lo_dir} ${${out}})
endmacro()

set(failures "")
set(failure_count 0)
macro(fail text)
  string(APPEND failures "  ${text}\n")
  math(EXPR failure_count "${failure_count} + 1")
endmacro()

# A listed window folder or header that is not there would hold the rule
# below to nothing.
foreach(item IN LISTS window_folders window_includes)
  if(NOT EXISTS "${root}/${item}")
    fail("${item}: docs/conventions.md lists it for the window, and it is not in the tree")
  endif()
endforeach()

# The layer check's own small tree is a tree of its own.
set(own_fixture "^tests/layers/fixture/")

# Includes, resolved to paths from the root: "core/...", "bridge/...",
# "app/..." and "tests/..." from there, any other name relative to the
# including file; a name found nowhere there is a generated or system
# header and has no layer.
file(GLOB_RECURSE sources RELATIVE "${root}" LIST_DIRECTORIES FALSE
  "${root}/core/*" "${root}/bridge/*" "${root}/app/*" "${root}/tests/*")
list(FILTER sources INCLUDE REGEX "\\.(cpp|hpp|h|inl)$")
list(FILTER sources EXCLUDE REGEX "${own_fixture}")
list(SORT sources)
set(include_count 0)
set(test_count 0)
set(helpers "")
foreach(src IN LISTS sources)
  if(src MATCHES "^tests/")
    math(EXPR test_count "${test_count} + 1")
  endif()
  get_filename_component(src_dir "${src}" DIRECTORY)
  file(STRINGS "${root}/${src}" inc_lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  set(targets_${src} "")
  set(names_${src} "")
  foreach(line IN LISTS inc_lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
    if(inc MATCHES "^(core|bridge|app|tests)/")
      set(target "${inc}")
    else()
      set(target "${src_dir}/${inc}")
      cmake_path(NORMAL_PATH target)
      if(NOT EXISTS "${root}/${target}")
        continue()
      endif()
    endif()
    list(APPEND targets_${src} "${target}")
    list(APPEND names_${src} "${inc}")
  endforeach()
  layer_of_file("${src}" src_layer)
  if(src_layer EQUAL -2)
    list(APPEND helpers "${src}")
  endif()
endforeach()

# A shared test helper stands at the highest layer it includes (the lowest
# if none), through the helpers it includes in turn.
foreach(h IN LISTS helpers)
  set(helper_layer_${h} 0)
endforeach()
set(changed TRUE)
while(changed)
  set(changed FALSE)
  foreach(h IN LISTS helpers)
    foreach(target IN LISTS targets_${h})
      layer_of_file("${target}" t_layer)
      if(t_layer EQUAL -2)
        set(t_layer ${helper_layer_${target}})
        if("${t_layer}" STREQUAL "")
          continue()  # not a file of the tree: no layer
        endif()
      endif()
      if(t_layer GREATER helper_layer_${h})
        set(helper_layer_${h} ${t_layer})
        set(changed TRUE)
      endif()
    endforeach()
  endforeach()
endwhile()

set(window_count 0)
foreach(src IN LISTS sources)
  layer_of_file("${src}" src_layer)
  if(src_layer EQUAL -1)
    fail("${src}: its folder is not in the layer order")
    continue()
  endif()
  # The window reaches the core's state only through the call interface:
  # of core/ and bridge/ a file of a window folder includes only what is
  # listed, a window test also the bridge's own headers.
  listed_holds("${src}" window_folders in_window)
  if(in_window)
    math(EXPR window_count "${window_count} + 1")
    set(k 0)
    foreach(target IN LISTS targets_${src})
      list(GET names_${src} ${k} inc)
      math(EXPR k "${k} + 1")
      if(NOT target MATCHES "^(core|bridge)/" OR (target MATCHES "^bridge/" AND src MATCHES "^tests/"))
        continue()
      endif()
      listed_holds("${target}" window_includes allowed)
      if(NOT allowed)
        fail("${src} includes ${inc}: a window folder reaches the core's state only through the call interface")
      endif()
    endforeach()
  endif()
  set(k 0)
  foreach(target IN LISTS targets_${src})
    list(GET names_${src} ${k} inc)
    math(EXPR k "${k} + 1")
    math(EXPR include_count "${include_count} + 1")
    layer_of_file("${target}" inc_layer)
    if(inc_layer EQUAL -2)
      set(inc_layer ${helper_layer_${target}})
      if("${inc_layer}" STREQUAL "")
        fail("${src} includes ${inc}: no such file")
        continue()
      endif()
    endif()
    if(target MATCHES "^tests/" AND NOT src MATCHES "^tests/")
      list(GET layers ${src_layer} from)
      fail("${src} includes ${inc}: ${from} includes a test file")
    elseif(inc_layer EQUAL -1)
      fail("${src} includes ${inc}: its folder is not in the layer order")
    elseif(src_layer GREATER_EQUAL 0 AND inc_layer GREATER src_layer)
      list(GET layers ${src_layer} from)
      list(GET layers ${inc_layer} to)
      fail("${src} includes ${inc}: ${from} climbs to ${to}")
    endif()
  endforeach()
endforeach()

# Libraries: the name each CMakeLists.txt of core/, bridge/ and app/
# defines, then every library name a CMakeLists.txt mentions outside
# comments.  A CMakeLists.txt of tests/ outside every layer (tests/scripts)
# names no library.
file(GLOB_RECURSE cmake_files RELATIVE "${root}" LIST_DIRECTORIES FALSE
  "${root}/core/CMakeLists.txt" "${root}/core/*/CMakeLists.txt"
  "${root}/bridge/CMakeLists.txt" "${root}/bridge/*/CMakeLists.txt"
  "${root}/app/CMakeLists.txt" "${root}/app/*/CMakeLists.txt"
  "${root}/tests/CMakeLists.txt" "${root}/tests/*/CMakeLists.txt")
list(FILTER cmake_files EXCLUDE REGEX "${own_fixture}")
list(SORT cmake_files)
set(libraries "")
foreach(cm IN LISTS cmake_files)
  if(cm MATCHES "^tests/")
    continue()
  endif()
  file(STRINGS "${root}/${cm}" cm_lines REGEX "(velmo_library|add_library)[ \t]*\\(")
  foreach(line IN LISTS cm_lines)
    if(line MATCHES "^[ \t]*(velmo_library|add_library)[ \t]*\\([ \t]*([a-z0-9_]+)")
      list(APPEND libraries "${CMAKE_MATCH_2}")
      layer_of_file("${cm}" lib_layer_${CMAKE_MATCH_2})
    endif()
  endforeach()
endforeach()
foreach(cm IN LISTS cmake_files)
  layer_of_file("${cm}" cm_layer)
  if(cm_layer LESS 0 AND NOT cm MATCHES "^tests/")
    fail("${cm}: its folder is not in the layer order")
    continue()
  endif()
  file(STRINGS "${root}/${cm}" cm_lines REGEX "velmo_")
  foreach(line IN LISTS cm_lines)
    string(REGEX REPLACE "#.*$" "" code "${line}")
    string(REGEX MATCHALL "velmo_[a-z0-9_]+" names "${code}")
    foreach(name IN LISTS names)
      if(NOT name IN_LIST libraries)
        continue()
      endif()
      if(cm_layer LESS 0)
        fail("${cm} names ${name}: its folder is not in the layer order")
      elseif(lib_layer_${name} GREATER cm_layer)
        list(GET layers ${cm_layer} from)
        list(GET layers ${lib_layer_${name}} to)
        fail("${cm} names ${name}: ${from} climbs to ${to}")
      endif()
    endforeach()
  endforeach()
endforeach()

list(LENGTH sources source_count)
if(failure_count GREATER 0)
  message("${failures}")
  message(FATAL_ERROR "layer order: ${failure_count} arrow(s) break the rules of docs/conventions.md")
endif()
message(STATUS "layer order: ${layer_count} layers, ${source_count} files (${test_count} of tests), ${include_count} includes, every arrow points down; ${window_count} files of the window reach the core through the call interface")

# Helpers shared by every folder of the source tree.
#
#   velmo_library(<name> [DEPS <targets>...] [QT <components>...])
#       One static library from every *.cpp of the calling folder.  The
#       folder's parent of the repository root is on the include path, so
#       headers are included as "core/util/errormod.hpp".
#
#   velmo_test(<name> LABEL <label> [DEPS <targets>...])
#       One GoogleTest executable from every *.cpp of the calling folder,
#       registered with CTest under the given label.

function(velmo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;QT" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _hdr CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  if(_src)
    add_library(${name} STATIC ${_src} ${_hdr})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE ${_hdr})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  foreach(q ${ARG_QT})
    if(_src)
      target_link_libraries(${name} PUBLIC Qt6::${q})
    else()
      target_link_libraries(${name} INTERFACE Qt6::${q})
    endif()
  endforeach()
endfunction()

function(velmo_test name)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VELMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMO_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data"
    VELMO_DATA_DIR="${CMAKE_BINARY_DIR}/data"
    VELMO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Build-tree program data folder: data/ of the repository plus syminfo.lib.
function(velmo_stage_data_folder)
  set(_out ${CMAKE_BINARY_DIR}/data)
  file(MAKE_DIRECTORY ${_out})
  file(GLOB _files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*)
  foreach(f ${_files})
    if(NOT IS_DIRECTORY ${f})
      get_filename_component(_n ${f} NAME)
      if(NOT _n STREQUAL "README.md")
        configure_file(${f} ${_out}/${_n} COPYONLY)
      endif()
    endif()
  endforeach()
  set(VELMO_SYMINFO "/usr/share/ccp4/syminfo.lib" CACHE FILEPATH
      "Space-group library (Debian package libccp4-data)")
  if(EXISTS ${VELMO_SYMINFO})
    configure_file(${VELMO_SYMINFO} ${_out}/syminfo.lib COPYONLY)
  else()
    message(WARNING "syminfo.lib not found at ${VELMO_SYMINFO}; install libccp4-data")
  endif()
endfunction()

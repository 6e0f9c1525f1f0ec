# Shared build settings and the helpers that every folder uses.

include(${CMAKE_CURRENT_LIST_DIR}/HeadlessCheck.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)

set(ULVEK_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# Line tables and function names are enough for backtraces and sanitizer
# reports; full debug information made objects three to six times larger and
# the clean build, most of it spent writing and linking them, far slower.
option(ULVEK_FULL_DEBUG_INFO "Full debug information in RelWithDebInfo builds" OFF)
if(NOT ULVEK_FULL_DEBUG_INFO)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()
# lld links the large test programs in a fraction of the time of ld.bfd.
find_program(ULVEK_LLD ld.lld)
option(ULVEK_USE_LLD "Link with lld when it is installed" ON)
if(ULVEK_USE_LLD AND ULVEK_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(ULVEK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ULVEK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ULVEK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Headers behind nearly every unit, compiled once for all libraries and once
# (with GoogleTest) for all test programs: a header of its own per target
# cost a cold two-core build about four minutes.
set(ULVEK_PCH_HEADERS
  <string> <string_view> <vector> <memory> <mutex> <functional> <optional>
  <cstdint> <map> <unordered_map> <algorithm>
  <nlohmann/json.hpp>
  <QString> <QObject>)

# ulvek_shared_pch(<target> [headers...]): a small object library that only
# compiles the precompiled header the others reuse.
function(ulvek_shared_pch target)
  add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/cmake/PchAnchor.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${ULVEK_WARNINGS})
  target_link_libraries(${target} PRIVATE Qt6::Core nlohmann_json::nlohmann_json)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  # The compiler cache hashes a precompiled header in full for every unit
  # that uses it: about a second for this one of 140 MB, the larger part of
  # a unit's time when it comes from the cache. Its checksum, written once
  # after each build of the header, stands in for it (CCACHE_PCH_EXTSUM).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(pch "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/cmake_pch.hxx.pch")
  else()
    set(pch "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/cmake_pch.hxx.gch")
  endif()
  add_custom_command(OUTPUT "${pch}.sum"
    COMMAND ${CMAKE_COMMAND} "-DPCH=${pch}" -P "${PROJECT_SOURCE_DIR}/cmake/PchChecksum.cmake"
    DEPENDS "${pch}" "${PROJECT_SOURCE_DIR}/cmake/PchChecksum.cmake" VERBATIM)
  add_custom_target(${target}_checksum DEPENDS "${pch}.sum")
  add_dependencies(${target}_checksum ${target})
endfunction()

# The test programs' own code is compiled without optimisation (the program's
# libraries they test keep the build type's): the optimiser spent most of a
# cold build's time on test bodies that run once.
option(ULVEK_OPTIMISE_TESTS "Optimise the test programs' own code as the build type says" OFF)
set(ULVEK_TEST_COMPILE_OPTIONS "")
if(NOT ULVEK_OPTIMISE_TESTS)
  set(ULVEK_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O0>)
endif()

# ulvek_reuse_pch(<target> [TESTS]): the target takes the shared precompiled
# header of the libraries, or with TESTS the one of the test programs (and
# their compile options, which a precompiled header must share).
function(ulvek_reuse_pch target)
  cmake_parse_arguments(U "TESTS" "" "" ${ARGN})
  if(U_TESTS)
    if(NOT TARGET ulvek_test_pch)
      ulvek_shared_pch(ulvek_test_pch <gtest/gtest.h> ${ULVEK_PCH_HEADERS})
      target_link_libraries(ulvek_test_pch PRIVATE GTest::gtest)
      target_compile_options(ulvek_test_pch PRIVATE ${ULVEK_TEST_COMPILE_OPTIONS})
    endif()
    target_compile_options(${target} PRIVATE ${ULVEK_TEST_COMPILE_OPTIONS})
    target_precompile_headers(${target} REUSE_FROM ulvek_test_pch)
    add_dependencies(${target} ulvek_test_pch_checksum)
  else()
    if(NOT TARGET ulvek_pch)
      ulvek_shared_pch(ulvek_pch ${ULVEK_PCH_HEADERS})
    endif()
    target_precompile_headers(${target} REUSE_FROM ulvek_pch)
    add_dependencies(${target} ulvek_pch_checksum)
  endif()
endfunction()

# ulvek_library(<target> [DEPS ...]): one static library from every source of
# the current folder and its subfolders.
function(ulvek_library target)
  cmake_parse_arguments(U "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${target} STATIC ${srcs} ${hdrs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${ULVEK_WARNINGS})
  target_link_libraries(${target} PUBLIC ${U_DEPS})
  ulvek_reuse_pch(${target})
  set_target_properties(${target} PROPERTIES AUTOMOC ON UNITY_BUILD ${ULVEK_UNITY})
endfunction()

# ulvek_tests(<folder> [DEPS ...] [RUN_UNDER <wrapper>] [LABEL <label>]
# [TIMEOUT <seconds>]): one GoogleTest executable from every source of
# tests/<folder>; a wrapper runs the listing of its tests and each test.
function(ulvek_tests folder)
  cmake_parse_arguments(U "PER_TEST" "RUN_UNDER;LABEL;TIMEOUT" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  if(NOT U_TIMEOUT)
    set(U_TIMEOUT 300)
  endif()
  set(target test_${folder})
  add_executable(${target} ${srcs})
  target_compile_options(${target} PRIVATE ${ULVEK_WARNINGS})
  target_link_libraries(${target} PRIVATE ${U_DEPS} ulvek_testsupport GTest::gtest GTest::gmock)
  ulvek_reuse_pch(${target} TESTS)
  set_target_properties(${target} PROPERTIES AUTOMOC ON UNITY_BUILD ${ULVEK_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
  if(U_RUN_UNDER)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${U_RUN_UNDER}")
  endif()
  # the checks against LibreOffice run under the label "reference" only
  # (ulvek_reference_tests in tests/CMakeLists.txt)
  set(per_test "")
  if(U_PER_TEST)
    set(per_test PER_TEST)
  endif()
  ulvek_test_suites(${target} EMULATOR "${U_RUN_UNDER}" EXCLUDE "^Reference$" TIMEOUT ${U_TIMEOUT}
                    LABELS ${U_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${per_test})
endfunction()

# ulvek_relocatable_unity(): the unity batches of every target below the top
# folder, written by us with each source included by its path relative to the
# batch file. CMake's own batches include their sources by absolute path, so
# a batch's text names the checkout and a second checkout of the same sources
# misses the compiler cache's direct mode: every batch was preprocessed again
# (about three seconds each) before its object came from the cache. The
# batches are the ones CMake would make: the target's sources in their order,
# UNITY_BUILD_BATCH_SIZE at a time (8 when unset), without the sources CMake
# keeps apart (SKIP_UNITY_BUILD_INCLUSION, own compile options, definitions or
# include folders, generated sources).
function(ulvek_relocatable_unity)
  set(dirs "${PROJECT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(unity ${target} UNITY_BUILD)
      if(unity)
        _ulvek_unity_batches(${target})
      endif()
    endforeach()
  endwhile()
endfunction()

function(_ulvek_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT size)
    set(size 8)
  endif()
  set(batched "")
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$" OR src MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    set(apart FALSE)
    foreach(prop SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS
                 COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${prop})
      if(value)
        set(apart TRUE)
      endif()
    endforeach()
    if(NOT apart)
      list(APPEND batched "${path}")
    endif()
  endforeach()
  set(batch_list "${batched}")
  list(LENGTH batched count)
  if(count LESS 2)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    return()
  endif()
  set(folder "${binary_dir}/CMakeFiles/${target}.dir/Batches")
  set(batch_files "")
  set(index 0)
  while(batched)
    list(SUBLIST batched 0 ${size} batch)
    list(LENGTH batched left)
    if(left LESS_EQUAL size)
      set(batched "")
    else()
      list(SUBLIST batched ${size} -1 batched)
    endif()
    string(CONCAT text "// made by cmake/Ulvek.cmake (ulvek_relocatable_unity)\n")
    foreach(path IN LISTS batch)
      file(RELATIVE_PATH relative "${folder}" "${path}")
      string(APPEND text "#include \"${relative}\"\n")
    endforeach()
    set(file "${folder}/batch_${index}.cxx")
    file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
    list(APPEND batch_files "${file}")
    math(EXPR index "${index} + 1")
  endwhile()
  # the sources stay in the target (automoc reads them and their headers)
  # but are compiled only through their batch
  set_source_files_properties(${batch_list} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  set_source_files_properties(${batch_files} TARGET_DIRECTORY ${target} PROPERTIES
                              LANGUAGE CXX SKIP_AUTOGEN ON GENERATED ON)
  target_sources(${target} PRIVATE ${batch_files})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endfunction()

# One CTest entry per GoogleTest test suite: ulvek_test_suites(<target> ...)
# in place of gtest_discover_tests.
#
# Each entry runs the program once for all tests of its suite
# (--gtest_filter=Suite.*). A test program's own start (loading Qt and the
# libraries, the offscreen platform) costs more than most of its tests, and
# one process per test had made those starts most of the suite's time.
# The tests are listed when CTest runs (as gtest_discover_tests' PRE_TEST
# mode does), so a build never waits on a listing.
#
#   ulvek_test_suites(<target>
#     [EMULATOR <wrapper>]        run every entry (not the listing) under it
#     [EXCLUDE <regex>]           suites left out
#     [TIMEOUT <seconds>]         per test; an entry gets it for its first test
#                                 and a fifth of it for each further one
#     [LABELS <label>...]
#     [ENVIRONMENT <VAR=value>...]
#     [PER_TEST])                 an entry per test instead (tests that each
#                                 run the whole program, which may not start
#                                 twice in one process)
# The program returns 77 when every test it ran was skipped (a missing outside
# tool), which CTest shows as skipped.
#
# Tests write only inside the build folder: every entry gets the build's
# test-tmp/ as its temporary folder (TMPDIR) and test-tmp/runtime/ as its
# private runtime folder (XDG_RUNTIME_DIR), made when CTest starts.
set(ULVEK_TEST_TMP "${CMAKE_BINARY_DIR}/test-tmp")
set(ULVEK_TEST_ENVIRONMENT "TMPDIR=${ULVEK_TEST_TMP}" "XDG_RUNTIME_DIR=${ULVEK_TEST_TMP}/runtime")
function(ulvek_test_suites target)
  cmake_parse_arguments(S "PER_TEST" "EMULATOR;EXCLUDE;TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 300)
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}")
  set(include_file "${dir}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(_suites_exe [==[$<TARGET_FILE:${target}>]==])
set(_suites_emulator [==[${S_EMULATOR}]==])
set(_suites_exclude [==[${S_EXCLUDE}]==])
set(_suites_timeout ${S_TIMEOUT})
set(_suites_labels [==[${S_LABELS}]==])
set(_suites_environment [==[${S_ENVIRONMENT};${ULVEK_TEST_ENVIRONMENT}]==])
set(_suites_tmp [==[${ULVEK_TEST_TMP}]==])
set(_suites_workdir [==[${dir}]==])
set(_suites_list [==[${dir}/${target}_suites.cmake]==])
set(_suites_from [==[${include_file}]==])
set(_suites_per_test ${S_PER_TEST})
include([==[${PROJECT_SOURCE_DIR}/cmake/TestSuitesAtRun.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

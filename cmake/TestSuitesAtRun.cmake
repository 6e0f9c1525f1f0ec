# Run by CTest (see TestSuites.cmake): lists the program's tests when the
# program is newer than the last list, and adds one entry per suite (per
# test with PER_TEST).

# the tests' temporary and runtime folders (the runtime one private, as Qt
# and the program's single-instance socket want it)
file(MAKE_DIRECTORY "${_suites_tmp}/runtime")
file(CHMOD "${_suites_tmp}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

if(NOT EXISTS "${_suites_exe}")
  # not built: an entry that fails and says so
  add_test([==[${_suites_exe}_not_built]==] "${_suites_exe}")
  return()
endif()

if(NOT EXISTS "${_suites_list}" OR "${_suites_exe}" IS_NEWER_THAN "${_suites_list}"
   OR "${_suites_from}" IS_NEWER_THAN "${_suites_list}" OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${_suites_list}")
  set(_suites_old_platform "$ENV{QT_QPA_PLATFORM}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  execute_process(COMMAND "${_suites_exe}" --gtest_list_tests
                  WORKING_DIRECTORY "${_suites_workdir}"
                  OUTPUT_VARIABLE _suites_out ERROR_VARIABLE _suites_err RESULT_VARIABLE _suites_rc
                  TIMEOUT 120)
  set(ENV{QT_QPA_PLATFORM} "${_suites_old_platform}")
  if(NOT _suites_rc EQUAL 0)
    message(WARNING "${_suites_exe} --gtest_list_tests failed (${_suites_rc}): ${_suites_err}")
    add_test([==[${_suites_exe}_cannot_list]==] "${_suites_exe}" --gtest_list_tests)
    return()
  endif()
  # "Suite.  # TypeParam = ..." opens a suite, "  Test  # GetParam() = ..." is one of its tests
  string(REPLACE ";" "\\;" _suites_out "${_suites_out}")
  string(REPLACE "\n" ";" _suites_lines "${_suites_out}")
  set(_suites_names "")
  set(_suites_current "")
  foreach(_line IN LISTS _suites_lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(_suites_current "${CMAKE_MATCH_1}")
      if(_suites_exclude AND _suites_current MATCHES "${_suites_exclude}")
        set(_suites_current "")
      elseif(NOT _suites_per_test)
        list(APPEND _suites_names "${_suites_current}")
        string(MAKE_C_IDENTIFIER "${_suites_current}" _id)
        set(_suites_count_${_id} 0)
      endif()
    elseif(_line MATCHES "^  ([^ ]+)" AND _suites_current)
      if(_suites_per_test)
        # an entry of its own for each test
        list(APPEND _suites_names "${_suites_current}.${CMAKE_MATCH_1}")
        string(MAKE_C_IDENTIFIER "${_suites_current}.${CMAKE_MATCH_1}" _id)
        set(_suites_count_${_id} 1)
      else()
        string(MAKE_C_IDENTIFIER "${_suites_current}" _id)
        math(EXPR _suites_count_${_id} "${_suites_count_${_id}} + 1")
      endif()
    endif()
  endforeach()
  set(_suites_text "")
  foreach(_suite IN LISTS _suites_names)
    string(MAKE_C_IDENTIFIER "${_suite}" _id)
    set(_n ${_suites_count_${_id}})
    math(EXPR _t "${_suites_timeout} + (${_n} - 1) * ${_suites_timeout} / 5")
    set(_command "")
    if(_suites_emulator)
      set(_command "[==[${_suites_emulator}]==] ")
    endif()
    set(_filter "${_suite}.*")
    if(_suites_per_test)
      set(_filter "${_suite}")
    endif()
    string(APPEND _suites_text
      "add_test([==[${_suite}]==] ${_command}[==[${_suites_exe}]==] [==[--gtest_filter=${_filter}]==])\n"
      "set_tests_properties([==[${_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${_suites_workdir}]==]"
      " TIMEOUT ${_t} COST ${_n} SKIP_RETURN_CODE 77")
    if(_suites_labels)
      string(APPEND _suites_text " LABELS [==[${_suites_labels}]==]")
    endif()
    if(_suites_environment)
      string(APPEND _suites_text " ENVIRONMENT [==[${_suites_environment}]==]")
    endif()
    string(APPEND _suites_text ")\n")
  endforeach()
  file(WRITE "${_suites_list}" "${_suites_text}")
endif()
include("${_suites_list}")

# Read by ctest (through the test directory's TEST_INCLUDE_FILES) for each test
# executable that corvane_add_test made: registers its cases from the list that
# cmake/test_list_cases.cmake wrote when the executable was linked.
#
# In: T_NAME (the executable's target), T_EXE, T_CASES (the list file),
# T_COMMAND (the wrappers to run it under), T_ISOLATED (every case in a process
# of its own), T_ISOLATE (a regular expression: the matching cases each in a
# process of their own), T_COST (the COST of each entry; empty: the count of
# cases, ten times that under an X server), T_LABELS, T_ENV (a ;-list of VAR=value), T_TIMEOUT (seconds per
# process that runs several cases).
#
# By default all the cases of an executable run in one process, one ctest entry
# named after the executable (tests/support/test_main.cpp gives each case its own
# scratch folders); an ISOLATED executable gets one entry per case, named
# "Suite.Case". The environment changes that:
#   CORVANE_TEST_REGEX=RE    only the cases whose name matches RE (or all the
#                            cases of an executable whose name matches), still
#                            one process per executable (./test -R RE sets it)
#   CORVANE_TEST_EXCLUDE=RE  leaves out the cases whose name matches (./test -E)
#   CORVANE_TEST_CASES=1     one entry, and process, per case everywhere (so
#                            that ctest's own -R picks cases, as it did before)
#   CORVANE_TEST_NOT_BUILT=skip  no placeholder for an executable not built
if(NOT EXISTS "${T_CASES}")
  # Configured but not built: the placeholder fails, like gtest_discover_tests'
  # own, unless CORVANE_TEST_NOT_BUILT=skip (the ThreadSanitizer tree builds
  # only some executables).
  if(NOT "$ENV{CORVANE_TEST_NOT_BUILT}" STREQUAL "skip")
    add_test(${T_NAME}_NOT_BUILT ${T_NAME}_NOT_BUILT)
  endif()
  return()
endif()
file(STRINGS "${T_CASES}" t_all)
set(t_regex "$ENV{CORVANE_TEST_REGEX}")
set(t_exclude "$ENV{CORVANE_TEST_EXCLUDE}")
set(t_selected)
foreach(t_case IN LISTS t_all)
  if(t_case MATCHES "(^|[./])DISABLED_")
    continue()
  endif()
  if(NOT t_regex STREQUAL "" AND NOT t_case MATCHES "${t_regex}" AND NOT T_NAME MATCHES "${t_regex}")
    continue()
  endif()
  if(NOT t_exclude STREQUAL "" AND t_case MATCHES "${t_exclude}")
    continue()
  endif()
  list(APPEND t_selected "${t_case}")
endforeach()
list(LENGTH t_selected t_count)
if(t_count EQUAL 0)
  return()
endif()

macro(t_set_common t_test)
  if(NOT "${T_LABELS}" STREQUAL "")
    set_tests_properties("${t_test}" PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(NOT "${T_ENV}" STREQUAL "")
    set_tests_properties("${t_test}" PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
endmacro()

# Cases that need a process of their own (all with ISOLATED, those matching
# T_ISOLATE otherwise) get an entry each; the others share one.
set(t_alone)
set(t_shared)
foreach(t_case IN LISTS t_selected)
  if(T_ISOLATED OR "$ENV{CORVANE_TEST_CASES}" STREQUAL "1" OR (NOT T_ISOLATE STREQUAL "" AND t_case MATCHES "${T_ISOLATE}"))
    list(APPEND t_alone "${t_case}")
  else()
    list(APPEND t_shared "${t_case}")
  endif()
endforeach()
foreach(t_case IN LISTS t_alone)
  add_test("${t_case}" ${T_COMMAND} "${T_EXE}" "--gtest_filter=${t_case}")
  set_tests_properties("${t_case}" PROPERTIES TIMEOUT 600 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(NOT T_COST STREQUAL "")
    set_tests_properties("${t_case}" PROPERTIES COST ${T_COST})
  endif()
  t_set_common("${t_case}")
endforeach()

list(LENGTH t_shared t_count)
if(t_count EQUAL 0)
  return()
endif()
set(t_args)
list(LENGTH t_all t_total)
if(NOT t_count EQUAL t_total)
  list(JOIN t_shared ":" t_filter)
  set(t_args "--gtest_filter=${t_filter}")
endif()
add_test(${T_NAME} ${T_COMMAND} "${T_EXE}" ${t_args})
# The longest first, so that a long executable does not start last (ctest orders
# by COST until it has timed a run itself): the count of cases, ten times that
# under an X server, where each case opens windows.
set(t_cost ${t_count})
if(NOT T_COST STREQUAL "")
  set(t_cost ${T_COST})
elseif(T_LABELS MATCHES "windowed")
  math(EXPR t_cost "${t_count} * 10")
endif()
set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} COST ${t_cost})
t_set_common(${T_NAME})

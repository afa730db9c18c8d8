# Read by ctest for a test that is a plain command rather than GoogleTest cases
# (corvane_add_plain_test): registers it unless CORVANE_TEST_REGEX or
# CORVANE_TEST_EXCLUDE (see cmake/test_register.cmake) leave its name out.
# In: T_NAME, T_COMMAND (the command and its arguments), T_TIMEOUT, T_COST
# (empty: none), T_SERIAL (true: nothing else runs beside it), T_BUILD_DIR
# (the tree's folder). With CORVANE_TEST_NOT_BUILT=skip (see
# cmake/test_register.cmake) a command that names a file of the tree not built
# is left out, as a test executable not built is.
if("$ENV{CORVANE_TEST_NOT_BUILT}" STREQUAL "skip")
  foreach(t_word IN LISTS T_COMMAND)
    string(FIND "${t_word}" "${T_BUILD_DIR}/" t_at)
    if(t_at EQUAL 0 AND NOT EXISTS "${t_word}")
      return()
    endif()
  endforeach()
endif()
set(t_regex "$ENV{CORVANE_TEST_REGEX}")
set(t_exclude "$ENV{CORVANE_TEST_EXCLUDE}")
if((t_regex STREQUAL "" OR T_NAME MATCHES "${t_regex}") AND (t_exclude STREQUAL "" OR NOT T_NAME MATCHES "${t_exclude}"))
  add_test("${T_NAME}" ${T_COMMAND})
  set_tests_properties("${T_NAME}" PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(NOT T_COST STREQUAL "")
    set_tests_properties("${T_NAME}" PROPERTIES COST ${T_COST})
  endif()
  if(T_SERIAL)
    set_tests_properties("${T_NAME}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endif()

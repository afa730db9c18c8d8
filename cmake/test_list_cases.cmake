# Run after a test executable is linked (cmake -P): writes the names of its
# GoogleTest cases ("Suite.Case", "Prefix/Suite.Case/0"), one a line, to OUT.
# In: EXE (the executable), RUNNER (a ;-list run before it: tests/isolated),
# OUT (the list file).
execute_process(
  COMMAND ${RUNNER} "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "Listing the cases of ${EXE} failed (${status}):\n${listing}${errors}")
endif()
# Comments (type and value parameters) may hold anything, semicolons too.
string(REGEX REPLACE "  *#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite)
set(cases)
foreach(line IN LISTS lines)
  if(line MATCHES "^  +([^ ]+)$")
    if(suite)
      string(APPEND cases "${suite}.${CMAKE_MATCH_1}\n")
    endif()
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  endif()
endforeach()
# Written only when it changed, so that ctest's view stays as it was otherwise.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL cases)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${cases}")

# Helpers shared by the source, test, tool and benchmark trees.

# corvane_glob(VAR dir...): the .cpp files directly inside each folder.
function(corvane_glob var)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# Libraries whose static initialisers register modules, classes or drivers
# must be linked whole, or the linker drops the registering objects.
function(corvane_link_whole target)
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    # The same library may also arrive as another library's plain dependency.
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
  endforeach()
endfunction()

set(CORVANE_TEST_WRAPPER ${CMAKE_SOURCE_DIR}/tests/isolated)

# corvane_add_test(NAME n SOURCES ... LIBS ... [WHOLE ...])
# One GoogleTest executable; each test case runs in its own temporary HOME,
# XDG_DATA_HOME and working directory, with TZ=UTC and dummy SDL drivers.
function(corvane_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;WHOLE" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(T_WHOLE)
    corvane_link_whole(${T_NAME} ${T_WHOLE})
  endif()
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${T_NAME} PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR ${CORVANE_TEST_WRAPPER})
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

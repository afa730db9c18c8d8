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

# corvane_link_game_libraries(target): links the engine's libraries as the game
# needs them. Libraries whose static initialisers register classes, drivers,
# devices or modules are linked whole; those that build on corvane come first,
# so that corvane is linked once, after them. Every library between them
# (quorvin_ui, quorvin_input) joins the whole group too: a plain library between
# two whole ones would make the linker list the whole ones it depends on a
# second time.
function(corvane_link_game_libraries target)
  foreach(lib IN ITEMS quorvin_world quorvin_ui quorvin_input quorvin_script corvane_audio mirrorpane corvane_sser)
    if(TARGET ${lib})
      corvane_link_whole(${target} ${lib})
    endif()
  endforeach()
  corvane_link_whole(${target} corvane)
endfunction()

set(CORVANE_TEST_WRAPPER ${CMAKE_SOURCE_DIR}/tests/isolated)
set(CORVANE_WINDOWED_WRAPPER ${CMAKE_SOURCE_DIR}/tests/windowed)

# corvane_add_test(NAME n [XVFB] SOURCES ... LIBS ... [WHOLE ...] [ENV VAR=value ...])
# One GoogleTest executable; each test case runs in its own temporary HOME,
# XDG_DATA_HOME and working directory, with TZ=UTC and dummy SDL drivers.
# XVFB: each case runs instead under its own virtual X server (xvfb-run -a)
# with SDL_VIDEODRIVER=x11 and Mesa's software OpenGL, so windows and OpenGL
# contexts open on a machine without a display (CORVANE_XVFB_DEPTH=16 in ENV
# gives the server a 16-bit screen). ENV: variables set for every case.
function(corvane_add_test)
  cmake_parse_arguments(T "XVFB" "NAME" "SOURCES;LIBS;WHOLE;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(T_WHOLE)
    corvane_link_whole(${T_NAME} ${T_WHOLE})
  endif()
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${T_NAME} PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(wrapper ${CORVANE_TEST_WRAPPER})
  set(properties TIMEOUT 300)
  if(T_XVFB)
    list(APPEND wrapper ${CORVANE_WINDOWED_WRAPPER})
    list(APPEND properties LABELS windowed)
  endif()
  if(T_ENV)
    list(JOIN T_ENV "\\;" env)
    list(APPEND properties ENVIRONMENT "${env}")
  endif()
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${wrapper}")
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

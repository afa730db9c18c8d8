# The game world: loading levels, drawing maps and frames, moving entities,
# ticking the game and saving it, and entering the sample game's rooms. One binary of every bench/world_bench*.cpp,
# each file a group of cases; linked whole like the game, so the classes a
# savegame holds are registered.
file(GLOB WORLD_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/world_bench*.cpp)
if(WORLD_BENCH_SOURCES)
  # Its check takes a minute or two under the sanitizers: started among the first.
  corvane_add_bench(NAME world_bench COST 500 SOURCES ${WORLD_BENCH_SOURCES} LIBS benchmark::benchmark_main)
  foreach(lib IN ITEMS quorvin_world quorvin_ui quorvin_input quorvin_script corvane_audio mirrorpane corvane_sser corvane)
    corvane_link_whole(world_bench ${lib})
  endforeach()
  # content/rooms enters the rooms of the packed sample game.
  target_compile_definitions(world_bench PRIVATE CORVANE_RES00="${CORVANE_RES00}")
  add_dependencies(world_bench content)
  # data/ makes its files with tools/bound-check --make, which reads the bounds
  # from the playtest driver and makes files with the project's own tools.
  target_compile_definitions(world_bench PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                 CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(world_bench tessarinvale-playtest mkres mktileset mkmap)
  # data/rates/ reads members through a packed archive written by mkres's
  # writer (its source here: the mkres library would link the engine's
  # libraries a second time beside the whole ones above).
  target_sources(world_bench PRIVATE ${CMAKE_SOURCE_DIR}/tools/mkres/archive_writer.cpp)
  target_include_directories(world_bench PRIVATE ${CMAKE_SOURCE_DIR}/tools/mkres)
endif()

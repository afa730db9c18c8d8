# The display: one game frame through the software driver's path (and the
# scale-2 game context at 1280 × 960) against SDL2's software renderer.
corvane_add_bench(NAME display_bench XVFB SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_bench.cpp
                  LIBS quorvin_ui ${CORVANE_SDL2})
corvane_link_whole(display_bench mirrorpane)

# Software rasteriser: full-frame blits per pixel operation, tiles, a 2x mapped
# upscale and a rotated quad, against pixman, SDL2's blitter and memcpy.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
corvane_add_bench(NAME raster_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/raster_bench.cpp
                  LIBS mirrorpane PkgConfig::PIXMAN ${CORVANE_SDL2})

# Text: a wrapped, coloured paragraph in VeraSeBd.ttf at 16 pixels through our
# text blocks against SDL2_ttf (linked into this benchmark only), and a menu of
# ten lines laid out again every frame.
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
corvane_add_bench(NAME text_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp
                  LIBS quorvin_ui PkgConfig::SDL2_TTF ${CORVANE_SDL2})
corvane_link_whole(text_bench mirrorpane)

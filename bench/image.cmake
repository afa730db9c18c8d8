# Image codecs: PNG decoding and encoding through the codec table against libpng's
# simplified API called directly and stb_image (Debian's libstb, benchmark only),
# and BMP decoding.
find_library(STB_LIBRARY NAMES stb REQUIRED)
corvane_add_bench(NAME image_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_bench.cpp
                  LIBS corvane PkgConfig::PNG ${STB_LIBRARY})

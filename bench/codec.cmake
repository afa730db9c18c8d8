# Codecs: our xz decompression against liblzma's one-call decoder, and text normalisation.
corvane_add_bench(NAME codec_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_bench.cpp LIBS corvane PkgConfig::LZMA)

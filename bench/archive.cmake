# Packed archives: reading every member through res_archive against the same work
# done with direct liblzma and libsodium calls.
corvane_add_bench(NAME archive_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_bench.cpp
                  LIBS corvane mkres_lib PkgConfig::LZMA PkgConfig::SODIUM)

# The script language: compiling a generated script, and small programs run in our
# interpreter and in Lua 5.4 (linked into this benchmark only) side by side.
pkg_check_modules(LUA54 REQUIRED IMPORTED_TARGET lua5.4)
corvane_add_bench(NAME script_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_bench.cpp
                  LIBS quorvin_script PkgConfig::LUA54)

// mkmap: builds tile map files from ASCII grids with a legend, and shows what
// a tile map file holds.

#include "mkmap.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return corvane::mkmap::run(args, std::cout, std::cerr);
}

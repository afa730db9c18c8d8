// mktileset: builds tileset files from PNG sheets and a description, and shows
// what a tileset file holds.

#include "mktileset.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return corvane::mktileset::run(args, std::cout, std::cerr);
}

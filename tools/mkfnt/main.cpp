// mkfnt: builds 8 × 8 bitmap fonts (.fnt) from a text source of glyphs.

#include "mkfnt.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return corvane::mkfnt::run(args, std::cout, std::cerr);
}

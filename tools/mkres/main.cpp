// mkres: packs a folder into a packed resource archive, and lists, verifies and
// extracts archives.

#include "mkres.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return corvane::mkres::run(args, std::cout, std::cerr);
}

// roomshot: draws a whole room of the game's data into a PNG picture.

#include "roomshot.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return corvane::roomshot::run(args, std::cout, std::cerr);
}

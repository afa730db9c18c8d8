#include "core/log.hpp"

int main()
{
    corvane::log(1, "In main");
    return 0;
}

#include "core/log.hpp"
#include "runtime/startup.hpp"

namespace {

// The game's main function, run inside the start-up wrapper.
int game_main()
{
    corvane::log(corvane::log_level::info, "In main");
    return 0;
}

} // namespace

int main(int argc, char** argv) { return corvane::run_main(argc, argv, game_main); }

// tessarinvale-playtest: runs the game's own main function from a script, with
// a clock of exactly 20 ms per frame, a window that always has the focus and
// input pushed as SDL events at given ticks, and writes screenshots on the
// way. Exit status: the game's; 2 for a bad command line or script; 3 when
// the tick limit ends the run. See tools/playtest/README.md.

#include "core/error.hpp"
#include "data_bounds.hpp"
#include "engine/app/game_main.hpp"
#include "playtest_driver.hpp"
#include "playtest_script.hpp"
#include "runtime/startup.hpp"

#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv)
{
    using namespace corvane::playtest;
    options chosen;
    std::vector<script_step> steps;
    try {
        chosen = parse_options(std::vector<std::string>(argv, argv + argc));
        if (chosen.script) {
            std::ifstream in(*chosen.script, std::ios::binary);
            if (!in)
                throw usage_error("cannot read the script '" + *chosen.script + "'");
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            try {
                steps = parse_script(text);
            } catch (const script_error& e) {
                std::cerr << "playtest: " << *chosen.script << ":" << e.what() << "\n";
                return 2;
            }
        }
    } catch (const usage_error& e) {
        std::cerr << "playtest: " << e.what() << "\n" << usage_text << "\n";
        return 2;
    }

    if (chosen.print_bounds) {
        print_data_bounds(std::cout);
        return std::cout.flush() ? 0 : 1;
    }

    driver run(std::move(steps), chosen.shots, chosen.max_ticks);
    if (chosen.draw_only_shots)
        run.draw_only_shots();
    try {
        if (chosen.tick_times)
            run.write_tick_times(*chosen.tick_times);
        if (chosen.reads)
            run.write_reads(*chosen.reads);
    } catch (const corvane::error& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    run.install();
    // The game reads its command line from this argv: the driver's options are gone.
    std::vector<char*> game_argv;
    for (std::string& argument : chosen.game_arguments)
        game_argv.push_back(argument.data());
    game_argv.push_back(nullptr);
    const int status = corvane::run_main(int(game_argv.size()) - 1, game_argv.data(), corvane::quorvin::game_main);
    return run.finish(status, std::cerr);
}

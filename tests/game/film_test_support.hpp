#pragma once
// Plays a film as the runner would, frame after frame, for the tests that ask
// what a film showed.

#include "engine/game/cutscene.hpp"
#include "engine/input/actions.hpp"

#include <string>

namespace corvane::test {

// Plays the film's script until it ends (or 50 ticks); its last text line.
inline std::string last_film_line(const std::string& script)
{
    quorvin::CutsceneInteraction c(script, false, "film");
    for (int i = 0; i < 50; ++i) {
        quorvin::begin_input_pump();
        quorvin::end_input_pump();
        if (c.update() != 0)
            break;
        c.draw(0);
    }
    return c.text_lines().empty() ? "" : c.text_lines().back();
}

} // namespace corvane::test

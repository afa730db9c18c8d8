#pragma once
// Every screen of the program (the game, a cutscene, the title, help pages, each
// window and menu) is an interaction: updated once per fixed 20 ms tick and drawn
// once per frame. Whoever shows one runs it modally (runner.hpp); the runs in
// progress form the interaction stack, innermost last.

#include "engine/input/event_pump.hpp"

#include <cstdint>
#include <vector>

namespace corvane::quorvin {

class Interaction : public input_target {
public:
    virtual ~Interaction();

    // Drawing: each interaction overrides at least one of the two; by default
    // each calls the other (and an interaction overriding neither draws nothing).
    // The runner calls draw(fraction) on the top of the stack, windows call draw()
    // on the interaction below them.
    virtual void draw();
    // The fraction is the elapsed part of the current tick in 1/256 (0..256).
    virtual void draw(std::int32_t tick_fraction);
    // One tick: 0 keeps the interaction running, anything else ends its run and
    // becomes the run's result.
    virtual std::int32_t update() = 0;

protected:
    Interaction() = default;
    Interaction(const Interaction&) = default;
    Interaction& operator=(const Interaction&) = default;
};

// The interactions whose runs are in progress, innermost last. The stack never
// owns them: they live in their callers' frames.
std::vector<Interaction*>& interaction_stack();

} // namespace corvane::quorvin

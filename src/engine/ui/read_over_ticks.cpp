#include "engine/ui/read_over_ticks.hpp"

#include "core/error.hpp"
#include "core/quit_request.hpp"
#include "engine/input/actions.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/runner.hpp"
#include "util/data_budget.hpp"

#include <algorithm>

namespace corvane::quorvin {

namespace {

// One tick in front of the screen the player sees: the interaction below it
// drawn (nothing when there is none), not updated.
class reading_tick : public Interaction {
public:
    void draw(std::int32_t tick_fraction) override
    {
        const std::vector<Interaction*>& stack = interaction_stack();
        if (stack.size() >= 2)
            stack[stack.size() - 2]->draw(tick_fraction);
    }
    std::int32_t update() override { return 1; }
};

// A close taken while the game is held waits for the change the hold is
// for: the world held may already have moved on towards it (a door's script
// has run), and saved without it, would never come to it again. Held for
// the next event pump on every way out, which comes once the change is
// made (or a box or film of its entry asks for the player).
class close_put_off {
public:
    close_put_off() = default;
    close_put_off(const close_put_off&) = delete;
    close_put_off& operator=(const close_put_off&) = delete;
    ~close_put_off()
    {
        if (taken_)
            hold_quit_for_next_pump();
    }

    void take() { taken_ = true; }
    bool taken() const { return taken_; }

private:
    bool taken_ = false;
};

} // namespace

void read_over_ticks(const std::function<void()>& read)
{
    const level_reading reading;
    close_put_off close;
    // A tick passes in front of the player; a close in it is put off. Once
    // the window was closed, the frames only show the screen: a pump could
    // wait for a window minimised to come back, and the close is taken
    // already. None passes while a frame is drawn, as no screen runs then
    // (ui/runner.hpp).
    const auto pass_frame = [&close] {
        try {
            if (close.taken()) {
                if (drawing_frame())
                    throw wait_while_drawing();
                render_frame();
                return;
            }
            reading_tick tick;
            run_interaction(tick);
        } catch (const quit_request&) {
            close.take();
        }
    };
    for (;;) {
        try {
            read();
            break;
        } catch (const data_waits& e) {
            if (e.memory_full())
                throw;
        }
        pass_frame();
    }
    // The change is made with what the reading leaves of the frame: past a
    // tick's budget (a fifth of the guard), at the next frame instead, so
    // that the entry's own reads (its monsters, its map codes' creations)
    // keep four fifths of a frame's guard at least. Nothing only seen or
    // heard is read until then (the audio's tick in it asks again at the
    // next), and a close in it waits for the change.
    if (data_budget::spent() > std::min(data_budget::tick_budget(), data_budget::hang_guard() / 5)) {
        const shown_reads_wait entry_first;
        pass_frame();
    }
}

} // namespace corvane::quorvin

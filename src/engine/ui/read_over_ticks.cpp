#include "engine/ui/read_over_ticks.hpp"

#include "core/error.hpp"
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

} // namespace

void read_over_ticks(const std::function<void()>& read)
{
    const level_reading reading;
    for (;;) {
        try {
            read();
            break;
        } catch (const data_waits& e) {
            if (e.memory_full())
                throw;
        }
        reading_tick tick;
        run_interaction(tick);
    }
    // The change is made with what the reading leaves of the frame: past a
    // tick's budget (a fifth of the guard), at the next frame instead, so
    // that the entry's own reads (its monsters, its map codes' creations)
    // keep four fifths of a frame's guard at least.
    if (data_budget::spent() > std::min(data_budget::tick_budget(), data_budget::hang_guard() / 5)) {
        reading_tick tick;
        run_interaction(tick);
    }
}

} // namespace corvane::quorvin

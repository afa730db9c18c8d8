#include "engine/ui/read_over_ticks.hpp"

#include "core/error.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/runner.hpp"
#include "util/data_budget.hpp"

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

void read_over_ticks(std::size_t left_bytes, const std::function<void()>& read)
{
    const level_reading reading(left_bytes);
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
    // The change is made with what the reading leaves of the frame: past half
    // its guard, at the next frame instead, so that the entry's own reads
    // (its monsters, its map codes' creations) have room in it.
    if (data_budget::spent() > data_budget::hang_guard() / 2) {
        reading_tick tick;
        run_interaction(tick);
    }
}

} // namespace corvane::quorvin

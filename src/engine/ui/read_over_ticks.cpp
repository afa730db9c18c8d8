#include "engine/ui/read_over_ticks.hpp"

#include "core/error.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/runner.hpp"

namespace corvane::quorvin {

namespace {

// One tick in front of the screen the player sees: the interaction below it
// drawn (nothing when there is none).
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
    for (int ticks = 0;; ++ticks) {
        try {
            read();
            return;
        } catch (const data_waits& e) {
            if (e.memory_full() || ticks >= most_reading_ticks)
                throw;
        }
        reading_tick tick;
        run_interaction(tick);
    }
}

} // namespace corvane::quorvin

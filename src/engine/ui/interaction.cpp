#include "engine/ui/interaction.hpp"

namespace corvane::quorvin {

namespace {

// The interaction whose default draw() is calling its draw(fraction); reaching
// the default draw(fraction) of the same one then ends the exchange.
const Interaction*& defaulting()
{
    static const Interaction* current = nullptr;
    return current;
}

} // namespace

Interaction::~Interaction() = default;

void Interaction::draw()
{
    const Interaction* outer = defaulting();
    defaulting() = this;
    struct restore {
        const Interaction* outer;
        ~restore() { defaulting() = outer; }
    } guard{outer};
    draw(0);
}

void Interaction::draw(std::int32_t)
{
    if (defaulting() == this)
        return;
    draw();
}

std::vector<Interaction*>& interaction_stack()
{
    static std::vector<Interaction*> stack;
    return stack;
}

} // namespace corvane::quorvin

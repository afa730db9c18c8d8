#pragma once
// Texts of monster descriptions as content makers write them, made to a size:
// a large one of plain script, and a talker's, whose dialogue tree every
// state shares.

#include <cstddef>
#include <string>

namespace corvane::quorvin::test {

// A monster description of about `bytes` of ordinary script, whose monster
// does nothing but what `update` says.
inline std::string large_description(std::size_t bytes, const std::string& update)
{
    std::string text = "width 16\nheight 16\non init:\n";
    while (text.size() < bytes)
        text += "    aux1 = aux1 + " + std::to_string(text.size() % 9973) + "\n";
    return text + "on update:\n" + update;
}

// How a talker's states are laid out: each at the top level; each inside
// the one before; or the first half at the top level, each holding one of
// the second half (a question and its answer).
enum class state_layout { flat, chain, pairs };

// A talker's description of about `bytes`: a dialogue tree (its interact
// event asks, its notify event answers each choice with a line of its own),
// then `states` short states numbered from 1, each with a picture and an
// update of its own, laid out as `layout` says. Every state starts as a copy
// of the state it is declared in, dialogue tree and all; past 15 the numbers
// take the slots of the first ones again.
inline std::string dialogue_description(std::size_t bytes, int states, state_layout layout = state_layout::flat)
{
    std::string text = "width 16\nheight 16\non init:\n    hp = 1\non interact:\n"
                       "    self.speak(\"What brings you here?\", 0xe8d8a0, self, 1, \"Work\", \"Rumours\", \"Bye\")\n"
                       "on notify:\n    if arg == 0:\n        self.speak(\"Nothing today.\", 0xe8d8a0)\n";
    for (int answer = 1; text.size() < bytes; ++answer)
        text += "    elif arg == " + std::to_string(answer) + ":\n        self.speak(\"Answer " +
                std::to_string(answer) + ": the lake is cold this year, and the road past it is long.\", 0xe8d8a0)\n";
    const auto state = [&text](int number, int depth) {
        const std::string indent(std::size_t(depth) * 4, ' ');
        text += indent + "state " + std::to_string(number) + ":\n" + indent + "    appearance t " +
                std::to_string(number % 3) + "\n" + indent + "    on update:\n" + indent + "        aux0 = aux0 + " +
                std::to_string(number) + "\n";
    };
    const int half = (states + 1) / 2;
    for (int number = 1; number <= states; ++number) {
        if (layout == state_layout::pairs && number > half)
            break;
        state(number, layout == state_layout::chain ? number - 1 : 0);
        if (layout == state_layout::pairs && number + half <= states)
            state(number + half, 1);
    }
    return text;
}

} // namespace corvane::quorvin::test

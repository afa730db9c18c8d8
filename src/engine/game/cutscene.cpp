#include "engine/game/cutscene.hpp"

namespace corvane::quorvin {

// No cutscene plays yet.
void play_cutscene(const std::string&, bool) {}

} // namespace corvane::quorvin

#include "engine/game/minimap.hpp"

namespace corvane::quorvin {

// The minimap is not drawn or saved yet.
void minimap_state::set_room(const std::string&, std::int32_t) {}
void minimap_state::draw() {}
void minimap_state::reset() {}
void minimap_state::serialize(serializer&) const {}
void minimap_state::deserialize(deserializer&) {}
void reset_minimap_cache() {}

} // namespace corvane::quorvin

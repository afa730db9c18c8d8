#pragma once
// The minimap: the rooms the player has visited, drawn half-transparent in the
// top-right corner, the current one highlighted. Pictures come from
// "minimaps/NAME.bmp" cut into rooms by "minimaps/NAME.txt"; the state (visited
// rooms per minimap, the current minimap and room) is part of the game and of
// its savegames. Main thread only.

#include "engine/script/game_bounds.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace corvane::quorvin {

class serializer;
class deserializer;

class minimap_state {
public:
    // The current minimap and room; a room >= 0 of a named minimap is marked
    // visited (bit room AND 31). The rooms of max_minimaps minimaps are
    // remembered, each named in max_kept_name_bytes at most (game_bounds.hpp):
    // scripts can name any text, and at these bounds every game still saves,
    // the visited rooms taking at most 70 KiB of the record and as much of its
    // snapshot. A name beyond them becomes the current minimap, but its rooms
    // are not remembered (logged once a game, each refusal after that counted
    // as a repeated line, core/told_once.hpp).
    void set_room(const std::string& minimap_name, std::int32_t room);
    // The visited rooms of the current minimap, at the image's top-right (624, 16).
    void draw();
    // No visited rooms, no current minimap, current room 0.
    void reset();

    // Savegame: the remembered minimaps (name, rooms), the current name and room.
    void serialize(serializer& out) const;
    void deserialize(deserializer& in);

    const std::map<std::string, std::uint32_t>& visited() const noexcept { return visited_; }
    const std::string& current_name() const noexcept { return current_name_; }
    std::int32_t current_room() const noexcept { return current_room_; }

private:
    std::map<std::string, std::uint32_t> visited_;
    std::string current_name_;
    std::int32_t current_room_ = 0;
    // A name was not remembered (not saved).
    bool refusal_logged_ = false;
};

// Forgets the cached minimap pictures, and which could not be loaded (tests).
void reset_minimap_cache();

} // namespace corvane::quorvin

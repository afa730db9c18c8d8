#pragma once
// roomshot: a picture of a whole room (level "area/room") of a packed game
// archive, drawn the way the game draws a level, screen by screen: its back
// layers, the playfield behind the front split, the door pictures, the
// playfield in front and the front layers, at animation frame 0. The room is
// read from its area file (its layer and door lines); the entities are not
// drawn.
//
//   roomshot ARCHIVE AREA/ROOM OUTPUT.png

#include <ostream>
#include <string>
#include <vector>

namespace corvane::roomshot {

// Exit status 0 on success; errors go to err.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace corvane::roomshot

#pragma once
// roomshot: a picture of a whole room (level "area/room") of a packed game
// archive, drawn by the game's own level drawing, screen by screen: its back
// layers, the playfield behind the front split, the closed doors, the
// playfield in front and the front layers, at animation frame 0. The room's
// entry event and map codes do not run, so no creature or item is drawn.
//
//   roomshot ARCHIVE AREA/ROOM OUTPUT.png

#include <ostream>
#include <string>
#include <vector>

namespace corvane::roomshot {

// Exit status 0 on success; errors go to err.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace corvane::roomshot

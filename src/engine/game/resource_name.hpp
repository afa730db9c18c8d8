#pragma once
// Names of game resources that come from data files or savegames (areas,
// tilesets, tile maps, monsters, cutscenes): each becomes part of an archive
// member name, so a name that could climb out of the archive's folder (a
// folder archive is mounted while developing) is treated as missing. Every
// reader of such a name checks it here before building the member name. The
// longest name the game keeps is max_kept_name_bytes (game_bounds.hpp).

#include "engine/script/game_bounds.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::quorvin {

// False for a name holding "..", a "\" or a NUL, or starting with "/".
bool is_safe_resource_name(std::string_view name) noexcept;
// Whether the game keeps the name: at most max_kept_name_bytes as a savegame
// holds it, each byte that is no UTF-8 mended into three (readable_text).
bool is_kept_name_size(const std::string& name);
// Throws corvane::file_not_found naming `member` (the archive member the name
// would have been read from) when the name is not safe.
void require_safe_resource_name(std::string_view name, const std::string& member);

} // namespace corvane::quorvin

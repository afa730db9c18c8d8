#pragma once
// Names of game resources that come from data files or savegames (areas,
// tilesets, tile maps, monsters, cutscenes): each becomes part of an archive
// member name, so a name that could climb out of the archive's folder (a
// folder archive is mounted while developing) is treated as missing. Every
// reader of such a name checks it here before building the member name.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::quorvin {

// The longest name of the game's data that the engine keeps for a script in
// an entity it saves (a transfer point's levels, a corpse's tileset): a file
// name holds at most 255 bytes, and the game's own names a few dozen. A longer
// one names nothing; it is refused before anything keeps it, so that no save
// grows by what names nothing.
inline constexpr std::size_t max_kept_name_bytes = 256;

// False for a name holding "..", a "\" or a NUL, or starting with "/".
bool is_safe_resource_name(std::string_view name) noexcept;
// Throws corvane::file_not_found naming `member` (the archive member the name
// would have been read from) when the name is not safe.
void require_safe_resource_name(std::string_view name, const std::string& member);

} // namespace corvane::quorvin

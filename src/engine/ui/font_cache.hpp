#pragma once
// Where screens get their fonts: one shared instance per (file name, pixel
// size), made on the first request and kept until the shutdown hook empties
// the cache before SDL stops. Main thread only.
//
// The fonts the game asks for: "VeraSeBd.ttf" at 16 (menus, windows, story
// boxes, help, the game's texts) and 10 (the title screen's small print),
// "default" at 8 (item and shop menus, the frames-per-second counter) and 16
// (the save-name field).

#include "engine/ui/font.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace corvane::quorvin {

// The font for (name, size): a TrueType font (freetype_font, "fonts/" + name)
// when the name contains a ".", else a bitmap font ("fonts/" + name + ".fnt",
// size 8 or 16). The loaders' errors reach the caller and leave no entry, so
// a later request tries again. The first font stored registers
// clear_font_cache as a shutdown hook, once per process.
std::shared_ptr<font> get_font(const std::string& name, std::int32_t size);
// Drops the cache's references; fonts still held elsewhere stay usable.
void clear_font_cache();
// The cached fonts by (name, size).
const std::map<std::pair<std::string, std::int32_t>, std::shared_ptr<font>>& font_cache();

// Draws a frames-per-second count as the runner's counter does: "default" size 8
// at (8, 464) in grey 0x808080ff. Installed into the runner with the font cache.
void draw_frame_counter(std::int32_t frames);

} // namespace corvane::quorvin

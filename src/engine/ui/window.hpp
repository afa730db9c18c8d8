#pragma once
// Windows: content drawn inside an 8-pixel frame, centred on the 640 × 480
// logical screen, over whatever the interaction below shows. The content
// (menus, text and story boxes, binding screens, the game's own windows) is a
// WindowInteraction that draws itself at a position and updates per tick; the
// runners place it and run it modally. Main thread only.

#include "engine/ui/interaction.hpp"

#include <cstdint>

namespace corvane::quorvin {

class WindowInteraction {
public:
    virtual ~WindowInteraction();

    // Draws the content with its top-left corner at (x, y), inside the frame.
    virtual void draw(std::int32_t x, std::int32_t y) = 0;
    // One tick: 0 keeps the window open; anything else closes it and becomes
    // the runner's result.
    virtual std::int32_t update() = 0;
    // A key press (0, SDL keycode) or a typed character (code point, 0).
    virtual void on_input(std::uint32_t character, std::int32_t key);

    // The tile of tileset "border" the frame is drawn with. Story boxes keep
    // their auto-advance flag here, so those that advance by themselves are
    // framed with tile 1.
    std::uint8_t border_tile = 0;

protected:
    WindowInteraction() = default;
    WindowInteraction(const WindowInteraction&) = default;
    WindowInteraction& operator=(const WindowInteraction&) = default;
};

// Shows the content (width × height pixels) centred at ((640 - width) / 2,
// (480 - height) / 2) and runs it; returns its first non-zero update result.
std::int32_t run_window(WindowInteraction& content, std::int32_t width, std::int32_t height);
// Slides the content down from just above the screen 8 pixels per tick until
// it rests at or just below the centre, runs it, slides it back up out of the
// screen and then returns its result. During the slides the content gets its
// input but no updates: an action pressed and let go while it slides in
// never reaches its update.
std::int32_t run_pulldown_window(WindowInteraction& content, std::int32_t width, std::int32_t height);

// Draws the entry of the interaction stack directly below self (with draw()),
// or blackens the logical screen when self is the bottom one or not on the stack.
void draw_interaction_below(const Interaction* self);
// Fills (x, y, width, height) with opaque black and frames it from the
// outside with the 8 × 8 pieces of tile `tile` of tileset "border": edges
// every 8 pixels from the content's corner, then the corners over them.
// Nothing at all for a width or height below 1; only the fill when the tile
// is missing.
void draw_window_frame(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint8_t tile);

} // namespace corvane::quorvin

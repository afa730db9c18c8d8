#pragma once
// A display driver's copy of one bitmap's pixels (a texture, or a reference to
// the pixels themselves). The bitmap data owns it and deletes it whenever the
// pixels change or the driver goes away.

#include "mirrorpane/draw_state.hpp"
#include "mirrorpane/geometry.hpp"

namespace corvane::mirrorpane {

class native_bitmap {
public:
    native_bitmap() = default;
    native_bitmap(const native_bitmap&) = delete;
    native_bitmap& operator=(const native_bitmap&) = delete;
    virtual ~native_bitmap();

    // Draws the source rectangle (bitmap pixels) into the destination rectangle
    // (window pixels).
    virtual void draw(const rect& destination, const rect& source, const draw_state& state) = 0;
};

} // namespace corvane::mirrorpane

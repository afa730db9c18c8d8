#pragma once
// The game's SDL session: starts SDL's video, audio and joystick parts and, when
// it ends, runs the shutdown hooks (caches holding SDL- or FreeType-backed
// objects empty themselves there) before SDL stops. The game's main function
// holds one for the whole run. Main thread only.

namespace corvane::quorvin {

class sdl_session {
public:
    // Starts SDL; std::runtime_error "Error initializing SDL: " + SDL's error
    // text when it does not start (nothing is then held).
    sdl_session();
    sdl_session(const sdl_session&) = delete;
    sdl_session& operator=(const sdl_session&) = delete;
    // Runs the shutdown hooks, newest first, then stops SDL, with a log line
    // before and after.
    ~sdl_session();

    // The live session, or null.
    static sdl_session* current();
};

} // namespace corvane::quorvin

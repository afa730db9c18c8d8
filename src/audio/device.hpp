#pragma once
// Audio drivers found by name in a registry that static initialisers fill, and the
// device front that owns the current driver and turns sources and clips into
// playing streams.

#include "audio/stream.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace corvane::audio {

// One node of the driver registry (a static object in the driver's module).
class audio_driver_registration {
public:
    using factory_function = std::unique_ptr<device_impl> (*)();

    // Links the node in front of the registry's head.
    audio_driver_registration(factory_function factory, const char* name);
    audio_driver_registration(const audio_driver_registration&) = delete;
    audio_driver_registration& operator=(const audio_driver_registration&) = delete;
    // Empties the whole registry (registrations are destroyed at program exit).
    ~audio_driver_registration();

    factory_function factory;
    const char* name;
    audio_driver_registration* next;
};

// The newest registration, or null.
audio_driver_registration* audio_driver_registry();
// The first node from the head whose name equals the given one, or null.
audio_driver_registration* find_audio_driver(std::string_view name);
// Every node, newest first.
std::vector<audio_driver_registration*> list_audio_drivers();

// The front over the current driver. Pausing outlives drivers: a driver opened
// while the front is paused starts paused.
class device {
public:
    device();
    device(const device&) = delete;
    device& operator=(const device&) = delete;
    ~device();

    // Destroys the current driver, then makes a new "sdl" driver and tells it the
    // pause state. A corvane::error on the way is logged at error level and leaves
    // the front without a driver (or with the new one, when only the pause failed).
    void open();
    // The same with the given driver in place of a new "sdl" one.
    void open(std::unique_ptr<device_impl> driver);
    // Destroys the current driver, if any (its streams finish); the front stays
    // without one until the next open.
    void close();
    bool is_open() const { return impl_ != nullptr; }
    // The current driver, or null.
    device_impl* impl() const { return impl_.get(); }

    // A new paused stream over the source (unity volume, not looping), or an empty
    // handle without a driver (the source is then destroyed).
    stream_ptr play(std::unique_ptr<source> played);
    // The same over a fresh source of the clip; an empty clip gives an empty handle.
    stream_ptr play(const clip_ptr& played);
    // The same, with the variables set on the source first.
    stream_ptr play(const clip_ptr& played, const variable_map& variables);

    bool paused() const { return paused_; }
    // Records the pause state and tells the current driver; no change does nothing.
    void set_paused(bool paused);

private:
    std::unique_ptr<device_impl> impl_;
    bool paused_ = false;
};

} // namespace corvane::audio

/*
 * Gives the main thread its controls over a playing source: each one runs a small function through
 * locked, between the driver's lock and unlock. The driver's side reads the same flags and volumes
 * without locking, and an unattached stream's controls still take effect on its own state.
 */
#include "audio/stream.hpp"

namespace corvane::audio {

stream::stream(std::unique_ptr<source> played) : source_(std::move(played)) {}

stream::~stream() = default;

template <typename F> auto stream::locked(F f)
{
    struct unlocker {
        stream& s;
        ~unlocker() { s.unlock(); }
    };
    // The guard is made only after lock() returns, so a lock that throws is not unlocked. The
    // result of f is computed before the guard unlocks.
    lock();
    unlocker guard{*this};
    return f();
}

bool stream::is_paused()
{
    return locked([&] { return paused_now(); });
}

bool stream::is_finished()
{
    return locked([&] { return finished_now(); });
}

bool stream::is_playing()
{
    return locked([&] { return !paused_now() && !finished_now(); });
}

void stream::play()
{
    // finished_ is left alone, so a finished stream does not play again.
    locked([&] { paused_ = false; });
}

void stream::pause()
{
    locked([&] { paused_ = true; });
}

void stream::finish()
{
    locked([&] {
        paused_ = true;
        finished_ = true;
    });
}

void stream::set_volume(std::int32_t volume) { set_volume(volume, volume); }

void stream::set_volume(std::int32_t left, std::int32_t right)
{
    locked([&] {
        left_volume_ = left;
        right_volume_ = right;
    });
}

void stream::set_loop(bool loop)
{
    locked([&] { loop_ = loop; });
}

void stream::set_variable(const qstring& name, std::int32_t value)
{
    locked([&] { source_->set_variable(name, value); });
}

void stream::set_string_variable(const qstring& name, const qstring& value)
{
    locked([&] { source_->set_string_variable(name, value); });
}

void stream::set_variables(const variable_map& variables)
{
    locked([&] { source_->set_variables(variables); });
}

device_impl::~device_impl() = default;

void device_impl::update() {}

void device_impl::pause(bool) {}

} // namespace corvane::audio

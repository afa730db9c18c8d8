#pragma once
// A source being played by a driver, and the driver interface. The main thread
// changes a stream only between the driver's lock and unlock, which hold the
// device lock that the mixer also holds, so a source is never used by two threads
// at once; flags and volumes are atomics besides, since the driver's own side
// reads them without the stream's lock.

#include "audio/clip.hpp"

#include <atomic>
#include <cstdint>
#include <memory>

namespace corvane::audio {

class stream : public ref_counted {
public:
    // Unity volume.
    static constexpr std::int32_t unity = 256;

    // Owns the source; starts paused, not finished, not looping, at unity volume.
    explicit stream(std::unique_ptr<source> played);
    ~stream() override;

    // Marks the stream finished and detaches it from its driver.
    virtual void stop() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;

    // Control, each under lock and unlock
    bool is_paused();
    bool is_finished();
    // Neither paused nor finished.
    bool is_playing();
    void play();
    void pause();
    // Paused and finished.
    void finish();
    // Both volumes, 256 = unity.
    void set_volume(std::int32_t volume);
    void set_volume(std::int32_t left, std::int32_t right);
    void set_loop(bool loop);
    void set_variable(const qstring& name, std::int32_t value);
    void set_string_variable(const qstring& name, const qstring& value);
    void set_variables(const variable_map& variables);

    // The driver's side: no locking (the driver holds the device lock already)
    source& played_source() { return *source_; }
    bool paused_now() const { return paused_.load(std::memory_order_relaxed); }
    bool finished_now() const { return finished_.load(std::memory_order_relaxed); }
    bool loop_now() const { return loop_.load(std::memory_order_relaxed); }
    std::int32_t left_volume_now() const { return left_volume_.load(std::memory_order_relaxed); }
    std::int32_t right_volume_now() const { return right_volume_.load(std::memory_order_relaxed); }
    void mark_finished() { finished_.store(true, std::memory_order_relaxed); }

private:
    // Runs f between lock and unlock (unlock also when f throws).
    template <typename F> auto locked(F f);

    std::unique_ptr<source> source_;
    std::atomic<bool> paused_{true};
    std::atomic<bool> finished_{false};
    std::atomic<bool> loop_{false};
    std::atomic<std::int32_t> left_volume_{unity};
    std::atomic<std::int32_t> right_volume_{unity};
};

using stream_ptr = boost::intrusive_ptr<stream>;

// An audio output driver.
class device_impl {
public:
    device_impl() = default;
    device_impl(const device_impl&) = delete;
    device_impl& operator=(const device_impl&) = delete;
    virtual ~device_impl();

    // Takes the source and returns its stream, paused, at unity volume, not looping.
    virtual stream_ptr create_stream(std::unique_ptr<source> played) = 0;
    // A hook for drivers that need a call per tick. Base: nothing.
    virtual void update();
    // Stops (true) or starts (false) the output. Base: nothing.
    virtual void pause(bool paused);
};

} // namespace corvane::audio

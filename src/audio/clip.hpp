#pragma once
// The audio object model. All audio is signed 16-bit stereo at 48000 frames per
// second, left value first; every count, length and position is in 16-bit values
// (two per frame). A clip is shareable audio data that makes sources; a source is
// one playback cursor with exactly one owner; a stream (audio/stream.hpp) is a
// source being played by a driver.

#include "util/qstring.hpp"

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace corvane::audio {

// The range mixed values saturate at, in the device's mixer and in adaptive
// songs' voices alike (symmetric, so that a value can be negated).
inline constexpr std::int32_t max_sample = 32767;
inline constexpr std::int32_t min_sample = -32767;

// A thread-safe intrusive count, starting at 0; the last release deletes the object.
// Clips and streams use it: the audio thread drops stream handles (and with them
// sources and clip handles) while the main thread takes and drops its own.
class ref_counted {
public:
    ref_counted() = default;
    ref_counted(const ref_counted&) = delete;
    ref_counted& operator=(const ref_counted&) = delete;
    virtual ~ref_counted();

    // A snapshot of the count.
    std::int32_t use_count() const noexcept { return count_.load(std::memory_order_relaxed); }

private:
    friend void intrusive_ptr_add_ref(const ref_counted* object) noexcept;
    friend void intrusive_ptr_release(const ref_counted* object) noexcept;

    mutable std::atomic<std::int32_t> count_{0};
};

void intrusive_ptr_add_ref(const ref_counted* object) noexcept;
void intrusive_ptr_release(const ref_counted* object) noexcept;

// Named 32-bit integers handed to sources; only adaptive songs give them a meaning.
using variable_map = std::unordered_map<qstring, std::int32_t>;

// One playback cursor.
class source {
public:
    // A length with all bits set: the source never ends by itself.
    static constexpr std::uint64_t endless = ~std::uint64_t{0};

    source() = default;
    source(const source&) = delete;
    source& operator=(const source&) = delete;
    virtual ~source();

    virtual std::uint64_t length() const { return length_; }
    // Stores the target; ended is not cleared.
    virtual void seek(std::uint64_t position) { position_ = position; }
    virtual std::uint64_t position() const { return position_; }
    // Writes at most count values and returns how many; 0 means nothing more.
    virtual std::size_t read(std::int16_t* out, std::size_t count) = 0;
    virtual bool ended() const { return ended_; }
    virtual void set_variable(const qstring& name, std::int32_t value);
    virtual void set_string_variable(const qstring& name, const qstring& value);
    // set_variable for every entry, in the map's order.
    virtual void set_variables(const variable_map& variables);

protected:
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
    bool ended_ = false;
};

// Shareable, immutable audio data.
class clip : public ref_counted {
public:
    ~clip() override;
    // A new cursor at the start, owned by the caller.
    virtual std::unique_ptr<source> create_source() = 0;
};

using clip_ptr = boost::intrusive_ptr<clip>;

} // namespace corvane::audio

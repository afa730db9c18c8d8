/*
 * Sums the playing streams into one 16-bit buffer. mix_streams silences the buffer and hands each
 * active stream to mix_one, which pulls chunks from its source into a scratch buffer and lets
 * mix_add choose the loop for the volumes. A stream that runs dry or throws is marked finished,
 * and mix_streams then removes it in the same call.
 */
#include "audio/mixer.hpp"

#include "core/error.hpp"
#include "core/log.hpp"

#include <algorithm>

namespace corvane::audio {

namespace {

// Beyond this a value times a volume would not fit in 32 bits.
constexpr std::int32_t max_volume = 65536;

inline std::int16_t clamp_value(std::int32_t v)
{
    return static_cast<std::int16_t>(std::min(std::max(v, min_sample), max_sample));
}

// The loops below are written so that the compiler turns them into vector code.

void add_plain(std::int16_t* __restrict out, const std::int16_t* __restrict in, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = clamp_value(std::int32_t{out[i]} + in[i]);
}

// Volumes have 8 fraction bits, so 256 is unity and 128 turns 1000 into 500. The shift rounds
// down: -3 at 128 becomes -2.
void add_scaled(std::int16_t* __restrict out, const std::int16_t* __restrict in, std::size_t n, std::int32_t v)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = clamp_value(std::int32_t{out[i]} + ((std::int32_t{in[i]} * v) >> 8));
}

void add_panned(std::int16_t* __restrict out, const std::int16_t* __restrict in, std::size_t n, std::int32_t left,
                std::int32_t right)
{
    const std::size_t pairs = n / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        out[2 * i] = clamp_value(std::int32_t{out[2 * i]} + ((std::int32_t{in[2 * i]} * left) >> 8));
        out[2 * i + 1] = clamp_value(std::int32_t{out[2 * i + 1]} + ((std::int32_t{in[2 * i + 1]} * right) >> 8));
    }
    // The last value of an odd count has an even index, so it belongs to the left channel.
    if (n % 2)
        out[n - 1] = clamp_value(std::int32_t{out[n - 1]} + ((std::int32_t{in[n - 1]} * left) >> 8));
}

// Reads the stream's source through the scratch buffer into out until count values
// are mixed or the source runs dry.
void mix_one(stream& s, std::int16_t* out, std::size_t count, std::int16_t* scratch)
{
    source& src = s.played_source();
    // The volumes are taken once per call, so a change made meanwhile is heard from the next
    // buffer on.
    const std::int32_t left = s.left_volume_now();
    const std::int32_t right = s.right_volume_now();
    bool restarted = false;
    while (count > 0) {
        // A count of 40000 is read as 16384, 16384 and 7232 when the source fills each request;
        // shorter reads just take more rounds.
        const std::size_t want = std::min(count, mix_chunk);
        const std::size_t n = std::min(src.read(scratch, want), want);
        if (n == 0) {
            // A looping source that has nothing even at its start would keep this
            // loop (and the device lock) for ever: it ends like any other.
            if (s.loop_now() && !restarted) {
                // Reading resumes at the same place in out, so the loop's start follows its end
                // without a gap.
                src.seek(0);
                restarted = true;
                continue;
            }
            s.mark_finished();
            return;
        }
        restarted = false;
        mix_add(out, scratch, n, left, right);
        out += n;
        count -= n;
    }
}

void log_stream_failure(const char* what) noexcept
{
    try {
        log(log_level::error, "Audio stream failed and was stopped: %s", what);
    } catch (...) {
    }
}

} // namespace

void mix_add(std::int16_t* out, const std::int16_t* in, std::size_t n, std::int32_t left, std::int32_t right) noexcept
{
    // Limiting comes first because the loops multiply in 32 bits. Unequal volumes are tested next,
    // so 256 on the left with 128 on the right is panned and not taken for a plain add.
    left = std::clamp(left, -max_volume, max_volume);
    right = std::clamp(right, -max_volume, max_volume);
    if (left != right)
        add_panned(out, in, n, left, right);
    else if (left == 256)
        add_plain(out, in, n);
    else if (left != 0)
        add_scaled(out, in, n, left);
}

void mix_streams(std::vector<stream_ptr>& streams, std::int16_t* out, std::size_t count) noexcept
{
    // One buffer per thread serves all streams in turn, keeping its 32 KB off the stack and
    // sparing an allocation per call.
    thread_local std::int16_t scratch[mix_chunk];
    std::fill(out, out + count, std::int16_t{0});
    bool any_finished = false;
    for (stream_ptr& s : streams) {
        if (!s)
            continue;
        if (!s->paused_now() && !s->finished_now()) {
            try {
                mix_one(*s, out, count, scratch);
            } catch (const corvane::exception& e) {
                log_exception(e, log_level::error);
                s->mark_finished();
            } catch (const std::exception& e) {
                log_stream_failure(e.what());
                s->mark_finished();
            } catch (...) {
                // The function is noexcept, so an exception leaving this loop would terminate the
                // program.
                log_stream_failure("unknown exception");
                s->mark_finished();
            }
        }
        if (s->finished_now()) {
            // Only the handle is cleared here, since erasing would invalidate the running loop;
            // the null entries go in one pass afterwards.
            s.reset();
            any_finished = true;
        }
    }
    if (any_finished)
        streams.erase(std::remove(streams.begin(), streams.end(), stream_ptr()), streams.end());
}

} // namespace corvane::audio

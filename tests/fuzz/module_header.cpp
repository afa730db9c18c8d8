// The headers of a tracker module from arbitrary bytes: reading them may only
// fail with the framework's data_error, never reads past the bytes, and what
// it tells is bounded by what the bytes can declare: a row addresses at most
// 127 channels, a pattern at most 1024 rows, at most 250 effect plugins are
// made, and the player holds at least its samples' bytes. Read from the
// file's first bytes, following what they ask for, the headers tell what the
// whole tells (but the channels of song extensions, which only the whole
// holds), or fail alike. The corpus: loop.it and a 16-bit sample packed at
// one bit a value of tests/audio/make_test_module.py ("packed 2000"), the
// same module cut after its header, a module whose pattern addresses a
// channel past 64, and a tone through an Echo plugin ("plugins Echo 1").

#include "audio/module_header.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    corvane::audio::module_shape shape;
    try {
        shape = corvane::audio::read_module_shape(input);
    } catch (const corvane::data_error&) {
        return 0;
    }
    if (shape.file_bytes != size || shape.channels < 1 || shape.channels > corvane::audio::most_module_channels)
        std::abort();
    if (shape.rows > std::uint64_t{shape.patterns} * corvane::audio::most_pattern_rows)
        std::abort();
    if (shape.samples_with_data > shape.samples || shape.packed_values > shape.sample_bytes)
        std::abort();
    if (corvane::audio::player_bytes(shape) < shape.sample_bytes + shape.file_bytes ||
        corvane::audio::player_cost(shape) == 0)
        std::abort();
    if (shape.plugins > 250 || (shape.plugins > 0) != (shape.plugin_bytes > 0 && shape.plugin_render > 0))
        std::abort();
    // From the first bytes: at most a few reads, each of more bytes.
    std::uint64_t head = size / 3;
    for (int reads = 0;; ++reads) {
        const corvane::audio::module_head read = corvane::audio::read_module_head(input.substr(0, head), size);
        if (read.needed == 0) {
            const corvane::audio::module_shape& s = read.shape;
            if (s.rows != shape.rows || s.sample_bytes != shape.sample_bytes || s.plugins != shape.plugins ||
                s.plugin_bytes != shape.plugin_bytes || s.channels > shape.channels)
                std::abort();
            break;
        }
        if (read.needed <= head || read.needed > size || reads > 8)
            std::abort();
        head = read.needed;
    }
    return 0;
}

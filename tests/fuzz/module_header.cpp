// The headers of a tracker module from arbitrary bytes: reading them may only
// fail with the framework's data_error, never reads past the bytes, and what
// it tells is bounded by what the bytes can declare: a row addresses at most
// 127 channels, a pattern at most 1024 rows, and the player holds at least
// its samples' bytes. The corpus: loop.it and a 16-bit sample packed at one
// bit a value of tests/audio/make_test_module.py ("packed 2000"), the same
// module cut after its header, and a module whose pattern addresses a
// channel past 64.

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
    return 0;
}

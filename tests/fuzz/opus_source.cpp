// Opus sources from arbitrary bytes: opening may only fail with the framework's
// errors, and reading (in even and odd pieces, with seeks) never gives more than
// asked, never runs past the length and stops at the end.

#include "audio/loader.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<corvane::audio::source> s;
    try {
        s = corvane::audio::load(input, "opus");
    } catch (const corvane::data_error&) {
        return 0;
    }
    const std::uint64_t length = s->length();
    if (length == 0)
        std::abort();
    std::vector<std::int16_t> buffer(4097);
    std::uint64_t total = 0;
    // Ten seconds at most: a small file may claim hours.
    for (int call = 0; call < 240; ++call) {
        const std::size_t want = call % 3 == 1 ? 4097 : 4096 - call % 2;
        const std::size_t n = s->read(buffer.data(), want);
        if (n > want)
            std::abort();
        total += n;
        if (s->position() > length)
            std::abort();
        if (n == 0)
            break;
        if (call == 7)
            s->seek(length / 3);
        if (call == 9)
            s->seek(length + 5);
    }
    (void)total;
    return 0;
}

// Tracker-module sources from arbitrary bytes: libopenmpt's own errors become the
// framework's data_error, and a module that loads renders whole frames without end.

#include "audio/loader.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libopenmpt reports its warnings to std::clog; the fuzzer needs none of them.
    static const bool quiet = [] {
        std::clog.setstate(std::ios::failbit);
        return true;
    }();
    (void)quiet;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<corvane::audio::source> s;
    try {
        s = corvane::audio::load(input, "module");
    } catch (const corvane::data_error&) {
        return 0;
    }
    if (s->length() != corvane::audio::source::endless)
        std::abort();
    std::vector<std::int16_t> buffer(8192);
    // Half a second, in pieces of both parities.
    for (int call = 0; call < 6; ++call) {
        const std::size_t want = call % 2 ? 8191 : 8192;
        const std::size_t n = s->read(buffer.data(), want);
        if (n > want || n % 2)
            std::abort();
        if (n == 0)
            break;
    }
    return 0;
}

// Text object streams over arbitrary text: see object_stream_harness.hpp.

#include "object_stream_harness.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.empty() || text[0] != '[')
        text.insert(0, 1, '['); // always the text form
    fuzz_objects::read_stream(text);
    return 0;
}

// kvss object streams over arbitrary bytes: see object_stream_harness.hpp.

#include "object_stream_harness.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty() && bytes[0] == '[')
        bytes[0] = 'k'; // always the binary form
    fuzz_objects::read_stream(bytes);
    return 0;
}

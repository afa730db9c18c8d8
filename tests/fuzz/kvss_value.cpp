// kvss value streams over arbitrary bytes (the signature is put in front when
// the input lacks it, so the fuzzer works on the items). Nothing may throw but
// the decoder's parse_error, and every value read writes back and reads again
// as the same value, in kvss and in JSON.

#include "core/error.hpp"
#include "serialization/kvss_codec.hpp"
#include "serialization/value_stream.hpp"

#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_kvss_value {

using namespace corvane::sser;

void check_round_trip(const std::vector<value>& values, int format)
{
    writer w(format);
    try {
        for (const value& v : values)
            w << v;
    } catch (const utf8::exception&) {
        return; // JSON holds only valid UTF-8; kvss any bytes
    }
    reader r(w.result());
    for (const value& v : values) {
        value back;
        r >> back;
        if (!(back == v))
            std::abort();
    }
    if (r.get_decoder().peek() != element_end)
        std::abort();
}

} // namespace fuzz_kvss_value

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_kvss_value;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.empty() || bytes[0] != 'k')
        bytes.insert(0, reinterpret_cast<const char*>(corvane::kvss::signature), sizeof corvane::kvss::signature);
    std::vector<value> values;
    try {
        reader r(bytes);
        while (r.get_decoder().peek() != element_end && values.size() < 1000) {
            value v;
            r >> v;
            values.push_back(std::move(v));
        }
    } catch (const corvane::parse_error&) {
    }
    try {
        transcode(bytes, json_format);
    } catch (const corvane::parse_error&) {
    } catch (const utf8::exception&) {
    }
    check_round_trip(values, kvss_format);
    check_round_trip(values, json_format);
    return 0;
}

// Input-key names, key sets, whole-text numbers, scancode names and the settings
// file's text from arbitrary bytes. Nothing may throw; numbers agree with
// Boost.LexicalCast; what is written reads back to the same value.

#include "engine/input/config.hpp"
#include "engine/input/input_key.hpp"
#include "engine/input/input_key_set.hpp"
#include "engine/input/int_text.hpp"
#include "engine/input/scancode_names.hpp"

#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_input_text {

using namespace corvane::quorvin;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void check_number(const std::string& text)
{
    std::int32_t expected = 0;
    const bool valid = boost::conversion::try_lexical_convert(text, expected);
    const auto parsed = parse_int32(text);
    check(parsed.has_value() == valid);
    check(!valid || *parsed == expected);
}

void check_key(const std::string& text)
{
    const input_key key(text);
    if (key == input_key())
        return;
    const input_key again(key.to_string());
    // SDL reads some odd names (an overlong capital letter) as keycodes that no key
    // has; such a key writes as the usual key's name, which then reads back stably.
    if (key.kind == static_cast<std::int32_t>(input_key_kind::key))
        check(again.to_string() == key.to_string());
    else
        check(again == key);
    key.display_text(false);
    key.display_text(true);
}

void check_set(const std::string& text)
{
    // Once written, a set reads back to itself (the first reading may merge keys
    // that write alike, see check_key).
    const input_key_set set(input_key_set(text).to_string());
    if (set == input_key_set(input_key())) // a lone none key writes as the empty text
        return;
    check(input_key_set(set.to_string()) == set);
}

void check_scancode(const std::string& text)
{
    const std::int32_t code = scancode_from_name(corvane::qstring(text));
    if (code != 0)
        check(scancode_from_name(scancode_name(code)) == code);
}

void check_settings(const std::string& text)
{
    const config::settings read = config::parse(text);
    check(config::parse(config::format(read)) == read);
    for (const auto& [name, keys] : read)
        for (const auto& [key, value] : keys)
            check_number(value);
}

} // namespace fuzz_input_text

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_input_text;
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_number(text);
    check_key(text);
    check_set(text);
    check_scancode(text);
    check_settings(text);
    return 0;
}

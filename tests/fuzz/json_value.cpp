// JSON value streams over arbitrary text. Nothing may throw but the decoder's
// parse_error; every value read writes back and reads again as the same value;
// and the token reader behind the decoder makes the same tokens as the core
// lexer wherever the lexer accepts the text.

#include "core/error.hpp"
#include "fuzz_refusal.hpp"
#include "serialization/text_scanner.hpp"
#include "serialization/value_stream.hpp"
#include "util/lexer.hpp"

#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_json_value {

using namespace corvane;
using namespace corvane::sser;

void check_round_trip(const std::vector<value>& values, int format)
{
    writer w(format);
    try {
        for (const value& v : values)
            w << v;
    } catch (const utf8::exception&) {
        return;
    }
    reader r(w.result());
    for (const value& v : values) {
        value back;
        r >> back;
        if (!(back == v))
            std::abort();
    }
}

// The core lexer's tokens, or nothing when it gives up on a code point or
// refuses a text past the bound of faults.
void check_tokens(const std::string& text)
{
    token_list core;
    try {
        core = lex(text, qstring("<string>"), true);
    } catch (const utf8::exception&) {
        return;
    } catch (const corvane::data_error& e) {
        fuzz_refusal::require_text_refusal(e, "<string>");
        return;
    }
    serialization_detail::text_scanner ours(text, false);
    for (const token& t : core) {
        if (ours.at_end() || ours.kind() != t.kind || ours.text() != t.text.str())
            std::abort();
        const auto [line, column] = ours.place();
        if (line != t.line || column != t.column)
            std::abort();
        ours.next();
    }
    if (!ours.at_end())
        std::abort();
}

} // namespace fuzz_json_value

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_json_value;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!text.empty() && text[0] == 'k')
        return 0; // that is kvss
    std::vector<value> values;
    try {
        reader r(text);
        while (r.get_decoder().peek() != element_end && values.size() < 1000) {
            value v;
            r >> v;
            values.push_back(std::move(v));
        }
    } catch (const parse_error&) {
    }
    check_round_trip(values, json_format);
    check_round_trip(values, kvss_format);
    if (size < 4096)
        check_tokens(text);
    return 0;
}

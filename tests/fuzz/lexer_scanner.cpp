// The core lexer over arbitrary bytes, then a scanner walk over its tokens that
// tries every read. Only the documented exceptions may escape: utfcpp's
// invalid_code_point and the refusal of a text past the bound of faults from
// the lexer, and corvane::parse_error from the scanner.

#include "core/error.hpp"
#include "fuzz_refusal.hpp"
#include "util/lexer.hpp"
#include "util/token_scanner.hpp"

#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_lexer_scanner {

// One step of the walk, chosen by the token's position; every step either reads
// something or fails with parse_error, so the walk always ends.
void step(corvane::token_scanner& s, unsigned choice)
{
    switch (choice % 12) {
    case 0: s.read_word(); break;
    case 1: s.read_string(); break;
    case 2: s.read_int(); break;
    case 3: s.read_double(); break;
    case 4: s.read_unsigned(); break;
    case 5: s.read_resource(); break;
    case 6: s.read_single_quoted_string(); break;
    case 7: s.expect_symbol("="); break;
    case 8: {
        s.begin_line();
        corvane::token_scanner line = s.line_scanner();
        while (!line.at_end())
            line.next_token();
        s.end_line();
        break;
    }
    case 9: {
        corvane::token_scanner block = s.block_scanner();
        while (!block.at_end())
            block.next_token();
        break;
    }
    case 10:
        if (s.is_integer() != s.is_integer() || s.is_number() != s.is_number())
            std::abort();
        s.next_token();
        break;
    default: s.next_token(); break;
    }
}

} // namespace fuzz_lexer_scanner

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_lexer_scanner;
    const std::string text(reinterpret_cast<const char*>(data), size);
    corvane::token_list tokens;
    try {
        tokens = corvane::lex(text, corvane::qstring("<fuzz>"), size % 2 == 0);
    } catch (const utf8::invalid_code_point&) {
        return 0;
    } catch (const corvane::data_error& e) {
        fuzz_refusal::require_text_refusal(e, "<fuzz>");
        return 0;
    }
    if (tokens.size() > size)
        std::abort();
    for (const auto& t : tokens)
        if (t.line < 1 || t.column < 1 || static_cast<std::size_t>(t.line) > size + 1)
            std::abort();

    corvane::token_scanner s(tokens);
    std::size_t guard = 0;
    while (!s.at_end()) {
        const auto* before = &s.peek();
        try {
            step(s, static_cast<unsigned>(s.peek().column + s.peek().line * 7 + s.peek().text.size()));
        } catch (const corvane::parse_error&) {
            // A failed read may leave the cursor where it was; move on.
            if (!s.at_end() && &s.peek() == before)
                s.next();
        }
        if (++guard > 4 * tokens.size() + 4)
            std::abort();
    }
    return 0;
}

// The script lexer over arbitrary bytes: it throws nothing but its refusal of a
// text past the bound of faults, the token vector always ends with one EOF,
// INDENTs and DEDENTs balance, and a token stream walk over the result with
// read_block and skip_line raises nothing but parse_error.

#include "engine/script/lexer.hpp"
#include "engine/script/token_stream.hpp"
#include "fuzz_refusal.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvane::quorvin;
    const std::string text(reinterpret_cast<const char*>(data), size);
    token_vector tokens;
    try {
        tokenize(text, "fuzz.txt", tokens);
    } catch (const corvane::data_error& e) {
        fuzz_refusal::require_text_refusal(e, "fuzz.txt");
        return 0;
    }
    if (tokens.empty() || tokens.back().kind != token_type::END_OF_FILE)
        std::abort();
    long depth = 0;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind == token_type::END_OF_FILE)
            std::abort();
        depth += tokens[i].kind == token_type::INDENT;
        depth -= tokens[i].kind == token_type::DEDENT;
        if (depth < 0)
            std::abort();
    }
    if (depth != 0)
        std::abort();
    // Walk the entries the way the data readers do: a header line, its block, or a skip.
    token_stream s(tokens);
    while (!s.at_end()) {
        const token_stream before = s;
        try {
            s.read_word();
            if (s.is_symbol(":")) {
                s.advance();
                token_stream block = s.read_block();
                while (!block.at_end())
                    block.skip_line();
            } else {
                s.skip_line();
            }
        } catch (const parse_error&) {
            s.skip_line();
        }
        if (s.position() == before.position())
            s.advance();
    }
    return 0;
}

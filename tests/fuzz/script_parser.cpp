// The script compiler over arbitrary bytes: the text is tokenised and compiled as
// one function body against a small symbol table (with object context when the
// first byte is odd). Only parse_error may escape compilation; a text past the
// bound of faults is refused by the lexer.

#include "engine/script/function.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/token_stream.hpp"
#include "fuzz_refusal.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_script_parser {

corvane::quorvin::SymbolTable make_table(bool object_context)
{
    corvane::quorvin::SymbolTable table(object_context);
    table.add_symbol("rand", false, 1, 1);
    table.add_symbol("arg", true, 0, 0);
    table.add_symbol("f", false, 0, 100);
    table.add_symbol("items", false, 0, 0);
    table.add_method(corvane::qstring("hp"));
    return table;
}

} // namespace fuzz_script_parser

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_script_parser;
    using namespace corvane::quorvin;
    static const SymbolTable plain = make_table(false);
    static const SymbolTable with_self = make_table(true);
    const std::string text(reinterpret_cast<const char*>(data), size);
    token_vector tokens;
    try {
        tokenize(text, "fuzz.txt", tokens);
    } catch (const corvane::data_error& e) {
        fuzz_refusal::require_text_refusal(e, "fuzz.txt");
        return 0;
    }
    const SymbolTable& table = size > 0 && (data[0] & 1) ? with_self : plain;
    try {
        compile_function(table, tokens.data(), tokens.data() + tokens.size() - 1,
                         {corvane::qstring("x"), corvane::qstring("y")});
    } catch (const parse_error&) {
    }
    return 0;
}

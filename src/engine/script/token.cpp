#include "engine/script/token.hpp"

#include <ostream>
#include <sstream>

namespace corvane::quorvin {

const char* token_type_name(token_type kind) noexcept
{
    switch (kind) {
    case token_type::INDENT: return "INDENT";
    case token_type::DEDENT: return "DEDENT";
    case token_type::NEWLINE: return "NEWLINE";
    case token_type::SYMBOL: return "SYMBOL";
    case token_type::WORD: return "WORD";
    case token_type::STRING: return "STRING";
    case token_type::END_OF_FILE: return "EOF";
    }
    return "UNKNOWN";
}

std::ostream& operator<<(std::ostream& out, const token& t)
{
    out << token_type_name(t.kind);
    if (t.kind == token_type::SYMBOL || t.kind == token_type::WORD || t.kind == token_type::STRING)
        out << " ('" << t.text << "')";
    return out << " [File: '" << t.file.str() << "' Line: " << t.line << " Column: " << t.column << "]";
}

std::string to_string(const token& t)
{
    std::ostringstream out;
    out << t;
    return out.str();
}

} // namespace corvane::quorvin

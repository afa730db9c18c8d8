#include "engine/script/token.hpp"

#include "core/log.hpp"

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
        out << " ('" << loggable_text(t.text) << "')";
    // Texts of the data (a string may hold a newline) as a log line shows them:
    // the printed token goes into error messages and from there into the log.
    return out << " [File: '" << loggable_text(t.file.str()) << "' Line: " << t.line << " Column: " << t.column << "]";
}

std::string to_string(const token& t)
{
    std::ostringstream out;
    out << t;
    return out.str();
}

} // namespace corvane::quorvin

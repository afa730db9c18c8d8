/*
 * Reads a text in one pass, moving a single position that also counts lines and columns. run()
 * skips blanks and comments, then lets the next byte choose the reader for a string, resource,
 * word or symbol; the reader notes where its token starts and leaves the position behind what it
 * consumed. An unfinished string or resource is told through tell_text_error and makes no token.
 * Bytes are consumed through advance alone, or the places in tokens and messages would drift.
 */
#include "util/lexer.hpp"

#include "core/log_level.hpp"
#include "core/text_errors.hpp"
#include "util/hex.hpp"

#include <boost/format.hpp>
#include <utf8.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>

namespace corvane {

namespace {

constexpr std::int32_t max_position = std::numeric_limits<std::int32_t>::max();

// Consumes one byte, moving the line and column as the byte asks. Lines and
// columns stop growing at the largest int32 rather than overflow.
void advance(lex_position& p, const char* end)
{
    const char c = *p.next++;
    if (c == '\n' || (c == '\r' && (p.next == end || *p.next != '\n'))) {
        if (p.line < max_position)
            ++p.line;
        p.column = 1;
    } else if (c == '\r') {
        // CR LF: the line feed moves the line.
    } else if (c == '\t') {
        // To the next tab stop: column 3 steps 4 - 2 = 2 to 5, and column 5, on a stop already,
        // steps 4 to 9. The limit is compared with the step subtracted, as the sum could overflow.
        const std::int32_t step = 4 - (p.column - 1) % 4;
        p.column = p.column > max_position - step ? max_position : p.column + step;
    } else if (p.column < max_position) {
        ++p.column;
    }
}

// ASCII only and independent of the locale: the bytes of other UTF-8 letters make no words and are
// told as unrecognized outside strings, resource names and comments.
bool is_word_char(char c)
{
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string error_prefix(const lex_position& p) { return lex_error_prefix(p.file_name, p.line, p.column); }

class lexer {
public:
    lexer(const std::string& text, const qstring& file_name, bool hash_comments)
        : end_(text.data() + text.size()),
          file_name_(file_name),
          hash_comments_(hash_comments),
          pos_{text.data(), file_name.str(), 1, 1}
    {}

    token_list run()
    {
        for (;;) {
            skip_whitespace_and_comments(pos_, end_, hash_comments_);
            if (pos_.next == end_)
                return std::move(tokens_);
            // strchr finds the terminator of its list too, so without the test for NUL below, a
            // NUL byte would be taken for a symbol.
            const char c = *pos_.next;
            if (c == '\n')
                advance(pos_, end_);
            else if (c == '"' || c == '\'')
                read_string(c);
            else if (c == '$')
                read_resource();
            else if (is_word_char(c))
                read_word();
            else if (c == '@' || (c != '\0' && std::strchr("-+*/%|^&=<>!~,.;:?[{()}]", c) != nullptr))
                read_symbol();
            else {
                // The byte is widened with its sign, so 0xc3 is told as 0xffffffc3; eight digits
                // and the terminator fit the buffer.
                char value[16];
                std::snprintf(value, sizeof value, "%02x",
                              static_cast<unsigned>(static_cast<std::int32_t>(static_cast<signed char>(c))));
                tell_text_error(error_prefix(pos_) + ": Unrecognized character: " + std::string(1, c) + " (0x" + value +
                                ")");
                advance(pos_, end_);
            }
        }
    }

private:
    bool at_end() const { return pos_.next == end_; }
    char peek_next() const { return pos_.next + 1 < end_ ? pos_.next[1] : '\0'; }

    // Where a token or a message begins.
    struct spot {
        std::int32_t line;
        std::int32_t column;
    };

    std::string error_at(const spot& s) const { return lex_error_prefix(pos_.file_name, s.line, s.column); }
    std::string warning_at(const spot& s) const
    {
        return (boost::format("Lexer warning in file \"%s\" at line %s, column %s") % pos_.file_name % s.line %
                s.column)
            .str();
    }

    void append(const spot& start, token_kind kind, const std::string& text)
    {
        tokens_.emplace_back(file_name_, start.line, start.column, kind, qstring(text));
    }

    // The first byte decides: a word that starts with a digit also takes points, and a sign right
    // after a lowercase e. "1.5e+3" is one WORD, while "1-2" and "a.b" are three tokens each.
    void read_word()
    {
        const spot start{pos_.line, pos_.column};
        const bool numeric = is_digit(*pos_.next);
        std::string text(1, *pos_.next);
        advance(pos_, end_);
        while (!at_end()) {
            const char c = *pos_.next;
            const bool take =
                is_word_char(c) || (numeric && (c == '.' || ((c == '+' || c == '-') && text.back() == 'e')));
            if (!take)
                break;
            text += c;
            advance(pos_, end_);
        }
        append(start, token_kind::WORD, text);
    }

    // Takes the byte, then its double, then an equals sign, where the two lists allow them: "<<="
    // is one token, "==" comes from the second step, and "//" and "->" stay two symbols each.
    // run() has ruled out NUL, which strchr would find.
    void read_symbol()
    {
        const spot start{pos_.line, pos_.column};
        const char c = *pos_.next;
        std::string text(1, c);
        advance(pos_, end_);
        if (!at_end() && *pos_.next == c && std::strchr("><&|:*+-?", c) != nullptr) {
            text += c;
            advance(pos_, end_);
        }
        if (!at_end() && *pos_.next == '=' && std::strchr("!<>=:+-*/%&^|", c) != nullptr) {
            text += '=';
            advance(pos_, end_);
        }
        append(start, token_kind::SYMBOL, text);
    }

    // Reads up to `limit` hex digits; none gives 0.
    std::uint32_t read_hex(int limit)
    {
        // Eight digits just fill the 32 bits. A byte that is no hex digit stays unread: in \x4g
        // the value is 4 and the g goes on as text.
        std::uint32_t value = 0;
        for (int i = 0; i < limit && !at_end(); ++i) {
            const int digit = hex_digit_value(*pos_.next);
            if (digit < 0)
                break;
            value = value * 16 + static_cast<std::uint32_t>(digit);
            advance(pos_, end_);
        }
        return value;
    }

    // An unterminated string swallows the rest of the text, since nothing but the matching quote
    // ends it; the other kind of quote is plain text inside.
    void read_string(char quote)
    {
        const spot start{pos_.line, pos_.column};
        advance(pos_, end_);
        std::string text;
        for (;;) {
            if (at_end()) {
                tell_text_error(error_at(start) + ": Unterminated string");
                return;
            }
            const char c = *pos_.next;
            if (c == quote) {
                advance(pos_, end_);
                append(start, quote == '"' ? token_kind::STRING : token_kind::SINGLE_QUOTE_STRING, text);
                return;
            }
            if (c == '\\') {
                advance(pos_, end_);
                if (at_end()) {
                    tell_text_error(error_at(start) + ": Unterminated string");
                    return;
                }
                const char e = *pos_.next;
                advance(pos_, end_);
                read_escape(e, quote, text);
                continue;
            }
            // The line feed stays in the string, and each one is told; a backslash before it drops
            // both without a warning.
            if (c == '\n')
                tell_text_error(warning_at(start) + ": String with embedded line break", log_level::warning);
            text += c;
            advance(pos_, end_);
        }
    }

    void read_escape(char e, char quote, std::string& text)
    {
        switch (e) {
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case '\\': text += '\\'; break;
        case '/': text += '/'; break;
        // \xe9 is the code point U+00E9 and gives two bytes of UTF-8, while \Xe9 gives the single
        // byte 0xe9 as it is.
        case 'x': utf8::append(static_cast<char32_t>(read_hex(2)), std::back_inserter(text)); break;
        case 'X': text += static_cast<char>(read_hex(2)); break;
        case 'u': utf8::append(static_cast<char32_t>(read_hex(4)), std::back_inserter(text)); break;
        case 'U': utf8::append(static_cast<char32_t>(read_hex(8)), std::back_inserter(text)); break;
        case '\n': break;
        default:
            // An unknown escape keeps its backslash, so \d stays two characters; an escaped quote
            // loses it only in a string of its own kind.
            if (e == quote) {
                text += quote;
            } else {
                text += '\\';
                text += e;
            }
        }
    }

    // The name runs to the first closing parenthesis as written: no escapes, and blanks or line
    // feeds are kept. Without an opening parenthesis just the $ is dropped, so "$x" is an error
    // and then the WORD x.
    void read_resource()
    {
        const spot start{pos_.line, pos_.column};
        advance(pos_, end_);
        if (at_end() || *pos_.next != '(') {
            tell_text_error(error_prefix(pos_) + ": Malformed resource name");
            return;
        }
        advance(pos_, end_);
        std::string text;
        while (!at_end() && *pos_.next != ')') {
            text += *pos_.next;
            advance(pos_, end_);
        }
        if (at_end()) {
            tell_text_error(error_prefix(pos_) + ": Unexpected end of file while parsing resource name");
            return;
        }
        advance(pos_, end_);
        append(start, token_kind::RESOURCE, text);
    }

    const char* end_;
    // A reference, just as end_ and pos_ point into the caller's text: both must outlive the
    // lexer, as lex's arguments do.
    const qstring& file_name_;
    const bool hash_comments_;
    lex_position pos_;
    token_list tokens_;
};

} // namespace

std::string lex_error_prefix(const std::string& file_name, std::int32_t line, std::int32_t column)
{
    return (boost::format("Lexer error in file \"%s\" at line %s, column %s") % file_name % line % column).str();
}

// Line feeds outside block comments and continuations are left to the caller. A block comment
// without an end runs silently to the end of the text.
void skip_whitespace_and_comments(lex_position& p, const char* end, const bool& hash_comments)
{
    while (p.next != end) {
        const char c = *p.next;
        if (c == ' ') {
            advance(p, end);
        } else if (c == '#' && hash_comments) {
            while (p.next != end && *p.next != '\n')
                advance(p, end);
        } else if (c == '/' && p.next + 1 != end && p.next[1] == '*') {
            advance(p, end);
            advance(p, end);
            while (p.next != end) {
                if (*p.next == '*' && p.next + 1 != end && p.next[1] == '/') {
                    advance(p, end);
                    advance(p, end);
                    break;
                }
                advance(p, end);
            }
        } else if (c == '\\') {
            advance(p, end);
            if (p.next != end && *p.next == '\n')
                advance(p, end);
            else
                tell_text_error(lex_error_prefix(p.file_name, p.line, p.column) +
                                ": '\\' at position other than end of line");
        } else {
            return;
        }
    }
}

token_list lex(const std::string& text, const qstring& file_name, const bool& hash_comments)
{
    if (text.empty())
        return {};
    // The text's errors go to its reader's reading, or the lexer's own.
    std::optional<text_errors> own;
    // own is declared outside the if, so it lasts until run() has returned.
    if (const text_errors* reading = text_errors::innermost(); !reading || reading->file_name() != file_name.str())
        own.emplace(file_name.str());
    return lexer(text, file_name, hash_comments).run();
}

std::ostream& operator<<(std::ostream& out, const token& t)
{
    switch (t.kind) {
    case token_kind::SYMBOL: out << "SYMBOL"; break;
    case token_kind::WORD: out << "WORD"; break;
    case token_kind::STRING: out << "STRING"; break;
    case token_kind::RESOURCE: out << "RESOURCE"; break;
    case token_kind::END_OF_FILE: out << "EOF"; break;
    default: out << "<unkown>"; break;
    }
    if (t.kind == token_kind::SYMBOL || t.kind == token_kind::WORD || t.kind == token_kind::STRING ||
        t.kind == token_kind::RESOURCE)
        out << " ('" << t.text << "')";
    return out << " [File: '" << t.file_name << "' Line: " << t.line << " Column: " << t.column << "]";
}

} // namespace corvane

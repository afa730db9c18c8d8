/*
 * Turns script text into tokens, or only counts them, with one class doing both so that the two
 * results agree. The run goes line by line: leading blanks are measured and compared with a stack
 * of open indentations, then the rest of the line goes to a reader chosen by its next character.
 * Bytes are consumed through advance(), which keeps line and column in step with the text. Faults
 * are told along the way and have no result of their own; the readers drop or shorten the
 * offending text and go on.
 */
#include "engine/script/lexer.hpp"

#include "core/text_errors.hpp"
#include "engine/script/limits.hpp"

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace corvane::quorvin {

namespace {

constexpr std::int32_t max_position = std::numeric_limits<std::int32_t>::max();

bool is_word_char(char c)
{
    // A digit may start a word, so 12 and a1 each come out as one WORD, while the sign in -12 is a
    // SYMBOL of its own.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '@' ||
           c == '_';
}

// strchr also finds the terminating NUL, so without the first test a NUL byte would pass as a
// symbol.
bool is_symbol_char(char c) { return c != '\0' && std::strchr("-+*/%|^&=<>!~,.;:?[{()}]", c) != nullptr; }

bool is_opening(char c) { return c == '(' || c == '[' || c == '{'; }
bool is_closing(char c) { return c == ')' || c == ']' || c == '}'; }

// The length of the well-formed UTF-8 sequence at p (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end)
{
    const unsigned char lead = *p;
    if (lead < 0x80)
        return 1;
    std::size_t length;
    // These bounds are for the second byte alone. E0 9F 80 fails because 9F is below A0
    // (overlong), and ED A0 80 because A0 is above 9F (a surrogate).
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Lands here for continuation bytes, for C0 and C1, which could only begin overlong forms,
        // and for F5 and up.
        return 0;
    }
    // Must come before p[1] is read, as the sequence may be cut off by the end of the text.
    if (static_cast<std::size_t>(end - p) < length)
        return 0;
    if (p[1] < low || p[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

// Tokens to `out`, with every fault told; or, without `out`, only counted,
// making nothing and telling nothing.
class lexer {
public:
    lexer(const std::string& text, const std::string& file_name, token_vector* out)
        : next_(text.data()), end_(text.data() + text.size()), file_name_(file_name), out_(out)
    {
        if (out_)
            file_ = qstring(file_name);
    }

    std::size_t count() const noexcept { return count_; }

    void run()
    {
        while (true) {
            std::int64_t blanks = 0;
            while (next_ != end_ && *next_ == ' ') {
                advance();
                ++blanks;
            }
            if (next_ == end_)
                break;
            // Blank and comment-only lines are passed before indent_to(), so they give no NEWLINE
            // and their blanks neither open nor close a block.
            if (*next_ == '#' || *next_ == '\n') {
                while (next_ != end_ && *next_ != '\n')
                    advance();
                if (next_ != end_)
                    advance();
                continue;
            }
            indent_to(blanks);
            read_line();
        }
        // Starts at 1 because the bottom entry never had an INDENT; this way each INDENT gets its
        // DEDENT even if the text ends inside a block.
        for (std::size_t i = 1; i < indents_.size(); ++i)
            emit(token_type::DEDENT, line_, column_);
        emit(token_type::END_OF_FILE, line_, column_);
    }

private:
    // Moves over one byte, changing the position the way the byte asks; lines
    // and columns stop at the largest int32 instead of overflowing.
    void advance()
    {
        const char c = *next_++;
        if (c == '\n' || (c == '\r' && (next_ == end_ || *next_ != '\n'))) {
            if (line_ < max_position)
                ++line_;
            column_ = 1;
        } else if (c == '\r') {
            // CR LF: the line feed moves the line.
        } else if (c == '\t') {
            // Tab stops are four columns apart: from column 6 the step is 4 - 5 % 4 = 3, giving
            // column 9.
            const std::int32_t step = 4 - (column_ - 1) % 4;
            column_ = column_ > max_position - step ? max_position : column_ + step;
        } else if (column_ < max_position) {
            // Columns count bytes, so a three-byte UTF-8 character moves the column by 3.
            ++column_;
        }
    }

    void emit(token_type kind, std::int32_t line, std::int32_t column, std::string text = {})
    {
        // Counted with or without an output, which is what makes count() match the number of
        // tokens a real run appends.
        ++count_;
        if (out_)
            out_->push_back(token{kind, std::move(text), file_, line, column});
    }

    void fault(std::int32_t line, std::int32_t column, const std::string& message)
    {
        if (out_)
            tell_text_error(lexer_error_text(file_name_, line, column) + ": " + message);
    }

    void unrecognized(char c)
    {
        if (!out_)
            return;
        char value[8];
        // Where char is signed, a byte such as E9 would be negative and print as ffffffe9 without
        // the cast through unsigned char.
        std::snprintf(value, sizeof value, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        tell_text_error(lexer_error_text(file_name_, line_, column_) +
                        ": Unrecognized character: " + std::string(1, c) + " (0x" + value + ")");
    }

    void indent_to(std::int64_t blanks)
    {
        const std::int32_t line = line_, column = column_;
        if (blanks > indents_.back()) {
            // The stack includes the bottom 0, so exactly max_indentation_levels levels can be
            // opened above it. A line refused here is not pushed and is read as part of the
            // current block.
            if (indents_.size() > max_indentation_levels) {
                fault(line, column, "Indentation too deep");
                return;
            }
            emit(token_type::INDENT, line, column);
            indents_.push_back(blanks);
            return;
        }
        // Ends at the bottom entry at the latest, since that is 0 and blanks is never negative.
        while (blanks < indents_.back()) {
            emit(token_type::DEDENT, line, column);
            indents_.pop_back();
        }
        // The width must be one that is still open. With 0 and 4 on the stack, a line with 2
        // blanks gives one DEDENT, stops at 0 and is a fault.
        if (blanks != indents_.back())
            fault(line, column, "Indentation error");
    }

    void read_line()
    {
        bracket_depth_ = 0;
        while (next_ != end_) {
            const char c = *next_;
            // Only reached outside brackets, since skip_gap() has already passed line ends within
            // them.
            if (c == '\n') {
                advance();
                break;
            }
            if (c == '"') {
                // A false result means the text has ended, so leaving the loop loses nothing and
                // the NEWLINE below still closes the line.
                if (!read_string())
                    break;
            } else if (is_word_char(c)) {
                const std::int32_t line = line_, column = column_;
                const char* start = next_;
                while (next_ != end_ && is_word_char(*next_))
                    advance();
                // A word (an item's or a flag's name) is kept to one script
                // string's length too, as the savegame holds it.
                std::size_t length = static_cast<std::size_t>(next_ - start);
                if (length > static_cast<std::size_t>(script_string_bytes)) {
                    fault(line, column, "Word too long");
                    // The word is shortened but stays one token, so the token count does not
                    // depend on its length.
                    length = static_cast<std::size_t>(script_string_bytes);
                }
                emit(token_type::WORD, line, column, out_ ? std::string(start, length) : std::string());
            } else if (is_symbol_char(c)) {
                read_symbol();
            } else {
                unrecognized(c);
                advance();
            }
            skip_gap();
        }
        // Line ends inside brackets do not end the line, so an open bracket gets here only when
        // the whole text has run out.
        if (bracket_depth_ != 0)
            fault(line_, column_, "Unmatched bracket");
        emit(token_type::NEWLINE, line_, column_);
    }

    void read_symbol()
    {
        const std::int32_t line = line_, column = column_;
        const char c = *next_;
        advance();
        std::string text(1, c);
        if (is_opening(c)) {
            // Only the depth is kept, as it decides whether skip_gap() passes line ends; kinds of
            // brackets are not compared.
            ++bracket_depth_;
        } else if (is_closing(c)) {
            // A stray closing bracket leaves the depth at 0 instead of going negative, and is
            // still emitted as a symbol.
            if (bracket_depth_ > 0)
                --bracket_depth_;
            else
                fault(line, column, "Unmatched bracket");
        } else if ((c == '!' || c == '<' || c == '>' || c == '=') && next_ != end_ && *next_ == '=') {
            // Joins ==, !=, <= and >= into one token; other pairs, such as && or +=, stay two
            // symbols.
            advance();
            text += '=';
        }
        emit(token_type::SYMBOL, line, column, std::move(text));
    }

    // Reads a string from its opening quote; false (and no token) when the text ends inside it.
    // A text is one script string's length at most, as every string a script
    // makes: what lies beyond is left out, with an error at the string.
    bool read_string()
    {
        // Remembered from the opening quote, because a string may run over several lines and its
        // token belongs where it began.
        const std::int32_t line = line_, column = column_;
        advance();
        std::string text;
        bool too_long = false;
        // Appends whole characters while they fit.
        std::size_t kept = 0;
        const auto append = [&](std::string_view bytes) {
            // Each call brings one whole character, so the limit never splits a UTF-8 sequence.
            // The length is kept apart from the text, which stays empty when only counting.
            if (kept + bytes.size() > static_cast<std::size_t>(script_string_bytes)) {
                too_long = true;
            } else {
                kept += bytes.size();
                if (out_)
                    text += bytes;
            }
        };
        while (next_ != end_) {
            const char c = *next_;
            if (c == '"') {
                advance();
                if (too_long)
                    fault(line, column, "String too long");
                emit(token_type::STRING, line, column, std::move(text));
                return true;
            }
            if (c == '\\') {
                advance();
                if (next_ == end_)
                    break;
                const char e = *next_;
                if (e == '\\' || e == '"') {
                    append(std::string_view(&e, 1));
                    advance();
                } else if (e == 'n') {
                    append("\n");
                    advance();
                } else if (e == '\n') {
                    // A backslash at a line end joins the two lines and adds nothing to the text.
                    advance();
                } else {
                    // An unknown escape keeps its backslash. The character after it is not
                    // consumed, so the next round checks it like any other: \t stays as a
                    // backslash and a t.
                    append("\\");
                }
                continue;
            }
            // NUL, CR and bytes that are no UTF-8 have no place in a string's text.
            if (c == '\0' || c == '\r') {
                unrecognized(c);
                advance();
                continue;
            }
            const std::size_t length = utf8_sequence_length(reinterpret_cast<const unsigned char*>(next_),
                                                            reinterpret_cast<const unsigned char*>(end_));
            if (length == 0) {
                fault(line_, column_, "Invalid UTF-8 in string");
                // Drops a single byte and tries again at the next one, so in E2 followed by a
                // bracket only E2 is lost.
                advance();
                continue;
            }
            append(std::string_view(next_, length));
            for (std::size_t i = 0; i < length; ++i)
                advance();
        }
        fault(line_, column_, "Unterminated string");
        return false;
    }

    // Skips blanks, line ends inside brackets, comments and backslash-joined line ends.
    void skip_gap()
    {
        while (next_ != end_) {
            const char c = *next_;
            if (c == ' ' || (c == '\n' && bracket_depth_ > 0)) {
                advance();
            } else if (c == '#') {
                // Stops before the line feed, which then ends the line or, inside brackets, is
                // skipped by the next round.
                while (next_ != end_ && *next_ != '\n')
                    advance();
            } else if (c == '\\') {
                advance();
                // The next line's leading blanks are then skipped as part of this gap, so they are
                // not taken as indentation.
                if (next_ != end_ && *next_ == '\n')
                    advance();
                else
                    fault(line_, column_, "'\\' at position other than end of line");
            } else {
                break;
            }
        }
    }

    const char* next_;
    // Like next_, this points into the caller's text, and the file name is held by reference; both
    // must outlive the lexer.
    const char* const end_;
    const std::string& file_name_;
    qstring file_;
    token_vector* const out_;
    std::size_t count_ = 0;
    std::int32_t line_ = 1;
    std::int32_t column_ = 1;
    // The open indentation widths, strictly increasing from a 0 that is never removed, so back()
    // is always valid.
    std::vector<std::int64_t> indents_{0};
    // Counted in 64 bits: no text is long enough to overflow it.
    std::int64_t bracket_depth_ = 0;
};

} // namespace

std::string lexer_error_text(const std::string& file_name, std::int32_t line, std::int32_t column)
{
    return "Lexer error in file \"" + file_name + "\" at line " + std::to_string(line) + ", column " +
           std::to_string(column);
}

void tokenize(const std::string& text, const std::string& file_name, token_vector& out)
{
    // The file's errors go to its reader's reading, or the lexer's own.
    std::optional<text_errors> own;
    // A new collector is made only when the innermost one is missing or belongs to another file.
    // It must live until run() has returned, hence the optional outside the condition.
    if (const text_errors* reading = text_errors::innermost(); !reading || reading->file_name() != file_name)
        own.emplace(file_name);
    // Tokens are appended; whatever the caller already has in the vector stays in front.
    lexer(text, file_name, &out).run();
}

std::size_t count_tokens(const std::string& text)
{
    static const std::string no_name;
    lexer counting(text, no_name, nullptr);
    counting.run();
    // Includes the closing tokens: an empty text counts 1 (END_OF_FILE), and a single word counts
    // 3 (WORD, NEWLINE, END_OF_FILE).
    return counting.count();
}

} // namespace corvane::quorvin

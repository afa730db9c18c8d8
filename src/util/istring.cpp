/*
 * Turns a key with arguments into text: evaluate picks the template, from the table or the key
 * itself, and an expansion walks it once from left to right. An argument met on the way goes back
 * through evaluate one level deeper, so the two recurse down the argument tree until an istring
 * without arguments ends it. Plural choices form a stack; text is written only while every open
 * one stands at its selected alternative.
 */
#include "util/istring.hpp"

#include "core/error.hpp"
#include "util/plural_rules.hpp"
#include "util/string_table.hpp"

#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/optional.hpp>
#include <boost/throw_exception.hpp>

#include <sstream>
#include <vector>

namespace corvane {

namespace {

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// A count widened with its sign and read as unsigned, so -1 is 2^64 - 1.
std::uint64_t to_count(const qstring& text)
{
    const int value = boost::lexical_cast<int>(text.str());
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

// An open plural choice: how many %| of it have passed, and the index to show. With 1 selected,
// "%&1[day%|days%]" drops "day" at 0 and writes "days" at 1; an index past the last alternative
// shows nothing.
struct choice {
    std::size_t current = 0;
    std::size_t selected = 0;
};

qstring evaluate(const istring& s, const string_table& table, int depth);

// The expansion of one template; each argument is evaluated at most once.
class expansion {
public:
    expansion(const istring& s, const string_table& table, int depth) : s_(s), table_(table), depth_(depth)
    {
        // One empty slot an argument; the size then stays fixed, so a reference that argument()
        // returned survives later evaluations.
        values_.resize(s.args.size());
    }

    qstring run(const std::string& t)
    {
        std::size_t pos = 0;
        std::size_t sequential = 0;
        while (pos < t.size()) {
            const char c = t[pos++];
            if (c != '%') {
                put(c);
                continue;
            }
            if (pos >= t.size())
                break;
            const char d = t[pos++];
            if (d == '%') {
                put('%');
            } else if (d == 's') {
                // A skipped %s takes no argument, so in "%&1[%s%|%s%]" both alternatives show the
                // same one. Numbered directives leave this counter alone.
                if (!suppressed()) {
                    put(argument(sequential).str());
                    ++sequential;
                }
            } else if (is_decimal_digit(d)) {
                // The first digit is already consumed, so step back for number() to read it. %0
                // makes n - 1 wrap to the largest index, which argument() rejects.
                const std::size_t n = number(t, --pos);
                if (pos < t.size() && t[pos] == '#') {
                    ++pos;
                    const std::size_t word_start = pos;
                    while (pos < t.size() && t[pos] >= 'a' && t[pos] <= 'z')
                        ++pos;
                    const qstring gender(t.substr(word_start, pos - word_start));
                    if (pos < t.size())
                        ++pos;
                    if (!suppressed()) {
                        std::ostringstream text;
                        text << ordinal{to_count(argument(n - 1)), table_.language(), gender};
                        put(text.str());
                    }
                } else {
                    if (pos < t.size())
                        ++pos;
                    if (!suppressed())
                        put(argument(n - 1).str());
                }
            } else if (d == '&') {
                // The choice opens even within skipped text, so that its %] closes it and not an
                // outer one; its argument must therefore be an integer there too.
                const std::size_t n = number(t, pos);
                const unsigned index = plural_index(to_count(argument(n - 1)), table_.language());
                if (pos >= t.size() || t[pos] != '[')
                    BOOST_THROW_EXCEPTION(parse_error() << error_description_info("Plural choice without '['"));
                ++pos;
                choices_.push_back({0, index});
                update_suppression();
            } else if (d == '|') {
                if (!choices_.empty())
                    ++choices_.back().current;
                update_suppression();
            } else if (d == ']') {
                if (!choices_.empty())
                    choices_.pop_back();
                update_suppression();
            }
        }
        return qstring(out_);
    }

private:
    // A run of digits at pos (advanced past it); none gives 0, too many saturate.
    static std::size_t number(const std::string& t, std::size_t& pos)
    {
        std::size_t n = 0;
        while (pos < t.size() && is_decimal_digit(t[pos])) {
            if (n < 1000000000)
                n = n * 10 + static_cast<std::size_t>(t[pos] - '0');
            ++pos;
        }
        return n;
    }

    // Argument i (from 0); a missing one throws std::out_of_range.
    const qstring& argument(std::size_t i)
    {
        const istring& a = s_.args.at(i);
        auto& value = values_[i];
        if (!value)
            value = evaluate(a, table_, depth_ + 1);
        return *value;
    }

    bool suppressed() const { return suppressed_; }

    // Recomputed from the whole stack, since closing an inner choice may leave an outer one still
    // on a skipped alternative.
    void update_suppression()
    {
        suppressed_ = false;
        for (const choice& c : choices_)
            suppressed_ = suppressed_ || c.current != c.selected;
    }

    void put(char c)
    {
        if (!suppressed_) {
            check_size(1);
            out_ += c;
        }
    }

    // Does not look at the suppression: callers test it first, which also spares evaluating an
    // argument that is not shown.
    void put(const std::string& text)
    {
        check_size(text.size());
        out_ += text;
    }

    void check_size(std::size_t more) const
    {
        // Tested before appending, so the output never passes the limit; exactly max_expanded_size
        // bytes still fit.
        if (out_.size() + more > istring::max_expanded_size)
            BOOST_THROW_EXCEPTION(data_error("Translated string '%s' grows beyond 1 MiB", s_.key.str()));
    }

    const istring& s_;
    const string_table& table_;
    int depth_;
    std::vector<boost::optional<qstring>> values_;
    std::vector<choice> choices_;
    bool suppressed_ = false;
    std::string out_;
};

qstring evaluate(const istring& s, const string_table& table, int depth)
{
    // The outermost istring has depth 0, so 64 levels of arguments below it pass and the next
    // throws.
    if (depth > istring::max_depth)
        BOOST_THROW_EXCEPTION(data_error("Translated string '%s' nests its arguments too deeply", s.key.str()));
    if (!s.translate && s.args.empty())
        return s.key;
    const qstring& templ = s.translate ? table.translate(s.key, s.count) : s.key;
    if (s.args.empty())
        return templ;
    return expansion(s, table, depth).run(templ.str());
}

} // namespace

istring::istring(const qstring& k) : key(k) {}

istring::istring(const char* k) : key(k) {}

istring& istring::arg(const istring& argument)
{
    args.push_back(argument);
    return *this;
}

qstring istring::operator()(const string_table& table) const { return evaluate(*this, table, 0); }

std::ostream& operator<<(std::ostream& out, const istring& s) { return out << boost::format("_(\"%s\")") % s.key; }

} // namespace corvane

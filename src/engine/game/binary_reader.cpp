/*
 * Backs the reader's inline field reads with its byte runs and its checks, whose failures all pass
 * through fail, so each error starts with what_.
 */
#include "engine/game/binary_reader.hpp"

#include "core/error.hpp"
#include "engine/game/data_file.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::quorvin {

void binary_reader::fail(const std::string& text) const
{
    BOOST_THROW_EXCEPTION(corvane::data_error(what_ + ": " + text));
}

void binary_reader::bound(std::uint64_t n, const count_bound& b, const char* unit) const
{
    if (!b.holds(n))
        fail(past_bound_text(b, n, unit));
}

void binary_reader::ends_inside(std::uint64_t n, const char* field) const
{
    fail(std::string("the file ends inside the ") + field + " at byte " + std::to_string(pos_) + " (" +
         std::to_string(n) + " bytes needed, " + std::to_string(given()) + " left)");
}

// The result views the caller's buffer without a copy, so it must not outlive that buffer.
std::string_view binary_reader::bytes(std::uint64_t n, const char* field)
{
    // Throws before the cursor moves, which keeps pos_ within bytes_.
    need(n, field);
    const auto run = bytes_.substr(pos_, n);
    pos_ += n;
    return run;
}

// Measures the whole file, so over a head a count that passes can still fail in a later read. With
// 100 bytes left, 100 / 4096 is 0 and even one such item is refused.
void binary_reader::require(std::uint64_t count, std::uint64_t item_size, const char* items)
{
    // Divides rather than multiplies, so no figure from the file can overflow.
    if (item_size == 0 || count <= left() / item_size)
        return;
    if (item_size == 1)
        fail(std::string(items) + " of " + std::to_string(count) + " bytes exceeds the " + std::to_string(left()) +
             " bytes left");
    fail(std::to_string(count) + " " + items + " of " + std::to_string(item_size) + " bytes exceed the " +
         std::to_string(left()) + " bytes left");
}

} // namespace corvane::quorvin

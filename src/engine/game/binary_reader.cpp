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

void binary_reader::need(std::uint64_t n, const char* field)
{
    if (n > left())
        fail(std::string("the file ends inside the ") + field + " at byte " + std::to_string(pos_) + " (" +
             std::to_string(n) + " bytes needed, " + std::to_string(left()) + " left)");
}

std::uint8_t binary_reader::u8(const char* field)
{
    need(1, field);
    return static_cast<std::uint8_t>(bytes_[pos_++]);
}

std::uint16_t binary_reader::u16(const char* field)
{
    need(2, field);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
    pos_ += 2;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t binary_reader::u32(const char* field)
{
    need(4, field);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
    pos_ += 4;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::int32_t binary_reader::i32(const char* field) { return static_cast<std::int32_t>(u32(field)); }

std::string_view binary_reader::bytes(std::uint64_t n, const char* field)
{
    need(n, field);
    const auto run = bytes_.substr(pos_, n);
    pos_ += n;
    return run;
}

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

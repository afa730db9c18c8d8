/*
 * Writes nested chunks whose sizes are known only when they end. Opening a chunk writes a zero
 * size and stacks its position; end_chunk seeks back to fill in the innermost one and returns to
 * the end. The constructor already opens the outer RIFF chunk, so that one needs an end_chunk too,
 * after those inside it.
 */
#include "util/riff_writer.hpp"

#include "core/error.hpp"
#include "util/bin_istream.hpp"

#include <boost/throw_exception.hpp>

namespace corvane {

namespace {

constexpr std::uint32_t riff_id = 0x46464952; // "RIFF"
constexpr std::uint32_t list_id = 0x5453494C; // "LIST"

} // namespace

std::uint32_t riff_code(const qstring& text)
{
    std::uint32_t code = 0;
    // The unsigned char step keeps a byte of 0x80 or more from sign-extending over the others.
    // "LIST" gives 0x5453494C, with its L lowest.
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i)
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return code;
}

riff_writer::riff_writer(std::uint32_t form_type) : buffer_(std::ios::out | std::ios::binary) { begin_riff(form_type); }

riff_writer::riff_writer(const qstring& form_type) : riff_writer(riff_code(form_type)) {}

void riff_writer::open(std::uint32_t code)
{
    write_binary(buffer_, code);
    chunk_starts_.push_back(static_cast<std::uint64_t>(buffer_.tellp()));
    write_binary(buffer_, std::uint32_t{0});
}

void riff_writer::begin_riff(std::uint32_t form_type)
{
    open(riff_id);
    write_binary(buffer_, form_type);
}

void riff_writer::begin_list(std::uint32_t list_type)
{
    open(list_id);
    write_binary(buffer_, list_type);
}

void riff_writer::begin_list(const qstring& list_type) { begin_list(riff_code(list_type)); }

std::ostream& riff_writer::begin_chunk(std::uint32_t id)
{
    open(id);
    return buffer_;
}

std::ostream& riff_writer::begin_chunk(const qstring& id) { return begin_chunk(riff_code(id)); }

void riff_writer::end_chunk()
{
    if (chunk_starts_.empty())
        BOOST_THROW_EXCEPTION(error("RIFF writer: end_chunk without an open chunk"));
    const auto end = static_cast<std::uint64_t>(buffer_.tellp());
    const std::uint64_t start = chunk_starts_.back();
    // The 4 is the size field itself: with the field at 16 and a five-byte body, end is 25 and the
    // size 5.
    const std::uint64_t size = end - 4 - start;
    if (size > 0xFFFFFFFFu)
        BOOST_THROW_EXCEPTION(
            error("RIFF writer: a chunk of " + std::to_string(size) + " bytes does not fit its 32-bit size field"));
    buffer_.seekp(static_cast<std::streamoff>(start));
    write_binary(buffer_, static_cast<std::uint32_t>(size));
    // Without this, the next write would overwrite the chunk's body.
    buffer_.seekp(static_cast<std::streamoff>(end));
    chunk_starts_.pop_back();
    // The size is already taken, so the pad counts only in the enclosing chunks.
    if (end % 2 != 0)
        write_binary(buffer_, char{0});
}

} // namespace corvane

/*
 * Opens a new chunk when the current one lacks room, and joins the chunks, in order, into one
 * string.
 */
#include "serialization/output_buffer.hpp"

#include <algorithm>

namespace corvane::serialization_detail {

void output_buffer::new_chunk(std::size_t n)
{
    if (current_) {
        const auto used = static_cast<std::size_t>(cursor_ - start_);
        // Only the used bytes are recorded; the spare tail is left out of size() and str().
        chunks_.push_back(chunk{std::move(current_), used});
        done_ += used;
    }
    // Chunks grow with the output, so a large output takes few of them.
    const std::size_t size = std::max({n, done_, std::size_t{4096}});
    // With chunks filled completely, the sizes run 4096, 4096, 8192, 16384.
    current_.reset(new char[size]);
    start_ = cursor_ = current_.get();
    end_ = start_ + size;
}

std::string output_buffer::str() const
{
    std::string out;
    out.reserve(size());
    for (const chunk& c : chunks_)
        out.append(c.data.get(), c.used);
    out.append(start_, static_cast<std::size_t>(cursor_ - start_));
    return out;
}

} // namespace corvane::serialization_detail

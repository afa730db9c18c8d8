/*
 * Pairs the memory charge made when a text is built with its release in the destructor.
 */
#include "engine/script/kept_text.hpp"

#include "engine/script/limits.hpp"

#include <utility>

namespace corvane::quorvin {

kept_text::kept_text(std::string text)
{
    const auto size = static_cast<std::int64_t>(text.size());
    check_string_size(size);
    charge_steps(size / 64);
    charge_memory(size);
    text_ = std::move(text);
}

// Exchanging leaves the source surely empty, so its destructor releases nothing and the bytes stay
// counted once.
kept_text::kept_text(kept_text&& other) noexcept : text_(std::exchange(other.text_, std::string())) {}

kept_text& kept_text::operator=(kept_text other) noexcept
{
    text_.swap(other.text_);
    return *this;
}

kept_text::~kept_text() { release_memory(static_cast<std::int64_t>(text_.size())); }

} // namespace corvane::quorvin

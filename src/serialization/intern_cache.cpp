#include "serialization/intern_cache.hpp"

#include <cstring>

namespace corvane::serialization_detail {

namespace {

// A quick hash of up to 32 bytes, eight at a time; never 0 for a text that
// is not empty, so an empty slot matches nothing but the empty text.
std::uint64_t hash_of(std::string_view text)
{
    std::uint64_t h = 0x9E3779B97F4A7C15 ^ text.size();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCD;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, text.data() + i, text.size() - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53;
    return h ^ h >> 32;
}

} // namespace

intern_cache::intern_cache(std::size_t text_size)
{
    // About one slot for every 64 bytes of text.
    std::size_t slots = min_slots;
    while (slots < max_slots && slots * 64 < text_size)
        slots *= 2;
    slots_.resize(slots);
}

qstring intern_cache::intern_text(std::string_view text)
{
    scratch_.assign(text);
    return qstring(scratch_);
}

qstring intern_cache::intern(std::string_view text)
{
    if (text.size() > max_length)
        return intern_text(text);
    const std::uint64_t h = hash_of(text);
    slot& s = slots_[h & (slots_.size() - 1)];
    if (s.hash == h && s.length == text.size() && std::memcmp(s.bytes, text.data(), text.size()) == 0) {
        if (s.credit < 8)
            ++s.credit;
        return s.text;
    }
    if (s.credit > 0) {
        --s.credit;
        return intern_text(text);
    }
    s.text = intern_text(text);
    s.hash = h;
    s.length = static_cast<std::uint32_t>(text.size());
    std::memcpy(s.bytes, text.data(), text.size());
    return s.text;
}

} // namespace corvane::serialization_detail

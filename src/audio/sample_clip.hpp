#pragma once
// Fully decoded audio in memory: decode once, replay many times.

#include "audio/clip.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace corvane::audio {

class sample_clip : public clip {
public:
    // The most values a source may decode into memory (about eleven minutes of
    // stereo); a longer source is refused rather than filling the memory.
    static constexpr std::uint64_t max_values = std::uint64_t{1} << 26;

    // An empty clip.
    sample_clip() = default;
    // Decodes the source from its position to its end, then destroys it; no source
    // gives an empty clip. An endless or too long source is a data_error, and a
    // source that ends early gives a shorter clip. The source's own errors pass.
    explicit sample_clip(std::unique_ptr<source> from);
    // Decodes a fresh source of the clip, which is not kept.
    explicit sample_clip(const clip_ptr& from);
    ~sample_clip() override;

    std::unique_ptr<source> create_source() override;

    const std::vector<std::int16_t>& values() const { return values_; }

private:
    std::vector<std::int16_t> values_;
};

// A new sample_clip decoded from the source (see sample_clip's constructor).
clip_ptr make_sample_clip(std::unique_ptr<source> from);

} // namespace corvane::audio

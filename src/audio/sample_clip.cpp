/*
 * Decodes a source once into an array of 16-bit values, then serves any number of sources from
 * that array. Each source keeps its own position and shares ownership of the clip, so playing
 * needs no decoder and the values must not change after construction.
 */
#include "audio/sample_clip.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace corvane::audio {

namespace {

// A cursor over a sample_clip's values; the copy per read is the whole cost of playing.
class sample_source : public source {
public:
    explicit sample_source(boost::intrusive_ptr<sample_clip> clip) : clip_(std::move(clip))
    {
        length_ = clip_->values().size();
    }

    std::size_t read(std::int16_t* out, std::size_t count) override
    {
        if (position_ >= length_)
            return 0;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, length_ - position_));
        std::memcpy(out, clip_->values().data() + position_, n * sizeof(std::int16_t));
        position_ += n;
        if (position_ >= length_)
            ended_ = true;
        return n;
    }

private:
    boost::intrusive_ptr<sample_clip> clip_;
};

// Values asked of the source per read while decoding: the array grows with what
// arrives, never with what a damaged header claims.
constexpr std::size_t decode_chunk = 1 << 16;

// Takes the source over, so its decoder is freed on return. A null source leaves `values` empty.
void decode_whole(std::unique_ptr<source> from, std::vector<std::int16_t>& values)
{
    if (!from)
        return;
    const std::uint64_t n = from->length();
    if (n == source::endless)
        BOOST_THROW_EXCEPTION(data_error("Cannot decode an endless audio source into memory."));
    if (n > sample_clip::max_values)
        BOOST_THROW_EXCEPTION(data_error("Audio source too long to decode into memory: %s values", std::to_string(n)));
    values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, decode_chunk * 16)));
    std::uint64_t got = 0;
    // A declared length of 150000 is read as 65536, 65536 and 18928 values. A short read is fine,
    // as the next one starts at `got`; a read of 0 ends the loop early.
    while (got < n) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n - got, decode_chunk));
        values.resize(static_cast<std::size_t>(got) + want);
        const std::size_t r = from->read(values.data() + got, want);
        got += r;
        if (r == 0)
            break;
    }
    // Cuts the zeros that resize added beyond what arrived, so the clip's length is what was
    // decoded, not what was declared.
    values.resize(static_cast<std::size_t>(got));
    values.shrink_to_fit();
}

} // namespace

sample_clip::sample_clip(std::unique_ptr<source> from) { decode_whole(std::move(from), values_); }

sample_clip::sample_clip(const clip_ptr& from)
{
    if (from)
        decode_whole(from->create_source(), values_);
}

sample_clip::~sample_clip() = default;

std::unique_ptr<source> sample_clip::create_source()
{
    // Needs a clip already owned through its reference count, as make_sample_clip makes it.
    return std::make_unique<sample_source>(boost::intrusive_ptr<sample_clip>(this));
}

clip_ptr make_sample_clip(std::unique_ptr<source> from) { return clip_ptr(new sample_clip(std::move(from))); }

} // namespace corvane::audio

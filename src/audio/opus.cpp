/*
 * Plays Ogg Opus bytes held in memory as interleaved 16-bit stereo values. A clip owns the bytes
 * and their page counts; each source opens its own opusfile decoder over those same bytes and
 * shares ownership of the clip. Positions and lengths count single values, two to a frame, while
 * opusfile counts frames, so reading and seeking convert between the two. The logger ignores 0, so
 * callers pass it opusfile results without testing for success first.
 */
#include "audio/opus.hpp"

#include "audio/opus_memory.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/told_once.hpp"

#include <boost/throw_exception.hpp>
#include <opusfile.h>

#include <algorithm>

namespace corvane::audio {

namespace {

class opus_clip : public clip {
public:
    // bytes_ is declared before layout_ and so is filled first; the walk must read the member, as
    // the parameter has been moved from.
    explicit opus_clip(std::string bytes) : bytes_(std::move(bytes)), layout_(walk_ogg_pages(bytes_)) {}
    std::unique_ptr<source> create_source() override;
    const std::string& bytes() const { return bytes_; }
    const ogg_layout& layout() const { return layout_; }

private:
    const std::string bytes_;
    // Its pages walked once, as it is made.
    const ogg_layout layout_;
};

class opus_source : public source {
public:
    explicit opus_source(boost::intrusive_ptr<opus_clip> clip) : clip_(std::move(clip))
    {
        int error = 0;
        // opusfile does not copy the bytes but reads them in place until op_free, so the source
        // must hold the clip.
        file_ = op_open_memory(reinterpret_cast<const unsigned char*>(clip_->bytes().data()), clip_->bytes().size(),
                               &error);
        if (!file_) {
            log_opus_error(error);
            BOOST_THROW_EXCEPTION(data_error("Not an opus file."));
        }
        const ogg_int64_t total = op_pcm_total(file_, -1);
        if (total <= 0) {
            log_opus_error(static_cast<int>(total));
            // The destructor does not run when the constructor throws, so the decoder is freed
            // here.
            op_free(file_);
            BOOST_THROW_EXCEPTION(data_error("Cannot get number of samples."));
        }
        // Granule positions are 63-bit; twice the largest still fits an unsigned 64-bit.
        length_ = 2 * static_cast<std::uint64_t>(total);
    }

    // Members are destroyed after this body, so the decoder is gone before clip_ lets go of the
    // bytes.
    ~opus_source() override { op_free(file_); }

    std::size_t decoder_bytes() const { return opus_decoder_bytes(*file_, clip_->layout()); }

    // Counts values, not frames, so an odd count splits a frame. A first read of 3 decodes two
    // frames, gives L R L and keeps the second R; a read of 4 after it gives that R, one whole
    // frame and the left value of the next, whose right value is kept in turn.
    std::size_t read(std::int16_t* out, std::size_t count) override
    {
        if (position_ >= length_)
            return 0;
        std::uint64_t want = std::min<std::uint64_t>(count, length_ - position_);
        std::size_t result = 0;
        // The right value of a frame split by an odd count comes first.
        if (want > 0 && has_carry_) {
            *out++ = carry_;
            has_carry_ = false;
            ++position_;
            ++result;
            --want;
        }
        // op_read_stereo fills whole frames only.
        while (want >= 2) {
            // Rounded down to whole frames and capped at 2^30, which is even and fits opusfile's
            // int. opusfile may give fewer frames than there is room for, hence the loop.
            const int room = static_cast<int>(std::min<std::uint64_t>(want & ~std::uint64_t{1}, 1 << 30));
            const int r = op_read_stereo(file_, out, room);
            if (r <= 0) {
                log_opus_error(r);
                ended_ = true;
                return result;
            }
            const std::uint64_t got = 2 * static_cast<std::uint64_t>(r);
            position_ += got;
            result += static_cast<std::size_t>(got);
            want -= got;
            out += got;
        }
        if (want == 1) {
            // A whole frame needs room for two values and `out` has room for one, so it is decoded
            // aside.
            std::int16_t frame[2];
            const int r = op_read_stereo(file_, frame, 2);
            if (r <= 0) {
                log_opus_error(r);
                ended_ = true;
                return result;
            }
            *out = frame[0];
            carry_ = frame[1];
            has_carry_ = true;
            ++position_;
            ++result;
        }
        if (position_ >= length_)
            ended_ = true;
        return result;
    }

    void seek(std::uint64_t target) override
    {
        // The kept value belongs to the old position and would otherwise be the first one read
        // after the seek.
        has_carry_ = false;
        if (target < length_) {
            // The target counts values and opusfile counts frames: value 96000, one second in, is
            // frame 48000.
            log_opus_error(op_pcm_seek(file_, static_cast<ogg_int64_t>(target / 2)));
            position_ = target;
        } else {
            // The decoder is left where it is, since read returns 0 at this position before
            // reaching it.
            position_ = length_;
            ended_ = true;
        }
    }

private:
    boost::intrusive_ptr<opus_clip> clip_;
    OggOpusFile* file_ = nullptr;
    // The right value of the last frame when a read ended between left and right.
    std::int16_t carry_ = 0;
    bool has_carry_ = false;
};

std::unique_ptr<source> opus_clip::create_source()
{
    // The reference count lives in the clip, so a pointer made from `this` joins the existing
    // owners. The clip must therefore be on the heap and already owned; it then lives as long as
    // its last source.
    return std::make_unique<opus_source>(boost::intrusive_ptr<opus_clip>(this));
}

} // namespace

clip_ptr make_opus_clip(const std::string& bytes) { return clip_ptr(new opus_clip(bytes)); }

clip_ptr make_opus_clip(std::string&& bytes) { return clip_ptr(new opus_clip(std::move(bytes))); }

const ogg_layout* opus_clip_layout(const clip& made)
{
    // Casting a pointer gives null for another kind of clip, where casting a reference would
    // throw.
    const auto* opus = dynamic_cast<const opus_clip*>(&made);
    return opus ? &opus->layout() : nullptr;
}

std::size_t opus_source_bytes(const source& opened)
{
    const auto* opus = dynamic_cast<const opus_source*>(&opened);
    return opus ? opus->decoder_bytes() : 0;
}

void log_opus_error(int code)
{
    // The texts are the ones the log has always shown.
    const char* message = nullptr;
    switch (code) {
    case 0: return;
    case OP_FALSE: message = "OP_FALSE: A request did not succeed."; break;
    case OP_EOF: message = "OP_EOF: End of file."; break;
    case OP_HOLE:
        message = "OP_HOLE: There was a hole in the page sequence numbers (e.g., a page was corrupt or missing).";
        break;
    case OP_EREAD:
        message = "OP_EREAD: An underlying read, seek, or tell operation failed when it should have succeeded.";
        break;
    case OP_EFAULT:
        message = "OP_EFAULT: A NULL pointer was passed where one was unexpected, or an internal memory allocation "
                  "failed, or an internal library error was encountered.";
        break;
    case OP_EIMPL:
        message = "OP_EIMPL: The stream used a feature that is not implemented, such as an unsupported channel family.";
        break;
    case OP_EINVAL: message = "OP_EINVAL: One or more parameters to a function were invalid."; break;
    case OP_ENOTFORMAT:
        message = "OP_ENOTFORMAT: A purported Ogg Opus stream did not begin with an Ogg page, a purported header "
                  "packet did not start with one of the required strings, \"OpusHead\" or \"OpusTags\", or a link in "
                  "a chained file was encountered that did not contain any logical Opus streams.";
        break;
    case OP_EBADHEADER:
        message = "OP_EBADHEADER: A required header packet was not properly formatted, contained illegal values, or "
                  "was missing altogether.";
        break;
    case OP_EVERSION: message = "OP_EVERSION: The ID header contained an unrecognized version number."; break;
    case OP_ENOTAUDIO: message = "OP_ENOTAUDIO."; break;
    case OP_EBADPACKET: message = "OP_EBADPACKET: An audio packet failed to decode properly."; break;
    case OP_EBADLINK:
        message = "OP_EBADLINK: We failed to find data we had seen before, or the bitstream structure was "
                  "sufficiently malformed that seeking to the target destination was impossible.";
        break;
    case OP_ENOSEEK:
        message = "OP_ENOSEEK: An operation that requires seeking was requested on an unseekable stream.";
        break;
    case OP_EBADTIMESTAMP:
        message = "OP_EBADTIMESTAMP: The first or last granule position of a link failed basic validity checks.";
        break;
    // message stays null, and the code is logged by its number below.
    default: break;
    }
    // A damaged sound is decoded again at each play that asks for it: each
    // reason is told once, and counted after that.
    static told_places told(32);
    if (!told.first(std::to_string(code)))
        return;
    if (message)
        log(log_level::error, std::string(message));
    else
        log_error("Unrecognized Opus error code: %s.", code);
}

} // namespace corvane::audio

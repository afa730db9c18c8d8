#include "audio/module.hpp"

#include "audio/sound_bounds.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/told_once.hpp"

#include <boost/throw_exception.hpp>
#include <libopenmpt/libopenmpt.hpp>

#include <iostream>
#include <map>

namespace corvane::audio {

namespace {

// What a player is asked to do besides loading: no scan of the whole song for
// its length (a module of pattern loops in many channels takes a tenth of a
// second or more), no plugins.
const std::map<std::string, std::string>& player_settings()
{
    static const std::map<std::string, std::string> settings = {{"load.skip_subsongs_init", "1"},
                                                                {"load.skip_plugins", "1"}};
    return settings;
}

class module_clip : public clip {
public:
    explicit module_clip(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
    std::unique_ptr<source> create_source() override;
    const std::string& bytes() const { return *bytes_; }

private:
    const std::shared_ptr<const std::string> bytes_;
};

class module_source : public source {
public:
    explicit module_source(boost::intrusive_ptr<module_clip> clip) : clip_(std::move(clip))
    {
        try {
            module_ = std::make_unique<openmpt::module>(clip_->bytes().data(), clip_->bytes().size(), std::clog,
                                                        player_settings());
            module_->set_repeat_count(-1);
        } catch (const openmpt::exception& e) {
            BOOST_THROW_EXCEPTION(data_error(std::string("Invalid tracker module: ") + e.what()));
        }
        length_ = endless;
    }

    // Renders straight into the caller's buffer; the position never moves.
    std::size_t read(std::int16_t* out, std::size_t count) override
    {
        std::size_t frames = 0;
        try {
            frames = module_->read_interleaved_stereo(48000, count / 2, out);
        } catch (const std::exception& e) {
            // Each play of the piece fails again (a script may change the
            // music every tick): each reason is told once.
            static told_places told(32);
            tell_once(told, e.what(), log_level::error, "Tracker module failed to render: %s", e.what());
            ended_ = true;
            return 0;
        }
        if (2 * frames < count)
            ended_ = true;
        return 2 * frames;
    }

private:
    boost::intrusive_ptr<module_clip> clip_;
    std::unique_ptr<openmpt::module> module_;
};

std::unique_ptr<source> module_clip::create_source()
{
    return std::make_unique<module_source>(boost::intrusive_ptr<module_clip>(this));
}

} // namespace

module_shape module_player_shape(std::string_view bytes)
{
    const module_shape shape = read_module_shape(bytes);
    const std::uint64_t held = player_bytes(shape);
    if (held > most_song_player_bytes)
        BOOST_THROW_EXCEPTION(data_error(std::string(song_player_refusal) + " (" + std::to_string(held) +
                                         " bytes, at most " + std::to_string(most_song_player_bytes) + ")"));
    return shape;
}

clip_ptr make_module_clip(const std::string& bytes)
{
    return make_module_clip(std::make_shared<const std::string>(bytes));
}

clip_ptr make_module_clip(std::shared_ptr<const std::string> bytes)
{
    const module_shape shape = module_player_shape(*bytes);
    return make_module_clip(std::move(bytes), shape);
}

clip_ptr make_module_clip(std::shared_ptr<const std::string> bytes, const module_shape&)
{
    return clip_ptr(new module_clip(std::move(bytes)));
}

} // namespace corvane::audio

#include "audio/module.hpp"

#include "audio/sound_bounds.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "util/heap_meter.hpp"

#include <boost/throw_exception.hpp>
#include <libopenmpt/libopenmpt.hpp>

#include <map>
#include <sstream>

namespace corvane::audio {

namespace {

// What a player is asked to do besides loading: no scan of the whole song for
// its length (a module of pattern loops in many channels takes a tenth of a
// second or more); its plugins only where its headers tell of some and the
// bounds allow them, so that a plugin the headers did not tell of is never
// made.
const std::map<std::string, std::string>& player_settings(bool plugins)
{
    static const std::map<std::string, std::string> with = {{"load.skip_subsongs_init", "1"},
                                                            {"load.skip_plugins", "0"}};
    static const std::map<std::string, std::string> without = {{"load.skip_subsongs_init", "1"},
                                                               {"load.skip_plugins", "1"}};
    return plugins ? with : without;
}

// libopenmpt's lines of a player's loading, each told once: a film may start
// a module every tick.
void tell_player_lines(const std::string& lines)
{
    static told_places told(32);
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            tell_once(told, line, log_level::warning, "Tracker module: %s", line);
}

class module_clip : public clip {
public:
    module_clip(std::shared_ptr<const std::string> bytes, bool plugins) : bytes_(std::move(bytes)), plugins_(plugins) {}
    std::unique_ptr<source> create_source() override;
    const std::string& bytes() const { return *bytes_; }
    bool plugins() const { return plugins_; }

private:
    const std::shared_ptr<const std::string> bytes_;
    const bool plugins_;
};

class module_source : public source {
public:
    explicit module_source(boost::intrusive_ptr<module_clip> clip) : clip_(std::move(clip))
    {
        std::ostringstream lines;
        try {
            module_ = std::make_unique<openmpt::module>(clip_->bytes().data(), clip_->bytes().size(), lines,
                                                        player_settings(clip_->plugins()));
            module_->set_repeat_count(-1);
            // The first frame, kept for the first read: the plugins make
            // their delay lines as they start to play.
            first_frames_ = module_->read_interleaved_stereo(48000, 1, first_);
        } catch (const openmpt::exception& e) {
            BOOST_THROW_EXCEPTION(data_error(std::string("Invalid tracker module: ") + e.what()));
        }
        tell_player_lines(lines.str());
        length_ = endless;
    }

    // Renders straight into the caller's buffer; the position never moves.
    std::size_t read(std::int16_t* out, std::size_t count) override
    {
        std::size_t given = 0;
        if (first_frames_ > 0 && count >= 2) {
            out[0] = first_[0];
            out[1] = first_[1];
            first_frames_ = 0;
            given = 2;
        }
        std::size_t frames = 0;
        try {
            frames = module_->read_interleaved_stereo(48000, (count - given) / 2, out + given);
        } catch (const std::exception& e) {
            // Each play of the piece fails again (a script may change the
            // music every tick): each reason is told once.
            static told_places told(32);
            tell_once(told, e.what(), log_level::error, "Tracker module failed to render: %s", e.what());
            ended_ = true;
            return given;
        }
        if (given + 2 * frames < count)
            ended_ = true;
        return given + 2 * frames;
    }

private:
    boost::intrusive_ptr<module_clip> clip_;
    std::unique_ptr<openmpt::module> module_;
    std::int16_t first_[2] = {0, 0};
    std::size_t first_frames_ = 0;
};

std::unique_ptr<source> module_clip::create_source()
{
    return std::make_unique<module_source>(boost::intrusive_ptr<module_clip>(this));
}

[[noreturn]] void refuse(const char* refusal, std::uint64_t n, std::uint64_t most)
{
    BOOST_THROW_EXCEPTION(
        data_error(std::string(refusal) + " (" + std::to_string(n) + " bytes, at most " + std::to_string(most) + ")"));
}

} // namespace

void bound_module_player(module_shape& shape)
{
    shape.plugins_left_out = false;
    if (shape.plugins > 0 &&
        (shape.plugin_render > most_song_plugin_render || player_bytes(shape) > most_song_player_bytes))
        shape.plugins_left_out = true;
    const std::uint64_t held = player_bytes(shape);
    if (held > most_song_player_bytes)
        refuse(song_player_refusal, held, most_song_player_bytes);
}

module_shape module_player_shape(std::string_view bytes)
{
    module_shape shape = read_module_shape(bytes);
    bound_module_player(shape);
    return shape;
}

std::string plugins_left_out_reason(const module_shape& shape)
{
    if (!shape.plugins_left_out)
        return {};
    if (shape.plugin_render > most_song_plugin_render)
        return "their rendering would cost " + std::to_string(shape.plugin_render) +
               " ns of work a second of music, at most " + std::to_string(most_song_plugin_render);
    module_shape with = shape;
    with.plugins_left_out = false;
    return "the player would hold " + std::to_string(player_bytes(with)) + " bytes with them, at most " +
           std::to_string(most_song_player_bytes);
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

clip_ptr make_module_clip(std::shared_ptr<const std::string> bytes, const module_shape& shape)
{
    return clip_ptr(new module_clip(std::move(bytes), shape.plugins > 0 && !shape.plugins_left_out));
}

module_player make_module_player(std::shared_ptr<const std::string> bytes, const module_shape& shape)
{
    const clip_ptr clip = make_module_clip(std::move(bytes), shape);
    const heap_meter meter;
    module_player made;
    made.player = clip->create_source();
    made.bytes = meter.gained();
    const std::uint64_t foretold = player_bytes(shape);
    if (made.bytes > foretold) {
        const std::size_t taken = made.bytes;
        made.player.reset();
        refuse(song_player_past_foretold, taken, foretold);
    }
    return made;
}

} // namespace corvane::audio

#include "engine/app/sound_window.hpp"

#include "audio/engine_sound.hpp"
#include "engine/app/audio_switches.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/menu.hpp"
#include "engine/ui/text_block.hpp"

namespace corvane::quorvin {

namespace {

const char* on_off(bool on) { return on ? "on" : "off"; }

constexpr std::int32_t window_width = 320;

// The title over the two rows. Besides naming the window, it gives it the
// height of the options menu's three rows, so that the menu it opens from
// (narrower, and otherwise taller) does not show its frame above and below.
class ConfigMenuInteraction : public WindowInteraction {
public:
    ConfigMenuInteraction() : title_("Sound", window_width, get_font("VeraSeBd.ttf", 16)) { rebuild(); }

    void draw(std::int32_t x, std::int32_t y) override
    {
        title_.draw(x, y, 0xffc000ffu);
        menu_.draw(x, y + title_.height());
    }

    std::int32_t height() { return title_.height() + menu_.height(); }

    std::int32_t update() override
    {
        const std::int32_t r = menu_.update();
        if (r == -1)
            return -1;
        if (r == 1) {
            if (menu_.selected == 0)
                flip_sound_effects();
            else
                flip_music();
            rebuild();
        }
        return 0;
    }

private:
    // The rows again with the switches' new texts; the selection stays.
    void rebuild()
    {
        const std::int32_t selected = menu_.selected;
        menu_ = menu();
        menu_.add_text(std::string("Sound effects: ") + on_off(effects_enabled()));
        menu_.add_text(std::string("Music: ") + on_off(music_enabled()));
        menu_.selected = selected;
    }

    text_block title_;
    menu menu_;
};

} // namespace

void run_sound_settings()
{
    ConfigMenuInteraction window;
    run_pulldown_window(window, window_width, window.height());
}

} // namespace corvane::quorvin

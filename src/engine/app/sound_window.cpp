/*
 * Shows two audio switches as menu rows and flips the one chosen. Row texts are set when the rows
 * are added, so the menu is built anew after each flip.
 */
#include "engine/app/sound_window.hpp"

#include "audio/engine_sound.hpp"
#include "engine/app/audio_switches.hpp"
#include "engine/ui/menu.hpp"

namespace corvane::quorvin {

namespace {

const char* on_off(bool on) { return on ? "on" : "off"; }

class ConfigMenuInteraction : public WindowInteraction {
public:
    ConfigMenuInteraction() { rebuild(); }

    void draw(std::int32_t x, std::int32_t y) override { menu_.draw(x, y); }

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
        // Zero keeps the window open, after a flip too; only the menu's -1 is passed on.
        return 0;
    }

private:
    // The rows again with the switches' new texts; the selection stays.
    void rebuild()
    {
        // Read before the assignment below, which replaces the whole menu and its selection with
        // it.
        const std::int32_t selected = menu_.selected;
        menu_ = menu();
        menu_.add_text(std::string("Sound effects: ") + on_off(effects_enabled()));
        menu_.add_text(std::string("Music: ") + on_off(music_enabled()));
        menu_.selected = selected;
    }

    menu menu_;
};

} // namespace

void run_sound_settings()
{
    ConfigMenuInteraction window;
    run_pulldown_window(window, 320, 48);
}

} // namespace corvane::quorvin

/*
 * Loads fonts on demand into one process-wide map and hands out shared pointers to them. get_font
 * looks up the exact name and size, picks a loader on a miss, and stores the result only once
 * loading has succeeded.
 */
#include "engine/ui/font_cache.hpp"

#include "engine/ui/bitmap_font.hpp"
#include "engine/ui/freetype_font.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/shutdown_hooks.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {

using cache_map = std::map<std::pair<std::string, std::int32_t>, std::shared_ptr<font>>;

cache_map& cache()
{
    // Built on the first call, so it is ready even for callers running during static
    // initialisation.
    static cache_map fonts;
    return fonts;
}

// The runner draws its frames-per-second counter with our fonts.
const bool frame_counter_installed = [] {
    set_frame_counter_drawer(draw_frame_counter);
    return true;
}();

} // namespace

std::shared_ptr<font> get_font(const std::string& name, std::int32_t size)
{
    cache_map& fonts = cache();
    const auto key = std::make_pair(name, size);
    if (const auto found = fonts.find(key); found != fonts.end())
        return found->second;
    std::unique_ptr<font> made;
    if (name.find('.') != std::string::npos)
        made = std::make_unique<freetype_font>(name, size);
    else
        made = load_bitmap_font(name, size);
    // Only load_bitmap_font can bring a null here; make_unique either returns an object or throws.
    if (!made)
        throw std::runtime_error("Unable to load font: '" + name + "'");
    std::shared_ptr<font> stored(std::move(made));
    fonts.emplace(key, stored);
    static bool hook_registered = false;
    if (!hook_registered) {
        // The flag is set after the call, so a registration that throws is tried again with the
        // next new font.
        add_shutdown_hook(clear_font_cache);
        hook_registered = true;
    }
    return stored;
}

void clear_font_cache() { cache().clear(); }

const cache_map& font_cache() { return cache(); }

void draw_frame_counter(std::int32_t frames)
{
    get_font("default", 8)->draw_text(8, 464, std::to_string(frames), 0x808080ffu);
}

} // namespace corvane::quorvin

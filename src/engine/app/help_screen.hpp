#pragma once
// The help screen: six fixed pages (controls, more controls, the inventory box
// twice, life and mana, credits), each a title, word-wrapped text blocks and
// pictures at fixed places (or placed under the text before them). Left or up pages back, right or down forward, with
// wrap-around; the screen closes when the menu key, pressed while it is open,
// is released. Main thread only.

#include "engine/app/help_text.hpp"
#include "engine/game/appearance.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/text_block.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::quorvin {

// One page: texts and pictures in the order added, and an optional title.
class help_page {
public:
    help_page();

    // The text after prepare_help_text, wrapped at the width, at (x, y); the
    // y just below it.
    int add_text(const std::string& text, int x, int y, int wrap_width);
    // Tile `tile` of the sprite `name` (suffix characters of the name apply).
    void add_picture(const std::string& name, int tile, int x, int y);
    void set_title(const std::string& title);

    // Title centred at the top, texts in yellow, pictures whole.
    void draw();

private:
    struct text_entry {
        text_block text;
        int x, y;
    };
    struct picture_entry {
        appearance sprite;
        int x, y;
    };
    std::shared_ptr<font> font_;
    std::vector<text_entry> texts_;
    std::vector<picture_entry> pictures_;
    std::optional<text_block> title_;
};

// The number of pages.
inline constexpr int help_page_count = 6;

// Shows the help screen from the page (0 to 5) until it is closed.
void show_help(int first_page = 0);

} // namespace corvane::quorvin

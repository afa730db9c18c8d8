#pragma once
// The help screen: six fixed pages (controls, more controls, the inventory box
// twice, life and mana, credits), each a title, word-wrapped text blocks and
// pictures at fixed places. Left or up pages back, right or down forward, with
// wrap-around; the screen closes when the menu key, pressed while it is open,
// is released. Main thread only.

#include "engine/app/help_text.hpp"
#include "engine/game/appearance.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/text_block.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::quorvin {

// One page: texts and pictures in the order added, and an optional title.
class help_page {
public:
    help_page();

    // The text after prepare_help_text, wrapped at the width, at (x, y).
    void add_text(const std::string& text, int x, int y, int wrap_width);
    // Tile `tile` of the sprite `name` (suffix characters of the name apply).
    void add_picture(const std::string& name, int tile, int x, int y);
    void set_title(const std::string& title);

    // Title centred at the top, texts in yellow, pictures whole.
    void draw();

    struct text_entry {
        // The text as given to add_text, before its placeholders and colours.
        std::string source;
        text_block text;
        int x, y;
    };
    struct picture_entry {
        appearance sprite;
        int x, y;
    };
    const std::vector<text_entry>& texts() const { return texts_; }
    const std::vector<picture_entry>& pictures() const { return pictures_; }

private:
    std::shared_ptr<font> font_;
    std::vector<text_entry> texts_;
    std::vector<picture_entry> pictures_;
    std::optional<text_block> title_;
};

// The number of pages.
inline constexpr int help_page_count = 6;

// The pages in their order, built as the screen shows them.
std::array<help_page, help_page_count> make_help_pages();

// Shows the help screen from the page (0 to 5) until it is closed.
void show_help(int first_page = 0);

} // namespace corvane::quorvin

#include "engine/game/inventory_menus.hpp"

#include "engine/game/game_state.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/item_data.hpp"
#include "engine/input/actions.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/story_box.hpp"
#include "engine/ui/text_block.hpp"
#include "engine/ui/window.hpp"

#include <boost/format.hpp>

#include <algorithm>
#include <memory>
#include <optional>

namespace corvane::quorvin {

namespace {

constexpr int columns = 16;
constexpr int cell = 32;
constexpr int window_width = 512;
// Description lines are cut at this many characters.
constexpr int description_chars = 63;
constexpr std::uint32_t white_text = 0xffffffff;
// Opaque white as a pixel colour.
constexpr std::uint32_t cursor_colour = 0x00ffffff;

// Stored text: shown when a ring already carried is bought again.
const char* const second_ring_message = "You already have one and there's no point in buying another.";

// The shops pay and are paid in it, looked up by name on each use. A shop
// opens only once it was found: items without it raise "Illegal item name:
// 'GOLD_COIN'" to the script that asked for the shop, as an unknown ware
// does, before any window shows.
int gold_coin() { return item_index("GOLD_COIN"); }

// A number right-aligned in three characters.
std::string count_text(std::int32_t n) { return (boost::format("%3d") % n).str(); }

// The grid of 16 columns of 32 x 32 cells shared by the four windows: the list,
// the cursor, the description under it and the funds. Each window decides what
// is listed, how a cell looks, what choosing does and whether funds show.
class BaseInventoryMenu : public WindowInteraction {
public:
    explicit BaseInventoryMenu(inventory& inv) : inventory_(&inv)
    {
        looks_.reserve(static_cast<std::size_t>(item_count()));
        for (int item = 0; item < item_count(); ++item)
            looks_.push_back(item_definition_of(item).look);
    }

    void draw(std::int32_t x, std::int32_t y) override
    {
        if (!font_)
            font_ = get_font("default", 8);
        // Only the rows that reach the screen (and the cursor's entry, whose
        // description shows under the grid): a list of thousands of entries
        // costs a frame what fits on the screen.
        const int count = static_cast<int>(list_.size());
        const std::int64_t reach = cell + picture_overhang();
        const std::int64_t first_row = (first_showing(y, cell, reach) - y) / cell;
        const std::int64_t last_row = (std::int64_t{logical_height} + reach - cell - y) / cell + 1;
        const int first = static_cast<int>(std::clamp<std::int64_t>(first_row * columns, 0, count));
        const int end = static_cast<int>(std::clamp<std::int64_t>(last_row * columns, first, count));
        if (cursor_ < first)
            draw_entry(x, y, cursor_);
        for (int i = first; i < end; ++i)
            draw_entry(x, y, i);
        if (cursor_ >= end)
            draw_entry(x, y, cursor_);
        draw_rect(x + (cursor_ % columns) * cell, y + (cursor_ / columns) * cell, cell, cell, cursor_colour);
        const std::int32_t money = funds();
        if (money >= 0)
            font_->draw_text(x + 4, y + rows_ * cell + 4, "Current funds: " + std::to_string(money), white_text);
    }

    std::int32_t update() override
    {
        ++ticks_;
        if (action_down(input_action::cancel) || action_pressed(input_action::inventory) || game_ended())
            return 1;
        if (action_pressed(input_action::fire) && cursor_ < static_cast<int>(list_.size())) {
            const int item = list_[static_cast<std::size_t>(cursor_)];
            if (is_listed(item) && (activate_item(item) || game_ended()))
                return 1;
        }
        // The four directions in this order; opposite ones may both apply in one tick.
        const int cells = rows_ * columns;
        if (horizontal_input() < 0 && action_pressed_repeat(input_action::left, false))
            cursor_ = (cursor_ > 0 ? cursor_ : cells) - 1;
        if (horizontal_input() > 0 && action_pressed_repeat(input_action::right, false))
            cursor_ = (cursor_ + 1) % cells;
        if (vertical_input() < 0 && action_pressed_repeat(input_action::up, false))
            cursor_ = cursor_ >= columns ? cursor_ - columns : (rows_ - 1) * columns;
        if (vertical_input() > 0 && action_pressed_repeat(input_action::down, false))
            cursor_ = (cursor_ + columns) % cells;
        return 0;
    }

    // Runs the window sliding down from above, sized by its list.
    void run()
    {
        fit_rows();
        run_pulldown_window(*this, window_width, rows_ * cell + 40);
    }

    bool empty() const { return list_.empty(); }

protected:
    // Draws one cell whose top-left corner is (x, y).
    virtual void draw_item(int x, int y, int item) = 0;
    // The effect of choosing an item; true closes the window.
    virtual bool activate_item(int item) = 0;
    // Whether an entry is drawn and can be chosen.
    virtual bool is_listed(int item) = 0;
    // The money to show, or -1 for none.
    virtual std::int32_t funds() = 0;

    // The rows the list needs, at least one.
    void fit_rows() { rows_ = std::max<int>(1, (static_cast<int>(list_.size()) + columns - 1) / columns); }

    // List entry i in its cell; the cursor's with its description under the grid.
    void draw_entry(std::int32_t x, std::int32_t y, int i)
    {
        if (i < 0 || i >= static_cast<int>(list_.size()))
            return;
        const int item = list_[static_cast<std::size_t>(i)];
        if (!is_listed(item))
            return;
        draw_item(x + (i % columns) * cell, y + (i / columns) * cell, item);
        if (i != cursor_)
            return;
        // Only the description's lines that reach the screen: an item's text
        // (a data file's) of many lines costs a frame what shows. A line's
        // glyphs stay within a line spacing of its 8-pixel row.
        const std::vector<std::string>& lines = description_of(item);
        const std::int64_t top = std::int64_t{y} + std::int64_t{rows_} * cell + 12;
        const std::int64_t margin = 8 + std::max(8, font_->line_spacing());
        const std::int64_t n = static_cast<std::int64_t>(lines.size());
        const std::int64_t first = std::clamp<std::int64_t>((-margin - top) / 8, 0, n);
        const std::int64_t last = std::clamp<std::int64_t>((logical_height + margin - top) / 8 + 1, first, n);
        for (std::int64_t j = first; j < last; ++j)
            font_->draw_text(x + 4, static_cast<std::int32_t>(top + 8 * j), lines[static_cast<std::size_t>(j)],
                             white_text);
    }

    // The item's description cut into lines, kept for the item last asked for.
    const std::vector<std::string>& description_of(int item)
    {
        if (described_ != item) {
            description_ = wrap_text_by_chars(item_definition_of(item).text, description_chars);
            described_ = item;
        }
        return description_;
    }

    // How far the largest item picture, centred in its cell, reaches past the
    // cell above and below; measured once.
    std::int64_t picture_overhang()
    {
        if (!overhang_) {
            // Measured once: the pictures are read now, as the interface's,
            // whatever the rest of the data holds in use.
            const reads_for_the_view view;
            std::int64_t tallest = cell;
            for (appearance& look : looks_)
                if (const Tile* tile = look.tile())
                    tallest = std::max<std::int64_t>({tallest, tile->height(), tile->width()});
            overhang_ = (tallest - cell) / 2 + 1;
        }
        return *overhang_;
    }

    // The item's picture centred in the cell, with the window's tick as its frame.
    void draw_picture(int x, int y, int item)
    {
        const reads_for_the_view view;
        const Tile* tile = looks_[static_cast<std::size_t>(item)].tile(read_need::shown);
        if (tile != nullptr)
            tile->draw(x + (cell - tile->width()) / 2, y + (cell - tile->height()) / 2, ticks_, 0, 255);
    }
    void draw_count(int x, int y, std::int32_t n) { font_->draw_text(x + 4, y + 20, count_text(n), white_text); }
    // "$" and the price, ending at the cell's right edge.
    void draw_price(int x, int y, std::int32_t price)
    {
        // Appended rather than "$" + the digits: GCC 12 warns (-Wrestrict, a false
        // positive) about the insert that the operator makes, when optimising.
        std::string text = "$";
        text += std::to_string(price);
        font_->draw_text(x + cell - 8 * static_cast<int>(text.size()), y + 12, text, white_text);
    }
    void draw_text(int x, int y, const std::string& text) { font_->draw_text(x, y, text, white_text); }

    inventory& carried() { return *inventory_; }

    std::vector<int> list_;
    std::int32_t ticks_ = 0;
    std::int32_t rows_ = 1;
    // row * 16 + column; may rest on a cell without an entry.
    std::int32_t cursor_ = 0;

private:
    // The game ended while the window was open (an item's use, equip or
    // unequip script; a monster's draw event behind it): nothing of it is
    // offered any more.
    bool game_ended() const { return game::state().game_over && !over_at_open_; }

    inventory* inventory_;
    std::vector<appearance> looks_;
    std::shared_ptr<font> font_;
    std::optional<std::int64_t> overhang_;
    // The item whose description lines are kept (-1 none).
    int described_ = -1;
    std::vector<std::string> description_;
    bool over_at_open_ = game::state().game_over;
};

// The inventory box: what is carried, used by choosing it.
class InventoryMenu : public BaseInventoryMenu {
public:
    explicit InventoryMenu(inventory& inv) : BaseInventoryMenu(inv) { refresh(); }

protected:
    void draw_item(int x, int y, int item) override
    {
        const inventory::entry& e = carried()[item];
        draw_picture(x, y, item);
        if (e.count > 1)
            draw_count(x, y, e.count);
        if (e.equipped) {
            const char* mark = carried().equipped_index(equip_ring) == item ? "R"
                               : carried().second_ring() == item            ? "L"
                                                                            : "E";
            draw_text(x + 20, y + 12, mark);
        }
    }

    bool activate_item(int item) override
    {
        if (carried()[item].count == 0)
            return false;
        if (carried().use_item(item))
            return true;
        const int remembered = cursor_ < static_cast<int>(list_.size()) ? list_[static_cast<std::size_t>(cursor_)] : -1;
        refresh();
        fit_rows();
        if (remembered >= 0) {
            const auto next = std::find_if(list_.begin(), list_.end(), [&](int i) { return i >= remembered; });
            cursor_ = next != list_.end() ? static_cast<std::int32_t>(next - list_.begin())
                      : list_.empty()     ? 0
                                          : static_cast<std::int32_t>(list_.size()) - 1;
        }
        return false;
    }

    bool is_listed(int item) override { return carried()[item].count != 0; }
    std::int32_t funds() override { return -1; }

private:
    void refresh()
    {
        list_.clear();
        for (int item = 0; item < carried().size(); ++item)
            if (carried()[item].count != 0)
                list_.push_back(item);
    }
};

// The shop's wares: the named items, one bought per choice.
class BuyMenu : public BaseInventoryMenu {
public:
    BuyMenu(inventory& inv, std::vector<int> items) : BaseInventoryMenu(inv) { list_ = std::move(items); }

protected:
    void draw_item(int x, int y, int item) override
    {
        draw_picture(x, y, item);
        draw_count(x, y, carried()[item].count);
        draw_price(x, y, item_definition_of(item).value);
    }

    bool activate_item(int item) override
    {
        const item_definition& wanted = item_definition_of(item);
        const int gold = gold_coin();
        if (wanted.value > carried()[gold].count)
            return false;
        if (wanted.equip_pos == equip_ring && carried()[item].count != 0)
            show_message(second_ring_message);
        carried().add(gold, -wanted.value);
        carried().add(item, 1);
        carried().auto_equip(item);
        return false;
    }

    bool is_listed(int) override { return true; }
    std::int32_t funds() override { return carried()[gold_coin()].count; }
};

// The shop buying from the heroine: what she carries that has a price, for half of it.
class SellMenu : public BaseInventoryMenu {
public:
    explicit SellMenu(inventory& inv) : BaseInventoryMenu(inv)
    {
        for (int item = 0; item < carried().size(); ++item)
            if (carried()[item].count != 0 && item_definition_of(item).value >= 0)
                list_.push_back(item);
    }

protected:
    void draw_item(int x, int y, int item) override
    {
        const std::int32_t count = carried()[item].count;
        draw_picture(x, y, item);
        if (count > 1)
            draw_count(x, y, count);
        draw_price(x, y, item_definition_of(item).value / 2);
    }

    // A sold-out item keeps its cell, no longer drawn or chosen.
    bool activate_item(int item) override
    {
        carried().add(item, -1);
        carried().add(gold_coin(), item_definition_of(item).value / 2);
        return false;
    }

    bool is_listed(int item) override { return carried()[item].count != 0; }
    std::int32_t funds() override { return carried()[gold_coin()].count; }
};

// Every item kind, one given per choice.
class FreeItemCheatMenu : public BaseInventoryMenu {
public:
    explicit FreeItemCheatMenu(inventory& inv) : BaseInventoryMenu(inv)
    {
        for (int item = 0; item < item_count(); ++item)
            list_.push_back(item);
    }

protected:
    void draw_item(int x, int y, int item) override
    {
        draw_picture(x, y, item);
        draw_count(x, y, carried()[item].count);
    }

    bool activate_item(int item) override
    {
        carried().add(item, 1);
        carried().auto_equip(item);
        return false;
    }

    bool is_listed(int) override { return true; }
    std::int32_t funds() override { return -1; }
};

} // namespace

void run_inventory_menu(inventory& inv)
{
    InventoryMenu menu(inv);
    menu.run();
}

void run_buy_menu(inventory& inv, const std::vector<std::string>& item_names)
{
    // Every name is looked up before a window shows; the list keeps them all, repeats included.
    std::vector<int> items;
    items.reserve(item_names.size());
    for (const std::string& name : item_names)
        items.push_back(item_index(name));
    gold_coin();
    BuyMenu menu(inv, std::move(items));
    menu.run();
}

bool run_sell_menu(inventory& inv)
{
    SellMenu menu(inv);
    if (menu.empty())
        return false;
    // The window needs the coin; with nothing to sell there is none.
    gold_coin();
    menu.run();
    return true;
}

void run_free_item_cheat_menu(inventory& inv)
{
    FreeItemCheatMenu menu(inv);
    menu.run();
}

} // namespace corvane::quorvin

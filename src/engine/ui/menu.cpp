/*
 * Builds, draws and runs vertical menus. A menu holds shared items; MenuInteraction puts its own
 * copy of one under a title, and the run functions show that in a window and turn its result into
 * an index. A tick passes from the interaction to menu::update and first to the selected item,
 * which may run its action or end the menu. Drawing is limited to items that can show, using the
 * widths and lower ends that measure collects beforehand.
 */
#include "engine/ui/menu.hpp"

#include "engine/input/actions.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/ui_tiles.hpp"

#include <algorithm>
#include <cstdlib>

namespace corvane::quorvin {

namespace {

constexpr std::int32_t text_wrap = 512;

std::shared_ptr<font> menu_font() { return get_font("VeraSeBd.ttf", 16); }

// The selection moved by one, wrapping around (a mathematical modulo).
std::int32_t wrapped(std::int64_t index, std::size_t count)
{
    // Widened so that a step past the selection cannot overflow. count must not be 0. With 5
    // items, -1 becomes (-1 + 5) % 5 = 4, and 5 becomes 0.
    const std::int64_t n = std::int64_t(count);
    return std::int32_t(((index % n) + n) % n);
}

// Undoes the + 1 of MenuInteraction::update: 3 becomes index 2, while a cancelling -1 passes
// unchanged.
std::int32_t index_or_cancel(std::int32_t result) { return result > 0 ? result - 1 : result; }

} // namespace

menu_item::~menu_item() = default;

simple_menu_item::simple_menu_item(std::function<void()> action) : action_(std::move(action)) {}

// True ends the menu with this item chosen, which happens only to an item without an action. An
// item with one runs it here and returns false, so the menu stays open afterwards.
bool simple_menu_item::update()
{
    if (!is_enabled() || !action_pressed(input_action::accept))
        return false;
    if (!action_)
        return true;
    action_();
    return false;
}

std::uint32_t plain_item_colour(bool enabled, bool selected)
{
    if (enabled)
        return selected ? 0xffffffffu : 0xffc000ffu;
    return selected ? 0xc0c0c0ffu : 0x808080ffu;
}

plain_text_menu_item::plain_text_menu_item(const std::string& label, bool enabled, std::function<void()> action)
    : simple_menu_item(std::move(action)), label_(label, text_wrap, menu_font()), enabled_(enabled)
{}

void plain_text_menu_item::draw(std::int32_t x, std::int32_t y, std::int32_t distance)
{
    label_.draw(x, y, plain_item_colour(is_enabled(), distance == 0));
}

live_label::live_label(std::function<std::string()> text) : text_(std::move(text)) {}

std::int32_t live_label::measure() const
{
    const text_block block(text_(), text_wrap, menu_font());
    // An empty text still draws a line once it has one.
    return std::max(block.height(), menu_row_height() + 3);
}

void live_label::draw(const std::string& text, std::int32_t x, std::int32_t y, std::uint32_t colour) const
{
    text_block(text, text_wrap, menu_font()).draw(x, y, colour);
}

dynamic_text_menu_item::dynamic_text_menu_item(std::function<std::string()> text, std::function<bool()> enabled,
                                               std::int32_t width_in_chars, std::function<void()> action)
    : simple_menu_item(std::move(action)),
      label_(std::move(text)),
      enabled_(std::move(enabled)),
      width_in_chars_(width_in_chars)
{}

void dynamic_text_menu_item::draw(std::int32_t x, std::int32_t y, std::int32_t distance)
{
    label_.draw(label_.text(), x, y, plain_item_colour(is_enabled(), distance == 0));
}

config_menu_item::config_menu_item(std::string label, std::function<std::string()> value,
                                   std::function<std::string()> reference, std::function<void()> action,
                                   std::function<bool()> enabled)
    : simple_menu_item(std::move(action)),
      label_(constant_function<std::string>(std::move(label))),
      value_(std::move(value)),
      reference_(std::move(reference)),
      enabled_(std::move(enabled))
{}

std::int32_t config_menu_item::drawn_height()
{
    return std::max({label_.measure(), value_.measure(), reference_.measure()});
}

void config_menu_item::draw(std::int32_t x, std::int32_t y, std::int32_t distance)
{
    // Each text is asked for once, so the strings compared are the ones drawn. In an enabled row,
    // a value that differs from its reference turns all three columns orange, or light red when
    // selected.
    const std::string value = value_.text(), reference = reference_.text();
    const bool enabled = enabled_(), selected = distance == 0;
    std::uint32_t colour;
    if (!enabled)
        colour = selected ? 0xc0c0c0ffu : 0x808080ffu;
    else if (value == reference)
        colour = selected ? 0xffffffffu : 0xffc000ffu;
    else
        colour = selected ? 0xff8f8fffu : 0xff8000ffu;
    label_.draw(label_.text(), x, y, colour);
    value_.draw(value, x + 224, y, colour);
    reference_.draw(reference, x + 368, y, colour);
}

std::int32_t menu_row_height()
{
    static std::int32_t height = 0;
    if (height == 0) {
        const std::shared_ptr<font> f = menu_font();
        height = f->ascent() + f->descent();
    }
    return height;
}

// selected_index is not checked here: once there are items it must be one of their indices, or
// items.at in update throws std::out_of_range.
menu::menu(const std::vector<std::string>& labels, std::int32_t selected_index) : selected(selected_index)
{
    for (const std::string& label : labels)
        add_text(label);
}

void menu::add_text(const std::string& label, bool enabled)
{
    items.push_back(std::make_shared<plain_text_menu_item>(label, enabled));
}

void menu::add_action(const std::string& label, std::function<void()> action, bool enabled)
{
    items.push_back(std::make_shared<plain_text_menu_item>(label, enabled, std::move(action)));
}

void menu::add_item(std::shared_ptr<menu_item> item) { items.push_back(std::move(item)); }

// Only items added since the last call are measured. A smaller count starts everything afresh, but
// an item replaced in place, or one whose text changes later, keeps its old figures.
void menu::measure()
{
    if (measured_ > items.size()) {
        measured_ = 0;
        widest_ = 0;
        tall_.clear();
        tall_ends_.clear();
    }
    const std::int32_t row = menu_row_height();
    for (; measured_ < items.size(); ++measured_) {
        menu_item& item = *items[measured_];
        widest_ = std::max(widest_, item.width());
        const std::int32_t reach = std::max(item.drawn_height(), 0);
        if (reach <= 2 * row)
            continue;
        // Counted from the menu's top, so it holds wherever the menu is drawn: with rows of 19,
        // item 3 reaching 60 ends at 117. Items come in order, which leaves tall_ sorted by index
        // for the search in tall_reaching.
        const std::int64_t end = std::int64_t(measured_) * row + reach;
        tall_.push_back({measured_, end});
        // The new end climbs the tree of maxima: each level holds the larger
        // of each pair below it, up to a level of one.
        if (tall_ends_.empty())
            tall_ends_.emplace_back();
        tall_ends_[0].push_back(end);
        // Ends of 60, 120 and 90 give the levels [60, 120, 90], [120, 90] and [120]: the 90 has no
        // partner yet, so it goes up alone to the middle level, and a new top is made.
        std::size_t at = tall_ends_[0].size() - 1;
        for (std::size_t level = 0; tall_ends_[level].size() > 1; ++level) {
            if (level + 1 == tall_ends_.size())
                tall_ends_.emplace_back();
            // Taken only after emplace_back, which may move the levels and leave older references
            // dangling.
            const std::vector<std::int64_t>& below = tall_ends_[level];
            at /= 2;
            const std::int64_t larger =
                2 * at + 1 < below.size() ? std::max(below[2 * at], below[2 * at + 1]) : below[2 * at];
            std::vector<std::int64_t>& above = tall_ends_[level + 1];
            if (at == above.size())
                above.push_back(larger);
            else
                above[at] = larger;
        }
    }
}

// Needs measure to have run since items were last added or removed.
std::vector<std::size_t> menu::tall_reaching(std::size_t before, std::int64_t edge) const
{
    std::vector<std::size_t> found;
    // The tall items before `before`: the first `count` of them.
    const std::size_t count = std::size_t(
        std::lower_bound(tall_.begin(), tall_.end(), before, [](const auto& t, std::size_t i) { return t.first < i; }) -
        tall_.begin());
    if (count == 0 || tall_ends_.empty())
        return found;
    // Down the tree from its top, into the halves that hold an end below the
    // edge, left first: the items come in order.
    const auto visit = [&](const auto& self, std::size_t level, std::size_t at) -> void {
        // at << level is the first leaf under this node, so a node starting at count or later
        // holds nothing wanted. A maximum not past the edge rules out all below it: for ends of
        // 60, 120 and 90 and an edge of 100, the 90 is dropped at the middle level and only the
        // second item is found.
        if ((at << level) >= count || at >= tall_ends_[level].size() || tall_ends_[level][at] <= edge)
            return;
        if (level == 0) {
            found.push_back(tall_[at].first);
            return;
        }
        self(self, level - 1, 2 * at);
        self(self, level - 1, 2 * at + 1);
    };
    visit(visit, tall_ends_.size() - 1, 0);
    return found;
}

void menu::draw(std::int32_t x, std::int32_t y)
{
    static ui_tile_ref cursor("misc16x16", 1, 0);
    const std::int32_t row = menu_row_height();
    if (!items.empty())
        cursor.draw(x, y + selected * row + 1, int(runner_ticks() / 20), 0, 255);
    if (items.empty() || row <= 0)
        return;
    measure();
    // As a text block's lines: a glyph stays within a line spacing (m) above
    // its line's top and two below it. An item that is not tall reaches two
    // rows below its top, so those from `first` to `last` are all that can show.
    const std::int64_t m = std::max(row, menu_font()->line_spacing());
    const std::int64_t top = y, n = std::int64_t(items.size());
    const auto at = [&](std::int64_t i) { return top + i * row; };
    // Items before this one end more than 2 * m above the screen. With top -1000, rows of 19 and m
    // 20 it is (1000 - 38 - 40) / 19 = 48; that item's top is at -88 and its reach ends at -50.
    const std::int64_t first = std::clamp<std::int64_t>((-top - 2 * row - 2 * m) / row, 0, n);
    const std::int64_t last = std::clamp<std::int64_t>((logical_height + m - top) / row + 1, 0, n);
    const auto draw_item = [&](std::int64_t i) {
        items[std::size_t(i)]->draw(x + 16, std::int32_t(std::clamp<std::int64_t>(at(i), INT32_MIN, INT32_MAX)),
                                    std::int32_t(std::min<std::int64_t>(std::abs(i - selected), INT32_MAX)));
    };
    // Tall items above the rows that show may reach down into them.
    for (const std::size_t i : tall_reaching(std::size_t(first), -top - 2 * m))
        draw_item(std::int64_t(i));
    // The tall items drawn above all lie before first, so no item is drawn twice.
    for (std::int64_t i = first; i < last; ++i)
        draw_item(i);
}

std::int32_t menu::width()
{
    measure();
    return widest_ + 16;
}

std::int32_t menu::height() { return std::int32_t(items.size()) * menu_row_height() + 2; }

std::int32_t menu::update()
{
    // A menu without items can only be cancelled.
    if (!items.empty() && items.at(std::size_t(selected))->update())
        return 1;
    // The selected item has had its turn by now, so when accept and cancel fall on the same tick a
    // choice wins.
    if (action_pressed(input_action::cancel))
        return -1;
    if (items.empty())
        return 0;
    const std::int32_t v = vertical_input();
    if (v < 0 && action_pressed_repeat(input_action::up, false))
        selected = wrapped(std::int64_t(selected) - 1, items.size());
    if (v > 0 && action_pressed_repeat(input_action::down, false))
        selected = wrapped(std::int64_t(selected) + 1, items.size());
    return 0;
}

// menu_ is a copy: moving its selection leaves the caller's menu alone, while the items themselves
// are shared. The window's size is worked out once, here.
MenuInteraction::MenuInteraction(const std::string& title, const menu& m)
    : title_(title, text_wrap, menu_font()), menu_(m)
{
    border_tile = 0;
    width_ = std::max(title_.width(), menu_.width());
    height_ = title_.height() + menu_.height();
}

void MenuInteraction::draw(std::int32_t x, std::int32_t y)
{
    title_.draw(x, y, 0xffc000ffu);
    menu_.draw(x, y + title_.height());
}

std::int32_t MenuInteraction::update()
{
    const std::int32_t r = menu_.update();
    if (r == -1)
        return -1;
    // One is added so that choosing item 0 does not read as 0, which keeps the window running. The
    // item is asked again whether it is enabled, as another kind of item may return true from
    // update without looking.
    if (r == 1)
        return menu_.items.at(std::size_t(menu_.selected))->is_enabled() ? menu_.selected + 1 : 0;
    return 0;
}

std::vector<std::string> make_string_list(const std::string& first) { return {first}; }

bool always_true() { return true; }

std::int32_t run_window_menu(const std::string& title, const menu& m)
{
    MenuInteraction window(title, m);
    return index_or_cancel(run_window(window, window.width(), window.height()));
}

std::int32_t run_window_menu(const std::string& title, const std::vector<std::string>& labels, std::int32_t selected)
{
    return run_window_menu(title, menu(labels, selected));
}

std::int32_t run_pulldown_menu(const std::vector<std::string>& labels, std::int32_t selected)
{
    return run_pulldown_menu(menu(labels, selected));
}

std::int32_t run_pulldown_menu(const menu& m)
{
    MenuInteraction window("", m);
    return index_or_cancel(run_pulldown_window(window, window.width(), window.height()));
}

} // namespace corvane::quorvin

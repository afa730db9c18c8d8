#pragma once
// Menus: a vertical list of items with an animated cursor (tile 1 of tileset
// "misc16x16") and a selection that the up and down actions move, wrapping
// around, with the actions' auto-repeat; a disabled item can be selected but
// not chosen. Items draw themselves, report their width, react to the accept
// action and say whether they can be chosen. The entry points put a menu in a
// window (optionally under a title) and return the chosen index or -1 when the
// menu was cancelled. Text is drawn with "VeraSeBd.ttf" at 16 pixels. Main
// thread only.

#include "engine/ui/text_block.hpp"
#include "engine/ui/window.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane::quorvin {

class menu_item {
public:
    virtual ~menu_item();
    // The item with its top-left corner at (x, y); distance is the number of
    // rows between this item and the selected one (0: selected).
    virtual void draw(std::int32_t x, std::int32_t y, std::int32_t distance) = 0;
    virtual std::int32_t width() = 0;
    // How far below its top the item's drawing reaches, in pixels, as a text
    // block's height (0 and up). A menu asks once, when it measures the item,
    // to find the items above the screen that reach into it; an item whose
    // row shows is drawn whole, however far it reaches by then (a label that
    // grew lines since).
    virtual std::int32_t drawn_height() = 0;
    // One tick, for the selected item only; true when the item was chosen.
    virtual bool update() = 0;
    virtual bool is_enabled() = 0;
};

// An item with an optional action. Accept (pressed during the last event
// pump) on an enabled item chooses it when it has no action; otherwise it
// runs the action and the menu stays open.
class simple_menu_item : public menu_item {
public:
    explicit simple_menu_item(std::function<void()> action = {});
    bool update() override;
    bool is_enabled() override { return true; }

protected:
    std::function<void()> action_;
};

// The RGBA colour of an item's text: gold, white when selected; greys when
// disabled.
std::uint32_t plain_item_colour(bool enabled, bool selected);

// A fixed label.
class plain_text_menu_item : public simple_menu_item {
public:
    plain_text_menu_item(const std::string& label, bool enabled, std::function<void()> action = {});
    void draw(std::int32_t x, std::int32_t y, std::int32_t distance) override;
    std::int32_t width() override { return label_.width(); }
    std::int32_t drawn_height() override { return label_.height(); }
    bool is_enabled() override { return enabled_; }

private:
    text_block label_;
    bool enabled_;
};

// A text asked for, and laid out, at every draw: a label whose text changes.
// Its height is the text's when measured (drawn_height; one line's at least);
// it draws all the lines the text has when it is drawn.
class live_label {
public:
    explicit live_label(std::function<std::string()> text);
    // Lays the text out as it is now: its height.
    std::int32_t measure() const;
    // Draws the text given (text(), asked for once by the caller), all of it.
    void draw(const std::string& text, std::int32_t x, std::int32_t y, std::uint32_t colour) const;
    // The text as it is now.
    std::string text() const { return text_(); }

private:
    std::function<std::string()> text_;
};

// A label asked for, and laid out, at every draw; its width is 16 pixels per
// character of a fixed count, its height the text's when the menu measures it.
class dynamic_text_menu_item : public simple_menu_item {
public:
    dynamic_text_menu_item(std::function<std::string()> text, std::function<bool()> enabled,
                           std::int32_t width_in_chars, std::function<void()> action = {});
    void draw(std::int32_t x, std::int32_t y, std::int32_t distance) override;
    std::int32_t width() override { return 16 * width_in_chars_; }
    std::int32_t drawn_height() override { return label_.measure(); }
    bool is_enabled() override { return enabled_(); }

private:
    live_label label_;
    std::function<bool()> enabled_;
    std::int32_t width_in_chars_;
};

// A settings line of three columns: the label at 0, the value being edited at
// 224 and the value in force at 368 pixels; orange (pale red when selected)
// while the two values differ. 512 pixels wide; as tall as its tallest column
// when the menu measures it.
class config_menu_item : public simple_menu_item {
public:
    config_menu_item(std::string label, std::function<std::string()> value, std::function<std::string()> reference,
                     std::function<void()> action, std::function<bool()> enabled);
    void draw(std::int32_t x, std::int32_t y, std::int32_t distance) override;
    std::int32_t width() override { return 512; }
    std::int32_t drawn_height() override;
    bool is_enabled() override { return enabled_(); }

private:
    live_label label_;
    live_label value_;
    live_label reference_;
    std::function<bool()> enabled_;
};

// A function object returning a copy of its value (the fixed text of a dynamic item).
template <typename T> class constant_function {
public:
    explicit constant_function(T value) : value_(std::move(value)) {}
    T operator()() const { return value_; }

private:
    T value_;
};

// The height of every menu row: ascent + descent of "VeraSeBd.ttf" at 16,
// looked up once.
std::int32_t menu_row_height();

// A menu's items and selection; copies share the items. Items are added, never
// replaced: each is measured (width(), drawn_height()) once, when the menu is
// first measured or drawn after it was added, so that a menu of many items
// costs a frame what fits on the screen: the rows that show, and the tall
// items above them that reach into the screen, found without walking the
// others.
class menu {
public:
    menu() = default;
    // One enabled item without action per label.
    explicit menu(const std::vector<std::string>& labels, std::int32_t selected = 0);

    // Building
    // An item without action: choosing it closes the menu.
    void add_text(const std::string& label, bool enabled = true);
    // An item whose choosing runs the action; the menu stays open.
    void add_action(const std::string& label, std::function<void()> action, bool enabled = true);
    void add_item(std::shared_ptr<menu_item> item);

    // The cursor one pixel below the top of the selected row, each item 16
    // pixels right of it. Only the items that reach the logical screen are
    // drawn, in their order.
    void draw(std::int32_t x, std::int32_t y);
    // The widest item plus 16.
    std::int32_t width();
    // Rows × row height + 2.
    std::int32_t height();
    // One tick: 1 when the selected item was chosen, -1 when cancel was
    // pressed, else 0 after moving the selection one row (up and down wrap).
    std::int32_t update();

    std::int32_t selected = 0;
    std::vector<std::shared_ptr<menu_item>> items;

private:
    // Measures the items added since the last time.
    void measure();

    // The tall items before item `before` whose drawing reaches below `edge`
    // (pixels below the menu's top), in order.
    std::vector<std::size_t> tall_reaching(std::size_t before, std::int64_t edge) const;

    // Items measured so far (the first ones), the widest of them, and those
    // whose drawing may reach more than two rows below their top, in order,
    // with where it ends (pixels below the menu's top).
    std::size_t measured_ = 0;
    std::int32_t widest_ = 0;
    std::vector<std::pair<std::size_t, std::int64_t>> tall_;
    // Over the tall items' ends, the largest of each pair, of each pair of
    // those, and so on up to one: levels of a tree of maxima, which leads to
    // the items that reach below an edge past those that do not.
    std::vector<std::vector<std::int64_t>> tall_ends_;
};

// The menu in a window, under a title (empty: none). Its update gives -1 for
// cancel and the selected index + 1 for a choice of an enabled item.
class MenuInteraction : public WindowInteraction {
public:
    MenuInteraction(const std::string& title, const menu& m);
    void draw(std::int32_t x, std::int32_t y) override;
    std::int32_t update() override;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    menu& content() { return menu_; }

private:
    text_block title_;
    menu menu_;
    std::int32_t width_;
    std::int32_t height_;
};

std::vector<std::string> make_string_list(const std::string& first);
bool always_true();

// The entry points: the chosen index, or -1 when cancelled. The caller's menu
// is not changed (a copy runs).
std::int32_t run_window_menu(const std::string& title, const menu& m);
std::int32_t run_window_menu(const std::string& title, const std::vector<std::string>& labels, std::int32_t selected);
std::int32_t run_pulldown_menu(const std::vector<std::string>& labels, std::int32_t selected);
std::int32_t run_pulldown_menu(const menu& m);

} // namespace corvane::quorvin

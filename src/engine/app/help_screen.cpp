/*
 * Builds six fixed pages of text blocks and pictures and shows them one at a time. show_help hands
 * a HelpInteraction to run_interaction; its constructor makes all the pages at once through
 * make_help_pages, so turning a page changes only an index. Page texts go through
 * prepare_help_text before they are wrapped, which turns their braces into cyan runs. Placement is
 * by literal coordinates throughout: nothing moves to make room for a longer text.
 */
#include "engine/app/help_screen.hpp"

#include "engine/input/actions.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/window.hpp"

#include <array>

namespace corvane::quorvin {

namespace {

// The one place that names the face and size for titles, texts and the page number.
// HelpInteraction::draw sets aside 16 pixels for each character of the number, so a larger size
// here needs a look there too.
std::shared_ptr<font> page_font() { return get_font("VeraSeBd.ttf", 16); }

class HelpInteraction : public Interaction {
public:
    explicit HelpInteraction(int first_page);

    void draw() override;
    std::int32_t update() override;

private:
    // Counted from 0. update keeps it within 0 to help_page_count - 1 by wrapping, but the
    // constructor takes first_page as given, and at() in draw throws std::out_of_range for a page
    // that does not exist.
    std::int32_t page_;
    // Set by a menu press seen while this screen runs and never cleared, since the release that
    // follows ends the screen.
    bool menu_pressed_ = false;
    std::array<help_page, help_page_count> pages_;
    std::shared_ptr<font> font_;
};

HelpInteraction::HelpInteraction(int first_page) : page_(first_page), pages_(make_help_pages()), font_(page_font()) {}

void HelpInteraction::draw()
{
    draw_window_frame(8, 8, 624, 464, 0);
    pages_.at(std::size_t(page_)).draw();
    // page_ counts from 0 and the player from 1: page_ 0 gives "Page 1 of 6".
    const std::string number = "Page " + std::to_string(page_ + 1) + " of " + std::to_string(help_page_count);
    // The start is estimated from the character count, not measured: "Page 1 of 6" has 11
    // characters, so it starts at 624 - 176 = 448.
    font_->draw_text(624 - 16 * std::int32_t(number.size()), 448, number, 0xffffffffu);
}

// Returns 1 to end the screen and 0 to go on. The menu key is tested first, so an update that
// closes the screen turns no page.
std::int32_t HelpInteraction::update()
{
    // Closing waits for the release of a press made here, so the key that
    // opened the screen does not close it again.
    if (action_pressed(input_action::menu))
        menu_pressed_ = true;
    if (menu_pressed_ && !action_down(input_action::menu))
        return 1;
    // Up and left pressed in the same update turn one page, not two. Going back from page 0 leads
    // to page 5, and the test below leads from 5 to 0; a press each way in one update cancels out.
    if (action_pressed(input_action::up) || action_pressed(input_action::left))
        page_ = page_ == 0 ? help_page_count - 1 : page_ - 1;
    if (action_pressed(input_action::right) || action_pressed(input_action::down))
        page_ = page_ == help_page_count - 1 ? 0 : page_ + 1;
    return 0;
}

} // namespace

// The key names are literal text: no string here holds a "$", so prepare_help_text adds only the
// colour to them. Every "{" opens a cyan run, whether it marks a key or a name in the credits, and
// needs its "}".
std::array<help_page, help_page_count> make_help_pages()
{
    std::array<help_page, help_page_count> pages;
    help_page& controls = pages[0];
    controls.set_title("Basic Controls");
    // Five rows, 80 pixels apart from y 48 to 368, with the picture on alternating sides. Text at
    // x 16 wraps at 512 and so ends by 528, short of the picture at 544; text at x 96 clears the
    // picture at 16.
    controls.add_text("Press {left} and {right} to walk.", 16, 48, 512);
    controls.add_picture("vale_tavia_walk", 0, 544, 48);
    controls.add_text("Press {down} to duck.  Keep {down} pressed to look down.", 96, 128, 512);
    controls.add_picture("vale_tavia_crouch", 0, 16, 128);
    controls.add_text("Press {up} to enter doors, talk with people, interact with objects, or to look up.", 16, 208,
                      512);
    controls.add_picture("vale_tavia_stand", 4, 544, 208);
    controls.add_text("Press {ctrl} to jump.  Keep {ctrl} pressed to jump higher.", 96, 288, 512);
    controls.add_picture("vale_tavia_jump", 0, 16, 288);
    controls.add_text("Hold down {alt} to gather magic power.  Release {alt} to cast a spell.  Greater spells, once "
                      "learned, require more power.",
                      16, 368, 512);
    controls.add_picture("vale_tavia_stand", 1, 544, 368);

    help_page& more = pages[1];
    more.set_title("More controls");
    // "pages 3-4" counts as the player sees it and means pages[2] and pages[3]; reordering the
    // pages must change this text as well.
    more.add_text("{Esc} - main menu\n"
                  "{Space} - inventory box (see pages 3-4)\n"
                  "\n"
                  "Shortcut keys:\n"
                  "  {F1} - help\n"
                  "  {1} to {3} - select spell\n"
                  "  {9} - Use mana potion\n"
                  "  {0} - Use healing potion\n",
                  16, 48, 608);

    help_page& inventory = pages[2];
    inventory.set_title("Inventory (1/2)");
    inventory.add_text("Press {space} to bring up the inventory box.", 16, 48, 608);
    inventory.add_picture("inventory_sample", 0, 56, 96);
    inventory.add_text("The inventory box shows all the items you carry and all the magic you know.  The number on an "
                       "item tells how many of it you carry; for magic, how many spells of that kind you know.\n"
                       "\n"
                       "{E} marks an equipped item.  Only one item of each class can be equipped, except rings: two "
                       "rings can be worn, one on each hand.  Worn rings are marked {R} and {L} instead of {E}.",
                       16, 192, 608);

    help_page& using_items = pages[3];
    using_items.set_title("Inventory (2/2)");
    // The same sample picture as on the page before, 48 pixels higher; both pages start the text
    // below it 96 pixels under the picture's top.
    using_items.add_picture("inventory_sample", 0, 56, 48);
    using_items.add_text("Press {left} and {right} to select an inventory item.  The bottom of the inventory box shows "
                         "a description of the selected item.\n"
                         "\n"
                         "Press {alt} to equip, unequip, or otherwise use an item.\n"
                         "\n"
                         "Press {ctrl} to exit the inventory box.",
                         16, 144, 608);

    help_page& life = pages[4];
    life.set_title("Life and Mana");
    life.add_text("The red bar at the top left of the screen shows your life.  Parts of it turn dark as you take "
                  "damage; when it is all dark, you die.\n"
                  "\n"
                  "The blue bar below it shows your mana, your magical energy.  Parts of it turn dark with each spell "
                  "you cast, and no spells can be cast once it is all dark.\n"
                  "\n"
                  "These items restore your life or mana:",
                  16, 48, 608);
    // Three item rows, 48 pixels apart. The text above starts at y 48 and has to fit in the 256
    // pixels before this row, since nothing checks for an overlap. Width 576 from x 48 ends at
    // 624, as does 608 from x 16.
    life.add_picture("items", 0, 16, 304);
    life.add_text("Healing potion: restores life.  Use from inventory box or by pressing {0}.", 48, 304, 576);
    life.add_picture("items", 1, 16, 352);
    life.add_text("Mana potion: restores mana.  Use from inventory box or by pressing {9}.", 48, 352, 576);
    life.add_picture("healingglobe", 0, 16, 400);
    life.add_text("Healing orb: restores life and mana.  Cannot be picked up.  Use by pressing {up}.", 48, 400, 576);

    help_page& credits = pages[5];
    credits.set_title("Credits");
    credits.add_text("{Tessarin Vale} was written, drawn and scored by its own small team: the engine, the game, "
                     "the pictures, the sounds and the music were all made for it.\n"
                     "\n"
                     "Built with:\n"
                     "  {SDL 2} - windows, input and sound output\n"
                     "  {Boost} - the C++ libraries\n"
                     "  {FreeType 2} and the {Bitstream Vera} fonts\n"
                     "  {libpng} and {zlib} - pictures\n"
                     "  {liblzma} of {XZ Utils} - compressed game data\n"
                     "  {libsodium} - checksums of game data\n"
                     "  {GLEW} - OpenGL 2 drawing\n"
                     "  {Opus} and {opusfile} - for sound effect playback\n"
                     "  {libopenmpt} - for music playback\n"
                     "  {utfcpp} - text in UTF-8",
                     16, 48, 608);
    return pages;
}

// The font is needed from the start: add_text and set_title lay out their blocks with it at once.
help_page::help_page() : font_(page_font()) {}

void help_page::add_text(const std::string& text, int x, int y, int wrap_width)
{
    // Placeholders are expanded and lines wrapped now, not at each draw, so a page already built
    // keeps the key names of this moment.
    texts_.push_back({text, text_block(prepare_help_text(text), wrap_width, font_), x, y});
}

void help_page::add_picture(const std::string& name, int tile, int x, int y)
{
    pictures_.push_back({appearance(name, tile, 0), x, y});
}

// The title skips prepare_help_text, so "$" and "{" get no treatment here. A second call replaces
// the first title.
void help_page::set_title(const std::string& title) { title_.emplace(title, 640, font_); }

void help_page::draw()
{
    // Centred about x 320 by the measured width: a title 200 pixels wide starts at 220. A page
    // without a title draws none.
    if (title_)
        title_->draw(320 - title_->width() / 2, 16, 0xffffffffu);
    for (const text_entry& t : texts_)
        t.text.draw(t.x, t.y, 0xffff00ffu);
    // Pictures come after the texts, so one that overlaps a text is drawn over it.
    for (picture_entry& p : pictures_)
        p.sprite.draw(p.x, p.y, 0, 0, 255);
}

void show_help(int first_page)
{
    // The screen lives in this call for as long as run_interaction runs it, and each call builds
    // the pages anew.
    HelpInteraction screen(first_page);
    run_interaction(screen);
}

} // namespace corvane::quorvin

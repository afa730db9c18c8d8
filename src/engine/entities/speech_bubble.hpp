#pragma once
// Speech bubbles: a line of speech beside the entity that says it (or centred
// when nobody does), in a black box with a border and a tail from the tileset
// "speech", revealed a character per tick, optionally ending in a menu of
// answers. When it closes it tells its listener which answer was chosen (-1
// when dismissed) through the listener's notify. Made by the entity method
// "speak" and by cutscenes, kept in the game's bubble list, updated once per
// tick, drawn over the world and saved with the game. Not an entity: held by
// shared pointer, it keeps its speaker and listener alive. Main thread only.
//
// A bubble is one text on the screen: its words and answers together, each
// answer with the menu item it becomes (answer_item_bytes), are held to the
// one-string limit of a script (refusal, as one is made and as a savegame
// brings one) and counted in the script memory account while the bubble lasts
// (limits.hpp); so the answers are bounded in number as the words are in
// bytes. The text and the answers' menu are laid out once, when the bubble is
// first updated or drawn, so that a script that speaks many times in a run
// pays for copying its words, not for laying out bubbles nobody sees; a frame
// draws only the rows of the menu that reach the screen.

#include "engine/entities/entity.hpp"
#include "engine/script/limits.hpp"
#include "engine/ui/menu.hpp"
#include "engine/ui/text_block.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::quorvin {

class speech_bubble {
public:
    // The text is laid out 304 pixels wide in "VeraSeBd.ttf" 16; colour is
    // 0xRRGGBB; the answers' menu starts on entry 0. Words and answers (each
    // with its item) longer than one string together raise "String too long"
    // under the memory limit.
    speech_bubble(entity_ref speaker, int offset_x, int offset_y, std::string text, std::int32_t colour,
                  bool auto_close, entity_ref listener, std::int32_t notify_value, std::vector<std::string> choices);
    // Reads the record serialize writes (speaker and listener must be
    // entities); a bubble no script could make (refusal) fails the read.
    explicit speech_bubble(deserializer& in);

    // Why no bubble may hold words and answers of `bytes` bytes together, each
    // answer counted with its menu item (answer_item_bytes), or nullptr: what
    // one bubble holds, checked as a script makes one (under the memory limit)
    // and as a savegame brings one. It is one string's length at most
    // (script_string_bytes), which bounds the number of answers too.
    static const char* refusal(std::int64_t bytes);

    // text; speaker, listener; notify value, offset x, offset y, phase, counter,
    // colour; dismissed, auto_close; the choices; the selected answer.
    void serialize(serializer& out) const;

    // The text's size, widened and heightened by the answers' menu when there are choices.
    int width();
    int height();
    // One tick: reveal, show, close; the closing bubble removes itself from the
    // game's list and notifies its listener.
    void update();
    void draw(const draw_context& dc);

    // Where draw puts the bubble: its text's top-left corner on the screen and
    // the tail kind (see draw_speech_frame; -1 none). Beside a speaker whose
    // anchor (its interpolated position less the view, plus the offsets) lies
    // right of x 319 the bubble hangs to the left, else to the right; above it
    // when it fits more than 15 pixels above the anchor, else below. Without a
    // speaker it is centred on (320, 240).
    struct placement {
        int left = 0;
        int top = 0;
        int tail = -1;
    };
    placement place(const draw_context& dc);

    // 0 revealing, 1 shown, 2 closing.
    std::int32_t phase() const noexcept { return phase_; }
    // Characters revealed in phase 0; ticks shown in phase 1.
    std::int32_t counter() const noexcept { return counter_; }
    bool dismissed() const noexcept { return dismissed_; }
    const std::string& text() const noexcept { return text_; }
    const entity_ref& speaker() const noexcept { return speaker_; }
    const entity_ref& listener() const noexcept { return listener_; }
    // The menu of the choices, built on first use.
    menu& answers();

private:
    // The text, laid out on first use.
    const text_block& layout();

    // First, so that what does not fit is refused before it is copied.
    charged_text held_;
    std::string text_;
    std::vector<std::string> choices_;
    std::optional<text_block> layout_;
    entity_ref speaker_;
    entity_ref listener_;
    std::int32_t notify_value_ = 0;
    std::int32_t offset_x_ = 0;
    std::int32_t offset_y_ = 0;
    std::int32_t phase_ = 0;
    std::int32_t counter_ = 0;
    std::int32_t colour_ = 0;
    bool dismissed_ = false;
    bool auto_close_ = false;
    // The answers' menu once built, and the entry it starts on.
    std::optional<menu> answers_;
    std::int32_t first_answer_ = 0;
};

// The bubble frame around (x, y, w, h) from tiles 0..3 of "speech", with a tail
// of kind 0 (above, left of the speaker), 1 (above, right), 2 (below, left),
// 3 (below, right), or none for any other kind.
void draw_speech_frame(int x, int y, int w, int h, int tail_kind);

} // namespace corvane::quorvin

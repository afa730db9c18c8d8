#include "engine/entities/speech_bubble.hpp"

#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/tileset.hpp"
#include "engine/input/actions.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace corvane::quorvin {

namespace {

// Text wraps at this width, in "VeraSeBd.ttf" 16.
constexpr std::int32_t wrap_width = 304;
// Auto-closing bubbles stay 2 ticks per character plus this long.
constexpr std::int32_t linger_ticks = 128;

text_block lay_out(const std::string& text) { return text_block(text, wrap_width, get_font("VeraSeBd.ttf", 16)); }

// A script's texts as they are shown: bad bytes become U+FFFD (a savegame's
// texts are read so).
std::vector<std::string> readable_texts(std::vector<std::string> texts)
{
    for (std::string& t : texts)
        t = readable_text(t);
    return texts;
}

// The bytes of a bubble's words and answers together.
std::int64_t text_bytes(const std::string& text, const std::vector<std::string>& choices)
{
    auto bytes = static_cast<std::int64_t>(text.size());
    for (const std::string& choice : choices)
        bytes += static_cast<std::int64_t>(choice.size());
    return bytes;
}

// What a bubble holds against a script's limits, the one rule for a bubble
// made and a bubble loaded: its words and answers, and each answer as the menu
// item it becomes.
std::int64_t bytes_of(const std::string& text, const std::vector<std::string>& choices)
{
    return text_bytes(text, choices) + static_cast<std::int64_t>(choices.size()) * answer_item_bytes;
}

// The same, with the check of the texts for UTF-8 charged to the running
// script; under the memory limit what no bubble may hold raises ("String too
// long" for its bytes, as a concatenation's past one string does).
std::int64_t charged_bytes(const std::string& text, const std::vector<std::string>& choices)
{
    charge_steps(text_bytes(text, choices) / checked_bytes_per_step);
    const std::int64_t bytes = bytes_of(text, choices);
    if (memory_limited())
        if (const char* why = speech_bubble::refusal(bytes)) {
            check_string_size(bytes);
            throw scripting_error(why);
        }
    return bytes;
}

// The answer a bubble's menu is on: one of its answers, or 0 without any.
int_bound answer_bound(const std::vector<std::string>& choices)
{
    return {0, choices.empty() ? 0 : static_cast<std::int32_t>(choices.size()) - 1,
            "speech bubble answer out of range"};
}

// Tile draw flags of the frame pieces.
constexpr int mirror_h = 64;
constexpr int mirror_v = 128;
constexpr int turn = 256;

// One 8 × 8 piece of "speech": 0 corner, 1 border, 2 tail tip, 3 tail base.
// A tileset without the piece (missing or damaged) leaves it out.
void draw_piece(const TileSet& speech, int index, int x, int y, int flags)
{
    if (index >= speech.size())
        return;
    if (const std::shared_ptr<Tile> tile = speech.tile(index))
        tile->draw(x, y, 0, flags, 255);
}

// A pixel position from 1/256 pixel less the view (shifting rounds towards
// minus infinity), plus offsets, saturated to int.
int screen_anchor(std::int64_t position, std::int64_t view, std::int64_t offset)
{
    const std::int64_t v = ((position - view) >> 8) + offset;
    return int(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

} // namespace

speech_bubble::speech_bubble(entity_ref speaker, int offset_x, int offset_y, std::string text, std::int32_t colour,
                             bool auto_close, entity_ref listener, std::int32_t notify_value,
                             std::vector<std::string> choices)
    : held_(charged_bytes(text, choices)),
      text_(readable_text(text)),
      choices_(readable_texts(std::move(choices))),
      speaker_(std::move(speaker)),
      listener_(std::move(listener)),
      notify_value_(notify_value),
      offset_x_(offset_x),
      offset_y_(offset_y),
      colour_(colour),
      auto_close_(auto_close)
{
    // Mending lengthens what is no UTF-8: the bubble holds its texts as shown,
    // and a savegame as the bubble holds them.
    const std::int64_t held = bytes_of(text_, choices_);
    if (held != held_.bytes() && memory_limited())
        if (const char* why = refusal(held)) {
            check_string_size(held);
            throw scripting_error(why);
        }
    held_.grow_to(held);
}

const char* speech_bubble::refusal(std::int64_t bytes)
{
    return bytes > script_string_bytes ? "speech bubble longer than a string" : nullptr;
}

speech_bubble::speech_bubble(deserializer& in)
{
    text_ = in.read_text();
    speaker_ = read_entity_ref(in);
    listener_ = read_entity_ref(in);
    notify_value_ = in.read_int();
    offset_x_ = in.read_int();
    offset_y_ = in.read_int();
    // A bad phase would leave the bubble stuck.
    phase_ = in.read_int_in(bubble_phase);
    counter_ = in.read_ticks("speech bubble counter out of range");
    colour_ = in.read_int();
    dismissed_ = in.read_bool();
    auto_close_ = in.read_bool();
    // Held to what a script's bubble may hold: the count of answers, each
    // with its item, before any is read, then the answers with the words.
    const std::size_t count = in.read_count(bubble_answers);
    if (const char* why = refusal(bytes_of(text_, {}) + static_cast<std::int64_t>(count) * answer_item_bytes))
        in.fail(why);
    choices_.reserve(deserializer::reservable(count));
    for (std::size_t i = 0; i < count; ++i)
        choices_.push_back(in.read_text());
    if (const char* why = refusal(bytes_of(text_, choices_)))
        in.fail(why);
    // A bad answer would index past the menu.
    first_answer_ = in.read_int_in(answer_bound(choices_));
    held_.grow_to(bytes_of(text_, choices_));
    in.count_script_memory(bytes_of(text_, choices_));
}

void speech_bubble::serialize(serializer& out) const
{
    // Held as the reader holds it: its words and answers to one string
    // together, counted in the scripts' memory.
    const std::int64_t held = bytes_of(text_, choices_);
    if (const char* why = refusal(held))
        throw std::runtime_error(why);
    out.count_script_memory(held);
    out.write_text(text_);
    out.write_object(speaker_.get());
    out.write_object(listener_.get());
    out.write_int(notify_value_);
    out.write_int(offset_x_);
    out.write_int(offset_y_);
    out.write_int_in(phase_, bubble_phase);
    out.write_ticks(counter_, "speech bubble counter out of range");
    out.write_int(colour_);
    out.write_bool(dismissed_);
    out.write_bool(auto_close_);
    out.write_count(choices_.size(), bubble_answers);
    for (const std::string& choice : choices_)
        out.write_text(choice);
    out.write_int_in(answers_ ? answers_->selected : first_answer_, answer_bound(choices_));
}

const text_block& speech_bubble::layout()
{
    if (!layout_)
        layout_ = lay_out(text_);
    return *layout_;
}

menu& speech_bubble::answers()
{
    if (!answers_) {
        answers_.emplace(choices_, 0);
        answers_->selected = first_answer_;
    }
    return *answers_;
}

int speech_bubble::width()
{
    return choices_.empty() ? layout().width() : std::max(layout().width(), answers().width());
}

int speech_bubble::height() { return layout().height() + (choices_.empty() ? 0 : answers().height()); }

void speech_bubble::update()
{
    // A dead speaker's bubble stays as it is until the list is cleared.
    if (speaker_ && !speaker_->alive())
        return;
    const std::int32_t characters = layout().character_count();
    switch (phase_) {
    case 0:
        if (action_down(input_action::menu)) {
            dismissed_ = true;
            phase_ = 2;
            return;
        }
        if (action_down(input_action::fire)) {
            counter_ = characters;
        } else if (counter_ < characters) {
            ++counter_;
            if (counter_ < characters)
                return;
        }
        // The key that hurried the text does not also close the bubble.
        if (action_down(input_action::any)) {
            counter_ = characters;
        } else {
            counter_ = 0;
            phase_ = 1;
        }
        return;
    case 1:
        if (action_down(input_action::menu)) {
            dismissed_ = true;
            phase_ = 2;
        }
        if (auto_close_) {
            counter_ = game::next_tick(counter_);
            if (std::int64_t{counter_} >= 2 * std::int64_t{characters} + linger_ticks)
                phase_ = 2;
        }
        if (!choices_.empty()) {
            const std::int32_t result = answers().update();
            if (result == 1) {
                phase_ = 2;
                dismissed_ = false;
            } else if (result == -1) {
                phase_ = 2;
                dismissed_ = true;
            }
        } else if (action_pressed(input_action::any)) {
            phase_ = 2;
        }
        return;
    default:
        // The closing key is not passed on to the game.
        if (action_down(input_action::any))
            return;
        break;
    }

    // Closing: off the list (held here while the listener hears of it), then the answer.
    std::shared_ptr<speech_bubble> self;
    auto& bubbles = game::state().speech_bubbles;
    const auto found = std::find_if(bubbles.begin(), bubbles.end(), [this](const auto& b) { return b.get() == this; });
    if (found != bubbles.end()) {
        self = *found;
        bubbles.erase(found);
    }
    if (listener_) {
        const entity_ref listener = listener_;
        listener->notify(notify_value_, dismissed_ ? -1 : choices_.empty() ? 0 : answers().selected);
    }
}

speech_bubble::placement speech_bubble::place(const draw_context& dc)
{
    const int w = width();
    const int h = height();
    if (!speaker_)
        return {320 - w / 2, 240 - h / 2, -1};
    const int anchor_x =
        screen_anchor(speaker_->draw_x(dc), dc.view_x, std::int64_t{offset_x_} + speaker_->speech_offset_x());
    const int anchor_y =
        screen_anchor(speaker_->draw_y(dc), dc.view_y, std::int64_t{offset_y_} + speaker_->speech_offset_y());
    const bool on_left = anchor_x > 319;
    const bool above = h + 15 < anchor_y;
    return {on_left ? anchor_x - w : anchor_x, above ? anchor_y - h - 16 : anchor_y + 16,
            (above ? 0 : 2) + (on_left ? 0 : 1)};
}

void speech_bubble::draw(const draw_context& dc)
{
    const placement at = place(dc);
    draw_speech_frame(at.left, at.top, width(), height(), at.tail);
    layout().draw(at.left, at.top, (std::uint32_t(colour_) << 8) | 0xffu, phase_ == 0 ? counter_ : -1);
    if (!choices_.empty() && phase_ != 0)
        answers().draw(at.left, at.top + layout().height());
}

void draw_speech_frame(int x, int y, int w, int h, int tail_kind)
{
    fill_rect(x, y, w, h, 0);
    // The bubbles' frame is the interface's: read whatever the rest of the
    // data holds in use, and only drawn.
    const reads_for_the_view view;
    const std::shared_ptr<TileSet> speech = get_tileset("speech", read_need::shown);
    // Only the border pieces that reach the screen (the last one of a side is
    // pulled back to end with it): a bubble of many lines or answers costs a
    // frame what it shows.
    std::int64_t piece = 8;
    if (speech->size() > 1)
        if (const std::shared_ptr<Tile> border = speech->tile(1))
            piece = std::max({piece, std::int64_t{border->width()}, std::int64_t{border->height()}});
    // An edge off the screen is not walked at all: a bubble far off it (its
    // speaker's, or one of many a savegame brings) costs its corners only.
    const auto [top_edge, bottom_edge, left_edge, right_edge] = showing_edges(x, y, w, h, piece);
    for (std::int64_t X = first_showing(x, 8, piece); (top_edge || bottom_edge) && X < std::int64_t{x} + w; X += 8) {
        const int px = int(std::min<std::int64_t>(X, std::int64_t{x} + w - 8));
        if (px >= logical_width)
            break;
        if (top_edge)
            draw_piece(*speech, 1, px, y - 8, 0);
        if (bottom_edge)
            draw_piece(*speech, 1, px, y + h, mirror_v);
    }
    for (std::int64_t Y = first_showing(y, 8, piece); (left_edge || right_edge) && Y < std::int64_t{y} + h; Y += 8) {
        const int py = int(std::min<std::int64_t>(Y, std::int64_t{y} + h - 8));
        if (py >= logical_height)
            break;
        if (left_edge)
            draw_piece(*speech, 1, x - 8, py, turn + mirror_v);
        if (right_edge)
            draw_piece(*speech, 1, x + w, py, turn);
    }
    draw_piece(*speech, 0, x - 8, y - 8, 0);
    draw_piece(*speech, 0, x - 8, y + h, mirror_v);
    draw_piece(*speech, 0, x + w, y + h, mirror_h + mirror_v);
    draw_piece(*speech, 0, x + w, y - 8, mirror_h);
    switch (tail_kind) {
    case 0:
        draw_piece(*speech, 2, x + w - 8, y + h + 8, mirror_h);
        draw_piece(*speech, 3, x + w - 8, y + h, mirror_h);
        break;
    case 1:
        draw_piece(*speech, 2, x, y + h + 8, 0);
        draw_piece(*speech, 3, x, y + h, 0);
        break;
    case 2:
        draw_piece(*speech, 2, x + w - 8, y - 16, mirror_h + mirror_v);
        draw_piece(*speech, 3, x + w - 8, y - 8, mirror_h + mirror_v);
        break;
    case 3:
        draw_piece(*speech, 2, x, y - 16, mirror_v);
        draw_piece(*speech, 3, x, y - 8, mirror_v);
        break;
    default: break;
    }
}

} // namespace corvane::quorvin

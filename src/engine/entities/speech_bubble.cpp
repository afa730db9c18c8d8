#include "engine/entities/speech_bubble.hpp"

#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/ui/font_cache.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

speech_bubble::speech_bubble(entity_ref, int, int, std::string, std::int32_t, bool, entity_ref, std::int32_t,
                             std::vector<std::string>)
{
    not_yet("speech_bubble::speech_bubble");
}
speech_bubble::speech_bubble(deserializer& in)
{
    text_ = in.read_string();
    speaker_ = read_entity_ref(in);
    listener_ = read_entity_ref(in);
    notify_value_ = in.read_int();
    offset_x_ = in.read_int();
    offset_y_ = in.read_int();
    phase_ = in.read_int();
    counter_ = in.read_int();
    colour_ = in.read_int();
    dismissed_ = in.read_bool();
    auto_close_ = in.read_bool();
    in.read_string_vector(choices_);
    const std::int32_t selected = in.read_int();
    if (phase_ < 0 || phase_ > 2 || counter_ < 0)
        in.fail("speech bubble state out of range");
    if (choices_.empty() ? selected != 0 : selected < 0 || std::size_t(selected) >= choices_.size())
        in.fail("speech bubble answer out of range");
    layout_ = text_block(text_, 304, get_font("VeraSeBd.ttf", 16));
    answers_ = menu(choices_, selected);
}

void speech_bubble::serialize(serializer& out) const
{
    out.write_string(text_);
    out.write_object(speaker_);
    out.write_object(listener_);
    out.write_int(notify_value_);
    out.write_int(offset_x_);
    out.write_int(offset_y_);
    out.write_int(phase_);
    out.write_int(counter_);
    out.write_int(colour_);
    out.write_bool(dismissed_);
    out.write_bool(auto_close_);
    out.write_size(choices_.size());
    for (const std::string& choice : choices_)
        out.write_string(choice);
    out.write_int(answers_.selected);
}
int speech_bubble::width() { not_yet("speech_bubble::width"); }
int speech_bubble::height() { not_yet("speech_bubble::height"); }
void speech_bubble::update() { not_yet("speech_bubble::update"); }
void speech_bubble::draw(const draw_context&) { not_yet("speech_bubble::draw"); }
void draw_speech_frame(int, int, int, int, int) { not_yet("draw_speech_frame"); }

} // namespace corvane::quorvin

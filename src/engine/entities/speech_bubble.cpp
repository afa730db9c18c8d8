#include "engine/entities/speech_bubble.hpp"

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
speech_bubble::speech_bubble(deserializer&) { not_yet("speech_bubble::speech_bubble"); }
void speech_bubble::serialize(serializer&) const { not_yet("speech_bubble::serialize"); }
int speech_bubble::width() { not_yet("speech_bubble::width"); }
int speech_bubble::height() { not_yet("speech_bubble::height"); }
void speech_bubble::update() { not_yet("speech_bubble::update"); }
void speech_bubble::draw(const draw_context&) { not_yet("speech_bubble::draw"); }
void draw_speech_frame(int, int, int, int, int) { not_yet("draw_speech_frame"); }

} // namespace corvane::quorvin

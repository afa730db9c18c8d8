#include "engine/game/item_data.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

int item_count() { not_yet("item_count"); }
const item_definition& item_definition_of(int) { not_yet("item_definition_of"); }
int item_index(const std::string&) { not_yet("item_index"); }
appearance item_appearance(const std::string&) { not_yet("item_appearance"); }
void draw_item_icon(int, int, int, int) { not_yet("draw_item_icon"); }
value run_item_event(const compiled_function&) { not_yet("run_item_event"); }
void reset_item_data() {}

} // namespace corvane::quorvin

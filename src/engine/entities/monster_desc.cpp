#include "engine/entities/monster_desc.hpp"

#include "audio/engine_sound.hpp"
#include "core/data_failures.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "core/text_errors.hpp"
#include "engine/entities/monster.hpp"
#include "engine/game/data_file.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/resource_name.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/token_stream.hpp"
#include "util/cached.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/heap_meter.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace corvane::quorvin {

namespace {

// The words of the method names scripts use without a receiver.
constexpr const char* method_names[] = {
    "x",
    "y",
    "dx",
    "dir",
    "speed",
    "dy",
    "frame",
    "state",
    "hp",
    "aux0",
    "aux1",
    "apply_gravity",
    "ceiling_walk_without_falling",
    "walk_without_falling",
    "reverse_direction",
    "move_horiz",
    "move_vert",
    "at_ledge",
    "launch_missile",
    "melee_strike",
    "drop_item",
    "die",
    "launch_fire_attack",
    "launch_light_beam",
    "launch_downward_light_beam",
    "launch_upward_light_beam",
    "play_sound",
    "play_displaced_sound",
};

struct monster_builtin_entry {
    const char* name;
    std::int32_t id;
    std::int32_t args;
};

constexpr monster_builtin_entry monster_builtin_table[] = {
    {"player_is_below", builtin_player_is_below, 0},
    {"face_player", builtin_face_player, 0},
    {"horiz_player_dist", builtin_horiz_player_dist, 0},
    {"vert_player_dist", builtin_vert_player_dist, 0},
    {"facing_player", builtin_facing_player, 0},
    {"player_facing_self", builtin_player_facing_self, 0},
    {"draw_bar", builtin_draw_bar, 5},
    {"draw_thread", builtin_draw_thread, 1},
    {"there_is_no_inferno", builtin_there_is_no_inferno, 0},
    {"player_ducking", builtin_player_ducking, 0},
    {"intersects_player", builtin_intersects_player, 0},
    {"event", builtin_event, 0},
};

constexpr const char* event_names[monster_event_count] = {
    "update", "init", "death", "draw", "interact", "damage", "enter_state", "leave_state", "notify",
};

// Limits of the box values, in pixels.
constexpr std::int32_t max_box_size = 4096;
// Parts of one appearance: each frame draws every part of every monster in
// view, so a data file's appearance costs a frame no more than these.
constexpr std::size_t max_sprite_parts = 64;

// The token just consumed.
const token& last_token(const token_stream& in) { return *(in.position() - 1); }

// An integer within [lo, hi]; outside is a parse error naming the number.
std::int32_t read_bounded(token_stream& in, std::int32_t lo, std::int32_t hi)
{
    const token* first = in.position();
    const std::int32_t v = in.read_int();
    if (v < lo || v > hi)
        throw parse_error(*first, "Value " + std::to_string(v) + " out of range " + std::to_string(lo) + ".." +
                                      std::to_string(hi));
    return v;
}

// One more integer where an optional one may stand: false (and nothing
// consumed) when the next tokens do not read as an integer.
bool read_optional_int(token_stream& in, std::int32_t& out)
{
    token_stream probe = in;
    if (!probe.is_kind(token_type::WORD) && !probe.is_symbol("-"))
        return false;
    try {
        out = probe.read_int();
    } catch (const parse_error&) {
        return false;
    }
    in = probe;
    return true;
}

// An integer, then up to `more` further optional ones.
std::vector<std::int32_t> read_int_list(token_stream& in, std::size_t most)
{
    std::vector<std::int32_t> values{in.read_int()};
    std::int32_t v = 0;
    while (values.size() < most && read_optional_int(in, v))
        values.push_back(v);
    return values;
}

// The OR of the named types' bits; "all" gives every bit.
std::uint32_t read_type_mask(token_stream& in)
{
    std::uint32_t mask = 0;
    while (in.is_kind(token_type::WORD)) {
        const std::string word = in.read_word();
        if (word == "all")
            mask = ~std::uint32_t{0};
        else
            mask |= std::uint32_t{1} << (static_cast<std::uint32_t>(game::damage_type_from_name(word)) & 31u);
    }
    return mask;
}

// A sprite part: a tileset, marks, then one to four integers.
monster_sprite_part read_sprite_part(token_stream& in)
{
    std::string tileset = in.read_word();
    int flags = 0;
    for (;; in.advance()) {
        if (in.is_symbol("!"))
            flags |= 0x400;
        else if (in.is_symbol("-"))
            flags ^= 0x040;
        else if (in.is_symbol("+"))
            flags ^= 0x080;
        else
            break;
    }
    const std::vector<std::int32_t> v = read_int_list(in, 4);
    monster_sprite_part part;
    std::int32_t tile = 0;
    switch (v.size()) {
    case 1: tile = v[0]; break;
    case 2: tile = v[1]; break;
    case 3:
        tile = v[0];
        part.x_offset = v[1];
        part.y_offset = v[2];
        break;
    default:
        tile = v[1];
        part.x_offset = v[2];
        part.y_offset = v[3];
        break;
    }
    part.look.assign(std::move(tileset), tile);
    part.look.set_draw_flags(flags);
    return part;
}

// The flag words: which set of flags (A 0, B 1) and the bits each sets. A
// table of constants, so that reading the first description allocates
// nothing that it does not keep.
struct flag_word {
    const char* word;
    int set;
    std::uint8_t bits;
};
constexpr flag_word flag_words[] = {
    {"solid", 0, monster_flag_a::solid},
    {"ceiling_crawler", 0, monster_flag_a::ceiling_crawler},
    {"ethereal", 0, monster_flag_a::ethereal},
    {"damage_all", 0, monster_flag_a::damage_all},
    {"no_fall", 0, monster_flag_a::no_fall},
    {"no_chill", 0, monster_flag_a::no_chill},
    {"no_leave", 0, monster_flag_a::no_leave},
    {"no_freeze", 0, monster_flag_a::no_freeze | monster_flag_a::no_fall},
    {"no_blood", 1, monster_flag_b::no_blood},
    {"custom_death", 1, monster_flag_b::custom_death},
    {"always_active", 1, monster_flag_b::always_active},
    {"boss", 1, monster_flag_b::boss | monster_flag_b::always_active},
};

appearance picture(const std::string& tileset, std::int32_t tile, int flags)
{
    appearance a;
    a.assign(tileset, tile);
    a.set_draw_flags(flags);
    return a;
}

class description_reader {
public:
    description_reader(const std::string& name, const std::string& text) : desc_(std::make_shared<MonsterDesc>())
    {
        desc_->name = name;
        file_name_ = "monsters/" + name + ".txt";
        tokenize(text, file_name_, tokens_);
    }

    std::shared_ptr<const MonsterDesc> read()
    {
        root_ = std::make_shared<MonsterStateDesc>();
        open_.push_back({root_, -1});
        token_stream in(tokens_);
        while (!in.at_end()) {
            if (in.is_kind(token_type::DEDENT)) {
                close(in.current());
                in.advance();
                continue;
            }
            if (in.is_kind(token_type::NEWLINE)) {
                // A line of nothing but characters the lexer refused.
                in.advance();
                continue;
            }
            try {
                command(in);
            } catch (const parse_error& e) {
                log_parse_error(e);
                try {
                    in.skip_line();
                } catch (const parse_error& unbalanced) {
                    log_parse_error(unbalanced);
                    break;
                }
            }
        }
        // States still open at the end (only after unbalanced input) end there.
        while (open_.size() > 1)
            store_top();
        desc_->has_dying_state = defined_[15];
        for (auto& slot : desc_->states)
            if (!slot)
                slot = root_;
        const MonsterStateDesc& first = *desc_->states[0];
        for (const auto& s : desc_->states)
            if (s->width != first.width || s->height != first.height || s->x_offset != first.x_offset ||
                s->y_offset != first.y_offset)
                desc_->uniform_box = false;
        return desc_;
    }

private:
    struct open_state {
        std::shared_ptr<MonsterStateDesc> state;
        int slot;
    };

    MonsterStateDesc& current() { return *open_.back().state; }

    void store_top()
    {
        const open_state top = open_.back();
        open_.pop_back();
        desc_->states[static_cast<std::size_t>(top.slot)] = top.state;
        defined_[static_cast<std::size_t>(top.slot)] = true;
    }

    // A DEDENT closes the current state; the root is never closed.
    void close(const token& at)
    {
        if (open_.size() == 1) {
            tell_text_error("Unbalanced dedent in monster file '" + file_name_ + "' at line " +
                            std::to_string(at.line) + " ignored");
            return;
        }
        store_top();
    }

    void command(token_stream& in)
    {
        if (!in.is_kind(token_type::WORD))
            in.fail("Invalid monster command");
        const std::string word = in.read_word();
        const token& word_token = last_token(in);
        MonsterStateDesc& s = current();
        const auto flag = std::find_if(std::begin(flag_words), std::end(flag_words),
                                       [&word](const flag_word& f) { return word == f.word; });
        if (flag != std::end(flag_words)) {
            (flag->set == 0 ? s.flags_a : s.flags_b) |= flag->bits;
        } else if (word == "state") {
            open_nested(in);
            return;
        } else if (word == "on") {
            event(in);
            return;
        } else if (word == "corpse") {
            const std::string tileset = in.read_word();
            const std::vector<std::int32_t> v = read_int_list(in, 4);
            const bool mirrored_pair = v.size() % 2 == 1;
            desc_->corpse_pictures[0] = picture(tileset, v[0], mirrored_pair ? 0x040 : 0);
            desc_->corpse_pictures[1] = picture(tileset, mirrored_pair ? v[0] : v[1], 0);
            if (v.size() >= 3) {
                s.corpse_x = v[v.size() - 2];
                s.corpse_y = v[v.size() - 1];
            }
        } else if (word == "touch_damage") {
            s.touch_damage = in.read_int();
            s.touch_damage_type =
                in.is_kind(token_type::WORD) ? game::damage_type_from_name(in.read_word()) : std::int32_t{3};
        } else if (word == "immune") {
            s.immune = read_type_mask(in);
        } else if (word == "resist") {
            s.resist = read_type_mask(in);
        } else if (word == "vulnerable") {
            s.vulnerable = read_type_mask(in);
        } else if (word == "appearance") {
            std::vector<monster_sprite_part> parts{read_sprite_part(in)};
            while (in.is_symbol("|")) {
                if (parts.size() == max_sprite_parts)
                    in.fail("More than " + std::to_string(max_sprite_parts) + " sprite parts in an appearance");
                in.advance();
                parts.push_back(read_sprite_part(in));
            }
            s.parts = std::move(parts);
        } else if (word == "width") {
            s.width = read_bounded(in, 0, max_box_size);
        } else if (word == "height") {
            s.height = read_bounded(in, 0, max_box_size);
        } else if (word == "x_offset") {
            s.x_offset = read_bounded(in, -max_box_size, max_box_size);
        } else if (word == "y_offset") {
            s.y_offset = read_bounded(in, -max_box_size, max_box_size);
        } else if (word == "corner_cutoff") {
            s.corner_cutoff = read_bounded(in, 0, max_box_size);
        } else if (word == "alignment") {
            s.alignment = in.read_int();
        } else if (word == "speech_offset") {
            const std::int32_t x = read_bounded(in, -max_box_size, max_box_size);
            s.speech_y = read_bounded(in, -max_box_size, max_box_size);
            s.speech_x = x;
        } else if (word == "z") {
            desc_->z = in.read_int();
        } else if (word == "music") {
            s.music = get_music(in.read_word());
        } else if (word == "splatter") {
            if (in.read_word() == "green")
                s.green_splatter = true;
        } else {
            throw parse_error(word_token, "Invalid monster command");
        }
        in.expect_newline();
    }

    // "state" N ":" NEWLINE INDENT: a copy of the current state, one deeper.
    void open_nested(token_stream& in)
    {
        const std::int32_t n = in.read_int();
        in.expect_symbol(":");
        // The line's end and the indent are checked before either is taken, so
        // that a state line without a block loses no line after it.
        token_stream probe = in;
        probe.expect_newline();
        probe.expect_indent();
        in = probe;
        auto nested = std::make_shared<MonsterStateDesc>(current());
        nested->parent = open_.back().state;
        nested->depth = current().depth + 1;
        nested->events[monster_event_enter_state] = {};
        nested->events[monster_event_leave_state] = {};
        open_.push_back({std::move(nested), static_cast<int>(static_cast<std::uint32_t>(n) & 15u)});
    }

    // "on" EVENT ":" BLOCK: compiled against the monster symbols.
    void event(token_stream& in)
    {
        const std::string name = in.read_word();
        in.expect_symbol(":");
        const token_stream block = in.read_block();
        int slot = -1;
        for (int e = 0; e < monster_event_count; ++e)
            if (name == event_names[e])
                slot = e;
        if (slot < 0) {
            tell_text_error("Illegal event name: '" + name + "'");
            return;
        }
        // A compile error drops only this block; reading goes on after it.
        try {
            current().events[static_cast<std::size_t>(slot)] =
                compile_function(monster_symbols(), block.position(), block.end_token(), {});
        } catch (const parse_error& e) {
            log_parse_error(e);
        }
    }

    std::shared_ptr<MonsterDesc> desc_;
    std::shared_ptr<MonsterStateDesc> root_;
    std::vector<open_state> open_;
    std::array<bool, monster_state_count> defined_{};
    std::string file_name_;
    token_vector tokens_;
};

// What reading a description costs: its text lexed and compiled (by its
// bytes, or by its tokens for a text dense in them), and what the compiled
// form keeps, which the cache measures once it is made. Trees of script
// nodes keep up to about 32 times their text (a file of short statement
// lines), so that much is asked for before the work is done; a text as dense
// in tokens as text can be keeps about 80 times, which its measure counts.
constexpr data_file_costs description_costs{
    .work_per_byte = load_rates::text_per_byte, .kept_per_byte = 32, .work_per_token = load_rates::text_per_token};

// The descriptions read, by name (of files the data holds); an entry's
// description is let go (and read again when asked) when the caches pass their
// budget and no monster holds it.
std::map<std::string, cached_value<const MonsterDesc>>& cache()
{
    static std::map<std::string, cached_value<const MonsterDesc>> descriptions;
    return descriptions;
}

// The descriptions of the data found unreadable, with their error, raised
// again without reading the file again: a script that makes such a monster
// every tick reads nothing. A name of no file of the data is not kept.
data_errors& failed_descriptions()
{
    static data_errors failures([](const std::string& name) {
        return is_safe_resource_name(name) && fs::resource_archive.exists("monsters/" + name + ".txt");
    });
    return failures;
}

} // namespace

const char* monster_event_name(int event)
{
    return event >= 0 && event < monster_event_count ? event_names[event] : "";
}

const SymbolTable& monster_symbols()
{
    static const SymbolTable table = [] {
        SymbolTable t = game_builtins(true);
        for (const char* name : method_names)
            t.add_method(qstring(name));
        for (const monster_builtin_entry& e : monster_builtin_table) {
            if (t.add_symbol(e.name, false, e.args, e.args) != e.id)
                throw std::logic_error("monster built-in ids out of step with the game's");
        }
        return t;
    }();
    return table;
}

std::shared_ptr<const MonsterDesc> read_monster_desc(const std::string& name, const std::string& text)
{
    // The file's errors are told (the first each, the rest counted); past
    // their bound it is refused.
    const text_errors errors("monsters/" + name + ".txt");
    return description_reader(name, text).read();
}

std::size_t monster_desc_bytes(const MonsterDesc& desc)
{
    std::size_t bytes = sizeof(MonsterDesc) + desc.name.capacity();
    for (const appearance& picture : desc.corpse_pictures)
        bytes += std::size_t(picture.kept_bytes());
    // A nested state is a copy of its parent that shares its compiled bodies
    // and holds it (a state whose slot was defined again stays while a state
    // nested in it does), and undefined slots share the root: each state and
    // each body is counted once, however many hold it, so that a talker of
    // fifteen states is counted as one dialogue tree, not sixteen.
    std::unordered_set<const MonsterStateDesc*> states;
    std::unordered_set<const Code*> bodies;
    for (const auto& slot : desc.states)
        for (const MonsterStateDesc* state = slot.get(); state && states.insert(state).second;
             state = state->parent.get()) {
            bytes += sizeof(MonsterStateDesc) + state->parts.capacity() * sizeof(monster_sprite_part);
            for (const monster_sprite_part& part : state->parts)
                bytes += std::size_t(part.look.kept_bytes());
            for (const compiled_function& event : state->events)
                if (event.body && bodies.insert(event.body.get()).second)
                    bytes += compiled_bytes(event);
        }
    return bytes;
}

std::shared_ptr<const MonsterDesc> get_monster_desc(const std::string& name)
{
    auto& descriptions = cache();
    if (const auto found = descriptions.find(name); found != descriptions.end() && found->second.value()) {
        found->second.mark(found->second.cached_bytes());
        return found->second.value();
    }
    // A failure is told by the caller: a script's error, a savegame refused, a
    // monster of the engine's own left out (find_monster_desc). A read that
    // waits is no failure: the next ask reads it.
    const std::string member = "monsters/" + name + ".txt";
    std::size_t bytes = 0;
    auto desc = read_remembering_failure(failed_descriptions(), name, is_kept_name_size(name), [&] {
        require_safe_resource_name(name, member);
        // A savegame keeps the name: one longer than any the game keeps names no
        // monster of the game.
        if (!is_kept_name_size(name))
            BOOST_THROW_EXCEPTION(file_not_found(cut_text(member)));
        const std::string text = read_data_text(member, description_costs);
        // What the compiled form keeps, measured: its trees of script nodes
        // cost many times the text. The symbols every description compiles
        // against are made once, before, and are none's.
        monster_symbols();
        const heap_meter made;
        auto read = read_monster_desc(name, text);
        bytes = std::max(made.gained(), monster_desc_bytes(*read));
        return read;
    });
    make_room_for_made_data(member, bytes, cut_text(member));
    descriptions.try_emplace(name).first->second.hold(desc, bytes);
    return desc;
}

std::shared_ptr<const MonsterDesc> find_monster_desc(const std::string& name)
{
    static told_places told(told_data_failures, told_data_files());
    try {
        return get_monster_desc(name);
    } catch (const quit_request&) {
        throw;
    } catch (const data_waits& e) {
        static told_places waits(told_data_failures);
        left_out_this_time(waits, name, "Monster '" + cut_text(name) + "'", e);
        return nullptr;
    } catch (const std::exception& e) {
        tell_once(told, name, log_level::error, "Monster '%s' left out: %s", cut_text(name), data_fault_text(e));
        return nullptr;
    }
}

void reset_monster_descriptions()
{
    cache().clear();
    failed_descriptions().forget();
}

} // namespace corvane::quorvin

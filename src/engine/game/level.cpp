#include "engine/game/level.hpp"
#include "engine/game/data_file.hpp"

#include "audio/engine_sound.hpp"
#include "core/data_failures.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "core/text_errors.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/map_code_table.hpp"
#include "engine/game/resource_name.hpp"
#include "engine/game/shell_hooks.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/input/config.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/token_stream.hpp"
#include "util/cached.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/heap_meter.hpp"
#include "util/text.hpp"

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>

namespace corvane::quorvin {

namespace {

// How many areas may be read inside one another through imports.
constexpr std::size_t max_import_depth = 32;

// Layers of a room besides the primary one: each draws a screenful of tiles
// every frame, so an area file's room costs a frame no more than these.
constexpr std::size_t max_layers = 16;

// What a level's files lack or hold wrongly, told at each entry into it (a
// script may change levels every tick) or each time the view passes a cell:
// once per place, a level with what is told of it (its entry, its map code,
// a name that names no level), for the first 256 places within the data's
// files told (told_data_files); the rest are counted.
told_places& told_level_faults()
{
    static told_places places(256, told_data_files());
    return places;
}

std::string level_fault_place(const char* kind, const std::string& level_name, std::int64_t n)
{
    return std::string(kind) + '\n' + level_name + '\n' + std::to_string(n);
}

// One area file: its display name, the scripts of its map codes and the
// source blocks of its rooms, which point into its tokens.
struct game_area {
    // Reads the file's text into its tokens.
    explicit game_area(const std::string& area_name);
    game_area(const game_area&) = delete;
    game_area& operator=(const game_area&) = delete;

    // Reads the commands from where the last call stopped: an import whose
    // reading waits throws corvane::data_waits, and the next call goes on at
    // that import, so that an area and what it imports are read over ticks.
    void read_commands();

    std::string name;
    // The file's errors, told and counted as one reading of it however many
    // calls of read_commands it takes; ended once it is read.
    text_error_tally errors;
    std::string display_name;
    // Its map codes' scripts, its own and those it imports, which its levels
    // share: an entry of the data's caches of their own.
    std::shared_ptr<map_code_table> map_codes = std::make_shared<map_code_table>();
    std::map<std::string, token_stream> rooms;
    token_vector tokens;
    // The heap it gained while read, and what the areas it imports kept for
    // entries of their own meanwhile, which its measure leaves out, as it
    // does its map codes' table.
    std::size_t gained = 0;
    std::size_t imports_kept = 0;

private:
    void read_command(token_stream& in);

    // Where reading goes on.
    std::optional<token_stream> next_;
};

// The areas and levels read, by name; an entry's value is let go (and read
// again when asked) when the caches pass their budget and nothing else holds
// it (the game's current level, a film's backdrop, a level being built).
std::map<std::string, cached_value<const game_area>>& area_cache()
{
    static std::map<std::string, cached_value<const game_area>> cache;
    return cache;
}

// The areas whose reading stopped at an import whose reading waits, by name:
// asked for again, they go on from there. Let go as the cached areas are, and
// read again then.
std::map<std::string, cached_value<game_area>>& unfinished_areas()
{
    static std::map<std::string, cached_value<game_area>> areas;
    return areas;
}

// The bytes of the maps and tilesets that only the level keeps in use, and
// of its map codes' tables where it is the only holder in use.
std::size_t kept_only_for_level(const std::shared_ptr<Level>& level)
{
    std::vector<std::pair<const TileMap*, long>> held;
    const auto count = [&held](const std::shared_ptr<TileMap>& map) {
        if (!map)
            return;
        const auto found = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == map.get(); });
        if (found == held.end())
            held.emplace_back(map.get(), 1);
        else
            ++found->second;
    };
    count(level->primary_map);
    for (const auto* layers : {&level->back_layers, &level->front_layers})
        for (const level_layer& layer : *layers)
            count(layer.map);
    std::size_t bytes = 0;
    const auto of = [&](const std::shared_ptr<TileMap>& map) {
        const auto found = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == map.get(); });
        if (map && found != held.end() && found->second > 0) {
            bytes += bytes_kept_only_for(map, found->second);
            found->second = 0;
        }
    };
    of(level->primary_map);
    for (const auto* layers : {&level->back_layers, &level->front_layers})
        for (const level_layer& layer : *layers)
            of(layer.map);
    if (level->map_codes && level.use_count() > 1)
        bytes += level->map_codes->kept_only_for(level.get());
    return bytes;
}

std::map<std::string, cached_value<Level>>& level_cache()
{
    static std::map<std::string, cached_value<Level>> cache;
    return cache;
}

// The levels built whose maps or tilesets wait to be read, by name: asked
// for again, they ask for what they wait for, not built again (a film may ask
// every tick). Let go as the cached levels are, and built again then.
std::map<std::string, cached_value<Level>>& unfinished_levels()
{
    static std::map<std::string, cached_value<Level>> levels;
    return levels;
}

// About the bytes an area keeps: its tokens and its rooms' places in them
// (its map codes' scripts are an entry of their own).
std::size_t kept_bytes(const game_area& area)
{
    return sizeof(game_area) + area.tokens.capacity() * sizeof(token) + area.rooms.size() * (sizeof(token_stream) + 64);
}

// About the bytes a level keeps besides its maps and its area's map codes
// (entries of their own): its events and layers.
std::size_t kept_bytes(const Level& level)
{
    return sizeof(Level) + compiled_bytes(level.entry_event) + compiled_bytes(level.step_event) +
           (level.back_layers.capacity() + level.front_layers.capacity()) * sizeof(level_layer);
}

std::string area_file(const std::string& area_name) { return "areas/" + area_name + ".txt"; }

// The area files of the data that could not be read, with their failure
// (core/data_failures.hpp), raised again without reading: every level of a
// damaged area reads it no more. A name of no file of the data is not kept.
data_errors& area_failures()
{
    static data_errors failures([](const std::string& area_name) {
        return is_safe_resource_name(area_name) && fs::resource_archive.exists(area_file(area_name));
    });
    return failures;
}

// The levels found unreadable, with their failure: a film that asks for one
// each time it plays (a script may play it every tick) neither reads its
// files again nor logs their faults again. A level is kept when its area was
// read and holds its room (the area's table of rooms is the index): a room
// an area lacks, or a level of an area that failed (remembered as the
// area's), keeps nothing.
data_errors& level_failures()
{
    static data_errors failures([](const std::string& name) {
        const std::size_t slash = name.find('/');
        if (slash == std::string::npos)
            return false;
        const auto& cache = area_cache();
        const auto area = cache.find(name.substr(0, slash));
        return area != cache.end() && area->second.value() &&
               area->second.value()->rooms.count(name.substr(slash + 1)) != 0;
    });
    return failures;
}

// The areas whose files are being read, outermost first: an import of one of
// them would never end.
std::vector<std::string>& areas_being_read()
{
    static std::vector<std::string> names;
    return names;
}

// What reading an area costs: its text lexed and its scripts compiled (by its
// bytes, or by its tokens for a text dense in them), and what it keeps,
// measured once read: its tokens (the rooms' blocks, read into levels later)
// keep about 30 times the text, and with its scripts compiled besides up to
// about 48 times.
constexpr data_file_costs area_costs{
    .work_per_byte = load_rates::text_per_byte, .kept_per_byte = 48, .work_per_token = load_rates::text_per_token};

// The bytes an area keeps: what it gained while read, less what entries of
// their own keep of it (its imports, its map codes' table), or what its
// structures tell when that is more.
std::size_t measured_bytes(const game_area& area)
{
    const std::size_t elsewhere = area.imports_kept + area.map_codes->kept_bytes();
    return std::max(kept_bytes(area), area.gained - std::min(area.gained, elsewhere));
}

// What reading the area made, to be kept: its bytes and its map codes'
// table's, which the data's memory guard holds together.
std::size_t made_bytes(const game_area& area) { return measured_bytes(area) + area.map_codes->kept_bytes(); }

std::shared_ptr<const game_area> get_area(const std::string& name)
{
    auto& cache = area_cache();
    if (const auto it = cache.find(name); it != cache.end() && it->second.value()) {
        it->second.mark(it->second.cached_bytes());
        return it->second.value();
    }
    // A read that waits (the area's, or an import's) is no failure: the next
    // ask reads it, or goes on where it stopped.
    auto area = read_remembering_failure(area_failures(), name, true, [&] {
        auto& unfinished = unfinished_areas();
        std::shared_ptr<game_area> read;
        if (const auto it = unfinished.find(name); it != unfinished.end() && it->second.value()) {
            read = it->second.value();
        } else {
            // The symbols every script of the data compiles against are made
            // once, before, and are no area's.
            game::script_symbols();
            const heap_meter made;
            read = std::make_shared<game_area>(name);
            read->gained += made.gained();
            // Its map codes' tables are in use while it is: a level built
            // of it holds it as it is made.
            read->map_codes->held_by(read);
        }
        const heap_meter made;
        try {
            // The file's errors are told (the first each, the rest counted)
            // as one reading, which an import that waits leaves unfinished;
            // past their bound it is refused.
            const text_errors reading(read->errors);
            read->read_commands();
        } catch (const data_waits&) {
            read->gained += made.gained();
            read->map_codes->count();
            make_room_for_made_data(area_file(name), made_bytes(*read), "Area '" + cut_text(name) + "'");
            unfinished.try_emplace(name).first->second.hold(read, measured_bytes(*read));
            throw;
        } catch (...) {
            unfinished.erase(name);
            throw;
        }
        read->errors.end();
        read->gained += made.gained();
        read->map_codes->count();
        unfinished.erase(name);
        return std::shared_ptr<const game_area>(std::move(read));
    });
    const std::size_t bytes = measured_bytes(*area);
    make_room_for_made_data(area_file(name), made_bytes(*area), "Area '" + cut_text(name) + "'");
    cache.try_emplace(name).first->second.hold(area, bytes);
    return area;
}

// Logs the error and moves past the line it stands on (with its block). False
// when the rest of the stream cannot be read any more.
bool recover(token_stream& in, const parse_error& e)
{
    log_parse_error(e);
    const token* before = in.position();
    // A DEDENT closes a stray indented block; the next line starts after it.
    if (in.is_kind(token_type::DEDENT)) {
        in.advance();
        return true;
    }
    try {
        in.skip_line();
    } catch (const parse_error& again) {
        log_parse_error(again);
        return false;
    }
    // Every command moves on by at least one token.
    if (in.position() == before && !in.at_end())
        in.advance();
    return true;
}

game_area::game_area(const std::string& area_name) : name(area_name), errors(area_file(area_name))
{
    const std::string file = area_file(area_name);
    require_safe_resource_name(area_name, file);
    const text_errors reading(errors);
    tokenize(read_data_text(file, area_costs), file, tokens);
    next_.emplace(tokens);
}

void game_area::read_commands()
{
    auto& reading = areas_being_read();
    reading.push_back(name);
    struct done_reading {
        std::vector<std::string>& names;
        ~done_reading() { names.pop_back(); }
    } done{reading};

    token_stream& in = *next_;
    while (!in.at_end()) {
        const token_stream command = in;
        try {
            read_command(in);
        } catch (const data_waits&) {
            in = command;
            throw;
        } catch (const parse_error& e) {
            if (!recover(in, e))
                break;
        }
    }
}

void game_area::read_command(token_stream& in)
{
    const token& command = *in.position();
    const std::string word = in.read_word();
    if (word == "room") {
        const std::string room = in.read_word();
        in.expect_symbol(":");
        rooms.insert_or_assign(room, in.read_block());
    } else if (word == "on") {
        in.expect_keyword("map_code");
        const std::int32_t code = in.read_int();
        if (code < 0 || code > 255)
            in.fail("Illegal map code");
        in.expect_symbol(":");
        const token_stream block = in.read_block();
        // The block is taken: an error in its script is logged here, and the
        // reading goes on with the command after it.
        try {
            const heap_meter made;
            compiled_function script = compile_function(game::script_symbols(), block.position(), block.end_token(),
                                                        {qstring("x"), qstring("y"), qstring("flag_id")});
            map_codes->set(std::size_t(code), std::move(script), made.gained());
        } catch (const parse_error& e) {
            log_parse_error(e);
        }
    } else if (word == "import") {
        const token& at = *in.position();
        const std::string imported = in.read_word();
        const auto& reading = areas_being_read();
        if (std::find(reading.begin(), reading.end(), imported) != reading.end())
            throw parse_error(at, "import cycle: '" + imported + "'");
        if (reading.size() >= max_import_depth)
            throw parse_error(at, "imports nested too deeply: '" + imported + "'");
        in.expect_newline();
        // What the import keeps is its own entry's, read now or waiting.
        struct kept_elsewhere {
            heap_meter made;
            std::size_t& kept;
            ~kept_elsewhere() { kept += made.gained(); }
        } import_kept{{}, imports_kept};
        map_codes->take_from(get_area(imported)->map_codes);
    } else if (word == "name") {
        display_name = in.read_string();
        in.expect_newline();
    } else {
        throw parse_error(command, "not an area command");
    }
}

// Reading a room's block into a level ---------------------------------------------------

int direction_of(const std::string& word)
{
    if (word == "right")
        return 2;
    if (word == "left")
        return 6;
    return -1;
}

// The entry number n of a door or entry command, 0..15.
std::size_t read_entry_number(token_stream& in)
{
    const std::int32_t n = in.read_int();
    if (n < 0 || n > 15)
        in.fail("invalid entry number " + std::to_string(n) + "\n");
    return std::size_t(n);
}

int read_direction(token_stream& in, std::size_t n)
{
    const std::string word = in.read_word();
    const int direction = direction_of(word);
    if (direction < 0)
        in.fail("door " + std::to_string(n) + ": illegal dir '" + word + "'\n");
    return direction;
}

class level_reader {
public:
    level_reader(Level& level, const std::string& area_name) : level_(level), area_(area_name) {}

    // Reads every command of the room's block.
    void read(token_stream in)
    {
        while (!in.at_end()) {
            if (in.is_kind(token_type::NEWLINE)) {
                in.advance();
                continue;
            }
            block_taken_ = false;
            try {
                read_command(in);
            } catch (const parse_error& e) {
                if (block_taken_)
                    log_parse_error(e);
                else if (!recover(in, e))
                    break;
            }
        }
    }

    bool has_primary() const { return has_primary_; }
    // What the maps read for the room kept for entries of their own.
    std::size_t maps_kept() const { return maps_kept_; }

private:
    // The map of that name; what reading it keeps is its own entry's.
    std::shared_ptr<TileMap> map_named(const std::string& name)
    {
        const heap_meter made;
        std::shared_ptr<TileMap> map = get_tile_map(name);
        maps_kept_ += made.gained();
        return map;
    }

    void read_command(token_stream& in)
    {
        const std::string word = in.read_word();
        if (word == "exit") {
            const std::string side = in.read_word();
            static const char* const sides[] = {"left", "right", "up", "down"};
            const auto found = std::find(std::begin(sides), std::end(sides), side);
            if (found == std::end(sides))
                in.fail("Invalid exit dir: '" + side + "'");
            level_ref target = parse_level_ref(area_, in);
            in.expect_newline();
            level_.exits[std::size_t(found - std::begin(sides))] = std::move(target);
        } else if (word == "layer") {
            read_layer(in);
        } else if (word == "door") {
            read_door(in);
        } else if (word == "entry") {
            const std::size_t n = read_entry_number(in);
            const int direction = read_direction(in, n);
            in.expect_newline();
            level_.entries[n].direction = direction;
        } else if (word == "music") {
            level_.music = in.read_word();
            in.expect_newline();
        } else if (word == "overland" || word == "wrap_h" || word == "wrap_v") {
            in.expect_newline();
            level_.flags |= word == "overland" ? Level::overland_flag
                            : word == "wrap_h" ? Level::wrap_h_flag
                                               : Level::wrap_v_flag;
        } else if (word == "on") {
            read_event(in);
        } else {
            in.fail("Illegal level command: '" + word + "'");
        }
    }

    void read_layer(token_stream& in)
    {
        const std::string map_name = in.read_word();
        const std::string kind = in.read_word();
        level_layer layer;
        if (kind == "primary") {
            if (has_primary_)
                in.fail("multiple primary layers");
            in.expect_newline();
            level_.primary_map = map_named(map_name);
            has_primary_ = true;
            return;
        }
        if (level_.back_layers.size() + level_.front_layers.size() == max_layers)
            in.fail("more than " + std::to_string(max_layers) + " layers besides the primary one");
        if (kind == "normal") {
            layer.kind = level_layer::normal;
        } else if (kind == "scroll" || kind == "static_scroll" || kind == "storm") {
            layer.kind = kind == "scroll"          ? level_layer::scroll
                         : kind == "static_scroll" ? level_layer::static_scroll
                                                   : level_layer::storm;
            layer.p1 = in.read_int();
            layer.p2 = in.read_int();
        } else {
            in.fail("invalid layer type: '" + kind + "'\n");
        }
        in.expect_newline();
        layer.map = map_named(map_name);
        (has_primary_ ? level_.front_layers : level_.back_layers).push_back(std::move(layer));
    }

    void read_door(token_stream& in)
    {
        const std::size_t n = read_entry_number(in);
        room_entry& entry = level_.entries[n];
        entry.target = parse_level_ref(area_, in);
        while (in.is_kind(token_type::WORD)) {
            const std::string option = in.read_word();
            if (option == "key") {
                entry.key = in.read_word();
            } else if (option == "entry") {
                entry.direction = read_direction(in, n);
            } else if (option == "pic") {
                entry.picture = in.read_int();
            } else if (option == "no_open") {
                entry.no_open = true;
            } else {
                break;
            }
        }
        in.expect_newline();
    }

    void read_event(token_stream& in)
    {
        const token& at = *in.position();
        const std::string event = in.read_word();
        in.expect_symbol(":");
        const token_stream block = in.read_block();
        block_taken_ = true;
        if (event != "entry" && event != "step")
            throw parse_error(at, "Illegal event name: '" + event + "'");
        compiled_function f = compile_function(game::script_symbols(), block.position(), block.end_token(), {});
        (event == "entry" ? level_.entry_event : level_.step_event) = std::move(f);
    }

    Level& level_;
    const std::string& area_;
    bool has_primary_ = false;
    bool block_taken_ = false;
    std::size_t maps_kept_ = 0;
};

// What a level waits for: the first of its maps whose read waits, or whose
// tileset's does, as "map 'NAME'" or "tileset 'NAME'" with its file; empty
// when none does. Every map and tileset is asked for, so that the reads
// admitted now are made and kept, and a later ask gets further.
struct awaited_file {
    std::string what;
    std::string file;
    // Its corvane::data_waits, when known.
    std::exception_ptr why;
};
awaited_file first_awaited(const Level& level)
{
    awaited_file first;
    const auto ask = [&first](const std::shared_ptr<TileMap>& map) {
        if (!map || !map->waiting() || !first.what.empty())
            return;
        if (map->read_waits())
            first = {"map '" + cut_text(map->name()) + "'", "maps/" + map->name() + ".quorvin_map", map->why_waiting()};
        else
            first = {"tileset '" + cut_text(map->contents().tileset) + "'",
                     "tilesets/" + map->contents().tileset + ".quorvin_tileset", map->why_waiting()};
    };
    ask(level.primary_map);
    for (const level_layer& layer : level.back_layers)
        ask(layer.map);
    for (const level_layer& layer : level.front_layers)
        ask(layer.map);
    return first;
}

// What building a level from its room's block costs, by the block's tokens:
// its commands read and its event scripts compiled (a token stands for about
// four bytes of text), and about what it keeps until it is measured.
constexpr load_cost room_work_per_token = 4 * load_rates::text_per_byte;
constexpr std::size_t room_kept_per_token = 64;

// Admits the building of the level to the budgets (util/data_budget.hpp), as
// the read of a file would be.
void admit_level_building(const std::string& area_name, const std::string& name, const token_stream& block)
{
    const std::size_t tokens = std::size_t(block.end_token() - block.position());
    const admission a = data_budget::admit("level " + name, load_cost(tokens) * room_work_per_token,
                                           tokens * room_kept_per_token, read_need::state);
    if (a != admission::admitted)
        throw_data_waits(area_file(area_name), a, "Level '" + cut_text(name) + "'");
}

// A level built, with the bytes it keeps by itself, measured.
struct built_level {
    std::shared_ptr<Level> level;
    std::size_t bytes = 0;
};

// The level the room's block describes, its maps asked for (one whose read
// waits stands in until finish_level) and their tilesets not yet.
built_level build_level(const game_area& area, const std::string& name, const std::string& room,
                        const token_stream& block)
{
    admit_level_building(area.name, name, block);
    // The room's errors are its area file's, told once a room; past their
    // bound the level is refused.
    const text_errors errors(area_file(area.name), area_file(area.name) + '\n' + room);
    const heap_meter made;
    auto level = std::make_shared<Level>();
    level->map_codes = area.map_codes;
    level->area_display_name = area.display_name;
    level_reader reader(*level, area.name);
    reader.read(block);
    if (!reader.has_primary())
        throw std::runtime_error("Room has no primary layer: '" + room + "'");
    const std::size_t gained = made.gained();
    return {level, std::max(kept_bytes(*level), gained - std::min(gained, reader.maps_kept()))};
}

// Asks again for the level's maps whose read waited, and for every map's
// tileset: throws corvane::data_waits naming the first that still waits, what
// was read meanwhile staying cached. Once none waits, its entries are placed.
void finish_level(Level& level, const std::string& name)
{
    const auto read_again = [](std::shared_ptr<TileMap>& map) {
        if (map && map->read_waits())
            map = get_tile_map(map->name());
    };
    read_again(level.primary_map);
    for (level_layer& layer : level.back_layers)
        read_again(layer.map);
    for (level_layer& layer : level.front_layers)
        read_again(layer.map);
    if (const awaited_file awaited = first_awaited(level); !awaited.what.empty()) {
        // Why the file waits, in the level's words; a wait for the data's
        // memory stays one: no later tick ends it.
        bool memory_full = false;
        std::string reason;
        try {
            if (awaited.why)
                std::rethrow_exception(awaited.why);
        } catch (const data_waits& e) {
            memory_full = e.memory_full();
            const std::string* text = boost::get_error_info<error_description_info>(e);
            if (const std::size_t at = text ? text->rfind(" waits: ") : std::string::npos; at != std::string::npos)
                reason = ": " + text->substr(at + 8);
        }
        data_waits waits("Level '" + cut_text(name) + "' waits for its " + awaited.what + reason, memory_full);
        name_file(waits, awaited.file);
        BOOST_THROW_EXCEPTION(waits);
    }
    // Entries sit where the primary map has codes 16..31; the last cell wins.
    const TileMap& map = *level.primary_map;
    for (int row = 0; row < map.height(); ++row)
        for (int column = 0; column < map.width(); ++column) {
            const int code = map.map_code(column, row);
            if (code >= 16 && code <= 31) {
                room_entry& entry = level.entries[std::size_t(code - 16)];
                entry.column = column;
                entry.row = row;
            }
        }
}

} // namespace

// In play ---------------------------------------------------------------------------------

namespace {

// The tile size of a map in pixels; 32 for a map without a tileset.
int tile_width_of(const TileMap& map) { return map.tileset() ? map.tileset()->tile_width() : 32; }
int tile_height_of(const TileMap& map) { return map.tileset() ? map.tileset()->tile_height() : 32; }

// Runs a level script in a context without self, under the script limits.
void run_script(const compiled_function& f, int arg, const std::vector<value>& arguments, std::string_view event)
{
    GenericExecutionContext context({}, value(arg));
    call_guarded(f, context, arguments, event);
}

// Records the chapter reached when it passes the one in the settings.
void record_chapter()
{
    const std::int32_t chapter = game::game_flag("chapter");
    if (chapter > max_chapter_hook())
        config::set(config::section("general"), "max_chapter", std::to_string(chapter));
}

// A layer position (1/256 pixel) that moves with time: wide figures are
// reduced by the layer's size, which the endless repetition of the map
// leaves unchanged.
int layer_position(__int128 position, std::int64_t extent_px)
{
    const __int128 extent = __int128{extent_px} * 256;
    if (extent > 0)
        position %= extent;
    return int(std::clamp<__int128>(position, INT32_MIN, INT32_MAX));
}

// The position of a normal layer on one axis: the layer travels its own
// extent while the view travels the playfield's.
int parallax(int view, int layer_px, int primary_px, int screen_px, bool wraps)
{
    if (primary_px <= screen_px)
        return view;
    const std::int64_t margin = wraps ? 0 : screen_px;
    const std::int64_t span = std::int64_t(primary_px) - margin;
    const std::int64_t moved = (std::int64_t(layer_px) - margin) * (view / 4) / span * 4;
    return int(std::clamp<std::int64_t>(moved, INT32_MIN, INT32_MAX));
}

} // namespace

void Level::activate(int entry)
{
    game::show_level_title(area_display_name);
    if (entry_event.body) {
        const bool over = game::state().game_over;
        run_script(entry_event, entry, {}, "entry");
        record_chapter();
        // An entry event that ended the game (end_game) leaves no heroine in
        // the level.
        if (game::state().game_over && !over)
            return;
    }
    const TileMap& map = *primary_map;
    const int tw = tile_width_of(map);
    const int th = tile_height_of(map);
    int spawns = 0;
    // Before each spawn after the first; only the last spawn's player remains,
    // the heroine's as the overland token's.
    // The faults are told by the level's name, which the entry has just set.
    const std::string name = game::state().current_level_name;
    const auto spawned = [&] {
        if (spawns++ == 0)
            return;
        tell_once(told_level_faults(), level_fault_place("spawns", name, entry), log_level::error,
                  "During level activation: multiple player spawns");
        if (const entity_ref earlier = game::player())
            earlier->die();
    };
    if (!overland()) {
        // Entries are 0..15; another number finds no spawn cell.
        const int code = 16 + entry;
        for (int row = 0; entry >= 0 && entry <= 15 && row < map.height(); ++row)
            for (int column = 0; column < map.width(); ++column)
                if (map.map_code(column, row) == code) {
                    spawned();
                    game::create_player(column * tw + 16, row * th + 16, entries[std::size_t(entry)].direction);
                }
    } else {
        for (const overland_spawn_point& p : overland_spawn_points(*this, entry)) {
            spawned();
            game::on_overland_spawn(p.x, p.y, p.direction, p.flag);
        }
    }
    if (spawns == 0)
        tell_once(told_level_faults(), level_fault_place("no spawn", name, entry), log_level::error,
                  "Level activation error: no player spawn");
    game::state().collision_map = primary_map.get();
}

bool Level::has_spawn(int entry) const
{
    // Entries 0 and 1 of an overland level place the token where the game
    // flags say, always.
    if (overland())
        return entry == 0 || entry == 1 || !overland_spawn_points(*this, entry).empty();
    if (entry < 0 || entry > 15)
        return false;
    const TileMap& map = *primary_map;
    for (int row = 0; row < map.height(); ++row)
        for (int column = 0; column < map.width(); ++column)
            if (map.map_code(column, row) == 16 + entry)
                return true;
    return false;
}

void Level::deactivate() {}

void Level::reveal_cell(int column, int row)
{
    const TileMap& map = *primary_map;
    int code = map.map_code(column, row);
    if (code <= 15)
        return;
    const std::int32_t flag_id = std::int32_t((std::int64_t(column) + std::int64_t(row) * 4096) * 8);
    if (game::level_flag(flag_id))
        return;
    // Codes 0xC0..0xFF are the scripts of 0x80..0xBF for the hard difficulty only.
    if (code >= 0xC0 && !overland()) {
        if (game::game_flag("difficulty") != 2)
            return;
        code -= 64;
    }
    static const compiled_function none;
    const compiled_function& script = map_codes ? map_codes->script(std::size_t(code)) : none;
    if (script.body) {
        const int tw = tile_width_of(map);
        const int th = tile_height_of(map);
        run_script(script, 0, {value(column * tw + tw / 2), value(row * th + th / 2), value(flag_id)},
                   "map_code " + std::to_string(code));
    } else if (code >= 32) {
        tell_once(told_level_faults(), level_fault_place("code", game::state().current_level_name, code),
                  log_level::error, "Unsupported map code: 0x%02x", code);
    }
}

int Level::run_step_event(int column, int row)
{
    const int code = primary_map->map_code(column, row);
    if (!step_event.body)
        return code;
    run_script(step_event, code, {}, "step");
    return 0;
}

void Level::play_door_sound(int door, int action)
{
    if (door < 0 || door > 15)
        return;
    const room_entry& entry = entries[std::size_t(door)];
    if (entry.picture < 0)
        return;
    static const char* const door_sounds[] = {"open", "close", "locked"};
    static const char* const portal_sounds[] = {"portal_go", nullptr, "portal_locked"};
    if (action < 0 || action > 2)
        return;
    const char* name = (entry.no_open ? portal_sounds : door_sounds)[action];
    if (name)
        game::play_sound_at(get_sound(name), entry.column * 32 + 16, entry.row * 32 + 16, 255);
}

void Level::draw(const draw_context& dc)
{
    for (const level_layer& layer : back_layers)
        draw_layer(layer, dc);
    const TileMap& map = *primary_map;
    map.draw(dc.view_x, dc.view_y, dc.frame, overland() ? 0 : 1);
    const int tw = tile_width_of(map);
    const int th = tile_height_of(map);
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const room_entry& entry = entries[n];
        if (entry.picture < 0 || (!entry.no_open && game::door_open(int(n))))
            continue;
        appearance picture("doors", entry.picture, 0);
        dc.draw_appearance(picture, entry.column * tw * 256, entry.row * th * 256, dc.frame, 0, 255);
    }
    game::draw_objects(dc);
    if (!overland())
        map.draw(dc.view_x, dc.view_y, dc.frame, 2);
    for (const level_layer& layer : front_layers)
        draw_layer(layer, dc);
    game::draw_speech_bubbles(dc);
}

void Level::draw_layer(const level_layer& layer, const draw_context& dc)
{
    if (!layer.map)
        return;
    const TileMap& map = *layer.map;
    const __int128 t = __int128{dc.frame} * 256 + dc.tick_fraction;
    int x = dc.view_x;
    int y = dc.view_y;
    int mode = 0;
    switch (layer.kind) {
    case level_layer::normal:
        x = parallax(dc.view_x, map.width_px(), primary_map->width_px(), 640, wraps_h());
        y = parallax(dc.view_y, map.height_px(), primary_map->height_px(), 480, wraps_v());
        break;
    case level_layer::scroll:
        x = layer_position(dc.view_x - layer.p1 * t, map.width_px());
        y = layer_position(dc.view_y - layer.p2 * t, map.height_px());
        break;
    case level_layer::storm:
        // Lightning: bright for the last 8 ticks of every 256.
        mode = ((dc.frame % 256) + 256) % 256 < 248 ? 8 : 0;
        [[fallthrough]];
    case level_layer::static_scroll:
        x = layer_position(-layer.p1 * t, map.width_px());
        y = layer_position(-layer.p2 * t, map.height_px());
        break;
    default: break;
    }
    map.draw(x, y, dc.frame, mode);
}

std::vector<overland_spawn_point> overland_spawn_points(const Level& level, int e)
{
    const TileMap& map = *level.primary_map;
    const int tw = tile_width_of(map);
    const int th = tile_height_of(map);
    std::vector<overland_spawn_point> points;
    const auto at = [&](int column, int row, int dir, int flag) {
        points.push_back({column * tw + 16, row * th + 16, dir, flag});
    };
    if (e == 0 || e == 1) {
        // Back to the cell the token left, or (entry 1) one cell back from it, turned round.
        int column = game::game_flag("overland_player_x");
        int row = game::game_flag("overland_player_y");
        int d = game::game_flag("overland_player_dir") & 7;
        if (e == 1) {
            d ^= 4;
            column += direction[std::size_t(d)].dx;
            row += direction[std::size_t(d)].dy;
        }
        at(column, row, d, 0);
        return points;
    }
    const int d = (e >> 7) & 6;
    const int flag = (e >> 11) & 1;
    const int step = (e & 0x400) != 0 ? 1 : 0;
    for (int row = 0; row < map.height(); ++row)
        for (int column = 0; column < map.width(); ++column)
            if (map.map_code(column, row) == (e & 0xFF))
                at(column + step * direction[std::size_t(d)].dx, row + step * direction[std::size_t(d)].dy, d, flag);
    return points;
}

std::shared_ptr<Level> get_level(const std::string& name)
{
    auto& cache = level_cache();
    if (const auto it = cache.find(name); it != cache.end() && it->second.value()) {
        it->second.mark(it->second.cached_bytes());
        return it->second.value();
    }
    const std::size_t slash = name.find('/');
    // The game keeps a level's name (its flags', the savegame's): one longer
    // than it keeps names no level.
    if (slash == std::string::npos || !is_kept_name_size(name)) {
        // A film asks for its level each time it plays.
        tell_once(told_level_faults(), level_fault_place("absent", name, 0), log_level::error,
                  "Level does not exist: '%s'", cut_text(name));
        return {};
    }
    // A failure is told by the callers: a door ends the game with it, a film
    // goes on without it. A level that waits (for its area, a map or a
    // tileset) is no failure: the level's reading goes on at the next frame.
    std::size_t bytes = 0;
    auto level = read_remembering_failure(level_failures(), name, true, [&] {
        auto& unfinished = unfinished_levels();
        std::shared_ptr<Level> built;
        if (const auto it = unfinished.find(name); it != unfinished.end() && it->second.value()) {
            built = it->second.value();
            bytes = it->second.cached_bytes();
        } else {
            const auto area = get_area(name.substr(0, slash));
            const std::string room = name.substr(slash + 1);
            const auto found = area->rooms.find(room);
            if (found == area->rooms.end())
                throw std::runtime_error("Room not found in area: '" + cut_text(room) + "'");
            built_level made = build_level(*area, name, room, found->second);
            built = std::move(made.level);
            bytes = made.bytes;
            // Its map codes' tables come into use with it.
            make_room_for_made_data(area_file(area->name), bytes + built->map_codes->bytes_not_in_use(),
                                    "Level '" + cut_text(name) + "'");
            // Kept while it waits for its files: the next ask gets further.
            unfinished.try_emplace(name).first->second.hold(built, bytes);
        }
        finish_level(*built, name);
        unfinished.erase(name);
        return built;
    });
    // Once made, the level keeps its map codes' tables in use while it is.
    level->map_codes->held_by(level);
    cache.try_emplace(name, &cached_value<Level>::held_elsewhere, &kept_only_for_level)
        .first->second.hold(level, bytes);
    return level;
}

std::vector<std::string> area_room_names(const std::string& area_name)
{
    const auto area = get_area(area_name);
    std::vector<std::string> names;
    names.reserve(area->rooms.size());
    for (const auto& [room, block] : area->rooms)
        names.push_back(room);
    return names;
}

level_ref parse_level_ref(const std::string& current_area, token_stream& in)
{
    level_ref ref;
    const std::string first = in.read_word();
    token_stream ahead = in;
    if (ahead.is_symbol("/")) {
        ahead.advance();
        if (ahead.is_kind(token_type::WORD)) {
            ref.level_name = first + "/" + ahead.current().text;
            ahead.advance();
            in = ahead;
        }
    }
    if (ref.level_name.empty())
        ref.level_name = current_area.empty() ? first : current_area + "/" + first;
    ref.entry = in.read_int();
    return ref;
}

void log_parse_error(const std::string& message) { tell_text_error(message); }

void reset_level_caches()
{
    unfinished_levels().clear();
    unfinished_areas().clear();
    level_cache().clear();
    area_cache().clear();
    area_failures().forget();
    level_failures().forget();
    told_level_faults().forget();
}

} // namespace corvane::quorvin

#include "engine/game/savegame.hpp"

#include "core/log.hpp"
#include "core/quit_request.hpp"
#include "core/told_once.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/level.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/resource_name.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/serializer.hpp"
#include "engine/ui/read_over_ticks.hpp"
#include "engine/ui/story_box.hpp"
#include "engine/ui/text_block.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/fs/durable_file.hpp"
#include "util/fs/path.hpp"
#include "util/fs/regular_file.hpp"
#include "util/text.hpp"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>

namespace corvane::quorvin::game {

namespace bfs = boost::filesystem;

namespace {

constexpr std::size_t extension_size = 22;
// How long the player is shown that the game could not be saved (3 s).
constexpr int save_failed_ticks = 150;
// The first version whose game forgets a level without flags.
constexpr std::int32_t first_version_without_flagless_levels = 21;
static_assert(sizeof ".tessarinvale_savegame" - 1 == extension_size);

bool ascii_letter_or_digit(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The game-state record read aside: the game changes only once all of it is read.
struct decoded_state {
    std::vector<entity_ref> entities;
    std::int32_t frame = 0;
    std::int32_t view_x = 0;
    std::int32_t view_y = 0;
    std::unique_ptr<inventory> player_inventory;
    std::string level_name;
    std::shared_ptr<Level> level;
    std::map<std::string, std::set<std::int32_t>> level_flags;
    std::map<std::string, std::int32_t> game_flags;
    std::array<std::int32_t, door_count> door_timers{};
    std::int32_t life = 0;
    std::int32_t max_life = 0;
    std::int32_t mana = 0;
    std::int32_t max_mana = 0;
    entity_ref player;
    std::set<std::pair<int, int>> triggered_cells;
    std::string overlay_text;
    std::int32_t overlay_countdown = 0;
    std::string level_title;
    minimap_state minimap;
    std::vector<std::shared_ptr<speech_bubble>> speech_bubbles;
    // The level change under way (none: empty).
    std::string pending_level_name;
    std::int32_t pending_entry = 0;
};

// Whether the name is one a level can have: "AREA/ROOM", within the data's
// folder, as long as the game keeps (get_level names no other).
bool is_level_name(const std::string& name)
{
    return name.find('/') != std::string::npos && is_safe_resource_name(name) && is_kept_name_size(name);
}

// Every count and size the record holds is within the game's bounds
// (game_bounds.hpp), checked as it is read; serialize_state writes what the
// game holds to the same bounds.
decoded_state read_record_fields(deserializer& in)
{
    decoded_state d;
    const std::size_t entity_count = in.read_count(world_entities);
    d.entities.reserve(deserializer::reservable(entity_count));
    for (std::size_t i = 0; i < entity_count; ++i) {
        entity_ref e = read_entity_ref(in);
        if (!e)
            in.fail("deserialized object has incorrect type");
        d.entities.push_back(std::move(e));
    }

    d.frame = in.read_ticks("game frame out of range");
    d.view_x = in.read_int();
    d.view_y = in.read_int();
    d.player_inventory = std::make_unique<inventory>();
    read_inventory(in, *d.player_inventory);

    d.level_name = in.read_text(level_name_bytes);
    if (!d.level_name.empty() && !is_safe_resource_name(d.level_name))
        in.fail("illegal level name");

    // The game sets no level flag beyond max_level_flags in all (a level
    // holding one at least, they bound the levels too: max_flagged_levels),
    // and forgets a level without flags (the game of the streams before
    // version 21 kept one, which is dropped).
    std::size_t level_flags = 0;
    for (std::size_t i = 0, levels = in.read_count(flagged_levels); i < levels; ++i) {
        std::string name = in.read_text(level_name_bytes);
        std::set<std::int32_t> flags;
        const std::size_t count = in.read_count();
        if (count == 0) {
            if (in.version >= first_version_without_flagless_levels)
                in.fail("level without flags");
            continue;
        }
        if (count > max_level_flags - level_flags)
            in.fail("too many level flags");
        level_flags += count;
        for (std::size_t j = 0; j < count; ++j)
            flags.insert(in.read_int());
        d.level_flags.emplace(std::move(name), std::move(flags));
    }
    for (std::size_t i = 0, count = in.read_count(game_flags); i < count; ++i) {
        std::string name = in.read_text(flag_name_bytes);
        const std::int32_t v = in.read_int();
        d.game_flags.emplace(std::move(name), v);
    }
    for (std::int32_t& timer : d.door_timers)
        timer = in.read_int_in(door_timer);
    d.life = in.read_int();
    d.max_life = in.read_int();
    d.mana = in.read_int();
    d.max_mana = in.read_int();

    if (in.version >= 8) {
        d.player = in.read_object_as<entity>();
        if (d.player && !can_be_player(*d.player))
            in.fail("deserialized object has incorrect type");
    } else {
        for (const entity_ref& e : d.entities)
            if (can_be_player(*e))
                d.player = e;
    }
    // The game saves only while a heroine plays: a record without one would
    // start a game that ends at once. One who is not among the entities joins
    // them (commit), within the world's bound.
    if (!d.player)
        in.fail("no player in the game");
    // One heroine, or the token in her place: the game makes no second.
    std::size_t players = 1;
    for (const entity_ref& e : d.entities)
        if (e != d.player && can_be_player(*e) && !world_players.holds(++players))
            in.fail(world_players.refusal);
    if (d.entities.size() == max_entities &&
        std::find(d.entities.begin(), d.entities.end(), d.player) == d.entities.end())
        in.fail(world_entities.refusal);
    if (in.version >= 13) {
        for (std::size_t i = 0, count = in.read_count(triggered_cells); i < count; ++i) {
            const int column = in.read_int();
            const int row = in.read_int();
            d.triggered_cells.emplace(column, row);
        }
    }
    if (in.version >= 17) {
        // The overlay text is the scripts' (their memory account holds it).
        d.overlay_text = in.read_text();
        in.count_script_memory(static_cast<std::int64_t>(d.overlay_text.size()));
        // Any countdown is one the game makes: below 0 the text stays for ever.
        d.overlay_countdown = in.read_int();
    }
    if (in.version >= 18)
        d.level_title = in.read_text();
    if (in.version >= 19)
        d.minimap.deserialize(in);
    if (in.version >= 20) {
        const std::size_t count = in.read_count(speech_bubbles);
        for (std::size_t i = 0; i < count; ++i)
            d.speech_bubbles.push_back(std::make_shared<speech_bubble>(in));
    }
    if (in.version >= static_cast<std::int32_t>(first_pending_change_version)) {
        // The change the game was saved at, made again once it is loaded: a
        // level's name (the game writes this version for nothing else) and
        // the entry a script gave, any 32-bit number. Whether the data still
        // has the level, and a place for her at the entry, is the change's to
        // find, as a door's is.
        d.pending_level_name = in.read_text(pending_level_name_bytes);
        if (!is_level_name(d.pending_level_name))
            in.fail("illegal pending level name");
        d.pending_entry = in.read_int_in(level_entry);
    }

    // What the game needs besides the record, made before anything changes.
    if (!d.level_name.empty()) {
        d.level = get_level(d.level_name);
        if (!d.level)
            in.fail("level does not exist");
    } else if (d.player) {
        // A game with a player is played in a level.
        in.fail("level does not exist");
    }
    return d;
}

// The record read aside. A record that fails after its objects were read
// (a level that does not exist, say) frees them whole, cycles and all.
decoded_state read_record(deserializer& in)
{
    try {
        return read_record_fields(in);
    } catch (...) {
        in.abandon();
        throw;
    }
}

void commit(decoded_state&& d)
{
    game_state& s = state();
    s.spatial.clear();
    s.entities.clear();
    for (entity_ref& e : d.entities)
        s.entities.push_back(std::move(e));
    s.frame = d.frame;
    s.view_x = s.prev_view_x = d.view_x;
    s.view_y = s.prev_view_y = d.view_y;
    s.player_inventory = std::move(d.player_inventory);
    s.current_level_name = std::move(d.level_name);
    s.level_flags = level_flag_table(std::move(d.level_flags));
    s.game_flags = std::move(d.game_flags);
    s.door_timers = d.door_timers;
    s.life = d.life;
    s.max_life = d.max_life;
    s.mana = d.mana;
    s.max_mana = d.max_mana;
    for (const entity_ref& e : s.entities)
        if (e->in_spatial_index())
            s.spatial.push_back(e);
    s.player = std::move(d.player);
    // A heroine who is not among the entities (a game saved after a script
    // took her out of the world, which scripts can no longer do) comes back
    // into it, so that the game goes on: drawn, updated and found.
    if (s.player && std::find(s.entities.begin(), s.entities.end(), s.player) == s.entities.end()) {
        s.entities.insert(s.player);
        s.spatial.insert(s.player);
    }
    s.triggered_cells = std::move(d.triggered_cells);
    s.overlay_text = std::move(d.overlay_text);
    s.overlay_countdown = d.overlay_countdown;
    s.overlay_block.reset();
    s.level_title = std::move(d.level_title);
    minimap() = std::move(d.minimap);
    s.speech_bubbles = std::move(d.speech_bubbles);

    set_current_level(std::move(d.level));
    if (s.current_level) {
        s.trigger_rect = tile_rect_around_view(320, 240);
        s.active_rect = tile_rect_around_view(640, 480);
    } else {
        s.trigger_rect = tile_rect{};
        s.active_rect = tile_rect{};
    }
    // A game saved at a level change makes the change (game::update, before
    // anything else of its world runs), as the tick that saved it would have.
    s.pending_level_name = std::move(d.pending_level_name);
    s.pending_entry = d.pending_entry;
    s.pending_change_loaded = !s.pending_level_name.empty();
    s.game_over = false;
    // The game is another than the one taken at a level change ("Try again",
    // a load), and stands in its level.
    s.held_game.clear();
    s.entering_level = false;
}

// The save errors logged so far, by place and error: a save that fails the same
// way every time (two processes saving one game, a folder in the way, a script
// that asks for a save point every tick) is told to the player each time but
// logged once, as a stopped script is, and counted after that.
told_places& logged_save_errors()
{
    static told_places logged(64);
    return logged;
}

// Whether the error at the place is new (and is to be logged).
bool first_save_error(const char* place, const std::string& error)
{
    return logged_save_errors().first(std::string(place) + ": " + error);
}

// The bytes the last save wrote or tried to write.
std::int64_t last_save_bytes = 0;

// The most bytes of a snapshot: a save point's file holds it twice (as the
// game and as its save point) with a few bytes of header and length.
constexpr std::uint64_t max_snapshot_bytes = (max_savegame_file_size - 16) / 2;

// The storage of a stream no longer needed (the snapshot before the last, a
// savegame stream written), kept for the next: a full world's stream is tens
// of megabytes, and memory fresh from the system costs about as much again
// as writing into memory in use. Given back with the game.
std::string& spare_stream()
{
    static std::string spare;
    return spare;
}

// An empty stream in the spare's storage, with room for about the size of
// the last snapshot: the stream grows without copies.
std::string stream_buffer()
{
    const std::size_t last = state().snapshot.size();
    std::string buffer = std::move(spare_stream());
    buffer.clear();
    buffer.reserve(last + last / 8);
    return buffer;
}

// Keeps the larger storage for the next stream.
void keep_spare(std::string&& stream)
{
    if (stream.capacity() > spare_stream().capacity())
        spare_stream() = std::move(stream);
}

// The savegame stream of the current game with the snapshot: the header and
// the record in `bytes` (which hold as much of them as was made when it
// fails), then the snapshot's length in `length`; the snapshot follows them.
void make_savegame_stream(std::string& bytes, std::string& length)
{
    const std::string& snapshot = state().snapshot;
    // The file holds its byte count, this stream, and the snapshot's length
    // and bytes after it: a record that cannot fit beside them is given up
    // as soon as it passes.
    const std::uint64_t beside = 4 + 5 + std::min<std::uint64_t>(snapshot.size(), max_savegame_file_size - 9);
    std::size_t record_end = 0;
    write_stream(
        bytes, "savegame",
        [&](serializer& out) {
            serialize_state(out);
            record_end = bytes.size();
            out.write_size(snapshot.size());
        },
        max_savegame_file_size - beside);
    length = bytes.substr(record_end);
    bytes.resize(record_end);
}

// make_savegame_stream, a failure logged once (by its error): false then.
bool made_savegame_stream(std::string& bytes, std::string& length)
{
    try {
        make_savegame_stream(bytes, length);
        return true;
    } catch (const std::exception& e) {
        if (first_save_error("record", e.what()))
            log(log_level::error, "Error writing savegame file: %s", e.what());
        return false;
    }
}

// The savegame stream that holds the snapshot as the game and as its save
// point: what a save made at once after the snapshot would write, made of its
// bytes without writing the game again, in pieces: the header, the
// snapshot's record, the snapshot's length and the snapshot. The header keeps
// the snapshot's version (a snapshot loaded from an older savegame is of its
// version).
struct snapshot_stream {
    std::string header;
    std::string length;
    std::array<std::string_view, 4> pieces;

    explicit snapshot_stream(const std::string& snapshot)
    {
        serializer out(header, "savegame");
        std::string snapshot_header;
        const serializer made(snapshot_header, "state_snapshot");
        // Product id and version are the first 16 bytes of both.
        header.replace(0, 16, snapshot, 0, 16);
        const std::size_t header_size = header.size();
        out.write_size(snapshot.size());
        length = header.substr(header_size);
        header.resize(header_size);
        const std::string_view all = snapshot;
        pieces = {header, all.substr(snapshot_header.size()), length, all};
    }
};

// Whether a save can be made now; logs why not (save_result::saved: it can).
save_result save_refusal()
{
    const game_state& s = state();
    if (!s.auto_save_allowed || !s.player || s.game_over) {
        log(log_level::error, "Attempt to auto-save game in illegal game state");
        return save_result::not_saved;
    }
    if (s.game_name.empty()) {
        // A game that was never named (a cutscene's, a test's) has no file,
        // which lacks nothing.
        state().save_point_unwritten = state().game_unwritten = false;
        if (first_save_error("unnamed", ""))
            log(log_level::warning, "The game has no name: not saved");
        return save_result::not_saved;
    }
    return save_result::saved;
}

// Writes the stream as the game's savegame, which then keeps `kept`: the
// last snapshot is in the file, and the game as it stands when the stream
// holds it (`whole_game`).
save_result write_stream(std::span<const std::string_view> stream, bool whole_game, kept_save kept)
{
    last_save_bytes = 0;
    for (const std::string_view piece : stream)
        last_save_bytes += static_cast<std::int64_t>(piece.size());
    if (!write_savegame_stream(stream))
        return save_result::failed;
    game_state& s = state();
    s.save_point_unwritten = false;
    s.file_keeps = kept;
    if (whole_game) {
        s.game_unwritten = false;
        s.held_game.clear();
    }
    return save_result::saved;
}

// Decodes a snapshot without using it: a savegame whose snapshot cannot be
// restored is refused when it is loaded, not when the player tries again.
void check_snapshot(const std::string& snapshot)
{
    deserializer in(snapshot, "state_snapshot");
    read_record(in);
    // The copy read is dropped as a failed read's objects are: with the
    // references among them cleared, so that groups referring to each other in
    // a cycle (a monster whose aux value is itself) are freed too.
    in.abandon();
}

// The stream inside a savegame file's content (a 32-bit little-endian byte
// count, then the bytes); std::runtime_error when the count does not fit.
std::string stream_of_file(const std::string& content)
{
    if (content.size() < 4)
        throw std::runtime_error("Error reading savegame file");
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i)
        size = size << 8 | static_cast<unsigned char>(content[static_cast<std::size_t>(i)]);
    if (size > content.size() - 4)
        throw std::runtime_error("Error reading savegame file");
    return content.substr(4, size);
}

// Why a savegame file was not read (the open never waits: a FIFO or a device
// is refused, not read).
std::string unreadable_file_message(fs::regular_read result, int error)
{
    switch (result) {
    case fs::regular_read::missing: return "Unable to open savegame file for reading";
    case fs::regular_read::not_regular: return "Unable to open savegame file for reading: not a regular file";
    case fs::regular_read::too_large:
        return "Error reading savegame file: larger than " + std::to_string(max_savegame_file_size) + " bytes";
    default: return std::string("Unable to open savegame file for reading: ") + std::strerror(error);
    }
}

bfs::path savegame_path(const std::string& game_name) { return user_data_dir() / savegame_file_name(game_name); }

// The game whose savegame the file is: a file named otherwise than the game
// names its file ("Ada-x", which the game would name "Ada--x") is no game's,
// as neither a load nor a delete of the name would reach it.
std::string game_of_file(const std::string& file_name)
{
    std::string name = game_name_from_file(file_name);
    if (savegame_file_name(name) != file_name)
        throw std::runtime_error("Illegal savegame file name");
    return name;
}

// The current user folder as a search path, for listing and deleting: the
// games a menu offers are those that are read and written.
fs::path savegame_folder() { return fs::path_from_native(user_data_dir()); }

bfs::path with_suffix(const bfs::path& file, const char* suffix)
{
    bfs::path p = file;
    p += suffix;
    return p;
}

} // namespace

// File names

std::string savegame_file_name(const std::string& game_name)
{
    std::string file;
    file.reserve(game_name.size() + extension_size);
    for (const char c : game_name) {
        switch (c) {
        case ' ': file += '_'; break;
        case '\'': file += "-0"; break;
        case '-': file += "--"; break;
        case '/': file += "-1"; break;
        default: file += c; break;
        }
    }
    return file + savegame_extension;
}

std::string game_name_from_file(const std::string& file_name)
{
    if (file_name.size() <= extension_size ||
        file_name.compare(file_name.size() - extension_size, extension_size, savegame_extension) != 0)
        throw std::runtime_error("Illegal savegame file name");
    const std::size_t end = file_name.size() - extension_size;
    std::string name;
    for (std::size_t i = 0; i < end; ++i) {
        const char c = file_name[i];
        if (c == '_') {
            name += ' ';
        } else if (c == '-' && i + 1 < end) {
            const char next = file_name[++i];
            if (next == '0')
                name += '\'';
            else if (next == '1')
                name += '/';
            else if (next == '-')
                name += '-';
            else
                name += {'-', next};
        } else {
            name += c;
        }
    }
    if (!is_valid_game_name(name))
        throw std::runtime_error("Illegal savegame file name");
    return name;
}

bool is_valid_game_name(const std::string& name)
{
    if (name.empty() || name.size() > 32 || !ascii_letter_or_digit(static_cast<unsigned char>(name[0])))
        return false;
    for (const char c : name)
        if (!ascii_letter_or_digit(static_cast<unsigned char>(c)) && c != ' ' && c != '\'' && c != '-' && c != '.')
            return false;
    return true;
}

bool is_game_name_char(char32_t c)
{
    return c < 0x80 &&
           (ascii_letter_or_digit(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '\'' || c == '.');
}

// The record

bool carries_level_change()
{
    const game_state& s = state();
    return !s.pending_level_name.empty() && is_level_name(s.pending_level_name);
}

void serialize_state(serializer& out)
{
    game_state& s = state();
    // A record that carries a change is of the version that holds one, and
    // only such a record is: every other game is written as before.
    const bool change = carries_level_change();
    if (change != (out.version() >= first_pending_change_version)) {
        if (change)
            throw serializer::later_version_needed(first_pending_change_version);
        throw std::runtime_error("no level change to carry");
    }
    // The world as the tick leaves it: a save in the middle of one (a level
    // change, a window closed while a script's box shows) leaves out what died
    // in it, which the tick's end would drop and a load would bring back alive.
    const auto living =
        std::count_if(s.entities.begin(), s.entities.end(), [](const entity_ref& e) { return e->alive(); });
    out.write_count(static_cast<std::size_t>(living), world_entities);
    // A heroine not written among them joins them as the game is loaded.
    if (static_cast<std::size_t>(living) == max_entities &&
        !(s.player && s.player->alive() &&
          std::find(s.entities.begin(), s.entities.end(), s.player) != s.entities.end()))
        throw std::runtime_error(world_entities.refusal);
    std::size_t players = s.player ? 1 : 0;
    for (const entity_ref& e : s.entities)
        if (e->alive() && e != s.player && can_be_player(*e) && !world_players.holds(++players))
            throw std::runtime_error(world_players.refusal);
    for (const entity_ref& e : s.entities)
        if (e->alive())
            out.write_object(e);
    out.write_ticks(s.frame, "game frame out of range");
    out.write_int(s.view_x);
    out.write_int(s.view_y);
    write_inventory(out, player_inventory());
    if (!s.current_level_name.empty() && !is_safe_resource_name(s.current_level_name))
        throw std::runtime_error("illegal level name");
    out.write_text(s.current_level_name, level_name_bytes);
    std::size_t level_flags = 0;
    out.write_count(s.level_flags.size(), flagged_levels);
    for (const auto& [name, flags] : s.level_flags) {
        out.write_text(name, level_name_bytes);
        level_flags += flags.size();
        if (flags.empty() || level_flags > max_level_flags)
            throw std::runtime_error(flags.empty() ? "level without flags" : "too many level flags");
        out.write_size(flags.size());
        for (const std::int32_t n : flags)
            out.write_int(n);
    }
    out.write_count(s.game_flags.size(), game_flags);
    for (const auto& [name, v] : s.game_flags) {
        out.write_text(name, flag_name_bytes);
        out.write_int(v);
    }
    for (const std::int32_t timer : s.door_timers)
        out.write_int_in(timer, door_timer);
    out.write_int(s.life);
    out.write_int(s.max_life);
    out.write_int(s.mana);
    out.write_int(s.max_mana);
    out.write_object(s.player.get());
    out.write_count(s.triggered_cells.size(), triggered_cells);
    for (const auto& [column, row] : s.triggered_cells) {
        out.write_int(column);
        out.write_int(row);
    }
    out.count_script_memory(static_cast<std::int64_t>(serializer::size_read(s.overlay_text)));
    out.write_text(s.overlay_text);
    out.write_int(s.overlay_countdown);
    out.write_text(s.level_title);
    minimap().serialize(out);
    out.write_count(s.speech_bubbles.size(), speech_bubbles);
    for (const std::shared_ptr<speech_bubble>& b : s.speech_bubbles)
        b->serialize(out);
    if (change) {
        out.write_text(s.pending_level_name, pending_level_name_bytes);
        out.write_int_in(s.pending_entry, level_entry);
    }
}

void deserialize_state(deserializer& in) { commit(read_record(in)); }

// Files

bool write_savegame_file(const std::string& bytes)
{
    const std::string_view stream = bytes;
    return write_savegame_stream(std::span<const std::string_view>(&stream, 1));
}

bool write_savegame_stream(std::span<const std::string_view> stream)
{
    const std::string& name = state().game_name;
    if (!is_valid_game_name(name)) {
        if (first_save_error("name", name))
            log(log_level::error, "Error writing savegame file: no valid game name ('%s')", cut_text(name));
        return false;
    }
    std::uint64_t size = 0;
    for (const std::string_view piece : stream)
        size += piece.size();
    // A savegame that could not be loaded again is not written.
    if (size + 4 > max_savegame_file_size) {
        if (first_save_error("size", ""))
            log(log_level::error, "Error writing savegame file: %s bytes are too many", size);
        return false;
    }
    const bfs::path file = savegame_path(name);
    const bfs::path backup = with_suffix(file, ".bak");
    const bfs::path fresh = with_suffix(file, ".new");
    const bfs::path fresh_backup = with_suffix(file, ".bak.new");
    boost::system::error_code ec;

    // The byte count, then the stream's pieces.
    std::string count(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        count[i] = static_cast<char>(size >> (8 * i));
    std::vector<std::string_view> content{count};
    content.insert(content.end(), stream.begin(), stream.end());

    // The new savegame is complete and durable under a name of its own before
    // anything else changes.
    bool opened = false;
    if (const int failure = fs::write_durably(fresh, content, opened)) {
        if (first_save_error(opened ? "write" : "open", std::strerror(failure))) {
            if (!opened)
                log(log_level::error, "Unable to open savegame file for writing");
            log(log_level::error, "Error writing savegame file: %s", std::strerror(failure));
        }
        bfs::remove(fresh, ec);
        return false;
    }

    // The previous savegame gets a second name, which becomes the backup once
    // the new one has taken its place.
    bool backed_up = false;
    if (bfs::exists(bfs::symlink_status(file, ec))) {
        if (const int failure = fs::keep_backup(file, fresh_backup, max_savegame_file_size)) {
            if (first_save_error("backup", std::strerror(failure)))
                log(log_level::error, "Error backing up savegame file: %s", std::strerror(failure));
        } else {
            backed_up = true;
        }
    }

    if (const int failure = fs::rename_file(fresh, file)) {
        if (first_save_error("replace", std::strerror(failure)))
            log(log_level::error, "Error writing savegame file: %s", std::strerror(failure));
        bfs::remove(fresh, ec);
        if (backed_up)
            bfs::remove(fresh_backup, ec);
        return false;
    }
    // The new savegame is in place: a backup that cannot take its name (a
    // folder in the way) never takes that back. The old savegame's second name
    // goes, and the new one stays without a backup.
    if (backed_up) {
        if (const int failure = fs::rename_file(fresh_backup, backup)) {
            if (first_save_error("backup", std::strerror(failure)))
                log(log_level::error, "Error backing up savegame file: %s", std::strerror(failure));
            bfs::remove(fresh_backup, ec);
        }
    }
    fs::sync_folder(file.parent_path());
    return true;
}

save_result auto_save()
{
    game_state& s = state();
    last_save_bytes = 0;
    if (const save_result refused = save_refusal(); refused != save_result::saved)
        return refused;
    if (s.life == 0) {
        // A dead player is never saved: the last save point is, if there is one.
        // (A life below 0, which a script can set, is a living heroine's.)
        if (s.snapshot.empty()) {
            if (first_save_error("dead", ""))
                log(log_level::error, "Not saving a dead player: there is no save point to return to");
            return save_result::failed;
        }
        restore_snapshot();
        if (!game_in_progress())
            return save_result::failed;
    }
    std::string bytes = stream_buffer();
    std::string length;
    if (!made_savegame_stream(bytes, length)) {
        last_save_bytes = static_cast<std::int64_t>(bytes.size());
        keep_spare(std::move(bytes));
        return save_result::failed;
    }
    const std::array<std::string_view, 3> stream{bytes, length, s.snapshot};
    const save_result written =
        write_stream(stream, true, carries_level_change() ? kept_save::game_at_change : kept_save::game);
    keep_spare(std::move(bytes));
    return written;
}

save_result snapshot_game()
{
    game_state& s = state();
    std::string bytes = stream_buffer();
    try {
        write_stream(bytes, "state_snapshot", serialize_state, max_snapshot_bytes);
    } catch (const std::exception& e) {
        // The save point is not taken: the last one stays.
        last_save_bytes = static_cast<std::int64_t>(bytes.size());
        keep_spare(std::move(bytes));
        if (first_save_error("snapshot", e.what()))
            log(log_level::error, "Unable to take a snapshot of the game: %s", e.what());
        return save_result::failed;
    }
    last_save_bytes = static_cast<std::int64_t>(bytes.size());
    keep_spare(std::move(s.snapshot));
    s.snapshot = std::move(bytes);
    s.save_point_unwritten = true;
    s.save_point_at_change = false;
    // The save point is the later game: an end writes it, not the game taken
    // at a level change before it (whose save point it was not).
    s.held_game.clear();
    return save_result::saved;
}

save_result write_save_point()
{
    const game_state& s = state();
    last_save_bytes = 0;
    if (const save_result refused = save_refusal(); refused != save_result::saved)
        return refused;
    if (s.snapshot.empty()) {
        log(log_level::error, "No save point to write");
        return save_result::failed;
    }
    const snapshot_stream stream(s.snapshot);
    return write_stream(stream.pieces, false,
                        s.save_point_at_change ? kept_save::save_point_at_change : kept_save::save_point);
}

save_result hold_game()
{
    game_state& s = state();
    if (const save_result refused = save_refusal(); refused != save_result::saved)
        return refused;
    // A dead heroine is never saved: her save point is, which the file then lacks
    // (save_point_unwritten) or holds.
    if (s.life == 0)
        return save_result::saved;
    std::string bytes, length;
    if (!made_savegame_stream(bytes, length))
        return save_result::failed;
    s.held_game = std::move(bytes);
    s.held_game += length;
    return save_result::saved;
}

save_result write_what_was_taken()
{
    game_state& s = state();
    if (!s.held_game.empty()) {
        if (const save_result refused = save_refusal(); refused != save_result::saved)
            return refused;
        // Its save point is the last snapshot, whose length it holds: a later
        // one would have let it go.
        const std::array<std::string_view, 2> stream{s.held_game, s.snapshot};
        return write_stream(stream, true, kept_save::game_at_change);
    }
    if (s.save_point_unwritten)
        return write_save_point();
    return save_result::saved;
}

save_result write_game_at_its_end()
{
    if (state().game_unwritten && auto_save() == save_result::saved)
        return save_result::saved;
    return write_what_was_taken();
}

save_result take_snapshot()
{
    if (const save_result taken = snapshot_game(); taken != save_result::saved)
        return taken;
    return write_save_point();
}

std::int64_t bytes_of_last_save() { return last_save_bytes; }

const char* file_keeps_text()
{
    switch (state().file_keeps) {
    case kept_save::nothing: break;
    case kept_save::loaded: return "the game as it was loaded";
    case kept_save::game: return "the game as it was last saved";
    case kept_save::game_at_change: return "the game as it stood at the level change";
    case kept_save::save_point: return "the last save point";
    case kept_save::save_point_at_change: return "the save point taken at the level change";
    }
    return "no save of this game";
}

void show_save_failed() { show_notice(save_failed_message, save_failed_ticks); }

void forget_save_errors() { logged_save_errors().forget(); }

void release_save_memory()
{
    std::string().swap(state().snapshot);
    std::string().swap(spare_stream());
}

void restore_snapshot()
{
    if (state().snapshot.empty()) {
        log(log_level::error, "No snapshot to restore");
        return;
    }
    // Read from a copy: the record may be read while the state it replaces goes.
    const std::string snapshot = state().snapshot;
    // A script that ends a dead heroine's game may have spent its steps or its
    // memory: the game it returns to was within the bounds when it was taken.
    const script_limits_lifted game_own_work;
    try {
        // The player waits for her game: its level and monsters are read
        // whole, the game held; what the world she leaves keeps in use
        // counts as free until the game restored replaces it.
        const world_left left(cached_base::bytes_in_use());
        read_over_ticks([&] {
            deserializer in(snapshot, "state_snapshot");
            deserialize_state(in);
        });
    } catch (const quit_request&) {
        // A close while its files are read over ticks waits for the game
        // restored (ui/read_over_ticks.hpp); a quit of the read's own
        // passes on, nothing of it taken.
        throw;
    } catch (const std::exception& e) {
        log(log_level::error, "Unable to restore the snapshot: %s", e.what());
        clear_world();
    }
}

void read_savegame_content(const std::string& content)
{
    const std::string stream = stream_of_file(content);
    // The player waits for the game chosen: its level, its monsters'
    // descriptions and whatever else its record names are read whole, in
    // front of the screen she sees, the record read again at each frame
    // with what was read before held; what the world she leaves keeps in use
    // counts as free until the game read replaces it.
    const world_left left(cached_base::bytes_in_use());
    std::optional<decoded_state> read;
    std::string snapshot;
    read_over_ticks([&] {
        deserializer in(stream, "savegame");
        decoded_state d = read_record(in);
        std::string its_snapshot;
        try {
            its_snapshot = in.read_string();
            if (!its_snapshot.empty())
                check_snapshot(its_snapshot);
        } catch (...) {
            in.abandon();
            throw;
        }
        read.emplace(std::move(d));
        snapshot = std::move(its_snapshot);
    });
    commit(std::move(*read));
    state().snapshot = std::move(snapshot);
    state().save_point_at_change = false;
    state().file_keeps = kept_save::loaded;
    // A notice told in the game before (a save that failed) is not this one's.
    clear_notice();
}

void read_savegame(const std::string& game_name)
{
    std::string content;
    int error = 0;
    const fs::regular_read result =
        fs::read_regular_file(savegame_path(game_name), max_savegame_file_size, content, error);
    if (result != fs::regular_read::read) {
        clear_world();
        throw std::runtime_error(unreadable_file_message(result, error));
    }
    try {
        read_savegame_content(content);
    } catch (const deserializer::error& e) {
        clear_world();
        throw std::runtime_error(e.what());
    } catch (...) {
        clear_world();
        throw;
    }
    state().game_name = game_name;
}

void load_game(const std::string& file_name) { read_savegame(game_of_file(file_name)); }

bool try_read_savegame(const std::string& game_name)
{
    try {
        read_savegame(game_name);
        return true;
    } catch (const std::exception& e) {
        log(log_level::error, "%s (%s)", load_failed_message(game_name), e.what());
    }
    show_message(load_failed_message(game_name));
    return false;
}

bool try_load_game(const std::string& file_name)
{
    std::string name;
    try {
        name = game_of_file(file_name);
    } catch (const std::exception& e) {
        log(log_level::error, "%s (%s)", load_failed_message(file_name), e.what());
        clear_world();
        show_message(load_failed_message(file_name));
        return false;
    }
    return try_read_savegame(name);
}

std::string load_failed_message(const std::string& name) { return "Unable to load the saved game '" + name + "'."; }

std::vector<std::string> list_savegames()
{
    std::vector<std::string> games;
    for (const std::string& file : savegame_folder().list()) {
        try {
            games.push_back(game_of_file(file));
        } catch (const std::runtime_error&) {
            // Not a savegame's name.
        }
    }
    return games;
}

bool any_savegame_exists() { return !list_savegames().empty(); }

void delete_savegame(const std::string& game_name)
{
    try {
        (savegame_folder() / savegame_file_name(game_name)).remove();
    } catch (const std::exception& e) {
        log(log_level::error, "Unable to delete savegame file: %s", e.what());
    }
}

} // namespace corvane::quorvin::game

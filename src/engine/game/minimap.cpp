#include "engine/game/minimap.hpp"

#include "core/data_failures.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "core/told_once.hpp"
#include "engine/game/data_file.hpp"
#include "engine/game/minimap_bmp.hpp"
#include "engine/game/minimap_picture.hpp"
#include "engine/game/picture_bytes.hpp"
#include "engine/game/resource_name.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "util/cached.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <stdexcept>

namespace corvane::quorvin {

namespace {

// Where the minimap stands on the screen: its right edge and its top.
constexpr int minimap_right = 624;
constexpr int minimap_top = 16;
// The most of a picture that can show, from its top-right corner.
constexpr int shown_width = minimap_right;
constexpr int shown_height = logical_height - minimap_top;

// The pictures of the game's minimaps, by name. A name that names no minimap
// the game can read (a savegame or a script may bring any) is told once by
// name and draws the one empty picture; when the data holds its picture, it
// is kept among the failures of the data, which its members bound, and the
// frames that draw it never read it again; a name of no picture keeps nothing
// (asking again costs an index lookup).
// A picture read is let go (and read again when asked) when the caches pass
// their budget and no frame is drawing it.
struct minimap_pictures {
    std::map<std::string, cached_value<minimap_picture>> loaded;
    data_failures<> failed{[](const std::string& name) {
        return is_safe_resource_name(name) && fs::resource_archive.exists("minimaps/" + name + ".bmp");
    }};
    std::shared_ptr<minimap_picture> empty = std::make_shared<minimap_picture>();
};

// About the bytes a picture keeps: both looks with what the display keeps of
// each (picture_bytes.hpp; the half-transparent draws have the software
// drawing keep a copy of each), and the rooms that show.
std::size_t kept_bytes(const minimap_picture& picture)
{
    return sizeof(minimap_picture) + picture_kept_bytes(picture.normal) + picture_kept_bytes(picture.highlighted) +
           picture.rooms.capacity() * sizeof(minimap_room);
}

// The room file is read within the budgets at the rate of a compiled text
// (its reading is far quicker), making room for the rooms it may keep: 16
// bytes each, at least 8 bytes of text.
constexpr data_file_costs room_file_costs{load_rates::text_per_byte, 2, 0};

minimap_pictures& picture_cache()
{
    static minimap_pictures cache;
    return cache;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

// The state

void minimap_state::set_room(const std::string& minimap_name, std::int32_t room)
{
    current_name_ = minimap_name;
    current_room_ = room;
    if (room < 0 || minimap_name.empty())
        return;
    const auto found = visited_.find(minimap_name);
    if (found != visited_.end()) {
        found->second |= std::uint32_t{1} << (room & 31);
        return;
    }
    if (visited_.size() >= max_minimaps || !is_kept_name_size(minimap_name)) {
        if (!refusal_logged_)
            log(log_level::error, "Visited rooms are remembered for %d minimaps named in %d bytes at most: no more",
                max_minimaps, max_kept_name_bytes);
        else
            count_left_out_line();
        refusal_logged_ = true;
        return;
    }
    visited_.emplace(minimap_name, std::uint32_t{1} << (room & 31));
}

void minimap_state::draw()
{
    if (current_name_.empty())
        return;
    const auto found = visited_.find(current_name_);
    const std::uint32_t mask = found == visited_.end() ? 0 : found->second;
    if (mask == 0)
        return;
    // The minimap is the interface's, and only drawn: read whatever the rest
    // of the data holds in use, at a tick whose reading budget has room.
    const reads_for_the_view view;
    const std::shared_ptr<minimap_picture> shown = cached_minimap(current_name_);
    minimap_picture& picture = *shown;
    // Each room is its part of the shown picture, drawn by itself: where
    // rooms overlap, each lays its half-transparent look over the others.
    const int left = minimap_right - picture.normal.width();
    for (const minimap_room& room : picture.rooms) {
        if ((mask >> (room.number & 31) & 1) == 0)
            continue;
        const bool current = current_room_ >= 0 && room.number == std::size_t(current_room_);
        draw_bitmap_part(current ? picture.highlighted : picture.normal, left + room.x, minimap_top + room.y, room.x,
                         room.y, room.width, room.height, 0, 128, 0xFFFFFF, 0, 0);
    }
}

void minimap_state::reset()
{
    visited_.clear();
    current_name_.clear();
    current_room_ = 0;
    refusal_logged_ = false;
}

namespace {

// A remembered minimap has a room visited.
constexpr const char* no_rooms_refusal = "minimap without rooms";

} // namespace

void minimap_state::serialize(serializer& out) const
{
    out.write_count(visited_.size(), minimaps);
    for (const auto& [name, mask] : visited_) {
        out.write_text(name, minimap_name_bytes);
        if (mask == 0)
            throw std::runtime_error(no_rooms_refusal);
        out.write_unsigned(mask);
    }
    out.write_text(current_name_);
    out.write_int(current_room_);
}

void minimap_state::deserialize(deserializer& in)
{
    // Read aside: a failed read leaves the state as it was. What set_room
    // never remembers is refused.
    std::map<std::string, std::uint32_t> visited;
    const std::size_t count = in.read_count(minimaps);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = in.read_text(minimap_name_bytes);
        const std::uint32_t mask = in.read_unsigned();
        if (mask == 0)
            in.fail(no_rooms_refusal);
        visited.emplace(std::move(name), mask);
    }
    std::string name = in.read_text();
    const std::int32_t room = in.read_int();
    visited_ = std::move(visited);
    current_name_ = std::move(name);
    current_room_ = room;
}

// The pictures

namespace {

// Calls room(rectangle) for each group of four numbers of a room file, in
// file order, without holding them: a room file costs its rooms' reading.
template <class Room> void read_minimap_rooms(const std::string& text, Room&& room)
{
    std::array<int, 4> group{};
    std::size_t filled = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        while (p != end && is_space(*p))
            ++p;
        if (p == end)
            break;
        const char* word_end = p;
        while (word_end != end && !is_space(*word_end))
            ++word_end;
        // A leading "+" is a sign, as a stream's reader of decimal integers takes it.
        const char* digits = *p == '+' ? p + 1 : p;
        int n = 0;
        const auto [stop, error] = std::from_chars(digits, word_end, n);
        if (error != std::errc() || stop != word_end)
            break;
        group[filled++] = n;
        if (filled == 4) {
            room(group);
            filled = 0;
        }
        p = word_end;
    }
}

} // namespace

std::vector<std::array<int, 4>> parse_minimap_rooms(const std::string& text)
{
    std::vector<std::array<int, 4>> rooms;
    read_minimap_rooms(text, [&rooms](const std::array<int, 4>& room) { rooms.push_back(room); });
    return rooms;
}

std::uint32_t minimap_normal_colour(std::uint32_t pixel)
{
    pixel &= 0xFFFFFF;
    if (pixel == 0)
        return 0xFF000000;
    if (pixel == 0xFF00FF || pixel == 0x000080)
        return 0;
    return pixel;
}

std::uint32_t minimap_highlight_colour(std::uint32_t pixel)
{
    pixel &= 0xFFFFFF;
    if (pixel == 0)
        return 0xFF000000;
    if (pixel == 0xFF00FF)
        return 0x000080;
    return pixel;
}

minimap_picture load_minimap(const std::string& name)
{
    const std::string image_member = "minimaps/" + name + ".bmp";
    require_safe_resource_name(name, image_member);
    minimap_picture picture;
    // The columns of the picture left of the part that shows.
    int hidden_left = 0;
    {
        std::string bytes;
        // Judged with its read: the making of as many pixels as a picture may have.
        read_data_file(image_member, bytes, minimap_file_bytes, image_member,
                       {.work_after = load_cost{minimap_picture_pixels.most} * load_rates::pixel}, read_need::shown);
        // The pixels' making, and room for both looks of the part that shows,
        // admitted once the headers tell the picture's size.
        const minimap_bmp_size size = read_minimap_bmp_size(bytes);
        const int shown_w = std::min(size.width, shown_width), shown_h = std::min(size.height, shown_height);
        admit_data_work(image_member, load_cost(size.width) * load_cost(size.height) * load_rates::pixel,
                        2 * picture_kept_bytes(shown_w, shown_h), image_member, read_need::shown);
        const multi_array<unsigned int, 2> image = decode_minimap_bmp(bytes);
        picture.width = image.width();
        picture.height = image.height();
        const int w = std::min(picture.width, shown_width), h = std::min(picture.height, shown_height);
        hidden_left = picture.width - w;
        if (w > 0 && h > 0) {
            picture.normal = mirrorpane::bitmap(w, h);
            picture.highlighted = mirrorpane::bitmap(w, h);
            for (int i = 0; i < h; ++i) {
                unsigned int* normal = picture.normal.row_for_write(i);
                unsigned int* highlighted = picture.highlighted.row_for_write(i);
                for (int j = 0; j < w; ++j) {
                    const std::uint32_t pixel = image(hidden_left + j + image.base_x(), i + image.base_y());
                    normal[j] = minimap_normal_colour(pixel);
                    highlighted[j] = minimap_highlight_colour(pixel);
                }
            }
        }
    }

    const std::int64_t shown_pixels = std::int64_t{picture.normal.width()} * picture.normal.height();
    std::int64_t covered = 0;
    const std::string rooms = read_data_text("minimaps/" + name + ".txt", room_file_costs, read_need::shown);
    read_minimap_rooms(rooms, [&](const std::array<int, 4>& rectangle) {
        const std::size_t number = picture.room_count++;
        const auto [x0, y0, x1, y1] = rectangle;
        // Clipped to the shown part, in 64 bits: the corners may be anywhere.
        const std::int64_t left = std::max<std::int64_t>(x0, hidden_left);
        const std::int64_t top = std::max<std::int64_t>(y0, 0);
        const std::int64_t right = std::min<std::int64_t>(std::int64_t{x1} + 1, picture.width);
        const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y1} + 1, picture.normal.height());
        if (right <= left || bottom <= top)
            return;
        // More rooms than pixels can only lie on one another: no minimap is cut so.
        if (std::int64_t(picture.rooms.size()) == shown_pixels)
            throw data_error("more of its rooms show than the " + std::to_string(shown_pixels) + " pixels that show");
        covered += (right - left) * (bottom - top);
        if (covered > minimap_max_shown_room_pixels)
            throw data_error("its rooms that show cover more than " + std::to_string(minimap_max_shown_room_pixels) +
                             " pixels");
        picture.rooms.push_back({number, std::int16_t(left - hidden_left), std::int16_t(top),
                                 std::int16_t(right - left), std::int16_t(bottom - top)});
    });
    picture.rooms.shrink_to_fit();
    // Room for all it keeps, which each read made for its own part.
    admit_data_work(image_member, 0, kept_bytes(picture), image_member, read_need::shown);
    return picture;
}

std::shared_ptr<minimap_picture> cached_minimap(const std::string& name)
{
    minimap_pictures& cache = picture_cache();
    // Only ever drawn: it stays while the screen draws it.
    if (const auto found = cache.loaded.find(name); found != cache.loaded.end() && found->second.value()) {
        found->second.set_shown();
        found->second.mark(kept_bytes(*found->second.value()));
        return found->second.value();
    }
    if (cache.failed.find(name))
        return cache.empty;
    try {
        auto picture = std::make_shared<minimap_picture>(load_minimap(name));
        cached_value<minimap_picture>& entry = cache.loaded.try_emplace(name).first->second;
        entry.set_shown();
        entry.hold(picture, kept_bytes(*picture));
        return picture;
    } catch (const data_waits& e) {
        // Drawn from a later frame: nothing is remembered of the wait. A wait
        // for the data's memory lasts until what is in use goes, which may be
        // never: told, once for the name.
        if (e.memory_full()) {
            static told_places told(told_data_failures);
            tell_once(told, name, log_level::warning, "Minimap '%s' waits: %s; it is drawn as nothing until it is read",
                      cut_text(name), waiting_reason(admission::past_memory_guard));
        }
        return cache.empty;
    } catch (const std::exception& e) {
        // The name may come from a script, as long as a string.
        if (cache.failed.add(name, {}))
            log(log_level::error, "Unable to load minimap '%s': %s", cut_text(name), data_fault_text(e));
    }
    return cache.empty;
}

std::size_t cached_minimap_count()
{
    const auto& loaded = picture_cache().loaded;
    return std::size_t(
        std::count_if(loaded.begin(), loaded.end(), [](const auto& e) { return e.second.value() != nullptr; }));
}

void reset_minimap_cache()
{
    minimap_pictures& cache = picture_cache();
    cache.loaded.clear();
    cache.failed.forget();
}

} // namespace corvane::quorvin

/*
 * Parses the line-based description into plain entries, then turns those entries and the decoded
 * sheets into tileset contents. Parsing needs no image, so frame numbers are checked there only
 * against the range a frame value can hold; whether the image exists is checked in the build step,
 * once all sheets are cut. Entries carry their source line so that these later errors can still
 * point at it. The build step divides by the tile size and relies on the parser having refused
 * sizes below 1.
 */
#include "tileset_description.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

#include <cctype>
#include <charconv>
#include <sstream>

namespace corvane::mktileset {

namespace {

[[noreturn]] void fail(const std::string& file, int line, const std::string& text)
{
    BOOST_THROW_EXCEPTION(data_error(file + ":" + std::to_string(line) + ": " + text));
}

// Accepts a token only if all of it is a number that fits an int: "12a", "" and "+5" fail, while
// "-5" passes, so callers check the range themselves. After a failure value may still have
// changed, as "12a" leaves 12 in it.
bool read_int(const std::string& token, int& value)
{
    const char* end = token.data() + token.size();
    const auto r = std::from_chars(token.data(), end, value);
    return r.ec == std::errc() && r.ptr == end;
}

// A name cannot start with a digit, which is what tells the optional name of a tile from its first
// frame.
bool is_name(const std::string& token)
{
    if (token.empty() || !(std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '_'))
        return false;
    for (char c : token)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// One frame token: "7", "7xy", "0", or a range "2-5" (expanded).
void add_frames(const std::string& token, std::vector<std::uint16_t>& frames, const std::string& file, int line)
{
    // A range takes no suffixes, since "2-5x" fails to read as a number, and it cannot include the
    // empty frame 0. A token such as "-5" also lands here and fails on its empty first half.
    const auto dash = token.find('-');
    if (dash != std::string::npos) {
        int first = 0, last = 0;
        if (!read_int(token.substr(0, dash), first) || !read_int(token.substr(dash + 1), last) || first < 1 ||
            last < first || last > quorvin::frame_image_mask)
            fail(file, line, "bad frame range '" + token + "'");
        for (int i = first; i <= last; ++i)
            frames.push_back(static_cast<std::uint16_t>(i));
        return;
    }
    std::size_t digits = 0;
    while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
        ++digits;
    int image = 0;
    if (digits == 0 || !read_int(token.substr(0, digits), image) || image > quorvin::frame_image_mask)
        fail(file, line, "bad frame '" + token + "'");
    std::uint16_t value = static_cast<std::uint16_t>(image);
    // Each suffix toggles its bit, so the order does not matter and a repeated one cancels out:
    // "7xx" is the same as "7".
    for (std::size_t i = digits; i < token.size(); ++i) {
        switch (token[i]) {
        case 'x': value ^= quorvin::frame_mirror_x; break;
        case 'y': value ^= quorvin::frame_mirror_y; break;
        case 't': value ^= quorvin::frame_turn; break;
        default: fail(file, line, "bad frame '" + token + "' (suffixes are x, y and t)");
        }
    }
    frames.push_back(value);
}

} // namespace

tileset_description parse_tileset_description(const std::string& text, const std::string& file)
{
    tileset_description d;
    d.file = file;
    std::istringstream lines(text);
    std::string raw;
    int line = 0;
    std::map<int, int> seen; // tile number -> line
    // Both tile commands add through here, so a number given once by "tile" and again within a
    // "tiles" range is caught.
    auto add_tile = [&](tile_entry t) {
        if (t.number < 0 || t.number > 65535)
            fail(file, t.line, "tile number " + std::to_string(t.number) + " is outside 0..65535");
        if (auto it = seen.find(t.number); it != seen.end())
            fail(file, t.line,
                 "tile " + std::to_string(t.number) + " is already given on line " + std::to_string(it->second));
        seen[t.number] = t.line;
        if (!t.name.empty()) {
            if (!d.names.emplace(t.name, t.number).second)
                fail(file, t.line, "tile name '" + t.name + "' is used twice");
        }
        d.tiles.push_back(std::move(t));
    };
    while (std::getline(lines, raw)) {
        // Counted before blank and comment lines are skipped, so that messages match the line
        // numbers of an editor.
        ++line;
        if (const auto hash = raw.find('#'); hash != std::string::npos)
            raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        const std::string& command = w[0];
        if (command == "size") {
            // The size is only stored here and used after parsing, so its line may stand before or
            // after the sheets; if repeated, the last one holds.
            if (w.size() != 3 || !read_int(w[1], d.tile_width) || !read_int(w[2], d.tile_height) || d.tile_width < 1 ||
                d.tile_height < 1 || d.tile_width > 4096 || d.tile_height > 4096)
                fail(file, line, "expected 'size WIDTH HEIGHT' (1..4096)");
        } else if (command == "sheet") {
            sheet_entry s;
            s.line = line;
            if (w.size() == 2) {
                // The count stays at -1, meaning every cell. A written negative count is refused
                // below, so -1 cannot come from the text.
                s.name = w[1];
            } else if (w.size() == 4 && w[2] == "count" && read_int(w[3], s.count) && s.count >= 0) {
                s.name = w[1];
            } else {
                fail(file, line, "expected 'sheet NAME [count N]'");
            }
            d.sheets.push_back(s);
        } else if (command == "tile") {
            tile_entry t;
            t.line = line;
            if (w.size() < 3 || !read_int(w[1], t.number))
                fail(file, line, "expected 'tile NUMBER [NAME] FRAME...'");
            std::size_t i = 2;
            // The size check above guarantees w[2]. "attribute=2" is not taken for a name because
            // of its '='.
            if (is_name(w[i]))
                t.name = w[i++];
            for (; i < w.size(); ++i) {
                // True only when the word starts with "attribute="; 10 is the length of that
                // prefix. The attribute may stand anywhere among the frames.
                if (w[i].rfind("attribute=", 0) == 0) {
                    int a = 0;
                    if (!read_int(w[i].substr(10), a) || a < 0 || a > 255)
                        fail(file, line, "bad attribute '" + w[i] + "'");
                    t.attribute = static_cast<std::uint8_t>(a);
                } else {
                    add_frames(w[i], t.frames, file, line);
                }
            }
            if (t.frames.empty())
                fail(file, line, "tile " + std::to_string(t.number) + " has no frames");
            add_tile(std::move(t));
        } else if (command == "tiles") {
            int first = 0, last = 0, image = 0;
            // With any number of words but four, dash becomes npos, and the condition below then
            // stops before it reads w[2] or w[3].
            const auto dash = w.size() == 4 ? w[1].find('-') : std::string::npos;
            if (dash == std::string::npos || w[2] != "from" || !read_int(w[1].substr(0, dash), first) ||
                !read_int(w[1].substr(dash + 1), last) || !read_int(w[3], image) || last < first || image < 1)
                fail(file, line, "expected 'tiles FIRST-LAST from IMAGE'");
            for (int n = first; n <= last; ++n) {
                tile_entry t;
                t.line = line;
                t.number = n;
                // For "tiles 4-9 from 10", tile 6 gets image 10 + (6 - 4) = 12. Going through
                // add_frames applies the same upper limit as a written frame.
                add_frames(std::to_string(image + (n - first)), t.frames, file, line);
                add_tile(std::move(t));
            }
        } else {
            fail(file, line, "unknown command '" + command + "'");
        }
    }
    // An accepted size is at least 1, so 0 means that no size line was seen.
    if (d.tile_width == 0)
        fail(file, line, "no 'size' line");
    return d;
}

quorvin::tileset_contents build_tileset(const tileset_description& d, const sheet_loader& load_sheet)
{
    quorvin::tileset_contents t;
    t.version = quorvin::current_tileset_version;
    t.tile_width = d.tile_width;
    t.tile_height = d.tile_height;
    for (const auto& s : d.sheets) {
        const multi_array<unsigned int, 2> sheet = load_sheet(s.name);
        if (sheet.width() % d.tile_width != 0 || sheet.height() % d.tile_height != 0)
            fail(d.file, s.line,
                 "sheet '" + s.name + "' is " + std::to_string(sheet.width()) + " x " + std::to_string(sheet.height()) +
                     ", not a multiple of the tile size " + std::to_string(d.tile_width) + " x " +
                     std::to_string(d.tile_height));
        const int columns = sheet.width() / d.tile_width;
        const int cells = columns * (sheet.height() / d.tile_height);
        if (s.count > cells)
            fail(d.file, s.line,
                 "sheet '" + s.name + "' has " + std::to_string(cells) + " cells, not " + std::to_string(s.count));
        const int take = s.count < 0 ? cells : s.count;
        for (int cell = 0; cell < take; ++cell) {
            // Cells run left to right, then down. With 4 columns of 32 x 32 cells, cell 6 is
            // column 2 of row 1 and starts 64 right of and 32 below the sheet's base corner.
            const int x0 = sheet.base_x() + (cell % columns) * d.tile_width;
            const int y0 = sheet.base_y() + (cell / columns) * d.tile_height;
            std::vector<std::uint32_t> image;
            image.reserve(std::size_t(d.tile_width) * std::size_t(d.tile_height));
            for (int y = 0; y < d.tile_height; ++y)
                for (int x = 0; x < d.tile_width; ++x)
                    image.push_back(sheet(x0 + x, y0 + y));
            // Numbering runs on across sheets: if the first one gives 8 images, the second starts
            // at image 9. Reordering sheet lines therefore changes what the frames show.
            t.images.push_back(std::move(image));
        }
    }
    if (t.images.size() > quorvin::frame_image_mask)
        fail(d.file, 0, std::to_string(t.images.size()) + " images, more than frame values can name");
    for (const auto& e : d.tiles) {
        for (std::uint16_t f : e.frames) {
            const std::size_t image = f & quorvin::frame_image_mask;
            // Images are numbered from 1, so a number equal to the size is the last image, and 0,
            // the empty frame, passes.
            if (image > t.images.size())
                fail(d.file, e.line,
                     "tile " + std::to_string(e.number) + " names image " + std::to_string(image) + " of " +
                         std::to_string(t.images.size()));
        }
        // Tiles may come in any order. Numbers skipped on the way become empty slots: tiles 0 and
        // 5 alone give six slots.
        if (std::size_t(e.number) >= t.tiles.size())
            t.tiles.resize(std::size_t(e.number) + 1);
        t.tiles[std::size_t(e.number)] = quorvin::tile_record{e.frames, e.attribute};
    }
    return t;
}

} // namespace corvane::mktileset

/*
 * Builds a tile map from its text source in two passes. The first goes through the lines with a
 * small state machine, filling a legend indexed by character and collecting the grids as plain
 * strings. The second takes the size from the first grid, creates all cells, and applies each
 * grid's characters through the finished legend. A legend may therefore stand after the grids that
 * use it. The first error found ends the build with a file and line.
 */
#include "map_source.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

#include <array>
#include <cctype>
#include <charconv>
#include <sstream>
#include <vector>

namespace corvane::mkmap {

namespace {

[[noreturn]] void fail(const std::string& file, int line, const std::string& text)
{
    BOOST_THROW_EXCEPTION(data_error(file + ":" + std::to_string(line) + ": " + text));
}

// Succeeds only if the whole token is a decimal or 0x number that fits an int, so "12a" fails.
// Negative numbers pass, and the callers check the range.
bool read_number(const std::string& token, int& value)
{
    int base = 10;
    std::size_t start = 0;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        base = 16;
        start = 2;
    }
    const char* end = token.data() + token.size();
    const auto r = std::from_chars(token.data() + start, end, value, base);
    return r.ec == std::errc() && r.ptr == end && start < token.size();
}

// What one character puts into a cell. The optional members tell "not mentioned" from 0: code=0
// overwrites an earlier map code, while a missing code leaves it alone. The plain members need no
// such distinction, because OR-ing in 0 changes nothing.
struct legend_entry {
    std::optional<int> tile; // 0-based tile number
    int solid = 0;
    int flags = 0;
    std::optional<int> code;
    std::optional<int> split;
};

struct grid {
    int layer = -1; // -1: the codes grid
    // The line of the grid's heading, from which error positions are worked out.
    int line = 0;
    std::vector<std::string> rows;
};

std::vector<std::string> split_words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;)
        w.push_back(x);
    return w;
}

} // namespace

// Takes the first line of two words that begins with "tileset" and checks nothing else, so it
// gives a name even for a source that build_map would refuse.
std::string source_tileset(const std::string& text)
{
    std::istringstream lines(text);
    for (std::string raw; std::getline(lines, raw);) {
        const auto w = split_words(raw);
        if (w.size() == 2 && w[0] == "tileset")
            return w[1];
    }
    return {};
}

quorvin::tile_map_contents build_map(const std::string& text, const std::string& file, const tile_namer& names)
{
    // One slot for each byte value, so any character of a row can be looked up directly; an empty
    // slot means the character is not in the legend.
    std::array<std::optional<legend_entry>, 256> legend;
    legend[static_cast<unsigned char>('.')] = legend_entry{};
    quorvin::tile_map_contents m;
    std::vector<grid> grids;
    enum { top, in_legend, in_grid } state = top;
    std::istringstream lines(text);
    std::string raw;
    int line = 0;
    bool have_tileset = false;
    int default_split = 0;
    while (std::getline(lines, raw)) {
        ++line;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        const auto w = split_words(raw);
        if (w.empty())
            continue;
        // A keyword as first word ends the open grid or legend, so it is looked for before the
        // line is taken as a row.
        const bool keyword =
            w[0] == "tileset" || w[0] == "legend" || w[0] == "layer" || w[0] == "codes" || w[0] == "front_split";
        if (state == in_grid && !keyword) {
            // A grid row: inside grids "#" is a cell character, not a comment.
            if (w.size() != 1 || raw[0] == ' ')
                fail(file, line, "grid rows start in the first column and hold no blanks");
            grids.back().rows.push_back(w[0]);
            continue;
        }
        // In the legend an indented "#" is an entry for that character, as in "  #  tile=rock",
        // and only a "#" in the first column starts a comment.
        if (w[0][0] == '#' && (state != in_legend || raw[0] == '#'))
            continue;
        if (w[0] == "tileset" && w.size() == 2) {
            m.tileset = w[1];
            have_tileset = true;
            // Leaving the legend state means that indented entries are no longer accepted until
            // the next "legend" line.
            state = top;
        } else if (w[0] == "front_split" && w.size() == 2) {
            if (!read_number(w[1], default_split) || default_split < 0 || default_split > 4)
                fail(file, line, "front split " + w[1] + " is outside 0..4");
            state = top;
        } else if (w[0] == "legend" && w.size() == 1) {
            state = in_legend;
        } else if (w[0] == "layer" && w.size() == 2) {
            int layer = 0;
            if (!read_number(w[1], layer) || layer < 0 || layer > 3)
                fail(file, line, "layers are 0 to 3");
            grids.push_back(grid{layer, line, {}});
            state = in_grid;
        } else if (w[0] == "codes" && w.size() == 1) {
            grids.push_back(grid{-1, line, {}});
            state = in_grid;
        } else if (state == in_legend && raw.find_first_not_of(' ') != 0 && w[0].size() == 1) {
            const unsigned char c = static_cast<unsigned char>(w[0][0]);
            // Through the unsigned type, bytes above 127 fail here too and don't turn up as
            // negative values.
            if (c <= ' ' || c >= 127)
                fail(file, line, "legend characters are printable ASCII");
            // Each entry starts afresh: a second line for the same character replaces the first
            // and keeps none of its values. This holds for the predefined "." as well.
            legend_entry e;
            for (std::size_t i = 1; i < w.size(); ++i) {
                const auto eq = w[i].find('=');
                if (eq == std::string::npos)
                    fail(file, line, "expected KEY=VALUE, not '" + w[i] + "'");
                const std::string key = w[i].substr(0, eq);
                const std::string value = w[i].substr(eq + 1);
                int n = 0;
                // Every value is tried as a number first. Only a tile may fall back to a name, so
                // a tile name that reads as a number is taken as that number, and without a namer
                // every name is unknown.
                const bool number = read_number(value, n);
                if (key == "tile") {
                    if (number) {
                        // Cells hold the tile number plus one in 16 bits, so 65534 is the largest
                        // that fits: it is stored as 65535.
                        if (n < 0 || n > 65534)
                            fail(file, line, "tile number " + value + " is outside 0..65534");
                        e.tile = n;
                    } else if (auto named = names ? names(value) : std::nullopt) {
                        e.tile = *named;
                    } else {
                        fail(file, line, "unknown tile '" + value + "'");
                    }
                } else if (!number || n < 0 || n > 255) {
                    // This check comes before the key is compared, so an unknown key with a bad
                    // value is reported for its value.
                    fail(file, line, "expected a number 0..255 for " + key + ", not '" + value + "'");
                } else if (key == "solid") {
                    e.solid = n;
                } else if (key == "flags") {
                    e.flags = n;
                } else if (key == "code") {
                    e.code = n;
                } else if (key == "split") {
                    if (n > 4)
                        fail(file, line, "front split " + value + " is outside 0..4");
                    e.split = n;
                } else {
                    fail(file, line, "unknown key '" + key + "'");
                }
            }
            legend[c] = e;
        } else {
            fail(file, line, "unexpected line '" + raw + "'");
        }
    }
    if (!have_tileset)
        fail(file, line, "no 'tileset' line");
    if (grids.empty())
        fail(file, line, "no grid");
    // The first grid sets the size that all others must match. With no rows the map is 0 × 0 and
    // has no cells.
    m.height = int(grids[0].rows.size());
    m.width = m.height ? int(grids[0].rows[0].size()) : 0;
    quorvin::tile_map_cell blank_cell;
    // The default is applied after all lines are read, so a front_split line counts wherever it
    // stands, and the last one wins.
    blank_cell.front_split = static_cast<std::uint8_t>(default_split);
    m.cells.assign(std::size_t(m.width) * std::size_t(m.height), blank_cell);
    // Grids apply in the order of the source and not by layer number, which decides whose map code
    // or front split a cell keeps.
    for (const auto& g : grids) {
        if (int(g.rows.size()) != m.height)
            fail(file, g.line,
                 "grid of " + std::to_string(g.rows.size()) + " rows, the first has " + std::to_string(m.height));
        for (int r = 0; r < m.height; ++r) {
            const std::string& row = g.rows[std::size_t(r)];
            if (int(row.size()) != m.width)
                fail(file, g.line + 1 + r,
                     "row of " + std::to_string(row.size()) + " characters, the map is " + std::to_string(m.width) +
                         " wide");
            for (int col = 0; col < m.width; ++col) {
                const auto& e = legend[static_cast<unsigned char>(row[std::size_t(col)])];
                if (!e)
                    fail(file, g.line + 1 + r,
                         std::string("character '") + row[std::size_t(col)] + "' is not in the legend");
                // Cells are stored row by row: in a map 6 wide, column 3 of row 1 is cell 3 + 1 *
                // 6 = 9.
                auto& cell = m.cells[std::size_t(col) + std::size_t(r) * std::size_t(m.width)];
                // A "codes" grid has layer -1 and so places no tile. Tile 4 is stored as 5,
                // because 0 stands for an empty layer; a character without a tile leaves the layer
                // as it was.
                if (g.layer >= 0 && e->tile)
                    cell.layers[std::size_t(g.layer)] = static_cast<std::uint16_t>(*e->tile + 1);
                // Bits can only be added: solid=1 in one grid and solid=4 in another give 5, and
                // no later grid can clear them.
                cell.solidity |= static_cast<std::uint8_t>(e->solid);
                cell.tile_flags |= static_cast<std::uint8_t>(e->flags);
                if (e->code)
                    cell.map_code = static_cast<std::uint8_t>(*e->code);
                if (e->split)
                    cell.front_split = static_cast<std::uint8_t>(*e->split);
            }
        }
    }
    return m;
}

} // namespace corvane::mkmap

/*
 * Turns the text of missile kinds into a table, then answers how big a kind's box is and how its
 * sprite is turned in flight. Reading stores the numbers as written. The box is worked out at the
 * first ask, because it may need the sprite's tileset, and is then kept in the kind. The draw
 * flags depend on the kind's flags and the velocity alone, so nothing is kept for them.
 */
#include "engine/entities/missile_kinds.hpp"

#include "engine/entities/kind_file.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/tileset.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/token_stream.hpp"

#include <algorithm>
#include <cstdint>

namespace corvane::quorvin {

// While the tileset's read waits, both sides stay at -1, even one that the text gives, so the
// getters report 0 and call here again. Otherwise a width of 12 without a height on a 32 × 48 tile
// gives 12 × 48. Without a tileset name a missing side becomes 0.
void missile_kind::find_box()
{
    int tile_width = 0;
    int tile_height = 0;
    if ((width < 1 || height < 1) && !sprite.tileset_name().empty()) {
        // Read when asked, as the world's state is; while the read waits
        // (told once) the box is empty, and is asked for again next time.
        const auto tileset = tileset_to_measure(sprite.tileset_name());
        if (!tileset) {
            box_width_ = box_height_ = -1;
            return;
        }
        tile_width = tileset->tile_width();
        tile_height = tileset->tile_height();
    }
    box_width_ = width >= 1 ? width : tile_width;
    box_height_ = height >= 1 ? height : tile_height;
}

int missile_kind::box_width()
{
    if (box_width_ < 0)
        find_box();
    return std::max(box_width_, 0);
}

int missile_kind::box_height()
{
    if (box_height_ < 0)
        find_box();
    return std::max(box_height_, 0);
}

namespace {

// One property line of a block.
void read_property(token_stream& in, missile_kind& kind)
{
    // Taken before the word is read, so that the error for an unknown property points at the word
    // itself.
    const token* at = in.position();
    const std::string word = in.read_word();
    if (word == "appearance") {
        std::string name = in.read_word();
        const int index = in.read_int();
        kind.sprite = appearance(std::move(name), index, 0);
    } else if (word == "damage") {
        kind.damage = in.read_int();
        kind.damage_type =
            in.is_kind(token_type::WORD) ? game::damage_type_from_name(in.read_word()) : int{damage_type::physical};
    } else if (word == "width") {
        kind.width = in.read_int();
    } else if (word == "height") {
        kind.height = in.read_int();
    } else if (word == "gravity") {
        kind.flags |= missile_kind::gravity;
    } else if (word == "float") {
        kind.flags |= missile_kind::floats;
    } else if (word == "underwater") {
        kind.flags |= missile_kind::underwater;
    } else if (word == "rotate") {
        kind.flags |= missile_kind::rotate;
    } else if (word == "mirror") {
        while (in.is_kind(token_type::WORD)) {
            const std::string how = in.read_word();
            if (how == "horiz")
                kind.flags |= missile_kind::mirror_h;
            else if (how == "vert")
                kind.flags |= missile_kind::mirror_v;
            else
                tell_text_error("Illegal type of missile mirroring: " + how);
        }
        // Tests the flags gathered so far, so a bare line means horizontal, while one that names
        // vert stays vertical.
        if ((kind.flags & (missile_kind::mirror_h | missile_kind::mirror_v)) == 0)
            kind.flags |= missile_kind::mirror_h;
    } else {
        throw parse_error(*at, "Illegal missile property: '" + word + "'");
    }
    in.expect_newline();
}

} // namespace

missile_kind_table read_missile_kinds(const std::string& text)
{
    return read_kind_table<missile_kind_table>("missiles.txt", [&] {
        token_vector tokens;
        tokenize(text, "missiles.txt", tokens);
        token_stream in(tokens);
        missile_kind_table table;
        while (!in.at_end()) {
            // A copy to return to: after a bad header the entry is skipped from its start, however
            // far the reading had got.
            const token_stream header = in;
            try {
                in.expect_keyword("missile");
                missile_kind kind;
                kind.name = in.read_word();
                if (table.index.count(kind.name) != 0)
                    in.fail("Duplicate missile name");
                in.expect_symbol(":");
                token_stream block = in.read_block();
                while (!block.at_end()) {
                    try {
                        read_property(block, kind);
                    } catch (const parse_error& e) {
                        tell_text_error(e.what());
                        if (!skip_entry(block))
                            break;
                    }
                }
                // The index is the position that push_back fills next, and the name is copied
                // before the kind is moved from.
                table.index.emplace(kind.name, static_cast<int>(table.kinds.size()));
                table.kinds.push_back(std::move(kind));
            } catch (const parse_error& e) {
                tell_text_error(e.what());
                in = header;
                if (!skip_entry(in))
                    break;
            }
        }
        return table;
    });
}

// Picks four flag sets by the flight's main axis, then one of them by mirroring. With rotate, (3,
// -5) is mostly vertical, so the base is 0x100; a tie such as (4, 4) counts as horizontal.
int missile_draw_flags(int kind_flags, int dx, int dy)
{
    // The base, vertically mirrored, horizontally mirrored and both.
    struct candidates {
        int a, b, c, d;
    };
    // Widened before negating, since the negative of the lowest int does not fit an int.
    const std::int64_t ax = dx < 0 ? -std::int64_t{dx} : dx;
    const std::int64_t ay = dy < 0 ? -std::int64_t{dy} : dy;
    candidates f;
    if ((kind_flags & missile_kind::rotate) == 0 || (ax >= ay && dx >= 0))
        f = {0x000, 0x080, 0x040, 0x0C0};
    else if (ax >= ay)
        f = {0x0C0, 0x040, 0x080, 0x000};
    else if (dy <= 0)
        f = {0x100, 0x180, 0x140, 0x1C0};
    else
        f = {0x1C0, 0x140, 0x180, 0x100};
    // Moves the horizontal pair into a and b, so that the vertical step below picks the doubly
    // mirrored set: without rotate, (-1, -1) under both mirror flags gives 0x040 here, then 0x0C0.
    if ((kind_flags & missile_kind::mirror_h) != 0 && dx < 0) {
        f.a = f.c;
        f.b = f.d;
    }
    if ((kind_flags & missile_kind::mirror_v) != 0 && dy < 0)
        f.a = f.b;
    return f.a;
}

} // namespace corvane::quorvin

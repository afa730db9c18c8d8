/*
 * Turns the text of "particles.txt" into the table of particle kinds and gives each kind the size
 * of its sprite. The text is split into tokens first; each header then opens a block whose lines
 * fill one kind, and the three fade ages are worked out once the block is read, since frames and
 * fade_frames may stand in any order. The sprite size is no part of the reading: it is measured
 * when first asked for and kept in the kind.
 */
#include "engine/entities/particle_kinds.hpp"

#include "engine/entities/kind_file.hpp"
#include "engine/game/tileset.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/token_stream.hpp"

#include <algorithm>
#include <limits>

namespace corvane::quorvin {

// A size of -1 means not measured yet and makes the getters call here again; 0 is a final answer,
// so a kind without a sprite is not looked up twice.
void particle_kind::find_sprite_size()
{
    sprite_width_ = sprite_height_ = 0;
    if (sprite.tileset_name().empty())
        return;
    // Read when asked, as the world's state is; while the read waits (told
    // once) the sprite has no size, and is asked for again next time.
    const auto tileset = tileset_to_measure(sprite.tileset_name());
    if (!tileset) {
        sprite_width_ = sprite_height_ = -1;
        return;
    }
    sprite_width_ = tileset->tile_width();
    sprite_height_ = tileset->tile_height();
}

int particle_kind::sprite_width()
{
    if (sprite_width_ < 0)
        find_sprite_size();
    return std::max(sprite_width_, 0);
}

int particle_kind::sprite_height()
{
    if (sprite_height_ < 0)
        find_sprite_size();
    return std::max(sprite_height_, 0);
}

namespace {

// One property line of a block.
void read_property(token_stream& in, particle_kind& kind)
{
    const token* at = in.position();
    const std::string word = in.read_word();
    if (word == "appearance")
        kind.sprite = parse_appearance(in);
    else if (word == "frames")
        kind.frames = in.read_int();
    else if (word == "fade_frames")
        kind.fade_frames = in.read_int();
    else if (word == "gravity")
        kind.gravity = in.read_int();
    else if (word == "friction")
        kind.friction = in.read_int();
    else if (word == "z")
        kind.z = in.read_int();
    else if (word == "bounce")
        kind.bounce = in.read_int();
    else
        throw parse_error(*at, "Illegal particle_property: '" + word + "'"); // the stored text
    in.expect_newline();
}

// The age at which parts/of of the fade-out is still to come. With frames 30 and fade_frames 9 the
// three calls give 27, 24 and 21, so the fade starts at 21. The sum is done in 64 bits and clamped
// because both numbers come straight from the text.
int fade_step(int frames, int fade_frames, int parts, int of)
{
    const std::int64_t step = std::int64_t{frames} - std::int64_t{fade_frames} * parts / of;
    return static_cast<int>(
        std::clamp<std::int64_t>(step, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

particle_kind_table read_particle_kinds(const std::string& text)
{
    return read_kind_table<particle_kind_table>("particles.txt", [&] {
        token_vector tokens;
        tokenize(text, "particles.txt", tokens);
        token_stream in(tokens);
        particle_kind_table kinds;
        while (!in.at_end()) {
            // The stream is copied before the header is read, so that after an error the reader
            // can go back and skip the entry from its first token.
            const token_stream header = in;
            try {
                in.expect_keyword("particle");
                auto kind = std::make_shared<particle_kind>();
                kind->name = in.read_word();
                if (kinds.count(kind->name) != 0)
                    in.fail("Duplicate particle name");
                in.expect_symbol(":");
                token_stream block = in.read_block();
                while (!block.at_end()) {
                    try {
                        read_property(block, *kind);
                    } catch (const parse_error& e) {
                        tell_text_error(e.what());
                        if (!skip_entry(block))
                            break;
                    }
                }
                kind->fade_step1 = fade_step(kind->frames, kind->fade_frames, 1, 3);
                kind->fade_step2 = fade_step(kind->frames, kind->fade_frames, 2, 3);
                kind->fade_start = fade_step(kind->frames, kind->fade_frames, 1, 1);
                kinds.emplace(kind->name, std::move(kind));
            } catch (const parse_error& e) {
                tell_text_error(e.what());
                in = header;
                if (!skip_entry(in))
                    break;
            }
        }
        return kinds;
    });
}

} // namespace corvane::quorvin

#pragma once
// What one file of the data costs, all its reads together, judged before it
// is read: from what the archive's index tells of how it is stored
// (member_facts: its size, its stored bytes, xz or raw) and what its reader
// learns of it first (its header: a tileset's images, a module's patterns,
// channels and samples, a text's bytes), with what is made of it (pixels,
// images and tiles, a decoded clip, a player) and its other reads (a
// module's headers read from its first bytes). A kind's bounds say what the
// game may keep of one file (engine/script/game_bounds.hpp); a file within
// them is refused for time only here, by what its own reads cost: past what
// one file may cost (most_file_load_cost, a second), whatever its kind. Every
// reader of the data judges its files by this, the engine's
// (engine/game/data_file.hpp: tilesets, tile maps, minimaps, texts) and the
// sounds' (audio/engine_sound.hpp: effects, music) alike; its refusal is a
// data_error, the file's fault, told once and remembered as any damaged
// file's.

#include "util/fs/archive.hpp"
#include "util/load_rates.hpp"

#include <optional>
#include <string>

namespace corvane::fs {

// One file's reads together.
struct file_cost {
    // How the archive stores it; none for work made of no file of its own
    // (a tileset's glow, made from one of its images).
    std::optional<member_facts> facts;
    // What its reader makes of it and its reads besides the whole read.
    load_cost work = 0;

    // Its cost as it is stored: its read, and the walk of its stream's
    // headers (made once, and judged with the file whether made already or
    // not, so that what the file is judged to cost does not change with it).
    load_cost as_stored() const { return (facts ? facts->read_cost() + facts->walk_cost : 0) + work; }
    // Its cost stored raw, the cheapest way it can be.
    load_cost stored_raw() const { return (facts ? member_read_cost(facts->size, facts->size, false) : 0) + work; }
};

// Refuses a file whose reads together cost more than one file may: throws
// corvane::data_error "WHAT: costs more than one file may to read (N ns of
// work stored as xz, at most M; R stored raw, as mkres packs it)", with what
// would read it where raw storage would (as mkres packs it, or with its
// --no-compress where it keeps such xz), or "... (N ns of work stored raw, at
// most M)" where nothing would; "WHAT: " is left out for an empty `what`.
void refuse_past_one_file(const file_cost& cost, const std::string& what = {});

} // namespace corvane::fs

#pragma once
// The missile kinds of "missiles.txt" and their reader.
//
//   missile NAME:
//       appearance TILESET INDEX   the sprite (name suffixes apply)
//       damage N [TYPE]            damage; physical when no type follows
//       width N, height N          the box (the sprite's tile size when missing or below 1)
//       gravity                    falls
//       float                      rises in water
//       underwater                 flies under water only
//       rotate                     turned with a mostly vertical flight
//       mirror {horiz | vert}      mirrored with the flight (horiz when neither)
//
// A kind without a damage line deals 0 cold damage. A bad property line is
// logged at error level and skipped; a bad header ("Duplicate missile name"
// among others) is logged and skipped with its block. Main thread only.

#include "engine/game/appearance.hpp"

#include <map>
#include <string>
#include <vector>

namespace corvane::quorvin {

struct missile_kind {
    enum flag_bits : int {
        gravity = 0x01,
        floats = 0x02,
        underwater = 0x04,
        mirror_h = 0x08,
        mirror_v = 0x10,
        rotate = 0x20,
    };

    std::string name;
    appearance sprite;
    int damage = 0;
    int damage_type = 0;
    int flags = 0;
    // As given; below 1 means the sprite's tile size.
    int width = 0;
    int height = 0;

    // The box with the defaults applied (the sprite looked up once, read when
    // asked: tileset_to_measure; empty while its read waits past the hang
    // line or for the data's memory, told once, and looked up again at the
    // next ask) and the offsets to its centre, in pixels.
    int box_width();
    int box_height();
    int x_offset() { return box_width() / 2; }
    int y_offset() { return box_height() / 2; }

private:
    void find_box();
    int box_width_ = -1;
    int box_height_ = -1;
};

struct missile_kind_table {
    // In file order; missiles keep the index.
    std::vector<missile_kind> kinds;
    std::map<std::string, int> index;
};

// The kinds described by the text of "missiles.txt".
missile_kind_table read_missile_kinds(const std::string& text);

// The draw flags of a missile of the kind flying with velocity (dx, dy).
int missile_draw_flags(int kind_flags, int dx, int dy);

} // namespace corvane::quorvin

#pragma once
// The index behind the rectangle queries of the game's spatial list. Queries
// answer exactly what a walk of the list would: the alive entities whose
// collision box overlaps the rectangle strictly, with their box read at the
// time of the query. The index files by position (in a hashed grid) only the
// entities that promise a fixed box no larger than filed_extent on each side
// of their position; every other entity is tested on every query. Positions
// reach the index through the entity's own setters; a change of the list
// (entities added or removed) rebuilds it on the next query. Main thread only.

#include "engine/entities/entity.hpp"

#include <cstdint>
#include <vector>

namespace corvane::quorvin::game {

class spatial_index {
public:
    // Grid cells of 64 pixels; a filed entity's box reaches at most 64 pixels
    // from its position on each side.
    static constexpr int cell_shift = 9;
    static constexpr std::int64_t filed_extent = std::int64_t{1} << cell_shift;

    // The entities of the game's spatial list overlapping [x0, x1) × [y0, y1)
    // (1/8 pixel), in list order.
    std::vector<entity_ref> query(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

    // The same, unordered and unretained: visit(entity&) for each. The visitor
    // must neither change the list nor move entities.
    template <typename F> void visit(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, F&& f)
    {
        for (const std::int32_t slot : matches(x0, y0, x1, y1))
            f(*records_[static_cast<std::size_t>(slot)].e);
    }

    // An entity's position changed (its setters call this through the entity).
    void moved(entity& e) noexcept;

    // Whether an alive entity's box overlaps the rectangle strictly.
    static bool overlaps(entity& e, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

private:
    // One per place in the list, in list order.
    struct record {
        entity* e = nullptr;
        // -1: tested on every query.
        std::int32_t bucket = -1;
        std::int32_t place = 0;
        std::int64_t cx = 0;
        std::int64_t cy = 0;
        // A filed entity's position, kept up to date by its setters, and its
        // fixed box around it, in 1/8 pixel.
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t left = 0;
        std::int64_t right = 0;
        std::int64_t up = 0;
        std::int64_t down = 0;
    };

    static constexpr std::size_t bucket_count = 4096;

    // The record slots of the entities overlapping the rectangle, unordered: the
    // unfiled ones tested through their box operations, those filed in the
    // cells the rectangle could reach through their fixed box. A scratch
    // vector valid until the next call.
    const std::vector<std::int32_t>& matches(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
    void rebuild();
    void file(std::int32_t slot);
    void unfile(std::int32_t slot);
    static std::size_t bucket_of(std::int64_t cx, std::int64_t cy) noexcept;

    std::vector<record> records_;
    std::vector<std::vector<std::int32_t>> buckets_ = std::vector<std::vector<std::int32_t>>(bucket_count);
    std::vector<std::int32_t> unfiled_;
    std::vector<std::int32_t> scratch_;
    // The farthest a filed box reaches from its position (at most filed_extent).
    std::int64_t reach_ = 0;
    // The list version the index was built for; a different one means stale.
    std::uint64_t built_version_ = ~std::uint64_t{0};
    bool built_ = false;
};

// The index of game::state().spatial.
spatial_index& spatial();

} // namespace corvane::quorvin::game

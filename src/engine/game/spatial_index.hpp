#pragma once
// The index behind the rectangle queries of the game's spatial list. Queries
// answer exactly what a walk of the list would: the alive entities whose
// collision box overlaps the rectangle strictly, with their box read at the
// time of the query, less those the query's filter leaves out.
//
// The index keeps the entities in four groups by the two promises never_solid
// and never_damaged, so that a filtered query never looks at a group it
// leaves out: a mover that is not solid passes over every entity that can
// never block it, whatever stands there. Within its group, an entity whose box
// stays within filed_extent of its position is filed by its position in a
// hashed grid: one with a fixed box is tested against the box read when it was
// filed, one that promises a box_reach against its box of the moment. Every
// other entity is tested on every query of its group.
//
// Positions reach the index through the entity's own setters. An entity that
// game::add_object adds joins the index at once, in its place in the list;
// any other change of the list rebuilds the index on the next query.
//
// Every query counts the grid cells it looks at and the records it tests,
// before it looks at them; while a script runs, these tests are charged to its
// step budget at tests_per_step a step, so that a query can never do more
// work than the run has steps left for. A query inside an operation that must
// not stop half done (the crowd test of an entity entering the world) counts
// its tests without raising instead, and the run stops at its next step.
// Outside a script run the charge never stops anything. Main thread only.

#include "engine/entities/entity.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace corvane::quorvin::game {

// How a query charges its tests: before it makes them, raising at the end of
// the budget; or counted without raising (charge_steps_deferred).
enum class query_charge { before, deferred };

class spatial_index {
public:
    // A box in 1/8 pixel: [left, right) × [top, bottom).
    struct box {
        std::int64_t left = 0;
        std::int64_t top = 0;
        std::int64_t right = 0;
        std::int64_t bottom = 0;
    };

    // Grid cells of 64 pixels; a filed entity's box reaches at most 64 pixels
    // from its position on each side.
    static constexpr int cell_shift = 9;
    static constexpr std::int64_t filed_extent = std::int64_t{1} << cell_shift;
    // Tests (cells looked at and records tested) that cost a script one step:
    // a plain script step takes about as long as this many tests. Measured in
    // the release build (bench/world_bench_cap.cpp, "charge/"): a step 3.5 ns,
    // a test 2.5 to 4.5 ns.
    static constexpr std::int64_t tests_per_step = 1;

    // The entities of the game's spatial list overlapping [x0, x1) × [y0, y1)
    // (1/8 pixel) that the filter keeps, in list order.
    std::vector<entity_ref> query(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                  entity_filter filter = entity_filter::all);

    // The same, unordered and unretained: visit(entity&, const box&) for each,
    // with its box as the query read it. The visitor must neither change the
    // list nor move entities.
    template <typename F>
    void visit(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, entity_filter filter, F&& f,
               query_charge charging = query_charge::before)
    {
        for (const match& m : matches(x0, y0, x1, y1, filter, charging))
            f(*records_[static_cast<std::size_t>(m.slot)].e, m.found);
    }

    // An entity's position changed (its setters call this through the entity).
    void moved(entity& e) noexcept;
    // game::add_object put e into the spatial list between `previous` and
    // `next` (null at either end), and changed nothing else.
    void added(entity& e, entity* previous, entity* next);

    // Counts tests that a movement scan made of the tile map's cells, and
    // charges them as the index's own; before they are made.
    void count_tests(std::size_t tests) { charge(tests); }
    // Every test counted since the program started (tests and benchmarks).
    std::uint64_t tests() const noexcept { return tests_; }

private:
    // One per place in the list, in the order the places were made.
    struct record {
        entity* e = nullptr;
        // The place's order in the list: a smaller key comes first.
        std::int64_t key = 0;
        // -1: tested on every query of its group.
        std::int32_t bucket = -1;
        std::int32_t place = 0;
        // Bit 0: may be solid; bit 1: may take damage.
        std::uint8_t group = 0;
        // Filed by a box_reach: the box is read at each test.
        bool live = false;
        std::int64_t cx = 0;
        std::int64_t cy = 0;
        // A filed entity's position, kept up to date by its setters, and the
        // box around it (its fixed box, or its reach on every side), in 1/8 pixel.
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t left = 0;
        std::int64_t right = 0;
        std::int64_t up = 0;
        std::int64_t down = 0;
    };

    // One per combination of the promises.
    struct group {
        // Every record of the group, and those not filed.
        std::vector<std::int32_t> members;
        std::vector<std::int32_t> unfiled;
        std::size_t filed = 0;
        // The farthest a filed box of the group reaches from its position (at most filed_extent).
        std::int64_t reach = 0;
    };

    // A record found by a query, with its box.
    struct match {
        std::int32_t slot = 0;
        box found;
    };

    static constexpr std::size_t bucket_count = 4096;

    // The records of the entities overlapping the rectangle that the filter
    // keeps, unordered. A scratch vector valid until the next call.
    const std::vector<match>& matches(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                      entity_filter filter, query_charge charging = query_charge::before);
    void rebuild();
    // A new record for the entity, with its place's key; filed when it can be.
    void make_record(entity& e, std::int64_t key, bool repeated);
    void file(std::int32_t slot);
    void unfile(std::int32_t slot);
    // The record of an entity in the list; null when it has none.
    const record* record_of(const entity& e) const noexcept;
    // Counts tests, and charges the running script for them.
    void charge(std::size_t tests, query_charge charging = query_charge::before);
    static std::size_t bucket_of(std::uint8_t group, std::int64_t cx, std::int64_t cy) noexcept;

    std::vector<record> records_;
    std::array<group, 4> groups_;
    std::vector<std::vector<std::int32_t>> buckets_ = std::vector<std::vector<std::int32_t>>(bucket_count);
    std::vector<match> scratch_;
    std::uint64_t tests_ = 0;
    // Tests counted but not yet charged: less than a step's worth.
    std::int64_t uncharged_ = 0;
    // The list version the index was built for; a different one means stale.
    std::uint64_t built_version_ = ~std::uint64_t{0};
    bool built_ = false;
    // Some entity stands in the list twice: every change rebuilds.
    bool repeated_ = false;
};

// The index of game::state().spatial.
spatial_index& spatial();

} // namespace corvane::quorvin::game

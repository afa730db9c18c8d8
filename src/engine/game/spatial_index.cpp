#include "engine/game/spatial_index.hpp"

#include "engine/game/game_state.hpp"
#include "engine/script/limits.hpp"

#include <algorithm>
#include <limits>

namespace corvane::quorvin {

// The entity's half of the index: its setters land here.
void entity::update_spatial_slot() noexcept { game::spatial().moved(*this); }

namespace game {

namespace {

// More cells than this in a query: every filed record of the group is tested instead.
constexpr std::int64_t max_query_cells = 256;

// The keys of a rebuilt index lie this far apart; one added between two
// records takes at most insert_step after the first, so that entities added
// one after another at the same place in the list fill the gap slowly.
constexpr std::int64_t key_step = std::int64_t{1} << 32;
constexpr std::int64_t insert_step = std::int64_t{1} << 16;

std::int64_t cell_of(std::int64_t v) noexcept { return v >> spatial_index::cell_shift; }

// The groups a filter keeps, one bit per group (bit 0 of a group: may be
// solid; bit 1: may take damage).
unsigned groups_of(entity_filter filter) noexcept
{
    switch (filter) {
    case entity_filter::solid: return 0b1010;
    case entity_filter::damaged: return 0b1100;
    case entity_filter::solid_or_damaged: return 0b1110;
    default: return 0b1111;
    }
}

// The entity's box as its box operations give it now.
spatial_index::box box_now(entity& e)
{
    spatial_index::box b;
    b.left = std::int64_t{e.x()} - 8 * std::int64_t{e.x_offset()};
    b.right = b.left + 8 * std::int64_t{e.width()};
    b.top = std::int64_t{e.y()} - 8 * std::int64_t{e.y_offset()};
    b.bottom = b.top + 8 * std::int64_t{e.height()};
    return b;
}

} // namespace

spatial_index& spatial()
{
    static spatial_index index;
    return index;
}

std::size_t spatial_index::bucket_of(std::uint8_t group, std::int64_t cx, std::int64_t cy) noexcept
{
    const auto h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
                   static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full ^
                   std::uint64_t{group} * 0x165667B19E3779F9ull;
    return static_cast<std::size_t>(h >> 52) & (bucket_count - 1);
}

void spatial_index::charge(std::size_t tests, query_charge charging)
{
    tests_ += tests;
    uncharged_ += static_cast<std::int64_t>(tests);
    if (uncharged_ < tests_per_step)
        return;
    const std::int64_t steps = uncharged_ / tests_per_step;
    uncharged_ %= tests_per_step;
    if (charging == query_charge::deferred)
        charge_steps_deferred(steps);
    else
        charge_steps(steps);
}

void spatial_index::file(std::int32_t slot)
{
    record& r = records_[static_cast<std::size_t>(slot)];
    r.x = r.e->x();
    r.y = r.e->y();
    r.cx = cell_of(r.x);
    r.cy = cell_of(r.y);
    r.bucket = static_cast<std::int32_t>(bucket_of(r.group, r.cx, r.cy));
    auto& bucket = buckets_[static_cast<std::size_t>(r.bucket)];
    r.place = static_cast<std::int32_t>(bucket.size());
    bucket.push_back(slot);
}

void spatial_index::unfile(std::int32_t slot)
{
    record& r = records_[static_cast<std::size_t>(slot)];
    auto& bucket = buckets_[static_cast<std::size_t>(r.bucket)];
    const std::int32_t last = bucket.back();
    bucket[static_cast<std::size_t>(r.place)] = last;
    records_[static_cast<std::size_t>(last)].place = r.place;
    bucket.pop_back();
    r.bucket = -1;
}

const spatial_index::record* spatial_index::record_of(const entity& e) const noexcept
{
    const auto slot = e.spatial_slot_;
    if (slot < 0 || static_cast<std::size_t>(slot) >= records_.size() || records_[std::size_t(slot)].e != &e)
        return nullptr;
    return &records_[std::size_t(slot)];
}

void spatial_index::make_record(entity& e, std::int64_t key, bool repeated)
{
    const auto slot = static_cast<std::int32_t>(records_.size());
    record r;
    r.e = &e;
    r.key = key;
    r.group = static_cast<std::uint8_t>((e.never_solid() ? 0 : 1) | (e.never_damaged() ? 0 : 2));
    bool filed = false;
    std::int64_t reach = 0;
    // The same entity twice in the list: both records are tested on every query.
    if (!repeated) {
        if (e.fixed_box()) {
            r.left = 8 * std::int64_t{e.x_offset()};
            r.right = 8 * (std::int64_t{e.width()} - e.x_offset());
            r.up = 8 * std::int64_t{e.y_offset()};
            r.down = 8 * (std::int64_t{e.height()} - e.y_offset());
            reach = std::max({r.left, r.right, r.up, r.down, std::int64_t{0}});
            filed = reach <= filed_extent;
        } else if (const std::int64_t promised = e.box_reach(); promised >= 0 && promised <= filed_extent / 8) {
            reach = 8 * promised;
            r.left = r.right = r.up = r.down = reach;
            r.live = true;
            filed = true;
        }
    }
    records_.push_back(r);
    e.spatial_slot_ = slot;
    group& g = groups_[r.group];
    g.members.push_back(slot);
    if (filed) {
        g.reach = std::max(g.reach, reach);
        ++g.filed;
        file(slot);
    } else {
        g.unfiled.push_back(slot);
    }
}

void spatial_index::rebuild()
{
    for (const record& r : records_)
        if (r.bucket >= 0)
            buckets_[static_cast<std::size_t>(r.bucket)].clear();
    records_.clear();
    for (group& g : groups_)
        g = group{};
    repeated_ = false;
    const entity_list& list = state().spatial;
    records_.reserve(list.size());
    std::int64_t key = 0;
    for (const entity_ref& held : list) {
        entity& e = *held;
        const auto slot = static_cast<std::int32_t>(records_.size());
        const auto previous = e.spatial_slot_;
        const bool repeated = previous >= 0 && previous < slot && records_[std::size_t(previous)].e == &e;
        if (repeated) {
            repeated_ = true;
            record& first = records_[std::size_t(previous)];
            if (first.bucket >= 0) {
                unfile(previous);
                --groups_[first.group].filed;
                groups_[first.group].unfiled.push_back(previous);
            }
        }
        make_record(e, key, repeated);
        key += key_step;
    }
    built_version_ = list.version();
    built_ = true;
}

void spatial_index::added(entity& e, entity* previous, entity* next)
{
    // Anything but this one insertion since the index was built: it is rebuilt
    // on the next query. So is an entity already in the list.
    if (!built_ || repeated_ || built_version_ + 1 != state().spatial.version() || record_of(e) != nullptr)
        return;
    const record* before = previous != nullptr ? record_of(*previous) : nullptr;
    const record* after = next != nullptr ? record_of(*next) : nullptr;
    if ((previous != nullptr && before == nullptr) || (next != nullptr && after == nullptr))
        return;
    std::int64_t key = 0;
    if (before != nullptr && after != nullptr) {
        // No key left between the two: the rebuild spreads them out again.
        if (after->key - before->key < 2)
            return;
        key = before->key + std::min((after->key - before->key) / 2, insert_step);
    } else if (before != nullptr) {
        if (before->key > std::numeric_limits<std::int64_t>::max() - key_step)
            return;
        key = before->key + key_step;
    } else if (after != nullptr) {
        if (after->key < std::numeric_limits<std::int64_t>::min() + key_step)
            return;
        key = after->key - key_step;
    }
    make_record(e, key, false);
    built_version_ = state().spatial.version();
}

void spatial_index::moved(entity& e) noexcept
{
    if (!built_ || built_version_ != state().spatial.version())
        return;
    const record* found = record_of(e);
    if (found == nullptr) {
        // Not in the list any more.
        e.spatial_slot_ = -1;
        return;
    }
    const auto slot = e.spatial_slot_;
    record& r = records_[std::size_t(slot)];
    if (r.bucket < 0)
        return;
    r.x = e.x();
    r.y = e.y();
    if (cell_of(r.x) == r.cx && cell_of(r.y) == r.cy)
        return;
    unfile(slot);
    file(slot);
}

const std::vector<spatial_index::match>& spatial_index::matches(std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                                                std::int64_t y1, entity_filter filter,
                                                                query_charge charging)
{
    if (!built_ || built_version_ != state().spatial.version())
        rebuild();
    scratch_.clear();
    const auto overlaps = [&](const box& b) { return b.left < x1 && x0 < b.right && b.top < y1 && y0 < b.bottom; };
    // An entity tested through its box operations: those of an alive one, read now.
    const auto test_now = [&](std::int32_t slot) {
        entity& e = *records_[std::size_t(slot)].e;
        if (!e.alive())
            return;
        if (const box b = box_now(e); overlaps(b))
            scratch_.push_back({slot, b});
    };
    // A filed record at (x, y) with box [x - left, x + right) × [y - up, y +
    // down), the same as its box operations give, overlaps only when x0 -
    // reach < x < x1 + reach (and the same vertically), whatever the order of
    // x0 and x1. One filed by its reach is tested with its box of the moment.
    const auto test_filed = [&](std::int32_t slot) {
        const record& r = records_[std::size_t(slot)];
        if (r.live)
            return test_now(slot);
        const box b{r.x - r.left, r.y - r.up, r.x + r.right, r.y + r.down};
        if (overlaps(b) && r.e->alive())
            scratch_.push_back({slot, b});
    };
    const unsigned wanted = groups_of(filter);
    for (std::uint8_t index = 0; index < groups_.size(); ++index) {
        if ((wanted >> index & 1u) == 0)
            continue;
        const group& g = groups_[index];
        charge(g.unfiled.size(), charging);
        for (const std::int32_t slot : g.unfiled)
            test_now(slot);
        if (g.filed == 0)
            continue;
        const std::int64_t cx0 = cell_of(x0 - g.reach + 1);
        const std::int64_t cx1 = cell_of(x1 + g.reach - 1);
        const std::int64_t cy0 = cell_of(y0 - g.reach + 1);
        const std::int64_t cy1 = cell_of(y1 + g.reach - 1);
        if (cx1 < cx0 || cy1 < cy0)
            continue;
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > max_query_cells) {
            charge(g.members.size(), charging);
            for (const std::int32_t slot : g.members)
                if (records_[std::size_t(slot)].bucket >= 0)
                    test_filed(slot);
            continue;
        }
        for (std::int64_t cy = cy0; cy <= cy1; ++cy)
            for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
                const std::vector<std::int32_t>& bucket = buckets_[bucket_of(index, cx, cy)];
                charge(1 + bucket.size(), charging);
                for (const std::int32_t slot : bucket) {
                    const record& r = records_[std::size_t(slot)];
                    if (r.cx == cx && r.cy == cy && r.group == index)
                        test_filed(slot);
                }
            }
    }
    return scratch_;
}

std::vector<entity_ref> spatial_index::query(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                             entity_filter filter)
{
    std::vector<match> found = matches(x0, y0, x1, y1, filter);
    std::sort(found.begin(), found.end(), [&](const match& a, const match& b) {
        return records_[std::size_t(a.slot)].key < records_[std::size_t(b.slot)].key;
    });
    std::vector<entity_ref> result;
    result.reserve(found.size());
    for (const match& m : found)
        result.emplace_back(records_[std::size_t(m.slot)].e);
    return result;
}

} // namespace game
} // namespace corvane::quorvin

#include "engine/game/spatial_index.hpp"

#include "engine/game/game_state.hpp"

#include <algorithm>

namespace corvane::quorvin {

// The entity's half of the index: its setters land here.
void entity::update_spatial_slot() noexcept { game::spatial().moved(*this); }

namespace game {

namespace {

// More cells than this in a query: every record is tested instead.
constexpr std::int64_t max_query_cells = 256;

std::int64_t cell_of(std::int64_t v) noexcept { return v >> spatial_index::cell_shift; }

} // namespace

spatial_index& spatial()
{
    static spatial_index index;
    return index;
}

bool spatial_index::overlaps(entity& e, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
{
    if (!e.alive())
        return false;
    const std::int64_t left = std::int64_t{e.x()} - 8 * std::int64_t{e.x_offset()};
    if (!(left < x1))
        return false;
    const std::int64_t right = left + 8 * std::int64_t{e.width()};
    if (!(x0 < right))
        return false;
    const std::int64_t top = std::int64_t{e.y()} - 8 * std::int64_t{e.y_offset()};
    const std::int64_t bottom = top + 8 * std::int64_t{e.height()};
    return top < y1 && y0 < bottom;
}

std::size_t spatial_index::bucket_of(std::int64_t cx, std::int64_t cy) noexcept
{
    const auto h =
        static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h >> 52) & (bucket_count - 1);
}

void spatial_index::file(std::int32_t slot)
{
    record& r = records_[static_cast<std::size_t>(slot)];
    r.x = r.e->x();
    r.y = r.e->y();
    r.cx = cell_of(r.x);
    r.cy = cell_of(r.y);
    auto& bucket = buckets_[bucket_of(r.cx, r.cy)];
    r.bucket = static_cast<std::int32_t>(bucket_of(r.cx, r.cy));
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

void spatial_index::rebuild()
{
    for (const record& r : records_)
        if (r.bucket >= 0)
            buckets_[static_cast<std::size_t>(r.bucket)].clear();
    records_.clear();
    unfiled_.clear();
    reach_ = 0;
    const entity_list& list = state().spatial;
    records_.reserve(list.size());
    for (const entity_ref& held : list) {
        entity& e = *held;
        const auto slot = static_cast<std::int32_t>(records_.size());
        // The same entity twice in the list: both records are tested on every query.
        const auto previous = e.spatial_slot_;
        const bool repeated = previous >= 0 && previous < slot && records_[std::size_t(previous)].e == &e;
        records_.push_back(record{&e});
        e.spatial_slot_ = slot;
        bool filed = !repeated && e.fixed_box();
        if (filed) {
            record& r = records_.back();
            r.left = 8 * std::int64_t{e.x_offset()};
            r.right = 8 * (std::int64_t{e.width()} - e.x_offset());
            r.up = 8 * std::int64_t{e.y_offset()};
            r.down = 8 * (std::int64_t{e.height()} - e.y_offset());
            const std::int64_t reach = std::max({r.left, r.right, r.up, r.down});
            filed = reach <= filed_extent;
            if (filed)
                reach_ = std::max(reach_, reach);
        }
        if (repeated && records_[std::size_t(previous)].bucket >= 0) {
            unfile(previous);
            unfiled_.push_back(previous);
        }
        if (filed)
            file(slot);
        else
            unfiled_.push_back(slot);
    }
    built_version_ = list.version();
    built_ = true;
}

void spatial_index::moved(entity& e) noexcept
{
    if (!built_ || built_version_ != state().spatial.version())
        return;
    const auto slot = e.spatial_slot_;
    if (slot < 0 || static_cast<std::size_t>(slot) >= records_.size() || records_[std::size_t(slot)].e != &e) {
        // Not in the list any more.
        e.spatial_slot_ = -1;
        return;
    }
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

const std::vector<std::int32_t>& spatial_index::matches(std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                                        std::int64_t y1)
{
    if (!built_ || built_version_ != state().spatial.version())
        rebuild();
    scratch_.clear();
    for (const std::int32_t slot : unfiled_)
        if (overlaps(*records_[std::size_t(slot)].e, x0, y0, x1, y1))
            scratch_.push_back(slot);
    // The box of a filed entity at (x, y) is [x - left, x + right) × [y - up,
    // y + down), the same as its box operations give; it overlaps only when
    // x0 - reach < x < x1 + reach (and the same vertically), whatever the
    // order of x0 and x1.
    const auto fits = [&](const record& r) {
        return r.x - r.left < x1 && x0 < r.x + r.right && r.y - r.up < y1 && y0 < r.y + r.down && r.e->alive();
    };
    const std::int64_t cx0 = cell_of(x0 - reach_ + 1);
    const std::int64_t cx1 = cell_of(x1 + reach_ - 1);
    const std::int64_t cy0 = cell_of(y0 - reach_ + 1);
    const std::int64_t cy1 = cell_of(y1 + reach_ - 1);
    if (cx1 < cx0 || cy1 < cy0)
        return scratch_;
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > max_query_cells) {
        for (std::size_t slot = 0; slot < records_.size(); ++slot)
            if (records_[slot].bucket >= 0 && fits(records_[slot]))
                scratch_.push_back(static_cast<std::int32_t>(slot));
        return scratch_;
    }
    for (std::int64_t cy = cy0; cy <= cy1; ++cy)
        for (std::int64_t cx = cx0; cx <= cx1; ++cx)
            for (const std::int32_t slot : buckets_[bucket_of(cx, cy)]) {
                const record& r = records_[std::size_t(slot)];
                if (r.cx == cx && r.cy == cy && fits(r))
                    scratch_.push_back(slot);
            }
    return scratch_;
}

std::vector<entity_ref> spatial_index::query(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
{
    std::vector<std::int32_t> slots = matches(x0, y0, x1, y1);
    std::sort(slots.begin(), slots.end());
    std::vector<entity_ref> result;
    result.reserve(slots.size());
    for (const std::int32_t slot : slots)
        result.emplace_back(records_[std::size_t(slot)].e);
    return result;
}

} // namespace game
} // namespace corvane::quorvin

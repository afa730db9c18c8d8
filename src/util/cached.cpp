#include "util/cached.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace corvane {

namespace {

using discarded_list = std::vector<std::shared_ptr<const void>>;

// The process-wide registry: front = least recently marked. The list owns its
// nodes, never the objects.
struct cached_registry {
    std::mutex mutex;
    std::list<cached_base*> objects;
    // The bytes of every registered object.
    std::size_t total = 0;
    std::size_t budget = default_cache_budget;
    // The total that the last trim could not bring within the budget (all the
    // rest in use): marks that add nothing to it walk nothing.
    std::size_t stuck_total = 0;
    // The frame now (cached_base::new_frame), from 1: an object shown in it
    // or the one before keeps what it holds.
    std::uint64_t frame = 1;
    // What releases let go, destroyed once the lock is released.
    discarded_list discarded;
};

cached_registry& registry()
{
    // Never destroyed: cached objects owned by statics made before it (the
    // caches' maps) are destroyed at exit after it would be.
    static cached_registry* const r = new cached_registry;
    return *r;
}

// Holds the registry's lock; what releases discarded under it is moved out
// before the lock goes, into a list that the caller destroys after it.
class registry_lock {
public:
    explicit registry_lock(discarded_list& out) : out_(out), lock_(registry().mutex) {}
    ~registry_lock() { out_.swap(registry().discarded); }
    registry_lock(const registry_lock&) = delete;
    registry_lock& operator=(const registry_lock&) = delete;

private:
    discarded_list& out_;
    std::lock_guard<std::mutex> lock_;
};

} // namespace

cached_base::cached_base() { registry(); }

cached_base::~cached_base()
{
    if (!registered_)
        return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.objects.erase(position_);
    r.total -= bytes_;
    r.stuck_total = std::min(r.stuck_total, r.total);
}

void cached_base::set_cached(bool cached)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (cached && registered_) {
        r.objects.splice(r.objects.end(), r.objects, position_);
        return;
    }
    if (registered_) {
        r.objects.erase(position_);
        r.total -= bytes_;
        r.stuck_total = std::min(r.stuck_total, r.total);
        bytes_ = 0;
        registered_ = false;
    }
    if (cached) {
        r.objects.push_back(this);
        position_ = std::prev(r.objects.end());
        registered_ = true;
    }
}

bool cached_base::is_cached() const
{
    std::lock_guard lock(registry().mutex);
    return registered_;
}

namespace {

// Whether the total and `room` more fit `limit`.
bool fits(const cached_registry& r, std::size_t room, std::size_t limit)
{
    return room <= limit && r.total <= limit - room;
}

// The caller holds the lock. Asks the objects from the front, `kept` excepted,
// until the total and `room` more fit `limit`; true when any let go.
bool trim(cached_registry& r, const cached_base* kept, std::size_t room, std::size_t limit,
          const std::function<bool(cached_base*)>& release)
{
    bool released = false;
    for (auto it = r.objects.begin(); !fits(r, room, limit) && it != r.objects.end();) {
        cached_base* object = *it;
        ++it;
        if (object != kept && release(object))
            released = true;
    }
    return released;
}

} // namespace

void cached_base::set_cached_bytes(std::size_t bytes)
{
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (registered_) {
            r.objects.splice(r.objects.end(), r.objects, position_);
            r.total -= bytes_;
        } else {
            r.objects.push_back(this);
            position_ = std::prev(r.objects.end());
            registered_ = true;
        }
        bytes_ = bytes;
        r.total += bytes;
        r.stuck_total = std::min(r.stuck_total, r.total);
    }
    fit_budget(this, 0, 0);
}

bool cached_base::shown_in_this_or_last_frame() const { return shown_in_ != 0 && shown_in_ + 1 >= registry().frame; }

bool cached_base::kept_in_use() const { return shown_in_this_or_last_frame() || in_use(); }

bool cached_base::let_go()
{
    if (shown_in_this_or_last_frame() || !release_cache())
        return false;
    auto& r = registry();
    r.total -= bytes_;
    r.stuck_total = std::min(r.stuck_total, r.total);
    bytes_ = 0;
    return true;
}

bool cached_base::fit_budget(const cached_base* kept, std::size_t room, std::size_t limit)
{
    auto& r = registry();
    const auto release = [](cached_base* object) { return object->bytes_ != 0 && object->let_go(); };
    // A release may free what keeps other entries in use (a level its maps,
    // a map its tileset): each round's discards are destroyed, outside the
    // lock, before the next round looks again.
    // A mark (no room asked, no limit given) fits the budget.
    const bool marking = room == 0 && limit == 0;
    for (;;) {
        discarded_list doomed;
        registry_lock lock(doomed);
        const std::size_t bound = marking ? r.budget : limit;
        const bool fit = fits(r, room, bound);
        if (fit || (marking && r.total <= r.stuck_total))
            return fit;
        const bool released = trim(r, kept, room, bound, release);
        const bool fits_now = fits(r, room, bound);
        if (!released || fits_now || r.discarded.empty()) {
            if (marking)
                r.stuck_total = r.total > bound ? r.total : 0;
            return fits_now;
        }
    }
}

bool cached_base::make_room(std::size_t bytes)
{
    std::size_t limit = 0;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        limit = r.budget;
    }
    return make_room(bytes, limit);
}

bool cached_base::make_room(std::size_t bytes, std::size_t limit) { return fit_budget(nullptr, bytes, limit); }

std::size_t cached_base::cached_bytes() const
{
    std::lock_guard lock(registry().mutex);
    return bytes_;
}

bool cached_base::purge()
{
    auto& r = registry();
    discarded_list doomed;
    registry_lock lock(doomed);
    std::size_t wanted = (r.objects.size() + 1) / 2;
    bool released = false;
    for (auto it = r.objects.begin(); wanted > 0 && it != r.objects.end();) {
        cached_base* object = *it;
        ++it;
        if (object->let_go()) {
            released = true;
            --wanted;
        }
    }
    return released;
}

std::size_t cached_base::registered_count()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.objects.size();
}

std::size_t cached_base::total_bytes()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.total;
}

std::size_t cached_base::bytes_in_use()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::size_t bytes = 0;
    for (const cached_base* object : r.objects)
        if (object->bytes_ > 0 && object->kept_in_use())
            bytes += object->bytes_;
    return bytes;
}

void cached_base::set_shown()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    shown_in_ = r.frame;
}

bool cached_base::shown_lately() const
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return shown_in_this_or_last_frame();
}

void cached_base::new_frame()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    ++r.frame;
}

std::size_t cached_base::budget()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.budget;
}

void cached_base::set_budget(std::size_t bytes)
{
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.budget = bytes;
        r.stuck_total = 0;
    }
    fit_budget(nullptr, 0, 0);
}

void cached_base::reset_budget() { set_budget(default_cache_budget); }

void cached_base::discard_later(std::shared_ptr<const void> held)
{
    // The caller, release_cache, runs under the lock.
    registry().discarded.push_back(std::move(held));
}

namespace {

// What the holding_reads scopes hold, the outermost's first.
std::vector<std::shared_ptr<const void>>& held_reads()
{
    static std::vector<std::shared_ptr<const void>> held;
    return held;
}

int holding_scopes = 0;

} // namespace

holding_reads::holding_reads() : first_(held_reads().size()) { ++holding_scopes; }

holding_reads::~holding_reads()
{
    --holding_scopes;
    // Moved out first: letting go of one may reach the caches, which may
    // hold more.
    std::vector<std::shared_ptr<const void>> let_go(std::make_move_iterator(held_reads().begin() + first_),
                                                    std::make_move_iterator(held_reads().end()));
    held_reads().resize(first_);
}

void holding_reads::keep(std::shared_ptr<const void> value)
{
    if (holding_scopes > 0 && value)
        held_reads().push_back(std::move(value));
}

} // namespace corvane

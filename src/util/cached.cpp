#include "util/cached.hpp"

#include <algorithm>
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
    // What marks may add before the bytes not in use could pass the budget:
    // the budget less what the last look found not in use (0 when it could
    // not bring that within the budget), less what marks added since, or
    // the budget less the total while the total fits. A mark that adds more,
    // the total past the budget, looks again; the others walk nothing.
    std::size_t unlooked_room = default_cache_budget;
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

// The caller holds the lock. Whether a mark that added `grown` bytes must look
// at what is in use: only once the bytes not in use could pass the budget.
bool must_look(cached_registry& r, std::size_t grown)
{
    if (r.total <= r.budget) {
        // What is not in use is no more than the total.
        r.unlooked_room = std::max(r.unlooked_room - std::min(r.unlooked_room, grown), r.budget - r.total);
        return false;
    }
    if (grown <= r.unlooked_room) {
        r.unlooked_room -= grown;
        return false;
    }
    return true;
}

} // namespace

void cached_base::set_cached_bytes(std::size_t bytes)
{
    auto& r = registry();
    bool look = false;
    {
        std::lock_guard lock(r.mutex);
        const std::size_t before = registered_ ? bytes_ : 0;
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
        look = must_look(r, bytes > before ? bytes - before : 0);
    }
    if (look)
        fit_budget(this, SIZE_MAX);
}

bool cached_base::shown_in_this_or_last_frame() const { return shown_in_ != 0 && shown_in_ + 1 >= registry().frame; }

bool cached_base::kept_in_use() const { return shown_in_this_or_last_frame() || in_use(); }

bool cached_base::let_go()
{
    if (shown_in_this_or_last_frame() || !release_cache())
        return false;
    registry().total -= bytes_;
    bytes_ = 0;
    return true;
}

std::size_t cached_base::fit_budget(const cached_base* kept, std::size_t idle_at_most)
{
    auto& r = registry();
    // A release may free what keeps other entries in use (a level its maps,
    // a map its tileset): each round's discards are destroyed, outside the
    // lock, before the next round looks again. The object marked counts
    // against the budget, in use or not: its user may let it go at once (an
    // effect read for one play, a description for one monster), and what
    // goes out of use is found only at the next look.
    for (;;) {
        discarded_list doomed;
        registry_lock lock(doomed);
        // What an object not in use weighs: its bytes and those it alone
        // keeps in use, which go with it.
        const auto weight = [](const cached_base* object) {
            return object->bytes_ == 0 ? 0 : object->bytes_ + object->bytes_kept_only_for_it();
        };
        const std::size_t room = std::min(idle_at_most, r.budget);
        std::size_t idle = 0;
        for (const cached_base* object : r.objects)
            if (object == kept || !object->kept_in_use())
                idle += weight(object);
        bool released = false;
        for (auto it = r.objects.begin(); idle > room && it != r.objects.end();) {
            cached_base* object = *it;
            ++it;
            const std::size_t bytes = weight(object);
            if (object != kept && bytes != 0 && !object->kept_in_use() && object->let_go()) {
                idle -= bytes;
                released = true;
            }
        }
        r.unlooked_room = idle <= r.budget ? r.budget - idle : 0;
        if (!released || r.discarded.empty())
            return r.total - std::min(r.total, idle) + (kept && kept->kept_in_use() ? weight(kept) : 0);
    }
}

std::size_t cached_base::trim_to_budget() { return fit_budget(nullptr, SIZE_MAX); }

std::size_t cached_base::trim_to(std::size_t idle) { return fit_budget(nullptr, idle); }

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
    // What is not in use goes with what it alone keeps in use (a map its
    // tileset): the rest is in use.
    std::size_t idle = 0;
    for (const cached_base* object : r.objects)
        if (object->bytes_ > 0 && !object->kept_in_use())
            idle += object->bytes_ + object->bytes_kept_only_for_it();
    return r.total - std::min(r.total, idle);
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
        r.unlooked_room = 0;
    }
    fit_budget(nullptr, SIZE_MAX);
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

#include "util/cached.hpp"

#include <mutex>

namespace corvane {

namespace {

// The process-wide registry: front = least recently marked. The list owns its
// nodes, never the objects.
struct cached_registry {
    std::mutex mutex;
    std::list<cached_base*> objects;
};

cached_registry& registry()
{
    // Made by the first cached object's constructor, so it outlives every cached
    // object that is itself a static.
    static cached_registry r;
    return r;
}

} // namespace

cached_base::cached_base() { registry(); }

cached_base::~cached_base()
{
    if (!registered_)
        return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.objects.erase(position_);
}

void cached_base::set_cached(bool cached)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (registered_) {
        r.objects.erase(position_);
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

bool cached_base::purge()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::size_t wanted = (r.objects.size() + 1) / 2;
    bool released = false;
    for (auto it = r.objects.begin(); wanted > 0 && it != r.objects.end();) {
        cached_base* object = *it;
        ++it;
        if (object->release_cache()) {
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

} // namespace corvane

#pragma once
// Objects whose data can be thrown away and rebuilt on demand. They enter one
// process-wide registry ordered by how recently they were marked; a purge asks
// the least recently marked half of them to release what they hold (the SDL
// start's low-memory watch does so).
//
// Every operation but the constructor holds the registry's lock, and the lock is
// not recursive: release_cache runs under it and must not construct-and-mark,
// mark, destroy another cached object or call purge.

#include <cstddef>
#include <list>

namespace corvane {

class cached_base {
public:
    // Takes the object out of the registry; virtual so that deleting a derived
    // object through this base runs the derived destructor.
    virtual ~cached_base();
    cached_base(const cached_base&) = delete;
    cached_base& operator=(const cached_base&) = delete;

    // Registration
    // Cached: moves the object to the back (most recently marked), registering it
    // if needed. Not cached: takes it out of the registry.
    void set_cached(bool cached);
    bool is_cached() const;

    // Purging
    // Asks the least recently marked half of the registered objects (an odd one
    // counted in) to release their data, front to back, until that many said
    // yes or the list ends. Objects stay registered. True when any released.
    static bool purge();
    // The number of registered objects.
    static std::size_t registered_count();

protected:
    // Not registered yet; takes no lock.
    cached_base();

    // Throws away what can be rebuilt; true when something was released.
    virtual bool release_cache() = 0;

private:
    using position = std::list<cached_base*>::iterator;
    position position_;
    bool registered_ = false;
};

} // namespace corvane

#pragma once
// Objects whose data can be thrown away and rebuilt on demand. They enter one
// process-wide registry ordered by how recently they were marked. Each says
// how many bytes it holds, in use or not. The registry bounds what they hold
// beyond what is in use: when the bytes not in use pass the budget, the least
// recently marked of them are asked to let go of what they hold, front to
// back, until the rest fits again. What is in use is never asked, whatever
// it holds, so that a room whose pictures alone pass the budget still keeps
// the budget's worth of what it used a moment ago (an effect between its
// plays, the description of a monster made again).
// What was shown in this frame or the one before (a picture drawn:
// set_shown) counts as in use too, so that nothing the screen draws at every
// frame is let go between two of its draws, whatever the budget; only the
// data's memory guard and hard bound bound what is in use
// (util/data_budget.hpp). Before something new is read, trim_to_budget does
// the same and gives the bytes in use, which the data's memory guard and
// hard bound are held to (util/data_budget.hpp: past them, the read waits or
// is refused). A purge
// asks the least recently marked half of them to release what they hold
// (the SDL start's low-memory watch does so).
//
// Every operation but the constructor holds the registry's lock, and the lock is
// not recursive: release_cache and in_use run under it and must not
// construct-and-mark, mark, destroy another cached object or call purge. What
// a release lets go whose destruction could reach another cached object is
// handed to discard_later, which destroys it once the lock is released.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

namespace corvane {

// The bytes that every cache of what the program reads from its data keeps
// together beyond what is in use, unless set_budget changes it: 256 MiB (the
// engine's table of bounds states its reason). The sample game's rooms, all
// entered and none let go, keep about 6 MB.
inline constexpr std::size_t default_cache_budget = std::size_t{256} << 20;

class cached_base {
public:
    // Takes the object out of the registry; virtual so that deleting a derived
    // object through this base runs the derived destructor.
    virtual ~cached_base();
    cached_base(const cached_base&) = delete;
    cached_base& operator=(const cached_base&) = delete;

    // Registration
    // Cached: moves the object to the back (most recently marked), registering it
    // if needed; its bytes stay. Not cached: takes it and its bytes out of the
    // registry.
    void set_cached(bool cached);
    bool is_cached() const;
    // Marks the object as used now, holding this many bytes, then lets go of the
    // least recently marked others that are not in use until the bytes not in
    // use fit the budget (this object is never asked, and counts against the
    // budget in use or not, as its user may let it go at once). Only a mark
    // that adds bytes, with the total past the budget, looks at what is in
    // use, and only once the marks since the last look added more than the
    // room that look left: a tileset asked for at every frame walks nothing.
    // What came out of use since the last look goes at the next one, and
    // meanwhile the total stays within what was in use then and the budget.
    void set_cached_bytes(std::size_t bytes);
    // The bytes the object holds by its last mark (0 once released).
    std::size_t cached_bytes() const;

    // Showing
    // Marks the object as shown in this frame (a picture drawn): it counts
    // as in use until the frame after this one ends, so that what is drawn
    // at every frame, or every other, is never let go between its draws,
    // whoever holds it meanwhile.
    void set_shown();
    // Whether it was shown in this frame or the one before.
    bool shown_lately() const;
    // A frame begins (data_budget::new_frame): what was shown only in the
    // frame before the one that ended goes out of use.
    static void new_frame();

    // Purging
    // Asks the least recently marked half of the registered objects (an odd one
    // counted in) to release their data, front to back, until that many said
    // yes or the list ends. Objects stay registered. True when any released.
    static bool purge();
    // The number of registered objects.
    static std::size_t registered_count();

    // The budget
    // Lets go of the least recently marked objects that are not in use until
    // the bytes not in use fit the budget, looking at every registered
    // object; gives the bytes in use then (util/data_budget.hpp holds them to
    // the data's memory guard).
    static std::size_t trim_to_budget();
    // As trim_to_budget, down to `idle` bytes not in use where that is less
    // than the budget: what a read of the game's state takes past the data's
    // memory guard comes out of the caches' room first (util/data_budget.hpp).
    static std::size_t trim_to(std::size_t idle);
    // The bytes all registered objects hold.
    static std::size_t total_bytes();
    // The bytes of the registered objects in use now (in_use, or shown
    // lately), but those only what is not in use keeps in use
    // (bytes_kept_only_for_it).
    static std::size_t bytes_in_use();
    // What the registered objects may hold beyond what is in use.
    static std::size_t budget();
    // A new budget, applied at once (tests set a small one); reset_budget gives
    // back default_cache_budget.
    static void set_budget(std::size_t bytes);
    static void reset_budget();

protected:
    // Not registered yet; takes no lock.
    cached_base();

    // Throws away what can be rebuilt; true when something was released. An
    // object in use answers false and keeps what it holds. Its bytes count as
    // 0 afterwards, until it marks itself again.
    virtual bool release_cache() = 0;
    // Whether something besides the registry uses what the object holds, so
    // that release_cache would keep it. Runs under the registry's lock, as
    // release_cache does.
    virtual bool in_use() const = 0;
    // The bytes of other registered objects that only what this one holds
    // keeps in use (a map its tileset, a level its maps): letting it go frees
    // them too, so that they count as not in use with it. Under the
    // registry's lock, as in_use.
    virtual std::size_t bytes_kept_only_for_it() const { return 0; }
    // Keeps the object alive until the registry's lock is released (called
    // from release_cache, whose lock forbids destroying a cached object).
    static void discard_later(std::shared_ptr<const void> held);

private:
    // Lets go of the least recently marked objects not in use but `kept`
    // until the bytes not in use fit `idle` (the budget, or less) or none can
    // let go; gives the bytes in use then.
    static std::size_t fit_budget(const cached_base* kept, std::size_t idle);
    // Under the registry's lock: whether the object was shown in this frame
    // or the one before; whether it keeps what it holds (in use, or shown
    // lately); letting go of it unless it keeps it.
    bool shown_in_this_or_last_frame() const;
    bool kept_in_use() const;
    bool let_go();

    using position = std::list<cached_base*>::iterator;
    position position_;
    std::size_t bytes_ = 0;
    bool registered_ = false;
    // The frame in which it was last shown (0: never).
    std::uint64_t shown_in_ = 0;
};

// While one lives, every value a cache entry takes (cached_value::hold) is
// held besides until the scope ends, in use: what a level read over ticks
// has read stays until its change is made, however the caches fill
// meanwhile. Scopes nest; an inner one lets go of what it held as it ends.
class holding_reads {
public:
    holding_reads();
    ~holding_reads();
    holding_reads(const holding_reads&) = delete;
    holding_reads& operator=(const holding_reads&) = delete;

    // Holds `value` when a scope lives; nothing otherwise.
    static void keep(std::shared_ptr<const void> value);

private:
    std::size_t first_;
};

// One entry of a cache: a shared value that the registry lets go when the
// entry is the value's only holder (or when in_use says it is not in use).
// After that the entry holds nothing, and its cache reads the value again when
// it is next asked for. For the thread that uses the cache.
template <typename T> class cached_value final : public cached_base {
public:
    using in_use_test = bool (*)(const std::shared_ptr<T>& value);
    // The bytes of other cache entries that only the value keeps in use (see
    // bytes_kept_only_for_it).
    using kept_for_it = std::size_t (*)(const std::shared_ptr<T>& value);

    // Holds other owners of the value for its use.
    static bool held_elsewhere(const std::shared_ptr<T>& value) { return value.use_count() > 1; }

    explicit cached_value(in_use_test in_use = &held_elsewhere, kept_for_it kept = nullptr)
        : in_use_(in_use), kept_for_it_(kept)
    {}
    ~cached_value() override = default;

    // The value, or null once it was let go (or before it was held).
    const std::shared_ptr<T>& value() const { return value_; }
    // Holds the value, which keeps `bytes`, as used now (see set_cached_bytes).
    void hold(std::shared_ptr<T> value, std::size_t bytes)
    {
        value_ = std::move(value);
        holding_reads::keep(value_);
        set_cached_bytes(bytes);
    }
    // Marks the value as used now, keeping `bytes` by now.
    void mark(std::size_t bytes) { set_cached_bytes(bytes); }

private:
    bool in_use() const override { return value_ && in_use_(value_); }
    std::size_t bytes_kept_only_for_it() const override { return value_ && kept_for_it_ ? kept_for_it_(value_) : 0; }
    bool release_cache() override
    {
        if (!value_ || in_use_(value_))
            return false;
        // Freeing the value may free other entries' values.
        discard_later(std::shared_ptr<const void>(std::move(value_)));
        value_.reset();
        return true;
    }

    std::shared_ptr<T> value_;
    in_use_test in_use_;
    kept_for_it kept_for_it_;
};

} // namespace corvane

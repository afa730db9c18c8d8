#pragma once
// The most bytes the program's heap held at once while a piece of work ran,
// beyond what it held before: memory the work made, which a first use of it
// touches first. Counted by the sanitizer's allocation hooks, on every
// thread; none without a sanitizer (available() is false). One at a time.

#include <algorithm>
#include <atomic>
#include <cstddef>

extern "C" __attribute__((weak)) int
__sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t), void (*)(const volatile void*));
extern "C" __attribute__((weak)) std::size_t __sanitizer_get_allocated_size(const volatile void*);

namespace corvane::test {

class heap_peak {
public:
    heap_peak()
    {
        static const bool installed = available() && __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
        (void)installed;
        held().store(0);
        peak().store(0);
        counting().store(true);
    }
    ~heap_peak() { counting().store(false); }
    heap_peak(const heap_peak&) = delete;
    heap_peak& operator=(const heap_peak&) = delete;

    static bool available()
    {
        return &__sanitizer_install_malloc_and_free_hooks != nullptr && &__sanitizer_get_allocated_size != nullptr;
    }
    // The most held at once since it was made, beyond what was held then.
    std::size_t bytes() const { return std::size_t(std::max<long long>(0, peak().load())); }

private:
    static std::atomic<long long>& held()
    {
        static std::atomic<long long> n{0};
        return n;
    }
    static std::atomic<long long>& peak()
    {
        static std::atomic<long long> n{0};
        return n;
    }
    static std::atomic<bool>& counting()
    {
        static std::atomic<bool> on{false};
        return on;
    }
    static void on_malloc(const volatile void*, std::size_t size)
    {
        if (!counting().load(std::memory_order_relaxed))
            return;
        const long long now = held().fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
        long long seen = peak().load();
        while (now > seen && !peak().compare_exchange_weak(seen, now)) {
        }
    }
    // What was allocated before it was made and freed while it counts makes
    // room that the work's own allocations fill first: held can go below 0.
    static void on_free(const volatile void* p)
    {
        if (counting().load(std::memory_order_relaxed))
            held().fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)));
    }
};

} // namespace corvane::test

#pragma once
// Self-registering modules: static objects that link themselves into a global
// list before main runs, and that the start-up wrapper starts in ascending
// priority and stops in reverse order.

#include <vector>

namespace corvane {

class auto_init {
public:
    // Registers the entry as pending. `name` (static text, may be null) labels
    // the log lines; lower priorities start earlier, and among equal priorities
    // the entry registered last starts first.
    auto_init(const char* name, int priority);
    auto_init(const auto_init&) = delete;
    auto_init& operator=(const auto_init&) = delete;
    // Unlinks the entry from whichever list holds it.
    virtual ~auto_init();

    // Starts the module; the base does nothing.
    virtual void init();
    // Stops the module; the base does nothing. Must not throw.
    virtual void shutdown();

    // Starts every pending entry in list order, then logs "All systems initialized.".
    // An exception from a module's init leaves at once: that module stays first
    // among the pending, the ones before it stay started.
    static void init_all();
    // Stops every started entry, the most recently started first, then logs
    // "All systems shut down.". Afterwards the pending list has its old order again.
    static void shutdown_all() noexcept;

    // The pending entries in start order, and the started ones newest first.
    static std::vector<const auto_init*> pending_entries();
    static std::vector<const auto_init*> started_entries();

    const char* name() const { return name_; }
    int priority() const { return priority_; }

private:
    auto_init* next_;
    int priority_;
    const char* name_;
};

// A module that owns one T, created by its start and destroyed by its stop.
template <typename T> class auto_init_ptr : public auto_init {
public:
    using auto_init::auto_init;
    ~auto_init_ptr() override = default;

    void init() override { instance_ = new T(); }
    void shutdown() override
    {
        delete instance_;
        instance_ = nullptr;
    }

    // The module's object; null outside the span between start and stop.
    T* get() const { return instance_; }
    T* operator->() const { return instance_; }
    T& operator*() const { return *instance_; }

private:
    T* instance_ = nullptr;
};

} // namespace corvane

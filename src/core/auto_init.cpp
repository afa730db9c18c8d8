/*
 * Keeps registered modules in two singly linked lists threaded through next_, one pending and one
 * started, with an entry in at most one of them. Construction inserts into the pending list by
 * priority, init_all moves entries to the started list, and shutdown_all moves them back.
 */
#include "core/auto_init.hpp"

#include "core/log.hpp"

namespace corvane {

namespace {

// Constant-initialised, so registration works from any static initialiser.
auto_init* pending_head = nullptr;
auto_init* started_head = nullptr;

} // namespace

auto_init::auto_init(const char* name, int priority) : next_(nullptr), priority_(priority), name_(name)
{
    auto_init** link = &pending_head;
    // The strict comparison puts a new entry before its equals: with 10 and 20 pending, a new 20
    // passes the 10 and stops at the old 20.
    while (*link != nullptr && (*link)->priority_ < priority)
        link = &(*link)->next_;
    next_ = *link;
    *link = this;
}

auto_init::~auto_init()
{
    for (auto_init** head : {&pending_head, &started_head}) {
        for (auto_init** link = head; *link != nullptr; link = &(*link)->next_) {
            if (*link == this) {
                *link = next_;
                return;
            }
        }
    }
}

void auto_init::init() {}
void auto_init::shutdown() {}

void auto_init::init_all()
{
    while (pending_head != nullptr) {
        auto_init* entry = pending_head;
        if (entry->name_ != nullptr)
            log(log_level::info, "Initializing %s...", entry->name_);
        // The entry is moved only after init returns, so one that throws is still at the head of
        // the pending list.
        entry->init();
        pending_head = entry->next_;
        entry->next_ = started_head;
        started_head = entry;
    }
    log(log_level::info, "All systems initialized.\n");
}

void auto_init::shutdown_all() noexcept
{
    while (started_head != nullptr) {
        auto_init* entry = started_head;
        if (entry->name_ != nullptr)
            log(log_level::info, "Uninitializing %s...", entry->name_);
        entry->shutdown();
        started_head = entry->next_;
        // Newest first, each pushed to the front: started B, A becomes pending A, B, ahead of
        // entries that never started.
        entry->next_ = pending_head;
        pending_head = entry;
    }
    log(log_level::info, "All systems shut down.\n");
}

std::vector<const auto_init*> auto_init::pending_entries()
{
    std::vector<const auto_init*> out;
    for (const auto_init* e = pending_head; e != nullptr; e = e->next_)
        out.push_back(e);
    return out;
}

std::vector<const auto_init*> auto_init::started_entries()
{
    std::vector<const auto_init*> out;
    for (const auto_init* e = started_head; e != nullptr; e = e->next_)
        out.push_back(e);
    return out;
}

} // namespace corvane

/*
 * Threads statically created entries into a linked list and answers lookups through two maps, one
 * keyed by class id and one by type name. Each constructor pushes its entry at the head without
 * allocating, and each map is built from the list at the first lookup that needs it. An entry
 * constructed after that is in the list but not in the map already built.
 */
#include "engine/script/class_registry.hpp"

#include "core/log.hpp"

#include <map>

namespace corvane::quorvin {

namespace {

// Constant-initialised, so it is null before any registering initialiser runs.
const class_registry_entry* head = nullptr;

std::string without_star(const char* name) { return name[0] == '*' ? name + 1 : name; }

// Built from the whole list on first use.
const std::map<std::string, const class_registry_entry*>& by_type_name()
{
    static const std::map<std::string, const class_registry_entry*> table = [] {
        std::map<std::string, const class_registry_entry*> t;
        // The walk runs from newest to oldest and emplace keeps what is already there, so of two
        // entries with the same name the one registered later wins.
        for (const class_registry_entry* e = head; e; e = e->next)
            if (!t.emplace(without_star(e->type_name), e).second)
                log(log_level::error, "Class '%s' registered twice", without_star(e->type_name));
        return t;
    }();
    return table;
}

const std::map<std::string, const class_registry_entry*>& by_class_id()
{
    static const std::map<std::string, const class_registry_entry*> table = [] {
        std::map<std::string, const class_registry_entry*> t;
        for (const class_registry_entry* e = head; e; e = e->next)
            if (!t.emplace(e->class_id, e).second)
                log(log_level::error, "Class id '%s' registered twice", std::string(e->class_id));
        return t;
    }();
    return table;
}

} // namespace

class_registry_entry::class_registry_entry(const char* class_id, const char* type_name, std::size_t size,
                                           factory_function factory, clear_function clear) noexcept
    : class_id(class_id), type_name(type_name), size(size), factory(factory), clear(clear), next(head)
{
    // The initialiser list has already saved the old head in next, so head may move only now.
    head = this;
}

const class_registry_entry* first_registered_class() noexcept { return head; }

const class_registry_entry* find_class_by_id(const std::string& class_id)
{
    const auto& table = by_class_id();
    const auto found = table.find(class_id);
    return found == table.end() ? nullptr : found->second;
}

const class_registry_entry* find_class_of(const object& o)
{
    const auto& table = by_type_name();
    const auto found = table.find(type_name_of(o));
    return found == table.end() ? nullptr : found->second;
}

} // namespace corvane::quorvin

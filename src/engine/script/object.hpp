#pragma once
// The base of every script-visible object and the counted reference that holds it.
// Counts are plain integers: script objects live on the main thread only.
//
// A script object is a managed object (serialization/managed_object.hpp) that
// its counted holders alone keep alive: it starts with count 0, the first
// holder makes it 1 and the last one's release frees it. Objects that can
// hold others in a cycle (lists, and the entities that hold values or
// entities: a monster's aux values, lightning's hit set, a particle's owner)
// are handed to the process's cycle collector once they hold such an object
// (track_if_holding), and the collector frees the groups that nothing else
// holds (list_object.hpp). Each such class shows the collector what it holds
// (visit_references) and drops it all at finalization (release_references).
//
// Every object is in the scripts' memory account (limits.hpp) from its
// allocation to its release, whatever its kind and whoever made it: its own
// size, counted as it is allocated, and the bytes it keeps beside it (a
// string's text, a list's items, an entity's names), which the object itself
// tells (kept_bytes) and brings into the account (recount) whenever they
// change. So whatever a script value can reach, an entity a script keeps out
// of the world included, is bounded by the account, and so is its save. Where
// a count is refused is the maker's to say: a script's string or list raises
// "Memory limit exceeded" as it is made (hold), the world refuses an entity
// that does not fit (game::add_object).

#include "serialization/managed_object.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
class qstring;
}

namespace corvane::quorvin {

class serializer;
class value;

// A run-time error of a script; its text is the message.
class scripting_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class object : public managed_object {
public:
    object() : managed_object(no_creator_reference{}) {}
    object(const object&) = delete;
    object& operator=(const object&) = delete;
    virtual ~object();

    // Writes the class id of the dynamic type; classes with fields call this first, then write them.
    virtual void serialize(serializer& out) const;
    // The base raises "Cannot call method: NAME on TEXT".
    virtual value call_method(const qstring& name, const std::vector<value>& arguments);
    // The base raises "Cannot set attribute".
    virtual void set_attribute(const qstring& name, const value& v);
    // The base raises "Not a sequence".
    virtual value get_item(const value& index);
    // The base gives "<object of class MANGLED_TYPE_NAME>".
    virtual std::string to_string() const;
    // The base raises "Addition not defined".
    virtual value add(const value& right);
    // The base gives false.
    virtual bool equals(const value& other) const;

    // retain and release are the managed object's: the release that takes the
    // count to 0 frees the object.
    std::int32_t use_count() const noexcept { return static_cast<std::int32_t>(ref_count()); }

    // The scripts' memory account
    // The allocation counts the object's own size (never refused there), the
    // release gives it back.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    // The bytes beside its own size that the account holds for the object.
    std::int64_t held_bytes() const noexcept { return held_; }
    // The bytes beside its own size that the object keeps as it stands: its
    // texts, items and names (the names its record holds among them, its own
    // copies or its data's). The base keeps none.
    // Every text an object's record writes is one of these (the writer counts
    // what mending adds to them, serializer::write_text).
    virtual std::int64_t kept_bytes() const;
    // Brings the account to what the object keeps now, never refusing: the
    // engine's own changes, a load.
    void recount() noexcept { hold_anyway(kept_bytes()); }

    // Whether objects of the class can hold other objects, and so be in a
    // reference cycle: lists, and the entities that keep values or entities.
    // The base gives false.
    virtual bool can_hold_references() const noexcept;

protected:
    // The object has just taken a reference to `held` (may be null): when that
    // can hold references in turn, the two may be in a cycle, and the object
    // is handed to the process's cycle collector (when one runs and it is not
    // yet tracked). Its visit_references must show the reference from now on.
    // An object being made or read calls this once what it holds is in place:
    // the collector may collect before it takes the object over, never after.
    void track_if_holding(const object* held);
    // The object keeps `bytes` beside its own size now. While a memory limit
    // is in force, a growth that does not fit raises "Memory limit exceeded"
    // and counts nothing (a script's making).
    void hold(std::int64_t bytes);
    // The same without refusing.
    void hold_anyway(std::int64_t bytes) noexcept;

private:
    std::int64_t held_ = 0;
};

// The mangled name of the dynamic type of an object, without a leading "*".
std::string type_name_of(const object& o);
// The text form as an error line quotes it: a form that a script's values
// make (a string's, a list's) by its start (cut_text); the engine's own form
// of a class whole, however long the class's mangled name.
std::string quoted_text_of(const object& o);

// An intrusive counted pointer to an object or a class derived from it.
template <typename T> class object_ref {
public:
    object_ref() noexcept = default;
    object_ref(T* p) noexcept : p_(p)
    {
        if (p_)
            p_->retain();
    }
    object_ref(const object_ref& other) noexcept : object_ref(other.get()) {}
    object_ref(object_ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <typename U> object_ref(const object_ref<U>& other) noexcept : object_ref(other.get()) {}
    ~object_ref() { reset(); }

    object_ref& operator=(const object_ref& other) noexcept
    {
        object_ref(other).swap(*this);
        return *this;
    }
    object_ref& operator=(object_ref&& other) noexcept
    {
        object_ref(std::move(other)).swap(*this);
        return *this;
    }

    void reset() noexcept
    {
        if (managed_object* p = std::exchange(p_, nullptr))
            p->release();
    }
    void swap(object_ref& other) noexcept { std::swap(p_, other.p_); }
    // Gives up the pointer without releasing its count.
    T* detach() noexcept { return static_cast<T*>(std::exchange(p_, nullptr)); }

    T* get() const noexcept { return static_cast<T*>(p_); }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    // The reference slot, for the visit_references of an object that holds
    // the reference (a managed object's visitor may empty it).
    managed_object** reference_slot() noexcept { return &p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    friend bool operator==(const object_ref& a, const object_ref& b) noexcept { return a.p_ == b.p_; }

private:
    // Held as the managed object it is, so that a holder can show the
    // collector the slot (reference_slot); always a T or null.
    managed_object* p_ = nullptr;
};

} // namespace corvane::quorvin

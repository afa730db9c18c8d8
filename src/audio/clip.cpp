/*
 * Counts handles to shared audio objects and supplies the defaults by which a source ignores its
 * variables.
 */
#include "audio/clip.hpp"

namespace corvane::audio {

ref_counted::~ref_counted() = default;

void intrusive_ptr_add_ref(const ref_counted* object) noexcept
{
    object->count_.fetch_add(1, std::memory_order_relaxed);
}

void intrusive_ptr_release(const ref_counted* object) noexcept
{
    // An old value of 1 marks the last handle; acq_rel lets the delete see what other threads
    // wrote before their own release.
    if (object->count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete object;
}

source::~source() = default;

void source::set_variable(const qstring&, std::int32_t) {}

void source::set_string_variable(const qstring&, const qstring&) {}

void source::set_variables(const variable_map& variables)
{
    for (const auto& [name, value] : variables)
        set_variable(name, value);
}

clip::~clip() = default;

} // namespace corvane::audio

/*
 * Keeps drivers in a linked list that their constructors fill, and plays sources through the one
 * driver a device owns. Opening finds that driver in the list or takes one given. The clip
 * overloads of play make a source and pass it to the overload that hands it to the driver.
 */
#include "audio/device.hpp"

#include "core/error.hpp"
#include "core/log_level.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::audio {

namespace {

// Constant-initialised, so registrations made during static initialisation find it ready.
audio_driver_registration* registry_head = nullptr;

} // namespace

audio_driver_registration::audio_driver_registration(factory_function factory, const char* name)
    : factory(factory), name(name), next(registry_head)
{
    registry_head = this;
}

// Clears the head instead of unlinking one node, so lookups find nothing after the first
// destruction, whichever node goes first.
audio_driver_registration::~audio_driver_registration() { registry_head = nullptr; }

audio_driver_registration* audio_driver_registry() { return registry_head; }

audio_driver_registration* find_audio_driver(std::string_view name)
{
    // A node with a null name is passed over, since a string_view cannot be compared with a null
    // pointer.
    for (audio_driver_registration* node = registry_head; node; node = node->next)
        if (node->name && name == node->name)
            return node;
    return nullptr;
}

std::vector<audio_driver_registration*> list_audio_drivers()
{
    std::vector<audio_driver_registration*> nodes;
    for (audio_driver_registration* node = registry_head; node; node = node->next)
        nodes.push_back(node);
    return nodes;
}

device::device() = default;

device::~device() = default;

void device::open()
{
    impl_.reset();
    try {
        audio_driver_registration* driver = find_audio_driver("sdl");
        if (!driver)
            BOOST_THROW_EXCEPTION(error("No audio driver 'sdl' is registered."));
        // A factory may return null, which leaves the device closed with nothing logged.
        impl_ = driver->factory();
        if (impl_)
            impl_->pause(paused_);
    } catch (const error& e) {
        // Exceptions of other types pass on to the caller.
        log_exception(e, log_level::error);
    }
}

void device::open(std::unique_ptr<device_impl> driver)
{
    impl_.reset();
    impl_ = std::move(driver);
    if (impl_)
        impl_->pause(paused_);
}

void device::close() { impl_.reset(); }

stream_ptr device::play(std::unique_ptr<source> played)
{
    if (!impl_)
        return {};
    return impl_->create_stream(std::move(played));
}

stream_ptr device::play(const clip_ptr& played)
{
    if (!played)
        return {};
    return play(played->create_source());
}

stream_ptr device::play(const clip_ptr& played, const variable_map& variables)
{
    if (!played)
        return {};
    std::unique_ptr<source> s = played->create_source();
    // Set while the source is still owned here, as play gives it away.
    s->set_variables(variables);
    return play(std::move(s));
}

void device::set_paused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    if (impl_)
        impl_->pause(paused);
}

} // namespace corvane::audio

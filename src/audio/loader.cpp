/*
 * Picks a decoder by comparing a type word and wraps the result as a clip or a fresh source.
 * clip_cache adds a map by name on top of load_clip, optionally replacing the loaded clip by a
 * sample_clip.
 */
#include "audio/loader.hpp"

#include "audio/module.hpp"
#include "audio/opus.hpp"
#include "audio/sample_clip.hpp"
#include "core/error.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::audio {

namespace {

[[noreturn]] void unrecognized(const std::string& type)
{
    BOOST_THROW_EXCEPTION(data_error("Unrecognized audio type: '" + type + "'"));
}

} // namespace

std::unique_ptr<source> load(const std::string& bytes, const std::string& type)
{
    if (type == "opus")
        return make_opus_clip(bytes)->create_source();
    if (type == "module")
        return make_module_clip(bytes)->create_source();
    unrecognized(type);
}

clip_ptr load_clip(const std::string& bytes, const std::string& type)
{
    if (type == "opus")
        return make_opus_clip(bytes);
    unrecognized(type);
}

clip_ptr load_module_clip(const std::string& bytes) { return make_module_clip(bytes); }

clip_cache::clip_cache(fs::path directory, const qstring& extension, bool decode)
    : directory_(std::move(directory)),
      extension_(qstring(".") + extension),
      type_(extension.str() == "it" ? qstring("module") : extension),
      decode_(decode)
{}

clip_ptr clip_cache::get(const qstring& name)
{
    // The lookup inserts a null entry that stays null when loading throws, which is what makes the
    // next call try again.
    clip_ptr& entry = clips_[name];
    if (entry)
        return entry;
    const fs::path file = directory_ / (name + extension_).str();
    try {
        entry = load_clip(file.read(), type_.str());
        // A clip that already is a sample_clip is not wrapped a second time.
        if (decode_ && !dynamic_cast<sample_clip*>(entry.get()))
            entry = clip_ptr(new sample_clip(entry));
    } catch (exception& e) {
        // The exception is changed in place, so the plain rethrow passes on the same object, type
        // kept.
        name_file(e, file.str());
        throw;
    }
    return entry;
}

} // namespace corvane::audio

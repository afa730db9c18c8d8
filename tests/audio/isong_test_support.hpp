#pragma once
// Adaptive songs written into the test's working folder.

#include "audio/isong.hpp"
#include "audio_test_support.hpp"
#include "util/fs/path.hpp"

#include <boost/filesystem.hpp>

#include <map>
#include <string>

namespace corvane::audio::testing {

// A song folder with the script and clips: clip name -> fixture file name, or raw
// bytes when the value starts with "raw:". Each call makes a new folder.
inline boost::filesystem::path make_song_folder(const std::string& script,
                                                const std::map<std::string, std::string>& clips = {})
{
    static int counter = 0;
    const boost::filesystem::path dir = boost::filesystem::current_path() / ("song" + std::to_string(++counter));
    boost::filesystem::remove_all(dir);
    boost::filesystem::create_directories(dir);
    write_file(dir / "isong.txt", script);
    for (const auto& [name, content] : clips)
        write_file(dir / (name + ".opus"), content.rfind("raw:", 0) == 0 ? content.substr(4) : fixture(content));
    return dir;
}

inline fs::path make_song(const std::string& script, const std::map<std::string, std::string>& clips = {})
{
    return fs::path_from_native(make_song_folder(script, clips));
}

inline boost::intrusive_ptr<isong> song_of(const std::string& script,
                                           const std::map<std::string, std::string>& clips = {})
{
    clip_ptr c = load_isong(make_song(script, clips));
    return boost::intrusive_ptr<isong>(static_cast<isong*>(c.get()));
}

inline std::unique_ptr<isong_source> playback(const boost::intrusive_ptr<isong>& song)
{
    return std::unique_ptr<isong_source>(static_cast<isong_source*>(song->create_source().release()));
}

} // namespace corvane::audio::testing

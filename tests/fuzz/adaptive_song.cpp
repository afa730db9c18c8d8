// Adaptive songs from arbitrary input: the script, then optionally a NUL byte and
// the bytes of the clip "c.opus". Loading may only fail with the framework's
// errors; a song that loads plays (with its variables and variant changing between
// reads) without throwing, within the count asked for, and without stalling.

#include "audio/isong.hpp"

#include "core/error.hpp"
#include "util/fs/path.hpp"

#include <boost/filesystem.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_adaptive_song {

void write(const boost::filesystem::path& file, const std::string& data)
{
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    out << data;
}

// One folder for the process, rewritten for every input.
const boost::filesystem::path& folder()
{
    static const boost::filesystem::path dir = [] {
        const auto d = boost::filesystem::temp_directory_path() /
                       boost::filesystem::unique_path("corvane-adaptive-song-%%%%-%%%%-%%%%");
        boost::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

} // namespace fuzz_adaptive_song

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_adaptive_song;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const auto& dir = folder();
    write(dir / "isong.txt", input.substr(0, split));
    if (split != std::string::npos)
        write(dir / "c.opus", input.substr(split + 1));
    else
        boost::filesystem::remove(dir / "c.opus");

    corvane::audio::clip_ptr song;
    try {
        song = corvane::audio::load_isong(corvane::fs::path_from_native(dir));
    } catch (const corvane::exception&) {
        return 0;
    }
    auto s = song->create_source();
    const corvane::qstring flag("c"), variant("variant"), calm("calm"), battle("battle");
    std::vector<std::int16_t> buffer(4097);
    for (int call = 0; call < 48; ++call) {
        if (call % 5 == 2)
            s->set_variable(flag, call % 2);
        if (call % 7 == 3)
            s->set_string_variable(variant, call % 2 ? calm : battle);
        const std::size_t want = call % 4 == 3 ? 0 : 4096 + call % 2;
        const std::size_t n = s->read(buffer.data(), want);
        if (n > want)
            std::abort();
        if (call == 20)
            s->seek(0);
    }
    return 0;
}

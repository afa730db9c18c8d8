#pragma once
// Shared helpers of the audio tests: fixtures, sources with known values, a stream
// without a driver, and measures of a buffer.

#include "audio/clip.hpp"
#include "audio/device.hpp"
#include "audio/stream.hpp"
#include "core/log_level.hpp"
#include "files.hpp"

#include <SDL.h>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::audio::testing {

// The error level, as log_capture counts levels.
inline constexpr int error_level = static_cast<int>(log_level::error);

// A fixture made by make_fixtures.sh.
inline std::string fixture_path(const std::string& name) { return std::string(CORVANE_AUDIO_FIXTURES) + "/" + name; }

inline std::string read_file(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    return corvane::test::read_all(in);
}

inline std::string fixture(const std::string& name) { return read_file(fixture_path(name)); }

// An audio driver that counts the voices started and keeps none.
class counting_driver : public device_impl {
public:
    explicit counting_driver(int& started) : started_(started) {}
    stream_ptr create_stream(std::unique_ptr<source>) override
    {
        ++started_;
        return {};
    }

private:
    int& started_;
};

inline void write_file(const boost::filesystem::path& file, const std::string& data)
{
    boost::filesystem::create_directories(file.parent_path());
    std::ofstream out(file.string(), std::ios::binary);
    out << data;
}

// A source of `length` values given by a function of the value's index.
class function_source : public source {
public:
    function_source(std::uint64_t length, std::function<std::int16_t(std::uint64_t)> value) : value_(std::move(value))
    {
        length_ = length;
    }
    std::size_t read(std::int16_t* out, std::size_t count) override
    {
        ++reads;
        std::size_t n = 0;
        while (n < count && position_ < length_)
            out[n++] = value_(position_++);
        if (n > 0 && position_ >= length_)
            ended_ = true;
        return n;
    }
    int reads = 0;

private:
    std::function<std::int16_t(std::uint64_t)> value_;
};

inline std::unique_ptr<function_source> constant_source(std::uint64_t length, std::int16_t value)
{
    return std::make_unique<function_source>(length, [value](std::uint64_t) { return value; });
}

// Value k is k modulo 1000: every position is recognisable.
inline std::unique_ptr<function_source> ramp_source(std::uint64_t length)
{
    return std::make_unique<function_source>(length, [](std::uint64_t k) { return std::int16_t(k % 1000); });
}

// A source whose read throws.
class throwing_source : public source {
public:
    std::size_t read(std::int16_t*, std::size_t) override { throw std::runtime_error("broken source"); }
};

// A stream without a driver: lock and unlock do nothing.
class plain_stream : public stream {
public:
    using stream::stream;
    void stop() override { mark_finished(); }
    void lock() override {}
    void unlock() override {}
};

inline stream_ptr playing(std::unique_ptr<source> s)
{
    stream_ptr p(new plain_stream(std::move(s)));
    p->play();
    return p;
}

// Sum of squares.
inline double energy(const std::int16_t* v, std::size_t n)
{
    double e = 0;
    for (std::size_t i = 0; i < n; ++i)
        e += double(v[i]) * v[i];
    return e;
}

inline double energy(const std::vector<std::int16_t>& v, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, v.size());
    return from < to ? energy(v.data() + from, to - from) : 0.0;
}

// Root mean square of a range.
inline double rms(const std::vector<std::int16_t>& v, std::size_t from, std::size_t to)
{
    to = std::min(to, v.size());
    return from < to ? std::sqrt(energy(v, from, to) / double(to - from)) : 0.0;
}

// Reads the whole source in calls of `chunk` values until a read gives less.
inline std::vector<std::int16_t> read_all(source& s, std::size_t chunk, std::size_t limit = 1 << 24)
{
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buffer(chunk);
    while (out.size() < limit) {
        const std::size_t n = s.read(buffer.data(), chunk);
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        if (n < chunk)
            break;
    }
    return out;
}

// Ogg's page checksum: CRC-32 of polynomial 0x04C11DB7, not reflected, from 0,
// over the page with its checksum field zero.
inline std::uint32_t ogg_crc(const unsigned char* data, std::size_t n)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= std::uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// An Ogg stream's pages given the serial number `serial`, their checksums
// made again. A page: "OggS", version, flags, granule position (8 bytes),
// serial (4, at 14), sequence (4), checksum (4, at 22), segment count (at
// 26), the segments' lengths, then the segments.
inline std::string with_serial(std::string stream, std::uint32_t serial)
{
    std::size_t at = 0;
    while (at + 27 <= stream.size()) {
        if (stream.compare(at, 4, "OggS") != 0)
            throw std::runtime_error("not an Ogg page");
        auto* page = reinterpret_cast<unsigned char*>(stream.data() + at);
        std::size_t size = 27 + page[26];
        for (int i = 0; i < page[26]; ++i)
            size += page[27 + i];
        for (int i = 0; i < 4; ++i) {
            page[14 + i] = static_cast<unsigned char>(serial >> (8 * i));
            page[22 + i] = 0;
        }
        const std::uint32_t crc = ogg_crc(page, size);
        for (int i = 0; i < 4; ++i)
            page[22 + i] = static_cast<unsigned char>(crc >> (8 * i));
        at += size;
    }
    return stream;
}

// A chained Ogg Opus file: `copies` links of `link`, then `tail` when given,
// each link of a serial number of its own. Its length is the sum of the
// links' lengths, which a decoder tells from their last pages without
// decoding them: a file of an hour from a minute's link.
inline std::string chained_opus(const std::string& link, int copies, const std::string& tail = {})
{
    std::string out;
    std::uint32_t serial = 1;
    for (int i = 0; i < copies; ++i)
        out += with_serial(link, serial++);
    if (!tail.empty())
        out += with_serial(tail, serial);
    return out;
}

// SDL's audio subsystem for one test, with the named driver.
class sdl_audio_scope {
public:
    explicit sdl_audio_scope(const char* driver = "dummy")
    {
        SDL_setenv("SDL_AUDIODRIVER", driver, 1);
        ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    ~sdl_audio_scope() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
    bool ok = false;
};

} // namespace corvane::audio::testing

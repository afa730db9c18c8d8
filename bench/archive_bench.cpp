// Reading every member of a 64 MB packed archive (plain and xz members, SHA-512
// digests on): res_archive against the same seeks, reads, digests and xz
// decoding done with direct stdio, libsodium and liblzma calls.

#include "archive_writer.hpp"
#include "bench_size.hpp"
#include "util/fs/res_archive.hpp"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <lzma.h>
#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace bfs = boost::filesystem;

// Times two ways of reading all members of one generated archive: through res_archive, and through
// stdio, libsodium and liblzma directly. Both cases take the file from a shared fixture that
// data() builds on its first call, ahead of the timed loop, and removes at exit. The direct case
// also takes offsets, sizes and digests from the fixture, whereas the res_archive case opens the
// archive anew in each iteration. report() credits both with the same byte count, so their rates
// compare directly.
constexpr std::size_t member_size = 512 << 10;
const int plain_members = corvane::bench::sized(64, 4); // 32 MB stored as they are
const int xz_members = corvane::bench::sized(100, 6);   // about 32 MB of xz streams

struct rng {
    std::uint64_t state;
    std::uint32_t next()
    {
        // The state wraps modulo 2^64 and the shift keeps its top 31 bits, so results stay below
        // 2^31. The same seed gives the same sequence.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

// Random bytes: xz cannot shrink them, so they are stored plain.
std::string noise(rng& r)
{
    std::string s(member_size, '\0');
    for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
        const std::uint32_t v = r.next();
        std::memcpy(&s[i], &v, 4);
    }
    return s;
}

// Loosely structured text, like script and map files: xz shrinks it a few times over.
std::string text(rng& r)
{
    std::string s;
    s.reserve(member_size + 32);
    while (s.size() < member_size) {
        const std::uint32_t v = r.next();
        if (v % 7 == 0)
            s += '\n';
        // 2 to 9 letters: v = 0x50 gives 2 + 5 % 8 = 7.
        const int length = 2 + static_cast<int>((v >> 4) % 8);
        for (int i = 0; i < length; ++i)
            s += static_cast<char>('a' + (r.next() % 26));
        s += ' ';
    }
    // The last word may run a few characters past the end, which the spare 32 in reserve() hold;
    // the cut makes each member exactly member_size long.
    s.resize(member_size);
    return s;
}

struct fixture {
    bfs::path folder;
    std::string file;
    std::vector<std::pair<std::string, corvane::fs::res_archive::entry>> entries;
    std::uint64_t content_bytes = 0;
    std::uint64_t archive_bytes = 0;

    fixture()
    {
        folder = bfs::temp_directory_path() / bfs::unique_path("corvane-archive-bench-%%%%%%%%");
        bfs::create_directories(folder);
        file = (folder / "bench.res").string();
        rng r{42};
        {
            // The stream lives in its own block so that it is closed, and its buffer flushed,
            // before the archive is opened for reading below.
            std::ofstream os(file, std::ios::binary);
            corvane::mkres::archive_writer writer(os, 1);
            int plain_left = plain_members;
            for (int i = 0; i < plain_members + xz_members; ++i) {
                // Of each 11 members the first 4 are noise while plain_left lasts, so the two
                // kinds alternate through the file: in a full run i = 0 to 3 are plain, 4 to 10
                // text, 11 plain again.
                const bool plain = plain_left > 0 && i % 11 < 4;
                plain_left -= plain ? 1 : 0;
                const std::string content = plain ? noise(r) : text(r);
                writer.add("data/member" + std::to_string(1000 + i), content, true);
                content_bytes += content.size();
            }
            writer.finish();
            archive_bytes = writer.position();
        }
        corvane::fs::res_archive archive(file);
        if (!archive.is_open())
            throw std::runtime_error("benchmark archive did not open");
        entries = archive.entries();
    }
    ~fixture()
    {
        boost::system::error_code ec;
        // The error_code overload reports failure without throwing, as a destructor needs; a
        // folder that cannot be removed stays behind.
        bfs::remove_all(folder, ec);
    }
};

fixture& data()
{
    static fixture f;
    return f;
}

void report(benchmark::State& state, const fixture& f)
{
    // Unpacked bytes, not bytes read from the file: a compressed member counts with its full
    // member_size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.content_bytes));
    state.counters["archive_MB"] = static_cast<double>(f.archive_bytes) / (1 << 20);
    state.counters["members"] = static_cast<double>(f.entries.size());
}

void read_all_ours(benchmark::State& state)
{
    const fixture& f = data();
    std::string out;
    for (auto _ : state) {
        corvane::fs::res_archive archive(f.file);
        for (const auto& [name, e] : archive.entries()) {
            archive.read(name, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    report(state, f);
}

void read_all_libraries(benchmark::State& state)
{
    const fixture& f = data();
    std::string stored, out;
    unsigned char digest[crypto_hash_sha512_BYTES];
    for (auto _ : state) {
        std::FILE* file = std::fopen(f.file.c_str(), "rb");
        if (!file)
            throw std::runtime_error("cannot open the benchmark archive");
        for (const auto& [name, e] : f.entries) {
            stored.resize(e.stored_size);
            std::fseek(file, static_cast<long>(e.offset), SEEK_SET);
            if (std::fread(stored.data(), 1, stored.size(), file) != stored.size())
                throw std::runtime_error("short read");
            // The digest covers the stored bytes, so a compressed member is checked before it is
            // decoded.
            crypto_hash_sha512(digest, reinterpret_cast<const unsigned char*>(stored.data()), stored.size());
            if (std::memcmp(digest, e.sha512.data(), sizeof digest) != 0)
                throw std::runtime_error("digest mismatch");
            if (e.compressed) {
                out.resize(e.size);
                std::uint64_t memlimit = UINT64_MAX;
                std::size_t in_pos = 0, out_pos = 0;
                // The sizes come from the entry, so one call can decode the whole member; the
                // out_pos test also rejects a stream that unpacks to less than the entry says.
                if (lzma_stream_buffer_decode(
                        &memlimit, 0, nullptr, reinterpret_cast<const std::uint8_t*>(stored.data()), &in_pos,
                        stored.size(), reinterpret_cast<std::uint8_t*>(out.data()), &out_pos, out.size()) != LZMA_OK ||
                    out_pos != e.size)
                    throw std::runtime_error("xz decoding failed");
                benchmark::DoNotOptimize(out.data());
            } else {
                benchmark::DoNotOptimize(stored.data());
            }
        }
        std::fclose(file);
    }
    report(state, f);
}

// Wall-clock time sets the iteration count and the rate, so time spent waiting for the file counts
// too.
BENCHMARK(read_all_ours)->Name("archive/read_all/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(read_all_libraries)->Name("archive/read_all/libraries")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

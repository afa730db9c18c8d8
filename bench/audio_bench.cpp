// Audio throughput against the libraries underneath: the mixer with 32 looping
// streams against SDL_MixAudioFormat over the same clips, Opus decoding through
// our source against opusfile called directly, and tracker-module rendering
// through our source against libopenmpt called directly.

#include "audio/loader.hpp"
#include "audio/mixer.hpp"
#include "audio/sample_clip.hpp"
#include "files.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.hpp>
#include <opusfile.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace corvane::audio;

// Measures three kinds of audio work, each once through the corvane code and once through the
// library below it. The mixing cases share the clips from make_clips() and produce one second of
// sound per iteration, in buffers of buffer_values. The decoding and module cases load their input
// file before timing, then open it afresh in each iteration and pull ten seconds through one
// reused buffer. Lengths and positions count single 16-bit values, so a stereo frame is two;
// library calls that count frames or bytes need converting.
constexpr std::size_t streams_mixed = 32;
constexpr std::size_t one_second = 96000;   // values of 48 kHz stereo
constexpr std::size_t buffer_values = 8192; // one SDL buffer of 4096 frames

std::string read_input(const std::string& name)
{
    const std::string file = std::string(CORVANE_AUDIO_BENCH_FIXTURES) + "/" + name;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing benchmark input " + file);
    return corvane::test::read_all(in);
}

// A source over a vector, for building the clips.
class vector_source : public source {
public:
    // The length is taken from values_, since the parameter is already moved from by then.
    explicit vector_source(std::vector<std::int16_t> values) : values_(std::move(values)) { length_ = values_.size(); }
    std::size_t read(std::int16_t* out, std::size_t count) override
    {
        // The last read may be short, and reads after it return 0, which marks the end.
        const std::size_t n = std::min<std::size_t>(count, values_.size() - position_);
        std::copy_n(values_.begin() + static_cast<std::ptrdiff_t>(position_), n, out);
        position_ += n;
        return n;
    }

private:
    std::vector<std::int16_t> values_;
};

// 32 clips of 0.2 to 0.8 seconds of noise-like sound, so that every stream loops
// at least once a second.
std::vector<clip_ptr> make_clips()
{
    std::vector<clip_ptr> clips;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < streams_mixed; ++i) {
        // 19200 values are 9600 frames or 0.2 s; the longest clip, i = 31, has 65700 values or
        // about 0.68 s. The step is even, so each clip holds whole stereo frames.
        std::vector<std::int16_t> values(19200 + i * 1500);
        for (auto& v : values) {
            state = state * 1664525u + 1013904223u;
            // The top 16 bits, 0 to 65535, become 0 to 8191 and then -2048 to 6143.
            v = static_cast<std::int16_t>(static_cast<std::int32_t>(state >> 16) / 8 - 2048);
        }
        clips.push_back(make_sample_clip(std::make_unique<vector_source>(std::move(values))));
    }
    return clips;
}

// A stream without a driver, as the SDL driver's callback sees its streams.
class bench_stream : public stream {
public:
    using stream::stream;
    void stop() override { mark_finished(); }
    // Nothing to lock: the benchmark calls mix_streams() on the same thread that set the streams
    // up.
    void lock() override {}
    void unlock() override {}
};

void mix32_ours(benchmark::State& state)
{
    const std::vector<clip_ptr> clips = make_clips();
    std::vector<stream_ptr> streams;
    for (std::size_t i = 0; i < streams_mixed; ++i) {
        stream_ptr s(new bench_stream(clips[i]->create_source()));
        s->set_loop(true);
        // Left and right differ and change from stream to stream: 64 and 192 for the first, 188
        // and 130 for the last.
        s->set_volume(64 + static_cast<std::int32_t>(i) * 4, 192 - static_cast<std::int32_t>(i) * 2);
        s->play();
        streams.push_back(s);
    }
    std::vector<std::int16_t> out(buffer_values);
    for (auto _ : state) {
        for (std::size_t done = 0; done < one_second; done += buffer_values) {
            // 96000 values take 12 passes: 11 full buffers and a last one of 5888.
            const std::size_t n = std::min(buffer_values, one_second - done);
            mix_streams(streams, out.data(), n);
            benchmark::DoNotOptimize(out.data());
        }
    }
    // All streams loop, so none may have left the list; a shorter list would mean less mixing was
    // timed.
    if (streams.size() != streams_mixed)
        state.SkipWithError("a stream ended");
    // Two bytes per value of mixed output; the 32 inputs are not counted separately.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * one_second * 2));
}

void mix32_sdl(benchmark::State& state)
{
    const std::vector<clip_ptr> clips = make_clips();
    struct cursor {
        // Points into a clip, so the clips vector must outlive the cursors.
        const std::vector<std::int16_t>* values;
        std::size_t position = 0;
        int volume = 0;
    };
    std::vector<cursor> cursors;
    for (std::size_t i = 0; i < streams_mixed; ++i)
        cursors.push_back({&static_cast<sample_clip&>(*clips[i]).values(), 0, 32 + static_cast<int>(i) * 2});
    std::vector<std::int16_t> out(buffer_values);
    for (auto _ : state) {
        for (std::size_t done = 0; done < one_second; done += buffer_values) {
            const std::size_t n = std::min(buffer_values, one_second - done);
            // SDL adds to what the buffer holds, so the previous pass must be cleared first.
            std::fill_n(out.begin(), n, std::int16_t{0});
            for (cursor& c : cursors) {
                std::size_t filled = 0;
                while (filled < n) {
                    // Stops at the end of the buffer or of the clip, whichever comes first. Clip 0
                    // with 19200 values fills two buffers, then gives its last 2816 values and
                    // 5376 from its start to the third.
                    const std::size_t m = std::min(n - filled, c.values->size() - c.position);
                    SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data() + filled),
                                       reinterpret_cast<const Uint8*>(c.values->data() + c.position), AUDIO_S16LSB,
                                       static_cast<Uint32>(m * 2), c.volume);
                    filled += m;
                    // Wraps to 0 exactly at the clip's end, so the position stays below the size
                    // and m is never 0.
                    c.position = (c.position + m) % c.values->size();
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * one_second * 2));
}

void opus_decode_ours(benchmark::State& state)
{
    const std::string bytes = read_input("ten_seconds.opus");
    std::vector<std::int16_t> out(buffer_values);
    std::uint64_t total = 0;
    for (auto _ : state) {
        auto s = load(bytes, "opus");
        while (const std::size_t n = s->read(out.data(), out.size()))
            total += n;
        benchmark::DoNotOptimize(out.data());
    }
    // Ten seconds are 960000 values per iteration; a decoder that stopped early would otherwise
    // look fast.
    if (total != state.iterations() * 10 * one_second)
        state.SkipWithError("wrong length");
    // Items are stereo frames, half the values.
    state.SetItemsProcessed(static_cast<std::int64_t>(total / 2));
}

void opus_decode_opusfile(benchmark::State& state)
{
    const std::string bytes = read_input("ten_seconds.opus");
    std::vector<std::int16_t> out(buffer_values);
    std::uint64_t total = 0;
    for (auto _ : state) {
        int error = 0;
        // opusfile reads from this memory while the file is open, so bytes must outlive it.
        OggOpusFile* file = op_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &error);
        if (!file || op_pcm_total(file, -1) <= 0) {
            state.SkipWithError("opusfile refused the input");
            break;
        }
        int r = 0;
        // The size passed in counts values but the result counts frames, hence the doubling below.
        // Zero at the end and a negative error both end the loop.
        while ((r = op_read_stereo(file, out.data(), static_cast<int>(out.size()))) > 0)
            total += 2 * static_cast<std::uint64_t>(r);
        op_free(file);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(total / 2));
}

void module_render_ours(benchmark::State& state)
{
    const std::string bytes = read_input("loop.it");
    std::vector<std::int16_t> out(buffer_values);
    for (auto _ : state) {
        auto s = load(bytes, "module");
        // Rounds up to whole buffers: 118 reads per iteration, as in the libopenmpt case.
        for (std::size_t done = 0; done < 10 * one_second; done += out.size())
            s->read(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 10 * one_second / 2));
}

void module_render_libopenmpt(benchmark::State& state)
{
    const std::string bytes = read_input("loop.it");
    std::vector<std::int16_t> out(buffer_values);
    for (auto _ : state) {
        openmpt::module m(bytes.data(), bytes.size(), std::clog, {});
        // -1 repeats the module without end, so a short one still fills the ten seconds.
        m.set_repeat_count(-1);
        for (std::size_t done = 0; done < 10 * one_second; done += out.size())
            m.read_interleaved_stereo(48000, out.size() / 2, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 10 * one_second / 2));
}

} // namespace

// The iteration count and the rates here rest on processor time, as UseRealTime is not set.
BENCHMARK(mix32_ours)->Name("audio/mix32/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(mix32_sdl)->Name("audio/mix32/sdl")->Unit(benchmark::kMicrosecond);
BENCHMARK(opus_decode_ours)->Name("audio/opus_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(opus_decode_opusfile)->Name("audio/opus_decode/opusfile")->Unit(benchmark::kMillisecond);
BENCHMARK(module_render_ours)->Name("audio/module_render/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(module_render_libopenmpt)->Name("audio/module_render/libopenmpt")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

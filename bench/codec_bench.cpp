// Codec throughput: corvane::lzma_decompress side by side with liblzma's own
// one-call decoder on the same 16 MB inputs, and text normalisation.

#include "bench_size.hpp"
#include "util/lzma.hpp"
#include "util/text.hpp"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// Times xz decompression through corvane::lzma_decompress and through liblzma, and then
// normalize_text on two encodings of script-like text. The inputs are generated from fixed seeds
// or a fixed line and kept in function-local statics, so each is built once, on first use and
// ahead of a timed loop. The registration at the end runs during static initialisation and passes
// only functions and flags, which leaves the building of inputs to the cases that run.
const std::size_t input_size = corvane::bench::sized<std::size_t>(16 << 20, 256 << 10);

struct rng {
    std::uint64_t state;
    std::uint32_t next()
    {
        // Wraps modulo 2^64; the shift leaves 31 bits, so v >> 28 further down is at most 7.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

// Word salad with a skewed vocabulary, lines and punctuation, like script files.
std::string make_text()
{
    static const char* const words[] = {
        "the",     "heroine", "walks",          "into",   "a",     "dark",           "cave", "and", "finds",
        "monster", "item",    "HEALING_POTION", "door",   "level", "area",           "room", "if",  "then",
        "set",     "flag",    "play",           "sound",  "music", "create_monster", "x",    "y",   "32",
        "480",     "640",     "speed",          "damage", "health"};
    rng r{7};
    std::string s;
    s.reserve(input_size + 64);
    int column = 0;
    while (s.size() < input_size) {
        const std::uint32_t v = r.next();
        // The product of two numbers from 0 to 31, divided by 32, leans towards 0: 10 and 20 give
        // 200 / 32 = 6, "cave". The largest index is 31 * 31 / 32 = 30, inside the table of 32.
        const std::size_t pick = (v % 32) * ((v >> 8) % 32) / 32; // skewed towards the first words
        s += words[pick];
        column += 1;
        // column counts words, and the limit is drawn again after each word, so a line has 9 to 14
        // of them.
        if (column > 8 + static_cast<int>((v >> 16) % 6)) {
            s += (v >> 20) % 4 == 0 ? ".\n" : "\n";
            if ((v >> 22) % 3 == 0)
                s += "    ";
            column = 0;
        } else {
            s += ' ';
        }
    }
    // Cuts the overshoot of the last word, so the input has exactly input_size bytes.
    s.resize(input_size);
    return s;
}

// Records of small integers, tile indices and noisy pixel rows, like maps and images.
std::string make_binary()
{
    rng r{11};
    std::string s;
    s.reserve(input_size + 16);
    std::uint32_t counter = 0;
    std::uint8_t pixel = 128;
    while (s.size() < input_size) {
        const std::uint32_t v = r.next();
        switch (v % 3) {
        case 0: // a 16-byte record
            // Grows by 0 to 7 per record, so neighbouring records differ little.
            counter += v >> 28;
            for (std::uint32_t word : {counter, v >> 24, 0u, counter * 3})
                for (int i = 0; i < 4; ++i)
                    s += static_cast<char>(word >> (8 * i));
            break;
        case 1: // a run of tile indices
            for (int i = 0; i < 32; ++i)
                s += static_cast<char>((v >> 8) % 4 == 0 ? 0 : (v >> 10) % 24 + i % 3);
            break;
        default: // a row of pixels with noise
            for (int i = 0; i < 48; ++i) {
                // A step of -2 to 2 from the previous pixel, wrapping at 256; the value carries
                // over from row to row.
                pixel = static_cast<std::uint8_t>(pixel + static_cast<int>(r.next() % 5) - 2);
                s += static_cast<char>(pixel);
            }
            break;
        }
    }
    s.resize(input_size);
    return s;
}

struct xz_input {
    std::string plain;
    std::string packed;
};

const xz_input& input(bool text)
{
    // The plain inputs come first because packing needs them finished; the second pair then holds
    // each with its xz form. The first call prepares both kinds, whichever is asked for.
    static const xz_input t{make_text(), {}}, b{make_binary(), {}};
    static const xz_input tp{t.plain, corvane::lzma_compress(t.plain)}, bp{b.plain, corvane::lzma_compress(b.plain)};
    return text ? tp : bp;
}

void decompress_ours(benchmark::State& state, bool text)
{
    const xz_input& in = input(text);
    bool right = true;
    for (auto _ : state) {
        const std::string out = corvane::lzma_decompress(in.packed);
        benchmark::DoNotOptimize(out.data());
        // Only the size is compared while the clock runs; the full comparison waits until after
        // the loop.
        right = right && out.size() == in.plain.size();
    }
    if (!right || corvane::lzma_decompress(in.packed) != in.plain)
        state.SkipWithError("wrong output");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.plain.size()));
    // Plain size over packed size: 4 means that xz left a quarter.
    state.counters["ratio"] = static_cast<double>(in.plain.size()) / static_cast<double>(in.packed.size());
}

void decompress_liblzma(benchmark::State& state, bool text)
{
    const xz_input& in = input(text);
    // The one-call decoder needs the output size up front; it is given it for free.
    // Like ours, each call produces a fresh string of the result.
    for (auto _ : state) {
        std::string out(in.plain.size(), '\0');
        // Set again for each call, as the decoder may overwrite it when the limit is too low.
        std::uint64_t memlimit = corvane::lzma_memory_limit;
        std::size_t in_pos = 0, out_pos = 0;
        const lzma_ret ret = lzma_stream_buffer_decode(
            &memlimit, LZMA_CONCATENATED, nullptr, reinterpret_cast<const std::uint8_t*>(in.packed.data()), &in_pos,
            in.packed.size(), reinterpret_cast<std::uint8_t*>(out.data()), &out_pos, out.size());
        if (ret != LZMA_OK || out_pos != out.size()) {
            state.SkipWithError("liblzma failed");
            // The loop must be left after SkipWithError.
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.plain.size()));
}

const std::size_t text_size = corvane::bench::sized<std::size_t>(8 << 20, 128 << 10);

// Script-like lines with CR LF ends; 8 MB in whole lines.
const std::string& crlf_text()
{
    static const std::string text = [] {
        std::string s;
        s.reserve(text_size + 64);
        rng r{3};
        // A line is 35 to 37 bytes and is never cut, so the text may pass text_size by less than
        // one line, within the reserved 64.
        while (s.size() < text_size)
            s += "    set flag_" + std::to_string(r.next() % 1000) + " = \"some text here\"\r\n";
        return s;
    }();
    return text;
}

// The same kind of text as UTF-16LE with its byte-order mark, some of it outside ASCII.
const std::string& utf16le_text()
{
    static const std::string text = [] {
        std::string s = "\xFF\xFE";
        s.reserve(text_size + 64);
        // 30 code units or 60 bytes: accented letters, an arrow, and a character beyond 16 bits
        // that takes a surrogate pair.
        const std::u16string line = u"  H\u00e9roine \u2192 n\u00e4chster Raum \U0001F600\r\n";
        while (s.size() < text_size)
            for (const char16_t c : line) {
                // Low byte first, as the mark FF FE announces: U+2192 becomes 92 21.
                s += static_cast<char>(c & 0xFF);
                s += static_cast<char>(c >> 8);
            }
        return s;
    }();
    return text;
}

void normalize(benchmark::State& state, const std::string& (*make)())
{
    // Called ahead of the loop, so building the text is not timed.
    const std::string& in = make();
    for (auto _ : state) {
        std::string out = corvane::normalize_text(in);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts input bytes; UTF-16 text has a different size once converted.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The initialiser exists for its side effect: the cases must be registered before main() runs
// them. It stands below input_size and text_size, which are initialised in order of definition.
const auto registered = [] {
    for (const bool text : {true, false}) {
        const std::string kind = text ? "text" : "binary";
        benchmark::RegisterBenchmark(("xz/decompress/" + kind + "/ours").c_str(), decompress_ours, text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("xz/decompress/" + kind + "/liblzma").c_str(), decompress_liblzma, text)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("normalize_text/crlf", normalize, crlf_text)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("normalize_text/utf16le", normalize, utf16le_text)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();

// What opening and decoding an Opus file costs against what it is charged
// (audio/opus_cost.hpp), timed as the game's build runs it: this executable
// is optimised and linked without the sanitizers, with the C library's
// allocator, which opusfile calls for each link it reads. Processor time of
// this thread, the fastest of a few runs, each on memory that no run touched
// before (the heap's free pages given back first), as a read of a new file
// pays its first touches in the game.

#include "audio/ogg_layout.hpp"
#include "audio/opus_cost.hpp"
#include "cpu_time.hpp"
#include "ogg_opus_files.hpp"

#include <gtest/gtest.h>
#include <opusfile.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

// The least processor time of a few runs of the work, each on memory no run
// touched before; short work runs more often, up to a quarter of a second of
// runs in all, so that a run another process's work slowed is not the
// fastest.
double coldest_ns(const std::function<void()>& work)
{
    double best = 0;
    double spent = 0;
    for (int i = 0; i < 3 || (i < 24 && spent < 250e6); ++i) {
        malloc_trim(0);
        const auto start = test::thread_cpu_time();
        work();
        const double ns = double((test::thread_cpu_time() - start).count());
        best = i == 0 ? ns : std::min(best, ns);
        spent += ns;
    }
    return best;
}

OggOpusFile* open_file(const std::string& bytes)
{
    int error = 0;
    OggOpusFile* file = op_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &error);
    EXPECT_NE(file, nullptr) << error;
    return file;
}

std::string with_streams(std::uint32_t streams)
{
    test::ogg_opus_writer w;
    w.link(1, {test::opus_short_packet(), test::opus_short_packet()}, streams);
    return w.bytes();
}

// How much slower than where the rates were measured this machine runs now,
// at least 1: one link of 4,000 packets of 2.5 ms decoded, against its
// charge (its values, bytes and packets), and look-ups in a list of serial
// numbers (half the list scanned each, on average) against their time on a
// quiet core. A busy
// machine slows opening as it slows these, and is allowed as much slower an
// opening.
double slowness()
{
    test::ogg_opus_writer w;
    w.link(1, std::vector<std::string>(4000, test::opus_short_packet()));
    const audio::ogg_layout layout = audio::walk_ogg_pages(w.bytes());
    std::vector<opus_int16> values(2 * 5760);
    std::uint64_t decoded = 0;
    const double ns = coldest_ns([&] {
        OggOpusFile* file = open_file(w.bytes());
        decoded = 0;
        for (int read; (read = op_read_stereo(file, values.data(), int(values.size()))) > 0;)
            decoded += 2 * std::uint64_t(read);
        op_free(file);
    });
    const double charge = double(audio::opus_opening_cost(layout) + audio::opus_decoding_cost(decoded, layout));
    // And the look-ups of serial numbers, which other work on the machine
    // slows more than decoding: each of 30,000 looked up in their list.
    std::vector<std::uint32_t> serials(30000);
    for (std::size_t i = 0; i < serials.size(); ++i)
        serials[i] = std::uint32_t(7 * i + 1);
    volatile std::size_t found = 0;
    const double looking_ns = coldest_ns([&] {
        for (std::size_t k = 0; k < serials.size(); ++k) {
            const std::uint32_t wanted = serials[(k * 7919) % serials.size()];
            std::size_t i = 0;
            while (i < serials.size() && serials[i] != wanted)
                ++i;
            found = found + i;
        }
    });
    // 0.31 ns a comparison, half the list's, on a quiet core where the rates
    // were measured.
    const double looking_charge = 0.31 * double(serials.size() * serials.size() / 2);
    std::printf("calibration: decoding %.1f ms, charged %.1f ms; look-ups %.1f ms, quiet %.1f ms\n", ns / 1e6,
                charge / 1e6, looking_ns / 1e6, looking_charge / 1e6);
    return std::max({1.0, ns / charge, looking_ns / looking_charge});
}

// Files whose opening costs more than their bytes: links chained by the
// thousand, each of one 2.5 ms packet (16 MB at the effects' bound), and a
// link that begins thousands of streams, whose serial numbers opusfile looks
// each page's up in. The walk of the pages and the opening (the decoder let
// go after it) are charged at least what they take, and so is decoding them
// whole (opened again, as an effect is), on a machine as fast as the rates' (slowness).
TEST(OpusCost, FilesOfManyLinksOrStreamsAreChargedAtLeastWhatOpeningAndDecodingThemTakes)
{
    struct row {
        const char* label;
        std::string bytes;
        bool decode;
    };
    const row rows[] = {
        {"2,000 chained links", test::chained_opus(2000), true},
        {"20,000 chained links", test::chained_opus(20000), true},
        {"133,334 chained links", test::chained_opus(133334), false},
        {"a link of 10,000 streams", with_streams(10000), false},
        {"a link of 30,000 streams", with_streams(30000), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const audio::ogg_layout layout = audio::walk_ogg_pages(r.bytes);
        const double opening_charge = double(audio::opus_walk_cost(layout.bytes) + audio::opus_opening_cost(layout));
        std::vector<opus_int16> values(2 * 5760);
        std::uint64_t decoded = 0;
        // Decoded whole, as an effect is: opened again and decoded.
        const double decoding_charge =
            double(audio::opus_opening_cost(layout) + audio::opus_decoding_cost(240 * layout.links, layout));
        // The fastest of a few tries a while apart, the machine's slowness
        // measured again with each: a burst of other work slows a try.
        double opening_ns = 0;
        double decoding_ns = 0;
        double slower = 1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            slower = slowness();
            opening_ns = coldest_ns([&] {
                op_free(open_file(r.bytes));
                audio::walk_ogg_pages(r.bytes);
            });
            decoding_ns = 0;
            if (r.decode)
                decoding_ns = coldest_ns([&] {
                    OggOpusFile* file = open_file(r.bytes);
                    decoded = 0;
                    for (int read; (read = op_read_stereo(file, values.data(), int(values.size()))) > 0;)
                        decoded += 2 * std::uint64_t(read);
                    op_free(file);
                });
            if (opening_ns <= opening_charge * slower && decoding_ns <= decoding_charge * slower)
                break;
        }
        std::printf("%s: opening %.1f ms, charged %.1f ms; decoding %.1f ms, charged %.1f ms; machine %.2f times "
                    "slower\n",
                    r.label, opening_ns / 1e6, opening_charge / 1e6, decoding_ns / 1e6, decoding_charge / 1e6, slower);
        EXPECT_LE(opening_ns, opening_charge * slower);
        if (!r.decode)
            continue;
        EXPECT_EQ(decoded, 240 * layout.links);
        EXPECT_LE(decoding_ns, decoding_charge * slower);
    }
}

} // namespace
} // namespace corvane

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

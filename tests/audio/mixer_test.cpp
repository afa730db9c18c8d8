// The mixer, called directly: the adding rule, clamping, looping and removal.

#include "audio/mixer.hpp"
#include "audio/sample_clip.hpp"
#include "audio_test_support.hpp"
#include "core/log.hpp"
#include "log_capture.hpp"

#include <gtest/gtest.h>

namespace corvane::audio {
namespace {

using testing::constant_source;
using testing::playing;
using testing::ramp_source;

// The tests build a vector of streams, mix a short block with this helper and compare the values,
// the streams left in the vector and the flags of those that went; the last one checks a stream's
// state without mixing. The vector is passed by reference because a pass removes ended, stopped
// and broken streams from it, so a test that asks about a removed stream copies its pointer first.
// Sources keep their position between calls, so a second mix on the same vector carries on where
// the first stopped.
std::vector<std::int16_t> mix(std::vector<stream_ptr>& streams, std::size_t count)
{
    std::vector<std::int16_t> out(count, 12345); // the mixer clears it first
    mix_streams(streams, out.data(), count);
    return out;
}

// One stream of constant value v at volumes (l, r), mixed over 8 values.
struct rule_case {
    const char* label;
    std::int16_t value;
    // Volumes count in 256ths: 256 leaves a value as it is, 128 halves it and a negative volume
    // flips its sign.
    std::int32_t left, right;
    // Output is interleaved: even positions take the left volume, odd ones the right.
    std::int16_t even, odd; // expected results, worked out by hand
};

TEST(Mixer, AddingRule)
{
    // Scaling rounds down, not towards zero: -1001 * 128 / 256 is -500.5 and gives -501. Panned,
    // -300 gives -300 * 64 / 256 = -75 on the left and -300 * 512 / 256 = -600 on the right.
    const rule_case cases[] = {
        {"unity", 1000, 256, 256, 1000, 1000},
        {"half", 1000, 128, 128, 500, 500},
        {"negative value floors", -1001, 128, 128, -501, -501},
        {"mute", 1000, 0, 0, 0, 0},
        {"left only", 1000, 256, 0, 1000, 0},
        {"right only", 1000, 0, 256, 0, 1000},
        {"panned", -300, 64, 512, -75, -600},
        {"loud clamps", 30000, 512, 512, 32767, 32767},
        {"loud negative clamps to -32767", -30000, 512, 512, -32767, -32767},
        {"negative volume", 1000, -256, -256, -1000, -1000},
    };
    for (const rule_case& c : cases) {
        std::vector<stream_ptr> streams{playing(constant_source(8, c.value))};
        streams[0]->set_volume(c.left, c.right);
        const auto out = mix(streams, 8);
        for (std::size_t k = 0; k < 8; ++k)
            EXPECT_EQ(out[k], k % 2 ? c.odd : c.even) << c.label << " value " << k;
    }
}

TEST(Mixer, SaturatesAfterEachStream)
{
    // The range is symmetric, so even a lone -32768 at unity comes out as -32767. In the fourth
    // case 60000 is clamped to 32767 and the third stream brings it to 2767; clamping only the
    // final sum would give 30000, so the order of streams matters.
    const std::pair<std::vector<std::int16_t>, std::int16_t> cases[] = {
        {{20000, 20000}, 32767},
        {{-20000, -20000}, -32767},
        {{-32768}, -32767},
        // Clamped after the first two, then brought down by the third.
        {{30000, 30000, -30000}, 2767},
        {{20000, -20000, 5}, 5},
    };
    for (const auto& [values, expected] : cases) {
        std::vector<stream_ptr> streams;
        for (std::int16_t v : values)
            streams.push_back(playing(constant_source(4, v)));
        const auto out = mix(streams, 4);
        EXPECT_EQ(out, std::vector<std::int16_t>(4, expected));
    }
}

TEST(Mixer, VolumeZeroStillAdvancesTheSource)
{
    auto ramp = ramp_source(100);
    std::vector<stream_ptr> streams{playing(std::move(ramp))};
    streams[0]->set_volume(0);
    // The muted pass must still consume 40 values, or the next one would start at 0 instead of 40.
    EXPECT_EQ(mix(streams, 40), std::vector<std::int16_t>(40, 0));
    streams[0]->set_volume(256);
    const auto out = mix(streams, 10);
    EXPECT_EQ(out[0], 40);
    EXPECT_EQ(out[9], 49);
}

TEST(Mixer, AnEndInTheMiddleFillsOnlyTheFirstPartAndDropsTheStream)
{
    std::vector<stream_ptr> streams{playing(constant_source(6, 700)), playing(constant_source(100, 1))};
    stream_ptr first = streams[0];
    const auto out = mix(streams, 10);
    // Six values of 700 + 1, then the second stream alone for the remaining four.
    EXPECT_EQ(out, (std::vector<std::int16_t>{701, 701, 701, 701, 701, 701, 1, 1, 1, 1}));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_TRUE(first->is_finished());
}

TEST(Mixer, LoopingClipContinuesFromItsStartWithoutAGap)
{
    clip_ptr clip = make_sample_clip(ramp_source(7));
    std::vector<stream_ptr> streams{playing(clip->create_source())};
    streams[0]->set_loop(true);
    const auto out = mix(streams, 20);
    // Twenty values are two full rounds of seven and six values of a third.
    for (std::size_t k = 0; k < 20; ++k)
        EXPECT_EQ(out[k], std::int16_t(k % 7)) << k;
    EXPECT_EQ(streams.size(), 1u);
    // Loops of a source longer than a scratch buffer keep their place too.
    clip_ptr long_clip = make_sample_clip(ramp_source(mix_chunk + 3));
    std::vector<stream_ptr> more{playing(long_clip->create_source())};
    more[0]->set_loop(true);
    const auto long_out = mix(more, 2 * mix_chunk + 10);
    // The last value of the first round, the first of the second, and the fourth of the third,
    // which is 3. The ramp itself wraps at 1000, hence the second modulo.
    for (std::size_t k : {std::size_t{0}, mix_chunk + 2, mix_chunk + 3, 2 * mix_chunk + 9})
        EXPECT_EQ(long_out[k], std::int16_t((k % (mix_chunk + 3)) % 1000)) << k;
}

TEST(Mixer, ALoopingSourceWithNothingAtItsStartIsFinished)
{
    std::vector<stream_ptr> streams{playing(constant_source(0, 1)), playing(constant_source(4, 3))};
    // With looping on, rewinding an empty source yields nothing again, so the mixer has to give up
    // on it rather than rewind for ever.
    streams[0]->set_loop(true);
    stream_ptr empty = streams[0];
    EXPECT_EQ(mix(streams, 4), std::vector<std::int16_t>(4, 3));
    EXPECT_TRUE(empty->is_finished());
    EXPECT_EQ(streams.size(), 1u);
}

TEST(Mixer, PausedStreamsKeepTheirPlaceAndAreNotRead)
{
    auto source = ramp_source(100);
    // Taken before the move; it stays valid while the stream that now owns the source lives.
    testing::function_source* raw = source.get();
    std::vector<stream_ptr> streams{playing(std::move(source)), playing(constant_source(100, 2))};
    streams[0]->pause();
    EXPECT_EQ(mix(streams, 10), std::vector<std::int16_t>(10, 2));
    EXPECT_EQ(raw->reads, 0);
    ASSERT_EQ(streams.size(), 2u);
    streams[0]->play();
    // The ramp starts at its first value, 0 + 2 and then 1 + 2, as the paused pass took nothing
    // from it.
    EXPECT_EQ(mix(streams, 2), (std::vector<std::int16_t>{2, 3}));
}

TEST(Mixer, StoppedStreamsGoAtTheNextPassAndTheOthersKeepTheirOrder)
{
    std::vector<stream_ptr> streams;
    for (int i = 0; i < 5; ++i)
        streams.push_back(playing(constant_source(100, 1)));
    // These copies keep the removed streams alive for the checks and record the original order,
    // which filling a gap with the last stream would break.
    const std::vector<stream_ptr> before = streams;
    before[1]->stop();
    before[3]->finish();
    mix(streams, 4);
    EXPECT_EQ(streams, (std::vector<stream_ptr>{before[0], before[2], before[4]}));
    EXPECT_TRUE(before[1]->is_finished());
    EXPECT_TRUE(before[3]->is_paused());
}

TEST(Mixer, ASourceThatThrowsIsLoggedAndFinishedAndTheOthersPlayOn)
{
    // Must exist before the mix so that it catches the error logged there.
    test::log_capture sink;
    std::vector<stream_ptr> streams{playing(constant_source(4, 8)),
                                    playing(std::make_unique<testing::throwing_source>()),
                                    playing(constant_source(4, 1))};
    stream_ptr broken = streams[1];
    // 8 + 1: the throwing source adds nothing, and the stream after it is still mixed.
    EXPECT_EQ(mix(streams, 4), std::vector<std::int16_t>(4, 9));
    EXPECT_TRUE(broken->is_finished());
    EXPECT_EQ(streams.size(), 2u);
    EXPECT_EQ(sink.count("broken source", static_cast<int>(log_level::error)), 1);
}

TEST(Mixer, StreamsStartPausedAtUnityVolume)
{
    stream_ptr s(new testing::plain_stream(constant_source(4, 1)));
    EXPECT_TRUE(s->is_paused());
    EXPECT_FALSE(s->is_playing());
    EXPECT_FALSE(s->is_finished());
    EXPECT_EQ(s->left_volume_now(), 256);
    EXPECT_EQ(s->right_volume_now(), 256);
    EXPECT_FALSE(s->loop_now());
    s->play();
    EXPECT_TRUE(s->is_playing());
    // Finishing also pauses, so a finished stream reports both states.
    s->finish();
    EXPECT_TRUE(s->is_paused());
    EXPECT_TRUE(s->is_finished());
}

} // namespace
} // namespace corvane::audio

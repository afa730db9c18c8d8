// Playing adaptive songs: timing, late starts, fades and cross-fades, and the
// guards that keep a damaged song from stalling or breaking the audio thread.

#include "audio/mixer.hpp"
#include "core/log.hpp"
#include "isong_test_support.hpp"
#include "log_capture.hpp"

#include <gtest/gtest.h>

namespace corvane::audio {
namespace {

using testing::error_level;
using testing::playback;
using testing::song_of;

// Clips: a lasts 0.1 s (9600 values), b and x 1 s, the drums 2 s.
const std::map<std::string, std::string> clips = {{"a", "square_4800.opus"},
                                                  {"b", "square_48000.opus"},
                                                  {"x", "square_48000.opus"},
                                                  {"drum_calm", "square_96000.opus"},
                                                  {"drum_battle", "square_96000.opus"}};

// Reads in calls of `chunk` values until a call gives less (at most `limit` values).
std::vector<std::int16_t> read_song(isong_source& s, std::size_t chunk, std::size_t limit = 4000000)
{
    return testing::read_all(s, chunk, limit);
}

std::size_t read_once(isong_source& s, std::size_t n)
{
    std::vector<std::int16_t> buffer(n + 1, 77);
    const std::size_t got = s.read(buffer.data(), n);
    EXPECT_EQ(buffer[n], 77) << "wrote past the count";
    return got;
}

TEST(IsongPlayer, AnEmptyProgramEndsAtOnce)
{
    auto s = playback(song_of(""));
    EXPECT_EQ(read_once(*s, 4096), 0u);
    EXPECT_FALSE(s->ended());
    EXPECT_EQ(s->length(), 0u);
}

TEST(IsongPlayer, OnePlayWithoutWaitSoundsThenGivesOneCallOfSilenceThenEnds)
{
    auto s = playback(song_of("play 'a';", clips));
    std::vector<std::int16_t> buffer(4096);
    // 9600 values of clip: three calls hold it, the fourth finds it exhausted.
    for (int call = 0; call < 4; ++call) {
        ASSERT_EQ(s->read(buffer.data(), 4096), 4096u) << call;
        if (call == 0) {
            EXPECT_GT(testing::energy(buffer), 0);
        }
        if (call == 3) {
            EXPECT_EQ(testing::energy(buffer), 0);
        }
    }
    EXPECT_EQ(s->read(buffer.data(), 4096), 0u);
    EXPECT_EQ(s->position(), 4u * 4096);
    // Ended for good: a seek does not restart a song.
    s->seek(0);
    EXPECT_EQ(s->read(buffer.data(), 4096), 0u);
}

TEST(IsongPlayer, APlayAfterAWaitStartsExactlyThatManyFramesLater)
{
    auto s = playback(song_of("play 'a'; wait 48000; play 'b';", clips));
    const auto out = read_song(*s, 4096, 110000);
    ASSERT_GE(out.size(), 110000u);
    // a's 9600 values, then nothing at all until b starts at value 96000.
    EXPECT_GT(testing::energy(out, 0, 9600), 0);
    EXPECT_EQ(testing::energy(out, 9600, 96000), 0);
    EXPECT_GT(testing::energy(out, 96000, 96016), 0);
    const auto voices = s->voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].clip_name, qstring("b"));
    EXPECT_EQ(voices[0].position, out.size() - 96000);
    EXPECT_EQ(voices[0].fade, 0);
    EXPECT_EQ(voices[0].gain, isong_source::unity_gain);
}

TEST(IsongPlayer, TimingDoesNotDependOnHowTheCallerSlicesItsReads)
{
    for (std::size_t chunk : {std::size_t{1000}, std::size_t{4096}, std::size_t{95999}, std::size_t{96001}}) {
        auto s = playback(song_of("play 'a'; wait 48000; play 'drum_calm';", clips));
        std::vector<std::int16_t> buffer(chunk);
        std::size_t total = 0;
        while (total < 100000) {
            ASSERT_EQ(s->read(buffer.data(), chunk), chunk);
            total += chunk;
        }
        ASSERT_EQ(s->voices().size(), 1u) << chunk;
        EXPECT_EQ(s->voices()[0].position, total - 96000) << chunk;
    }
}

TEST(IsongPlayer, ASkippedPlayStartsLateInStepWhenItsConditionComesTrue)
{
    auto s = playback(song_of("play 'x' if c;", clips));
    EXPECT_EQ(read_once(*s, 4000), 4000u);
    EXPECT_EQ(s->pending_plays(), 1u);
    EXPECT_EQ(read_once(*s, 4000), 0u);
    s->set_variable(qstring("c"), 1);
    EXPECT_EQ(read_once(*s, 1000), 1000u);
    const auto voices = s->voices();
    ASSERT_EQ(voices.size(), 1u);
    // It starts 4000 values into the clip (what played since the play ran), fading in.
    EXPECT_EQ(voices[0].position, 5000u);
    EXPECT_EQ(voices[0].fade, 1);
    EXPECT_EQ(voices[0].gain, 1000);
    EXPECT_EQ(s->pending_plays(), 0u);
}

TEST(IsongPlayer, AConditionMetDuringTheFollowingWaitStartsTheClipThereButNotAfterIt)
{
    auto s = playback(song_of("play 'x' if boss; wait 96000;", clips));
    EXPECT_EQ(read_once(*s, 30000), 30000u);
    s->set_variable(qstring("boss"), 1);
    EXPECT_EQ(read_once(*s, 1000), 1000u);
    ASSERT_EQ(s->voices().size(), 1u);
    EXPECT_EQ(s->voices()[0].position, 31000u);
    EXPECT_EQ(s->voices()[0].gain, 1000);

    auto late = playback(song_of("play 'x' if boss; wait 96000;", clips));
    EXPECT_EQ(read_once(*late, 192000), 192000u);
    EXPECT_EQ(late->pending_plays(), 0u);
    late->set_variable(qstring("boss"), 1);
    EXPECT_EQ(read_once(*late, 1000), 0u);
    EXPECT_TRUE(late->voices().empty());
}

TEST(IsongPlayer, AVariantChangeCrossFadesFromTheSamePlace)
{
    auto s = playback(song_of("play 'drum_%s';", clips));
    s->set_string_variable(qstring("variant"), qstring("calm"));
    EXPECT_EQ(read_once(*s, 10000), 10000u);
    s->set_string_variable(qstring("variant"), qstring("battle"));
    EXPECT_EQ(read_once(*s, 4096), 4096u);
    auto voices = s->voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].clip_name, qstring("drum_calm"));
    EXPECT_EQ(voices[0].fade, -1);
    EXPECT_EQ(voices[0].gain, 65536 - 4096);
    EXPECT_EQ(voices[1].clip_name, qstring("drum_battle"));
    EXPECT_EQ(voices[1].fade, 1);
    EXPECT_EQ(voices[1].gain, 4096);
    EXPECT_EQ(voices[1].position, voices[0].position);
    // 65536 values after the change the old clip is gone and the new one at unity.
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(read_once(*s, 4096), 4096u);
    voices = s->voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].clip_name, qstring("drum_battle"));
    EXPECT_EQ(voices[0].gain, isong_source::unity_gain);
    EXPECT_EQ(voices[0].position, 10000u + 65536u);
}

TEST(IsongPlayer, FadesStayAtUnityLoudness)
{
    // Through the cross-fade the sum of the two ramps stays at about the level of one clip.
    auto s = playback(song_of("play 'drum_%s';", clips));
    s->set_string_variable(qstring("variant"), qstring("calm"));
    std::vector<std::int16_t> before(20000), during(65536);
    s->read(before.data(), before.size());
    s->set_string_variable(qstring("variant"), qstring("battle"));
    s->read(during.data(), during.size());
    const double level = testing::rms(before, 4000, 20000);
    EXPECT_GT(level, 10000);
    // Two square waves of different pitch: their cross-fade dips in the middle but stays audible.
    EXPECT_GT(testing::rms(during, 0, 4000), 0.8 * level);
    EXPECT_GT(testing::rms(during, 30000, 34000), 0.4 * level);
    EXPECT_GT(testing::rms(during, 61536, 65536), 0.8 * level);
}

TEST(IsongPlayer, EveryChangeDuringAFadeOutDoublesTheStep)
{
    auto s = playback(song_of("play 'x' if on;", clips));
    s->set_variable(qstring("on"), 1);
    EXPECT_EQ(read_once(*s, 10), 10u); // starts x at once (the condition holds)
    ASSERT_EQ(s->voices().size(), 1u);
    EXPECT_EQ(s->voices()[0].fade, 0);
    s->set_variable(qstring("on"), 0);
    read_once(*s, 10);
    EXPECT_EQ(s->voices()[0].fade, -1);
    s->set_variable(qstring("on"), 0); // the same value counts as a change
    read_once(*s, 10);
    EXPECT_EQ(s->voices()[0].fade, -2);
    s->set_variable(qstring("on"), 0);
    s->set_variable(qstring("on"), 0); // two changes between reads count once
    read_once(*s, 10);
    EXPECT_EQ(s->voices()[0].fade, -4);
    s->set_string_variable(qstring("other"), qstring("x")); // not a change
    read_once(*s, 10);
    EXPECT_EQ(s->voices()[0].fade, -4);
    EXPECT_EQ(s->voices()[0].gain, 65536 - 10 - 20 - 40 - 40);
    // The step doubles no further than silence within one value.
    for (int i = 0; i < 40; ++i) {
        s->set_variable(qstring("on"), 0);
        s->read(nullptr, 0);
    }
    ASSERT_EQ(s->voices().size(), 1u);
    EXPECT_EQ(s->voices()[0].fade, -65536);
    // Silent after one value; gone at the next read.
    EXPECT_EQ(read_once(*s, 10), 10u);
    ASSERT_EQ(s->voices().size(), 1u);
    EXPECT_EQ(s->voices()[0].gain, 0);
    EXPECT_EQ(read_once(*s, 10), 10u);
    EXPECT_TRUE(s->voices().empty());
}

TEST(IsongPlayer, WaitZeroNeitherWaitsNorForgetsSkippedPlays)
{
    auto s = playback(song_of("play 'x' if c; wait 0; wait 100; wait 100;", clips));
    EXPECT_EQ(read_once(*s, 100), 100u);
    EXPECT_EQ(s->pending_plays(), 1u);
    EXPECT_EQ(s->wait_left(), 100u);
    EXPECT_EQ(read_once(*s, 150), 150u);
    EXPECT_EQ(s->pending_plays(), 0u);
}

TEST(IsongPlayer, ATrailingWaitDoesNotOutlastTheLastClip)
{
    auto s = playback(song_of("play 'b'; wait 480000;", clips));
    const auto out = read_song(*s, 4096);
    // b's 96000 values end inside call 24; call 25 finds it exhausted; call 26 gives nothing.
    EXPECT_EQ(out.size(), 25u * 4096);
}

TEST(IsongPlayer, ReadingNothingStillStartsTheClipsUpToTheNextWait)
{
    auto s = playback(song_of("play 'a'; play 'b'; wait 100; play 'x';", clips));
    EXPECT_EQ(s->read(nullptr, 0), 0u);
    EXPECT_EQ(s->voices().size(), 2u);
    EXPECT_EQ(s->pc(), 3);
    EXPECT_EQ(s->wait_left(), 200u);
}

TEST(IsongPlayer, JumpsLoopWithWaits)
{
    auto s = playback(song_of(":top: play 'a'; wait 4800; jump top if again;", clips));
    s->set_variable(qstring("again"), 1);
    std::vector<std::int16_t> out(5 * 9600);
    EXPECT_EQ(s->read(out.data(), out.size()), out.size());
    // Each pass plays the 0.1 s clip again, back to back.
    for (int pass = 0; pass < 5; ++pass)
        EXPECT_GT(testing::rms(out, pass * 9600 + 1000, pass * 9600 + 8000), 5000) << pass;
    s->set_variable(qstring("again"), 0);
    const auto rest = read_song(*s, 4096);
    EXPECT_LT(rest.size(), 3u * 9600);
}

TEST(IsongPlayer, VoicesSaturateLikeTheMixer)
{
    // Three clips at half scale add up beyond the 16-bit range.
    auto s = playback(song_of("play 'b'; play 'b'; play 'b';", clips));
    std::vector<std::int16_t> out(48000);
    ASSERT_EQ(s->read(out.data(), out.size()), out.size());
    EXPECT_GT(testing::rms(out, 10000, 40000), 30000);
    for (std::int16_t v : out)
        ASSERT_NE(v, -32768);
}

TEST(IsongPlayer, AClipThatCannotStartIsLoggedAndLeftOutAndTheSongPlaysOn)
{
    test::log_capture sink;
    auto clips_with_bad = clips;
    clips_with_bad["bad"] = "raw:not opus";
    auto s = playback(song_of("play 'bad'; play 'gone'; play 'b'; wait 100; play 'a';", clips_with_bad));
    EXPECT_EQ(read_once(*s, 4096), 4096u);
    const auto voices = s->voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].clip_name, qstring("b"));
    EXPECT_EQ(voices[1].clip_name, qstring("a"));
    const auto errors = sink.texts_from(error_level);
    EXPECT_EQ(sink.count("Not an opus file.", error_level), 1);
    EXPECT_EQ(sink.count("Audio clip not found: ", error_level), 1);
    EXPECT_EQ(sink.count(":gone", error_level), 1);
}

TEST(IsongPlayer, AClipDamagedInTheMiddleEndsEarlyAndTheOthersPlayOn)
{
    // Two seconds of square wave with pages spoilt from a third of the file on:
    // opusfile skips them and ends the clip early.
    std::string damaged = testing::fixture("square_96000.opus");
    for (std::size_t k = damaged.size() / 3; k < damaged.size() / 2; k += 7)
        damaged[k] = char(damaged[k] ^ 0x5a);
    auto clips_with_damage = clips;
    clips_with_damage["d"] = "raw:" + damaged;
    auto s = playback(song_of("play 'd'; play 'drum_calm';", clips_with_damage));
    std::vector<std::int16_t> out(4096);
    std::size_t produced = 0;
    do {
        ASSERT_EQ(s->read(out.data(), out.size()), out.size());
        produced += out.size();
    } while (s->voices().size() == 2 && produced < 192000);
    // The damaged clip stopped sounding long before its end; the other one plays on
    // to its full length.
    EXPECT_LT(produced, 150000u);
    ASSERT_EQ(s->voices().size(), 1u);
    EXPECT_EQ(s->voices()[0].clip_name, qstring("drum_calm"));
    // Whole calls up to the clip's last value, then one call of silence.
    const auto rest = read_song(*s, 4096);
    EXPECT_EQ(produced + rest.size(), ((192000 + 4095) / 4096 + 1) * 4096);
    EXPECT_GT(testing::rms(rest, 0, rest.size() - 8192), 5000);
}

TEST(IsongPlayer, ABadNamePatternIsLoggedAndThePlaySkipped)
{
    test::log_capture sink;
    auto s = playback(song_of("play 'x_%s_%s'; play 'b%%'; play 'x_%'; wait 10;", clips));
    EXPECT_EQ(read_once(*s, 20), 20u);
    EXPECT_EQ(sink.count("Invalid clip name pattern", error_level), 2);
    // "%%" needs no variant: the name is "b%", which the folder does not hold.
    EXPECT_EQ(sink.count(":b%", error_level), 1);
    EXPECT_TRUE(s->voices().empty());
    EXPECT_EQ(s->expand_name(qstring("drum_%1%")), qstring("drum_"));
    EXPECT_EQ(s->expand_name(qstring("plain")), qstring("plain"));
}

TEST(IsongPlayer, ALoopWithoutAWaitIsStoppedNotRunForEver)
{
    test::log_capture sink;
    auto endless = playback(song_of(":top: jump top;", clips));
    // Stopped, the program has ended: one call of silence, then the end.
    EXPECT_EQ(read_once(*endless, 4096), 4096u);
    EXPECT_EQ(read_once(*endless, 4096), 0u);
    EXPECT_EQ(sink.count("loops without waiting", error_level), 1);

    // Plays inside such a loop are bounded too; the clips started keep sounding.
    auto plays = playback(song_of(":top: play 'a'; jump top;", clips));
    EXPECT_EQ(read_once(*plays, 4096), 4096u);
    EXPECT_LE(plays->voices().size(), isong_source::max_voices);
    EXPECT_GE(plays->voices().size(), 1u);
    EXPECT_GT(read_song(*plays, 4096).size(), 0u);

    // A loop that waits is fine for ever.
    auto waits = playback(song_of(":top: wait 1; jump top;", clips));
    EXPECT_EQ(read_once(*waits, 100000), 100000u);
}

TEST(IsongPlayer, ALoopingStreamOverASongEndsWithTheSong)
{
    std::vector<stream_ptr> streams{testing::playing(song_of("play 'a';", clips)->create_source())};
    streams[0]->set_loop(true);
    const stream_ptr s = streams[0];
    std::vector<std::int16_t> out(8192);
    for (int i = 0; i < 4 && !streams.empty(); ++i)
        mix_streams(streams, out.data(), out.size());
    EXPECT_TRUE(s->is_finished());
    EXPECT_TRUE(streams.empty());
}

TEST(IsongPlayer, AStartBeforeTheClipAfterASeekBackStartsTheClipAtItsStart)
{
    auto s = playback(song_of("play 'x' if c; wait 1000;", clips));
    EXPECT_EQ(read_once(*s, 100), 100u);
    s->seek(0);
    s->set_variable(qstring("c"), 1);
    EXPECT_EQ(read_once(*s, 10), 10u);
    ASSERT_EQ(s->voices().size(), 1u);
    EXPECT_EQ(s->voices()[0].position, 10u);
}

} // namespace
} // namespace corvane::audio

// The driver registry, the device front and the SDL driver under SDL's dummy and
// disk audio drivers. Linked whole, as the game is, so "sdl" is registered.

#include "audio/device.hpp"
#include "audio/sample_clip.hpp"
#include "audio_test_support.hpp"
#include "core/error.hpp"
#include "core/told_once.hpp"
#include "isong_test_support.hpp"
#include "left_out_lines.hpp"
#include "log_capture.hpp"

#include <SDL.h>
#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace corvane::audio {
namespace {

using testing::constant_source;
using testing::sdl_audio_scope;

constexpr int info = static_cast<int>(log_level::info);
using testing::error_level;

// Polls the condition for up to a minute: long enough for any machine, and only
// a fault makes a test wait that long.
bool eventually(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// A source that records its destruction and how far it was read.
class watched_source : public source {
public:
    watched_source(bool& destroyed, std::atomic<std::uint64_t>& read_so_far, std::uint64_t length)
        : destroyed_(destroyed), read_so_far_(read_so_far)
    {
        length_ = length;
    }
    ~watched_source() override { destroyed_ = true; }
    std::size_t read(std::int16_t* out, std::size_t count) override
    {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, length_ - position_));
        std::fill(out, out + n, std::int16_t{100});
        position_ += n;
        read_so_far_ += n;
        return n;
    }

private:
    bool& destroyed_;
    std::atomic<std::uint64_t>& read_so_far_;
};

TEST(DriverRegistry, HoldsTheSdlDriverOnly)
{
    audio_driver_registration* sdl = find_audio_driver("sdl");
    ASSERT_NE(sdl, nullptr);
    EXPECT_NE(sdl->factory, nullptr);
    EXPECT_STREQ(sdl->name, "sdl");
    for (const char* other : {"SDL", "sd", "sdl2", ""})
        EXPECT_EQ(find_audio_driver(other), nullptr) << other;
    const auto all = list_audio_drivers();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], sdl);
    EXPECT_EQ(audio_driver_registry(), sdl);
}

TEST(DeviceFront, WithoutADriverNothingPlaysAndSourcesAreDestroyed)
{
    device front;
    bool destroyed = false;
    std::atomic<std::uint64_t> read{0};
    EXPECT_FALSE(front.play(std::make_unique<watched_source>(destroyed, read, 10)));
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(front.play(clip_ptr()));
    EXPECT_FALSE(front.play(make_sample_clip(constant_source(4, 1))));
}

TEST(DeviceFront, PlayingAClipWithVariablesSetsThemOnTheNewSource)
{
    sdl_audio_scope sdl;
    ASSERT_TRUE(sdl.ok);
    device front;
    front.open();
    // A song that plays x only while "on" is set: with the variable given at the
    // start, x sounds from the first read.
    const clip_ptr song = load_isong(testing::make_song("play 'x' if on;", {{"x", "square_4800.opus"}}));
    stream_ptr s = front.play(song, variable_map{{qstring("on"), 1}});
    ASSERT_TRUE(s);
    auto& player = static_cast<isong_source&>(s->played_source());
    s->lock();
    std::vector<std::int16_t> out(100);
    EXPECT_EQ(player.read(out.data(), out.size()), 100u);
    EXPECT_EQ(player.voices().size(), 1u);
    s->unlock();
    EXPECT_FALSE(front.play(clip_ptr(), variable_map{}));
}

TEST(DeviceFront, OpeningWithoutAnOutputDeviceLogsOneErrorAndRunsSilent)
{
    // SDL's audio is not started, so SDL reports no output device.
    test::log_capture sink;
    device front;
    front.open();
    EXPECT_FALSE(front.is_open());
    const auto errors = sink.texts_from(error_level);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("No SDL audio device available."), std::string::npos) << errors[0];
    EXPECT_EQ(sink.count("SDL Audio driver: ''", info), 1);
    EXPECT_FALSE(front.play(make_sample_clip(constant_source(4, 1))));
}

TEST(DeviceFront, OpensTheSdlDriverAndLogsTheDevices)
{
    sdl_audio_scope sdl;
    ASSERT_TRUE(sdl.ok) << SDL_GetError();
    test::log_capture sink;
    device front;
    front.open();
    ASSERT_TRUE(front.is_open());
    EXPECT_EQ(sink.count("SDL Audio driver: 'dummy'", info), 1);
    EXPECT_EQ(sink.with(info, "   Device 0: '").size(), 1u);
    front.close();
    EXPECT_FALSE(front.is_open());
    EXPECT_EQ(sink.count("Closed sdl audio device.", info), 1);
}

TEST(SdlDriver, StreamOperationsLockTheDeviceAndSayEachStepOnce)
{
    sdl_audio_scope sdl;
    ASSERT_TRUE(sdl.ok);
    device front;
    front.open();
    stream_ptr s = front.play(make_sample_clip(constant_source(100000, 1)));
    ASSERT_TRUE(s);
    forget_all_told_places();
    test::log_capture sink(info);
    EXPECT_TRUE(s->is_paused());
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"About to lock SDL audio device...", "SDL audio device locked.",
                                                      "SDL audio device unlocked."}));
    // Every stream operation locks: the steps told before are counted, not
    // told again, however many streams a game starts.
    sink.clear();
    const test::left_out_lines left_out;
    s->finish();
    s->set_volume(3);
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"SDL audio device unlocked because audio is stopped."}));
    EXPECT_EQ(left_out.counted(), 6u);
    sink.clear();
    EXPECT_TRUE(s->is_finished());
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(left_out.counted(), 8u);
}

TEST(SdlDriver, StreamsStartPausedAndPlayUntilTheirSourceEnds)
{
    sdl_audio_scope sdl;
    ASSERT_TRUE(sdl.ok);
    device front;
    front.open();
    bool destroyed = false;
    std::atomic<std::uint64_t> read{0};
    stream_ptr s = front.play(std::make_unique<watched_source>(destroyed, read, 4000));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->left_volume_now(), 256);
    EXPECT_EQ(s->right_volume_now(), 256);
    EXPECT_FALSE(s->loop_now());
    EXPECT_FALSE(s->is_playing());
    s->play();
    EXPECT_TRUE(eventually([&] { return s->is_finished(); }));
    EXPECT_EQ(read.load(), 4000u);
    // The driver dropped its handle; ours is the last.
    s.reset();
    EXPECT_TRUE(destroyed);
}

TEST(SdlDriver, ReopeningFinishesTheOldDriversStreams)
{
    sdl_audio_scope sdl;
    ASSERT_TRUE(sdl.ok);
    device front;
    front.open();
    stream_ptr old = front.play(make_sample_clip(constant_source(1000000, 1)));
    old->play();
    front.open();
    ASSERT_TRUE(front.is_open());
    EXPECT_TRUE(old->is_finished());
    stream_ptr fresh = front.play(make_sample_clip(constant_source(1000, 1)));
    ASSERT_TRUE(fresh);
    fresh->play();
    EXPECT_TRUE(eventually([&] { return fresh->is_finished(); }));
}

TEST(SdlDriver, ADriverOpenedWhilePausedStaysSilentUntilResumed)
{
    sdl_audio_scope sdl;
    ASSERT_TRUE(sdl.ok);
    device front;
    front.set_paused(true);
    front.open();
    ASSERT_TRUE(front.is_open());
    bool destroyed = false;
    std::atomic<std::uint64_t> read{0};
    stream_ptr s = front.play(std::make_unique<watched_source>(destroyed, read, 1000));
    s->play();
    // The dummy driver asks for a buffer every 85 ms while it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(read.load(), 0u);
    front.set_paused(false);
    EXPECT_TRUE(eventually([&] { return read.load() == 1000; }));
}

TEST(SdlDriver, TheDiskDriverWritesTheMixToAFile)
{
    const std::string file = (boost::filesystem::current_path() / "mix.raw").string();
    SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    SDL_setenv("SDL_DISKAUDIODELAY", "5", 1);
    std::uint64_t bytes = 0;
    {
        sdl_audio_scope sdl("disk");
        ASSERT_TRUE(sdl.ok) << SDL_GetError();
        device front;
        front.set_paused(true);
        front.open();
        ASSERT_TRUE(front.is_open());
        // 10000 frames of a square wave of +-1000, right channel at half volume.
        stream_ptr s = front.play(make_sample_clip(std::make_unique<testing::function_source>(
            20000, [](std::uint64_t k) { return std::int16_t((k / 200) % 2 ? 1000 : -1000); })));
        s->set_volume(256, 128);
        s->play();
        front.set_paused(false);
        ASSERT_TRUE(eventually([&] { return s->is_finished(); }));
        front.close();
    }
    const std::string raw = testing::read_file(file);
    bytes = raw.size();
    // Whole buffers of 4096 frames, enough of them for the clip.
    EXPECT_EQ(bytes % 16384, 0u);
    EXPECT_GE(bytes, 40000u);
    std::vector<std::int16_t> values(raw.size() / 2);
    std::memcpy(values.data(), raw.data(), values.size() * 2);
    double left = 0, right = 0;
    for (std::size_t k = 0; k < values.size(); ++k)
        (k % 2 ? right : left) += double(values[k]) * values[k];
    EXPECT_DOUBLE_EQ(left, 10000.0 * 1000 * 1000);
    EXPECT_DOUBLE_EQ(right, 10000.0 * 500 * 500);
}

TEST(SdlDriver, SongsPlayOnTheAudioThreadWhileTheMainThreadInternsTheSameNames)
{
    // The player makes clip names (and drops them, with its voices and finally the
    // whole stream) on SDL's audio thread while this thread interns and drops the
    // same texts: the intern table is shared by both.
    sdl_audio_scope sdl;
    ASSERT_TRUE(sdl.ok);
    device front;
    front.open();
    ASSERT_TRUE(front.is_open());
    const clip_ptr song =
        load_isong(testing::make_song("variant calm, battle; :top: play 'drum_%s'; wait 2000; jump top if again;",
                                      {{"drum_calm", "square_4800.opus"}, {"drum_battle", "square_4800.opus"}}));
    stream_ptr s = front.play(song);
    ASSERT_TRUE(s);
    s->set_variable(qstring("again"), 1);
    s->play();
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop) {
            qstring a("drum_calm"), b("drum_battle"), c("drum_" + std::string(a.str().size() % 2 ? "x" : "y"));
        }
    });
    for (int i = 0; i < 8; ++i) {
        s->set_string_variable(qstring("variant"), qstring(i % 2 ? "calm" : "battle"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    s->set_variable(qstring("again"), 0);
    // Once the song ends the driver drops the stream, the last handle now, on its
    // own thread: the playback and its names go there, and with them its song reference.
    s.reset();
    EXPECT_TRUE(eventually([&] { return song->use_count() == 1; }));
    stop = true;
    other.join();
    front.close();
}

} // namespace
} // namespace corvane::audio

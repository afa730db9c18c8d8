// The engine's sounds and music over a recording driver, and once over SDL's dummy driver.

#include "audio/engine_sound.hpp"
#include "audio/sample_clip.hpp"
#include "audio_test_support.hpp"
#include "core/error.hpp"
#include "log_capture.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace corvane::quorvin {
namespace {

using audio::stream_ptr;
using audio::testing::fixture;

// What a recording driver saw; outlives the driver.
struct driver_record {
    std::vector<stream_ptr> streams;
    std::vector<bool> pauses;
};

class recording_driver : public audio::device_impl {
public:
    explicit recording_driver(driver_record& record) : record_(record) {}
    stream_ptr create_stream(std::unique_ptr<audio::source> played) override
    {
        stream_ptr s(new audio::testing::plain_stream(std::move(played)));
        record_.streams.push_back(s);
        return s;
    }
    void pause(bool paused) override { record_.pauses.push_back(paused); }

private:
    driver_record& record_;
};

class EngineSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_ = boost::filesystem::current_path() / "data";
        write("sounds/step.opus", fixture("square_4800.opus"));
        write("sounds/chime.opus", fixture("tone_24000.opus"));
        write("music/main.it", fixture("loop.it"));
        write("music/cave.it", fixture("loop.it"));
        fs::resource_archive.add_dir_archive(data_.string());
        reset_audio_state();
        effects_enabled() = true;
        music_enabled() = true;
    }
    void TearDown() override
    {
        reset_audio_state();
        fs::resource_archive.clear();
    }
    void write(const std::string& name, const std::string& bytes) { audio::testing::write_file(data_ / name, bytes); }
    void remove(const std::string& name) { boost::filesystem::remove(data_ / name); }
    void open_recording() { audio_device().open(std::make_unique<recording_driver>(record_)); }

    boost::filesystem::path data_;
    driver_record record_;
};

TEST_F(EngineSound, EffectVolumesBecomeStreamVolumes)
{
    open_recording();
    const std::tuple<int, int, int, int> cases[] = {
        {255, 255, 256, 256}, {128, 64, 128, 64}, {0, 0, 0, 0}, {254, 1, 254, 1}};
    for (const auto& [left, right, stream_left, stream_right] : cases) {
        // Each in a tick of its own.
        update_audio();
        get_sound("step")->play(left, right);
        const stream_ptr& s = record_.streams.back();
        EXPECT_EQ(s->left_volume_now(), stream_left);
        EXPECT_EQ(s->right_volume_now(), stream_right);
        EXPECT_TRUE(s->is_playing());
    }
    EXPECT_EQ(record_.streams.size(), 4u);
    EXPECT_FALSE(music_stream());
}

TEST_F(EngineSound, AnEffectIsReadAndDecodedOnceAndEachPlayIsItsOwnStream)
{
    open_recording();
    std::shared_ptr<Sound> step = get_sound("step");
    EXPECT_EQ(get_sound("step"), step);
    EXPECT_FALSE(step->is_music());
    step->play(255, 255);
    ASSERT_TRUE(step->clip());
    EXPECT_EQ(static_cast<audio::sample_clip&>(*step->clip()).values().size(), 9600u);
    remove("sounds/step.opus");
    update_audio();
    step->play(255, 255);
    ASSERT_EQ(record_.streams.size(), 2u);
    // Two independent cursors over the one clip.
    std::int16_t buffer[100];
    EXPECT_EQ(record_.streams[0]->played_source().read(buffer, 100), 100u);
    EXPECT_EQ(record_.streams[1]->played_source().position(), 0u);
}

// Each play of an effect is a voice of its own, overlapping the others at its
// own volumes, as a kill's damage and death sound twice in one tick. A
// thousand pickups in one tick start no more than the bound of a tick, the
// next tick starts voices again, and the lines the plays log are bounded.
TEST_F(EngineSound, EachPlayIsAVoiceUpToTheBoundOfATick)
{
    open_recording();
    update_audio();
    test::log_capture sink;
    get_sound("step")->play(200, 100);
    get_sound("step")->play(50, 255);
    ASSERT_EQ(record_.streams.size(), 2u);
    EXPECT_NE(record_.streams[0], record_.streams[1]);
    EXPECT_EQ(record_.streams[0]->left_volume_now(), 200);
    EXPECT_EQ(record_.streams[0]->right_volume_now(), 100);
    EXPECT_EQ(record_.streams[1]->left_volume_now(), 50);
    EXPECT_EQ(record_.streams[1]->right_volume_now(), 256);
    EXPECT_TRUE(record_.streams[0]->is_playing());
    EXPECT_TRUE(record_.streams[1]->is_playing());

    update_audio();
    record_.streams.clear();
    sink.clear();
    for (int i = 0; i < 1000; ++i)
        get_sound("step")->play(i % 200, 255 - i % 200);
    EXPECT_EQ(record_.streams.size(), std::size_t(max_voices_per_tick));
    // The play's steps were told in the first tick; at most a summary of the
    // lines left out follows.
    EXPECT_LE(sink.texts().size(), 1u);
    update_audio();
    get_sound("step")->play(10, 10);
    ASSERT_EQ(record_.streams.size(), std::size_t(max_voices_per_tick) + 1);
    EXPECT_EQ(record_.streams.back()->left_volume_now(), 10);

    // Effects of many names in one tick: no more than the bound start.
    for (int n = 0; n < 40; ++n)
        write("sounds/s" + std::to_string(n) + ".opus", fixture("square_4800.opus"));
    update_audio();
    record_.streams.clear();
    sink.clear();
    for (int round = 0; round < 3; ++round)
        for (int n = 0; n < 40; ++n)
            get_sound("s" + std::to_string(n))->play(255, 255);
    EXPECT_EQ(record_.streams.size(), std::size_t(max_voices_per_tick));
    EXPECT_LE(sink.texts().size(), 1u + std::size_t(max_voices_per_tick)) << "a loading line for each voice started";
}

TEST_F(EngineSound, NothingPlaysWithoutADeviceOrWithItsKindSwitchedOff)
{
    test::log_capture sink;
    get_sound("missing")->play(255, 255); // no device: not even the file is looked for
    open_recording();
    effects_enabled() = false;
    get_sound("missing")->play(255, 255);
    music_enabled() = false;
    get_music("missing")->play(255, 255);
    EXPECT_TRUE(record_.streams.empty());
    EXPECT_TRUE(sink.texts().empty());
}

// A sound the data cannot give, effect or music, missing or damaged, is left
// out: nothing reaches the caller, no stream is made and the music that
// played stops, its one line names the file once however often it is
// played, and a damaged file is never read again (a good file put in its
// place stays unheard until the failures are forgotten); a missing one is no
// failure the data holds, and a good file put there is heard.
TEST_F(EngineSound, ASoundTheDataCannotGiveIsLeftOutToldOnceAndNotReadAgain)
{
    struct row {
        const char* label;
        bool music;
        const char* name;
        // The damaged bytes; null for a missing file.
        const char* bytes;
        const char* told;
    };
    const row rows[] = {
        {"missing effect", false, "gone", nullptr, "Unable to find file 'sounds/gone.opus'."},
        {"damaged effect", false, "bad", "garbage", "corvane::data_error: Not an opus file. (file 'sounds/bad.opus')"},
        {"empty effect", false, "empty", "", "corvane::data_error: Not an opus file. (file 'sounds/empty.opus')"},
        {"missing music", true, "gone", nullptr, "Unable to find file 'music/gone.it'."},
        {"damaged music", true, "bad", "not a module", nullptr},
        {"the empty name", false, "", nullptr, "Unable to find file 'sounds/.opus'."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        reset_audio_state();
        effects_enabled() = true;
        music_enabled() = true;
        record_ = {};
        open_recording();
        const std::string file =
            r.music ? std::string("music/") + r.name + ".it" : std::string("sounds/") + r.name + ".opus";
        if (r.bytes)
            write(file, r.bytes);
        play_music(get_music("main"));
        ASSERT_EQ(record_.streams.size(), 1u);
        test::log_capture sink{int(log_level::error)};
        const auto play = [&] {
            update_audio();
            if (r.music)
                play_music(get_music(r.name));
            else
                get_sound(r.name)->play(255, 255);
        };
        for (int i = 0; i < 3; ++i) {
            EXPECT_NO_THROW(play());
            if (r.music) {
                // Asked for again and again, as every tick asks for a room's music.
                stop_music();
                play_music(get_music("main"));
            }
        }
        // Only "main" played, once before and again after each stop.
        EXPECT_EQ(record_.streams.size(), r.music ? 4u : 1u);
        // The Opus decoder tells its own fault first (told once too).
        std::vector<std::string> told = sink.texts();
        if (!told.empty() && told[0].rfind("OP_E", 0) == 0)
            told.erase(told.begin());
        ASSERT_EQ(told.size(), 1u) << testing::PrintToString(sink.texts());
        EXPECT_NE(told[0].find(file), std::string::npos) << told[0];
        if (r.told) {
            EXPECT_EQ(told[0], r.told);
        }
        EXPECT_FALSE(get_sound(r.name)->clip());
        // A damaged file is not read again: a good file in its place is not
        // heard. A missing one was not remembered: the good file is heard.
        write(file, fixture(r.music ? "loop.it" : "square_4800.opus"));
        const std::size_t before = record_.streams.size();
        play();
        EXPECT_EQ(record_.streams.size(), r.bytes ? before : before + 1);
        if (r.music && r.bytes) {
            EXPECT_FALSE(music_stream()) << "the music that played stopped";
        }
        remove(file);
    }
}

// Every damaged file of the data stays remembered, however many there are
// and whatever order they are played in: none is read again (a good file put
// in place of the first or the last is not heard).
TEST_F(EngineSound, EveryDamagedFileStaysRememberedWhateverOrderTheyArePlayedIn)
{
    open_recording();
    test::log_capture sink{int(log_level::error)};
    for (int n = 0; n <= 64; ++n)
        write("sounds/bad" + std::to_string(n) + ".opus", "garbage");
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n <= 64; ++n) {
            update_audio();
            get_sound("bad" + std::to_string(n))->play(255, 255);
        }
    EXPECT_EQ(sink.count("Not an opus file. (file 'sounds/bad"), 65);
    write("sounds/bad0.opus", fixture("square_4800.opus"));
    write("sounds/bad64.opus", fixture("square_4800.opus"));
    update_audio();
    get_sound("bad0")->play(255, 255);
    get_sound("bad64")->play(255, 255);
    EXPECT_EQ(record_.streams.size(), 0u) << "a failure was forgotten";
}

// A script's made-up name keeps no sound nor failure: played every tick, it
// costs an index lookup, and it is told once.
TEST_F(EngineSound, AScriptsNameThatNamesNothingIsLookedForOnce)
{
    open_recording();
    test::log_capture sink;
    for (int i = 0; i < 100; ++i) {
        update_audio();
        get_named_sound("made up")->play(255, 255);
    }
    EXPECT_EQ(audio_state().sound_cache.count("made up"), 0u);
    EXPECT_EQ(sink.with(int(log_level::error)),
              (std::vector<std::string>{"Unable to find file 'sounds/made up.opus'."}));
    EXPECT_EQ(sink.with(int(log_level::debug), "Loading sound file").size(), 1u);
}

TEST_F(EngineSound, MusicSwitching)
{
    open_recording();
    EXPECT_FALSE(get_music(""));
    std::shared_ptr<Sound> main = get_music("main");
    EXPECT_TRUE(main->is_music());
    play_music(main);
    ASSERT_EQ(record_.streams.size(), 1u);
    const stream_ptr first = record_.streams[0];
    EXPECT_EQ(music_stream(), first);
    EXPECT_TRUE(first->is_playing());
    EXPECT_EQ(first->played_source().length(), audio::source::endless);
    EXPECT_EQ(current_music(), main);

    // The current piece again changes nothing.
    play_music(get_music("main"));
    EXPECT_EQ(record_.streams.size(), 1u);
    EXPECT_TRUE(first->is_playing());

    // Another piece: the old stream is stopped before the new one plays.
    play_music(get_music("cave"));
    ASSERT_EQ(record_.streams.size(), 2u);
    EXPECT_TRUE(first->is_finished());
    EXPECT_EQ(music_stream(), record_.streams[1]);
    EXPECT_TRUE(record_.streams[1]->is_playing());

    // An empty handle stops the music and forgets it.
    play_music(nullptr);
    EXPECT_TRUE(record_.streams[1]->is_finished());
    EXPECT_FALSE(music_stream());
    EXPECT_FALSE(current_music());
    stop_music(); // nothing left to stop
    EXPECT_FALSE(current_music());
}

TEST_F(EngineSound, MusicPlayedDirectlyReplacesTheMusicStream)
{
    open_recording();
    play_music(get_music("main"));
    get_music("cave")->play(255, 255);
    ASSERT_EQ(record_.streams.size(), 2u);
    EXPECT_TRUE(record_.streams[0]->is_finished());
    EXPECT_EQ(music_stream(), record_.streams[1]);
    stop_music();
    EXPECT_TRUE(record_.streams[1]->is_finished());
    EXPECT_FALSE(music_stream());
    EXPECT_FALSE(current_music());
}

TEST_F(EngineSound, WithMusicOffThePieceIsRememberedAndStartsWhenSwitchedOn)
{
    open_recording();
    music_enabled() = false;
    play_music(get_music("main"));
    EXPECT_EQ(current_music(), get_music("main"));
    EXPECT_TRUE(record_.streams.empty());
    // What the sound settings do when music is switched on.
    music_enabled() = true;
    current_music()->play(255, 255);
    ASSERT_EQ(record_.streams.size(), 1u);
    EXPECT_EQ(music_stream(), record_.streams[0]);
}

TEST_F(EngineSound, PauseTwiceThenResumeOnceResumes)
{
    open_recording();
    EXPECT_EQ(record_.pauses, std::vector<bool>{false});
    pause_music();
    pause_music();
    EXPECT_TRUE(audio_device().paused());
    resume_music();
    EXPECT_FALSE(audio_device().paused());
    resume_music();
    EXPECT_EQ(record_.pauses, (std::vector<bool>{false, true, false}));
    update_audio();
}

TEST_F(EngineSound, PauseOutlivesTheDriver)
{
    pause_music();
    open_recording();
    EXPECT_EQ(record_.pauses, std::vector<bool>{true});
}

TEST_F(EngineSound, CloseAudioDropsTheMusicStreamAndTheDriverButKeepsTheCurrentPiece)
{
    close_audio(); // nothing open: nothing happens
    open_recording();
    play_music(get_music("main"));
    const stream_ptr s = music_stream();
    close_audio();
    EXPECT_FALSE(music_stream());
    EXPECT_FALSE(audio_device().is_open());
    EXPECT_EQ(current_music(), get_music("main"));
    // Dropped, not stopped (the driver was a recording one, which finishes nothing).
    EXPECT_FALSE(s->is_finished());
    get_sound("step")->play(255, 255);
    EXPECT_EQ(record_.streams.size(), 1u);
}

TEST_F(EngineSound, TestOpusRunsItsStages)
{
    test::log_capture sink;
    test_opus();
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"Running opus test, stage 1...", "Running opus test, stage 2...",
                                                      "Running opus test, stage 3...", "Finished running opus test."}));
}

TEST_F(EngineSound, PlaysThroughSdl)
{
    audio::testing::sdl_audio_scope sdl;
    ASSERT_TRUE(sdl.ok);
    audio_device().open();
    ASSERT_TRUE(audio_device().is_open());
    play_music(get_music("main"));
    ASSERT_TRUE(music_stream());
    EXPECT_TRUE(music_stream()->is_playing());
    get_sound("step")->play(255, 128);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(music_stream()->is_playing());
    close_audio();
    EXPECT_FALSE(audio_device().is_open());
}

} // namespace
} // namespace corvane::quorvin

// The engine's sounds and music over a recording driver, and once over SDL's dummy driver.

#include "archive_writer.hpp"
#include "audio/engine_sound.hpp"
#include "audio/mixer.hpp"
#include "audio/module_header.hpp"
#include "audio/sample_clip.hpp"
#include "audio/sound_bounds.hpp"
#include "audio_test_support.hpp"
#include "core/error.hpp"
#include "counting_archive.hpp"
#include "cpu_time.hpp"
#include "held_bytes.hpp"
#include "left_out_lines.hpp"
#include "log_capture.hpp"
#include "ogg_opus_files.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/fs/res_archive.hpp"
#include "util/lzma.hpp"
#include "written_modules.hpp"
#include "xz_unshrunk.hpp"

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace corvane::quorvin {
namespace {

using audio::stream_ptr;
using audio::testing::fixture;
using audio::testing::rms;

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
        fresh_audio();
    }
    void TearDown() override
    {
        reset_audio_state();
        data_budget::reset();
        cached_base::reset_budget();
        fs::resource_archive.clear();
    }
    // Audio as at start-up with both kinds on, the budgets whole.
    void fresh_audio()
    {
        reset_audio_state();
        data_budget::reset();
        cached_base::reset_budget();
        effects_enabled() = true;
        music_enabled() = true;
        record_ = {};
    }
    void write(const std::string& name, const std::string& bytes) { audio::testing::write_file(data_ / name, bytes); }
    void remove(const std::string& name) { boost::filesystem::remove(data_ / name); }
    void open_recording() { audio_device().open(std::make_unique<recording_driver>(record_)); }
    // The game's data read through an archive that counts the reads.
    std::shared_ptr<test::counting_archive> count_reads()
    {
        auto counted = std::make_shared<test::counting_archive>(data_.string());
        fs::resource_archive.clear();
        fs::resource_archive.add_archive(counted);
        return counted;
    }
    // A new tick, as the interaction runner begins one.
    static void tick()
    {
        data_budget::new_frame();
        update_audio();
    }
    // Plays the effect; true when a voice of it started.
    bool heard(const std::string& name)
    {
        const std::size_t before = record_.streams.size();
        get_sound(name)->play(255, 255);
        return record_.streams.size() == before + 1;
    }
    // Ends every voice: the mixer finishes them and drops its handles.
    void end_voices()
    {
        for (const stream_ptr& s : record_.streams)
            s->finish();
        record_.streams.clear();
    }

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
    EXPECT_EQ(record_.streams.size(), std::size_t(audio::max_voices_per_tick));
    // The play's steps were told in the first tick; at most a summary of the
    // lines left out follows.
    EXPECT_LE(sink.texts().size(), 1u);
    update_audio();
    get_sound("step")->play(10, 10);
    ASSERT_EQ(record_.streams.size(), std::size_t(audio::max_voices_per_tick) + 1);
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
    EXPECT_EQ(record_.streams.size(), std::size_t(audio::max_voices_per_tick));
    EXPECT_LE(sink.texts().size(), 1u + std::size_t(audio::max_voices_per_tick))
        << "a loading line for each voice started";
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
        fresh_audio();
        open_recording();
        const std::string file =
            r.music ? std::string("music/") + r.name + ".it" : std::string("sounds/") + r.name + ".opus";
        if (r.bytes)
            write(file, r.bytes);
        play_music(get_music("main"));
        ASSERT_EQ(record_.streams.size(), 1u);
        test::log_capture sink{int(log_level::error)};
        const auto play = [&] {
            tick();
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
                tick();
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

// Ordinary content of a game of this scale is played, not refused: effects
// from a step to a minute's ambient loop, and a tracker module of 4 MB with
// a recorded instrument. Each first play fits one tick's budget, charged;
// effects up to tens of seconds keep their decoded values, the ambient loop
// only its file's bytes and a decoder, and the module its file and its
// player.
TEST_F(EngineSound, OrdinaryFilesArePlayedNotRefused)
{
    struct row {
        const char* label;
        std::string bytes;
        bool music;
        // An effect's values, and whether it plays as a stream.
        std::uint64_t values;
        bool streamed;
    };
    const row rows[] = {
        {"a step of 0.1 s", fixture("square_4800.opus"), false, 9600, false},
        {"an effect of 4 s", fixture("effect_4s.opus"), false, 384000, false},
        {"a fanfare of 10 s", fixture("fanfare_10s.opus"), false, 960000, false},
        {"a long effect of 20 s", fixture("long_20s.opus"), false, 1920000, false},
        {"an ambient loop of 60 s", fixture("ambient_60s.opus"), false, 5760000, true},
        {"a module of 4 MB with a recorded instrument", fixture("recorded_4mb.it"), true, 0, false},
        // 5.5 MB: its player holds about 25 MB.
        {"a module of 220 patterns in 64 channels with 8 recorded instruments",
         audio::testing::recorded_module(220, 64, 8, 120000), true, 0, false},
        {"a module of 12 MB of recorded instruments", audio::testing::recorded_module(1, 8, 8, 750000), true, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        fresh_audio();
        open_recording();
        write(r.music ? "music/piece.it" : "sounds/piece.opus", r.bytes);
        const std::shared_ptr<Sound> sound = r.music ? get_music("piece") : get_sound("piece");
        tick();
        test::log_capture sink{int(log_level::warning)};
        if (r.music)
            play_music(sound);
        else
            sound->play(255, 255);
        EXPECT_TRUE(sink.texts().empty()) << ::testing::PrintToString(sink.texts());
        ASSERT_EQ(record_.streams.size(), 1u);
        EXPECT_GT(data_budget::spent(), 0u);
        // Read whole at once, its first use a hitch at most: a tick's budget
        // for the smaller, what one file may cost for the largest.
        EXPECT_LE(data_budget::spent(),
                  r.bytes.size() < (std::size_t{4} << 20) ? data_budget::tick_budget() : most_file_load_cost);
        audio::source& played = record_.streams[0]->played_source();
        // Heard from its start: up to a second of sound.
        const std::vector<std::int16_t> start = audio::testing::read_all(played, 4800, 96000);
        EXPECT_EQ(start.size(), std::min<std::uint64_t>(r.music ? 96000 : r.values, 96000));
        EXPECT_GT(rms(start, 0, start.size()), 300.0);
        const std::size_t kept = sound->cached_bytes();
        EXPECT_EQ(cached_base::total_bytes(), kept);
        if (r.music) {
            EXPECT_EQ(played.length(), audio::source::endless);
            // The file, and the player holding the instruments' values.
            EXPECT_GE(kept, 2 * r.bytes.size());
            continue;
        }
        EXPECT_EQ(played.length(), r.values);
        EXPECT_EQ(sound->streamed(), r.streamed);
        if (r.streamed) {
            // The file and one decoder, not the values.
            EXPECT_GT(kept, r.bytes.size());
            EXPECT_LT(kept, r.bytes.size() + (std::size_t{1} << 20));
            EXPECT_FALSE(dynamic_cast<const audio::sample_clip*>(sound->clip().get()));
        } else {
            EXPECT_GE(kept, r.values * sizeof(std::int16_t));
            EXPECT_LT(kept, r.values * sizeof(std::int16_t) + 4096);
        }
    }
}

// A long effect played twice sounds twice, overlapping: each play a decoder
// of its own over the one copy of the file's bytes, read once. What it keeps
// is its file and its voices' decoders while they sound.
TEST_F(EngineSound, ALongEffectPlayedTwiceSoundsTwiceOverlappingFromItsFilesBytes)
{
    const auto data = count_reads();
    const std::string file = fixture("ambient_60s.opus");
    write("sounds/ambient.opus", file);
    open_recording();
    const std::shared_ptr<Sound> ambient = get_sound("ambient");
    tick();
    ambient->play(255, 255);
    ASSERT_EQ(record_.streams.size(), 1u);
    const stream_ptr first = record_.streams[0];
    const std::size_t one_voice = ambient->cached_bytes();
    // An eighth of a second of the first, then the second starts.
    std::vector<std::int16_t> buffer(12000);
    ASSERT_EQ(first->played_source().read(buffer.data(), buffer.size()), buffer.size());
    tick();
    ambient->play(255, 128);
    ASSERT_EQ(record_.streams.size(), 2u);
    const stream_ptr second = record_.streams[1];
    EXPECT_EQ(data->reads("sounds/ambient.opus"), 1);
    EXPECT_TRUE(ambient->streamed());
    EXPECT_EQ(first->played_source().length(), 5760000u);
    EXPECT_EQ(second->played_source().length(), 5760000u);
    EXPECT_EQ(first->played_source().position(), 12000u);
    EXPECT_EQ(second->played_source().position(), 0u);

    // Mixed, both sound and move on, each from its own place.
    std::vector<stream_ptr> mixing = {first, second};
    std::vector<std::int16_t> mixed(96000);
    audio::mix_streams(mixing, mixed.data(), mixed.size());
    EXPECT_EQ(mixing.size(), 2u);
    EXPECT_EQ(first->played_source().position(), 12000u + 96000u);
    EXPECT_EQ(second->played_source().position(), 96000u);
    EXPECT_GT(rms(mixed, 0, mixed.size()), 1000.0);

    // Two decoders over one file; the second's ends and it is let go.
    const std::size_t two_voices = ambient->cached_bytes();
    EXPECT_GT(one_voice, file.size());
    EXPECT_EQ(two_voices - one_voice, one_voice - file.size());
    second->finish();
    tick();
    EXPECT_EQ(ambient->cached_bytes(), one_voice);
    // Played to its end, it ends.
    const std::vector<std::int16_t> rest = audio::testing::read_all(first->played_source(), 48000);
    EXPECT_EQ(rest.size(), 5760000u - 12000u - 96000u);
    EXPECT_TRUE(first->played_source().ended());
}

// At most most_streamed_effect_voices streamed voices sound at once: a new
// one beyond them is not heard, the short effects still are, and once a
// voice has ended a new one sounds.
TEST_F(EngineSound, AtMostTheBoundOfStreamedVoicesSoundAtOnce)
{
    write("sounds/ambient.opus", fixture("ambient_60s.opus"));
    open_recording();
    tick();
    const int most = audio::most_streamed_effect_voices;
    for (int i = 0; i < most; ++i)
        EXPECT_TRUE(heard("ambient")) << i;
    EXPECT_FALSE(heard("ambient"));
    EXPECT_TRUE(heard("step"));
    tick();
    EXPECT_FALSE(heard("ambient"));
    record_.streams[3]->finish();
    tick();
    EXPECT_TRUE(heard("ambient"));
    EXPECT_FALSE(heard("ambient"));
    EXPECT_EQ(audio_state().failed_files.size(), 0u);
}

// A streamed voice past the bound is left out before its file is read or
// opened: an effect known to stream (opened once, its file let go since),
// and one never opened whose bytes alone cost more to decode than an effect
// decoded whole may. Asked at every tick, neither is read nor charged. An
// effect never opened that may be short is read to learn what it is, and a
// voice that ends makes room.
TEST_F(EngineSound, AStreamedVoicePastTheBoundIsLeftOutBeforeItsFileIsRead)
{
    write("sounds/ambient.opus", fixture("ambient_60s.opus"));
    write("sounds/known.opus", fixture("ambient_60s.opus"));
    write("sounds/large.opus", fixture("large_60s.opus"));
    const auto data = count_reads();
    open_recording();
    tick();
    ASSERT_TRUE(heard("known"));
    end_voices();
    tick();
    get_sound("known")->drop_clip();
    ASSERT_TRUE(get_sound("known")->streamed());
    for (int i = 0; i < audio::most_streamed_effect_voices; ++i)
        ASSERT_TRUE(heard("ambient")) << i;
    for (int t = 0; t < 5; ++t) {
        tick();
        EXPECT_FALSE(heard("known"));
        EXPECT_FALSE(heard("large"));
        EXPECT_EQ(data_budget::spent(), 0u);
    }
    EXPECT_EQ(data->reads("sounds/known.opus"), 1);
    EXPECT_EQ(data->reads("sounds/large.opus"), 0);
    EXPECT_FALSE(get_sound("known")->clip());
    EXPECT_TRUE(heard("step"));
    record_.streams[0]->finish();
    tick();
    EXPECT_TRUE(heard("large"));
    EXPECT_TRUE(get_sound("large")->streamed());
    EXPECT_EQ(data->reads("sounds/large.opus"), 1);
    EXPECT_EQ(audio_state().failed_files.size(), 0u);
}

// A piece's file stays after another piece plays: playing A, then B, then A
// again reads A's file once. What plays counts its player besides.
TEST_F(EngineSound, ASongPlayedAnotherThenTheFirstAgainIsReadOnce)
{
    const auto data = count_reads();
    open_recording();
    tick();
    play_music(get_music("main"));
    tick();
    play_music(get_music("cave"));
    EXPECT_EQ(get_music("main")->module_data(), fixture("loop.it"));
    tick();
    play_music(get_music("main"));
    EXPECT_EQ(data->reads("music/main.it"), 1);
    EXPECT_EQ(data->reads("music/cave.it"), 1);
    ASSERT_EQ(record_.streams.size(), 3u);
    EXPECT_TRUE(record_.streams[0]->is_finished());
    EXPECT_TRUE(record_.streams[1]->is_finished());
    EXPECT_EQ(music_stream(), record_.streams[2]);
    EXPECT_TRUE(record_.streams[2]->is_playing());
    // The piece that stopped keeps its file alone.
    EXPECT_EQ(get_music("cave")->cached_bytes(), fixture("loop.it").size());
    EXPECT_GT(get_music("main")->cached_bytes(), fixture("loop.it").size());
}

// A module whose player would take more memory than a piece may (packed
// instruments unpack to many times their bytes) is refused as a damaged
// one from its file's first bytes: told once with the figures, not heard,
// its file never read whole, its first bytes not read again.
TEST_F(EngineSound, AModuleWhosePlayerPassesItsBoundIsRefusedAndNotReadAgain)
{
    write("music/huge.it", fixture("packed_80mb.it"));
    const auto data = count_reads();
    open_recording();
    test::log_capture sink{int(log_level::warning)};
    for (int i = 0; i < 3; ++i) {
        tick();
        stop_music();
        play_music(get_music("huge"));
    }
    EXPECT_TRUE(record_.streams.empty());
    ASSERT_EQ(sink.texts().size(), 1u) << ::testing::PrintToString(sink.texts());
    EXPECT_THAT(sink.texts()[0],
                ::testing::MatchesRegex(std::string("corvane::data_error: ") + audio::song_player_refusal +
                                        " \\([0-9]+ bytes, at most " + std::to_string(audio::most_song_player_bytes) +
                                        "\\) \\(file 'music/huge.it'\\)"));
    EXPECT_EQ(data->reads("music/huge.it"), 0);
    EXPECT_EQ(data->head_reads("music/huge.it"), 1);
    EXPECT_EQ(data->head_bytes("music/huge.it"), audio::first_module_head_bytes);
    EXPECT_TRUE(get_music("huge")->module_data().empty());
    EXPECT_EQ(cached_base::total_bytes(), 0u);
}

// A film of songs, each a module the game's archive keeps as an xz member
// (a sample of 40 million values packed at one bit a value, which xz packs
// to next to nothing: a player past its bound), started one a tick, then
// started again: each is refused from the first bytes of its member, told
// once, and no member is ever inflated whole; the second round reads
// nothing. A start costs its tick its first bytes, not the whole member.
TEST_F(EngineSound, PackedModulesRefusedFromTheirHeadersAreNeverInflatedWhole)
{
    const std::string module = fixture("packed_80mb.it");
    std::ostringstream packed;
    mkres::archive_writer writer(packed, 1);
    constexpr int songs = 3;
    for (int n = 0; n < songs; ++n)
        writer.add("music/p" + std::to_string(n) + ".it", module, true);
    writer.finish();
    const auto data = std::make_shared<test::counting_archive>(
        std::make_shared<fs::res_archive>(std::make_unique<std::stringbuf>(packed.str())));
    fs::resource_archive.clear();
    fs::resource_archive.add_archive(data);
    const std::optional<fs::member_facts> facts = fs::resource_archive.facts("music/p0.it");
    ASSERT_TRUE(facts && facts->compressed);
    open_recording();
    test::log_capture sink{int(log_level::warning)};
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < songs; ++n) {
            tick();
            play_music(get_music("p" + std::to_string(n)));
            EXPECT_LT(data_budget::spent(), facts->read_cost() / 10) << "round " << round << ", song " << n;
        }
    EXPECT_TRUE(record_.streams.empty());
    for (int n = 0; n < songs; ++n) {
        const std::string file = "music/p" + std::to_string(n) + ".it";
        EXPECT_EQ(data->reads(file), 0) << file;
        EXPECT_EQ(data->head_reads(file), 1) << file;
        EXPECT_LE(data->head_bytes(file), audio::first_module_head_bytes) << file;
    }
    EXPECT_EQ(sink.count(audio::song_player_refusal), songs) << ::testing::PrintToString(sink.texts());
    EXPECT_EQ(sink.texts().size(), std::size_t(songs));
    EXPECT_EQ(audio_state().failed_files.size(), std::size_t(songs));
}

// Large modules that another packer stored as xz at its default settings:
// what xz cannot shrink it stores as it is (made here as xz makes them,
// test::xz_unshrunk, and by the encoder itself), 12 MB of samples packed at
// their widest and 10.5 MB of recorded instruments, whose reads are a copy;
// what it shrinks a little it codes, 11 MB of 8-bit samples packed at 7 bits
// a value (as recorded sound packs), of which `xz -6` keeps 87%, whose
// inflating and player together cost about two thirds of what one file may.
// Each is charged within what one file may cost, and plays at its first
// start: read whole once, nothing told.
TEST_F(EngineSound, LargeModulesAnotherPackerStoredAsXzPlay)
{
    const std::string wide = fixture("packed_wide_12mb.it");
    const std::string recorded = audio::testing::recorded_module(1, 8, 8, 655360);
    const std::string packed8 = fixture("packed8_7bit_11mb.it");
    const struct {
        const char* label;
        const std::string& module;
        std::string xz;
    } rows[] = {
        {"12 MB of packed samples", wide, test::xz_unshrunk(wide)},
        {"12 MB of packed samples, by xz -6", wide, lzma_compress(wide, lzma_default_preset)},
        {"10.5 MB of recorded instruments", recorded, test::xz_unshrunk(recorded)},
        {"11 MB of 8-bit samples packed at 7 bits, by xz -6", packed8, fixture("packed8_7bit_11mb.it.xz")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        fresh_audio();
        std::ostringstream packed;
        mkres::archive_writer writer(packed, 1);
        writer.add_stored("music/big.it", r.xz, std::uint32_t(r.module.size()), true);
        writer.finish();
        const auto data = std::make_shared<test::counting_archive>(
            std::make_shared<fs::res_archive>(std::make_unique<std::stringbuf>(packed.str())));
        fs::resource_archive.clear();
        fs::resource_archive.add_archive(data);
        open_recording();
        test::log_capture sink{int(log_level::warning)};
        tick();
        play_music(get_music("big"));
        EXPECT_THAT(sink.texts(), ::testing::IsEmpty());
        ASSERT_EQ(record_.streams.size(), 1u);
        EXPECT_EQ(data->reads("music/big.it"), 1);
        EXPECT_LE(data_budget::spent(), most_file_load_cost);
        const std::vector<std::int16_t> start =
            audio::testing::read_all(record_.streams[0]->played_source(), 4800, 9600);
        EXPECT_EQ(start.size(), 9600u);
    }
}

// A piece's reads are judged together as one file's: a module of 13 MB of
// 8-bit samples packed at 3 bits a value that another packer stored as xz
// at its fastest preset (which codes it, keeping 80%), whose whole read
// (about 0.9 s charged) and player (about 0.25 s) each cost less than one
// file may, but more together, is refused from its headers, before it is
// read whole, told once with its figures and what would read it; never read
// again.
TEST_F(EngineSound, APiecesReadsAreJudgedTogetherAndRefusedPastWhatOneFileMayCost)
{
    const std::string module = fixture("packed8_3bit_13mb.it");
    std::ostringstream packed;
    mkres::archive_writer writer(packed, 1);
    writer.add_stored("music/big.it", fixture("packed8_3bit_13mb.it.xz"), std::uint32_t(module.size()), true);
    writer.finish();
    const auto data = std::make_shared<test::counting_archive>(
        std::make_shared<fs::res_archive>(std::make_unique<std::stringbuf>(packed.str())));
    fs::resource_archive.clear();
    fs::resource_archive.add_archive(data);
    const std::optional<fs::member_facts> facts = fs::resource_archive.walked_facts("music/big.it");
    ASSERT_TRUE(facts && facts->compressed);
    ASSERT_LT(facts->read_cost(), most_file_load_cost);
    ASSERT_LT(audio::player_cost(audio::read_module_shape(module)), most_file_load_cost);
    open_recording();
    test::log_capture sink{int(log_level::warning)};
    for (int i = 0; i < 3; ++i) {
        tick();
        stop_music();
        play_music(get_music("big"));
        EXPECT_LT(data_budget::spent(), facts->read_cost() / 10) << i;
    }
    EXPECT_TRUE(record_.streams.empty());
    EXPECT_EQ(data->reads("music/big.it"), 0);
    EXPECT_EQ(data->head_reads("music/big.it"), 1);
    ASSERT_EQ(sink.texts().size(), 1u) << ::testing::PrintToString(sink.texts());
    EXPECT_THAT(sink.texts()[0], ::testing::MatchesRegex("corvane::data_error: costs more than one file may to read "
                                                         "\\([0-9]+ ns of work stored as xz, at most 1000000000; "
                                                         "[0-9]+ stored raw, as mkres packs it\\) \\(file "
                                                         "'music/big.it'\\)"));
    EXPECT_EQ(cached_base::total_bytes(), 0u);
}

// Effects of shapes no encoder writes, which cost more to open and decode
// than their bytes and values: links chained by the thousand, each of one
// 2.5 ms packet, and links that begin thousands of streams (opusfile looks
// each page's serial number up in its link's list). No tick takes past the
// frame's guard, in this build's processor time (opus_cost_plain_test.cpp
// holds their charges to what they take in the game's): the smaller are
// heard, decoded whole or as a stream; the larger, whose openings cost more
// than one file may, are refused once their pages are walked, before they
// are opened, told once.
TEST_F(EngineSound, EffectsOfManyLinksOrStreamsHoldNoFramePastTheGuard)
{
    const auto with_streams = [](std::uint32_t streams) {
        test::ogg_opus_writer w;
        w.link(1, {test::opus_short_packet(), test::opus_short_packet()}, streams);
        return w.bytes();
    };
    struct row {
        const char* label;
        std::string bytes;
        bool heard;
        bool streamed;
    };
    const row rows[] = {
        {"2,000 chained links", test::chained_opus(2000), true, false},
        {"20,000 chained links", test::chained_opus(20000), true, true},
        {"133,334 chained links (16 MB)", test::chained_opus(133334), false, false},
        {"a link of 10,000 streams", with_streams(10000), true, false},
        {"a link of 100,000 streams", with_streams(100000), false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        fresh_audio();
        open_recording();
        write("sounds/chain.opus", r.bytes);
        test::log_capture sink{int(log_level::error)};
        for (int t = 0; t < 20 && record_.streams.empty() && sink.texts().empty(); ++t) {
            const auto start = test::thread_cpu_time();
            tick();
            if (t == 0)
                get_sound("chain")->play(255, 255);
            const auto took = test::thread_cpu_time() - start;
            EXPECT_LT(took, std::chrono::nanoseconds(data_budget::hang_guard())) << "tick " << t;
        }
        EXPECT_EQ(record_.streams.size(), r.heard ? 1u : 0u);
        if (r.heard) {
            EXPECT_TRUE(sink.texts().empty()) << ::testing::PrintToString(sink.texts());
            EXPECT_EQ(get_sound("chain")->streamed(), r.streamed);
            continue;
        }
        ASSERT_EQ(sink.texts().size(), 1u);
        EXPECT_THAT(sink.texts()[0], ::testing::HasSubstr("costs more than one file may to read"));
        EXPECT_THAT(sink.texts()[0], ::testing::HasSubstr("sounds/chain.opus"));
        EXPECT_EQ(cached_base::total_bytes(), 0u);
        // Remembered: asked again, nothing is read or charged.
        tick();
        get_sound("chain")->play(255, 255);
        EXPECT_EQ(data_budget::spent(), 0u);
    }
}

// A player that takes more than its headers told (here its file changed
// since they were read, as a data folder's may while the game runs) is
// refused as the file's fault: told once with the figures and remembered,
// never built again nor given room for more; nothing of it is kept.
TEST_F(EngineSound, APlayerLargerThanItsHeadersToldIsRefusedAndToldOnce)
{
    open_recording();
    tick();
    play_music(get_music("main"));
    ASSERT_EQ(record_.streams.size(), 1u);
    stop_music();
    get_music("main")->drop_module_data();
    write("music/main.it", fixture("recorded_4mb.it"));
    test::log_capture sink{int(log_level::warning)};
    for (int i = 0; i < 3; ++i) {
        tick();
        stop_music();
        play_music(get_music("main"));
    }
    EXPECT_EQ(record_.streams.size(), 1u);
    ASSERT_EQ(sink.texts().size(), 1u) << ::testing::PrintToString(sink.texts());
    EXPECT_THAT(sink.texts()[0], ::testing::MatchesRegex("corvane::data_error: music player larger than its headers "
                                                         "tell \\([0-9]+ bytes, at most [0-9]+\\) \\(file "
                                                         "'music/main.it'\\)"));
    EXPECT_EQ(audio_state().failed_files.size(), 1u);
    EXPECT_EQ(cached_base::total_bytes(), 0u);
}

// A module made with an effect plugin plays it: an Echo's first repeat
// sounds half a second after its tone, where the same module without the
// plugin is silent, and the piece counts the plugin's delay line with its
// player. Six reverbs, whose rendering would pass what a piece's plugins
// may cost, are left out, told once with the figures: the module plays as
// without them.
TEST_F(EngineSound, AModuleWithAnEffectPluginIsPlayedWithIt)
{
    write("music/dry.it", fixture("dry.it"));
    write("music/echo.it", fixture("echo.it"));
    write("music/reverbs.it", fixture("reverbs_6.it"));
    open_recording();
    test::log_capture sink{int(log_level::warning)};
    // What sounds from 0.45 to 0.65 s, and what the piece keeps.
    const auto play = [&](const std::string& name) {
        tick();
        play_music(get_music(name));
        EXPECT_TRUE(music_stream()) << name;
        if (!music_stream())
            return std::pair<double, std::size_t>{};
        const std::vector<std::int16_t> values =
            audio::testing::read_all(music_stream()->played_source(), 4800, 115200);
        return std::pair{rms(values, 43200, 62400), get_music(name)->cached_bytes()};
    };
    const auto [dry_after, dry_kept] = play("dry");
    EXPECT_LT(dry_after, 1.0) << "silent, but for the player's dither";
    const auto [echo_after, echo_kept] = play("echo");
    EXPECT_GT(echo_after, 100.0) << "the echo's first repeat";
    EXPECT_GE(echo_kept, dry_kept + 768000) << "its delay line counted";
    EXPECT_TRUE(sink.texts().empty()) << ::testing::PrintToString(sink.texts());
    const auto [reverbs_after, reverbs_kept] = play("reverbs");
    EXPECT_LT(reverbs_after, 1.0);
    EXPECT_LT(reverbs_kept, dry_kept + 100000);
    play("dry");
    play("reverbs");
    ASSERT_EQ(sink.texts().size(), 1u) << ::testing::PrintToString(sink.texts());
    EXPECT_THAT(sink.texts()[0], ::testing::MatchesRegex("music/reverbs.it: plays without its 6 effect plugins: their "
                                                         "rendering would cost [0-9]+ ns of work a second of music, "
                                                         "at most 500000000"));
    EXPECT_EQ(audio_state().failed_files.size(), 0u);
}

// Many effects decoded whole asked in one tick (of 4 s, each a tenth of the
// tick's budget): what a tick charges for them stays within its budget, each
// heard one charged its decoding; those beyond wait, nothing remembered as
// failed, and are heard at the ticks after, oldest first, each once.
TEST_F(EngineSound, ManyEffectsAskedInOneTickAreEachHeardOnceOverTheTicksAfter)
{
    constexpr int names = 40;
    constexpr std::uint64_t values = 384000;
    for (int n = 0; n < names; ++n)
        write("sounds/e" + std::to_string(n) + ".opus", fixture("effect_4s.opus"));
    open_recording();
    tick();
    for (int n = 0; n < names; ++n)
        get_sound("e" + std::to_string(n))->play(255, 255);
    const std::size_t heard_first = record_.streams.size();
    EXPECT_GT(heard_first, 0u);
    EXPECT_LT(heard_first, std::size_t(names));
    EXPECT_LE(data_budget::spent(), data_budget::tick_budget());
    int ticks = 1;
    while (record_.streams.size() < std::size_t(names) && ticks < 20) {
        const std::size_t before = record_.streams.size();
        tick();
        ++ticks;
        ASSERT_FALSE(get_sound("e0")->streamed()) << "the fixture is decoded whole";
        EXPECT_LE(data_budget::spent(), data_budget::tick_budget()) << "tick " << ticks;
        EXPECT_GE(data_budget::spent(), (record_.streams.size() - before) * values * load_rates::opus_per_value)
            << "tick " << ticks;
    }
    EXPECT_EQ(record_.streams.size(), std::size_t(names)) << "each heard once";
    EXPECT_GE(ticks, 3);
    tick();
    EXPECT_EQ(record_.streams.size(), std::size_t(names)) << "none twice";
    EXPECT_EQ(audio_state().failed_files.size(), 0u);
}

// A film's thousand songs in one tick: each starts at once, stopping the one
// before, while the tick's budget holds (each charged its read and its
// player, which holds over a megabyte); the songs after wait and replace
// each other as the one asked for, and the last starts at the next tick.
// No song's file is read twice.
TEST_F(EngineSound, ManySongsAskedInOneTickStartWhileTheBudgetHoldsAndTheLastPlays)
{
    constexpr int songs = 1023;
    for (int n = 0; n < songs; ++n)
        write("music/s" + std::to_string(n) + ".it", fixture("loop.it"));
    const auto data = count_reads();
    open_recording();
    tick();
    for (int n = 0; n < songs; ++n)
        play_music(get_music("s" + std::to_string(n)));
    const std::size_t started = record_.streams.size();
    EXPECT_GT(started, 1u);
    EXPECT_LT(started, std::size_t(songs) / 4);
    EXPECT_LE(data_budget::spent(), data_budget::tick_budget());
    for (const stream_ptr& s : record_.streams)
        EXPECT_TRUE(s->is_finished());
    EXPECT_FALSE(music_stream());
    EXPECT_EQ(current_music(), get_music("s1022"));
    tick();
    ASSERT_EQ(record_.streams.size(), started + 1);
    EXPECT_EQ(music_stream(), record_.streams.back());
    EXPECT_TRUE(record_.streams.back()->is_playing());
    tick();
    EXPECT_EQ(record_.streams.size(), started + 1);
    for (int n = 0; n < songs; ++n)
        EXPECT_LE(data->reads("music/s" + std::to_string(n) + ".it"), 1) << n;
    EXPECT_EQ(data->reads("music/s1022.it"), 1);
}

// A piece whose read or player does not fit the tick waits and starts at a
// later tick, remembered as nothing; the current piece asked again changes
// nothing, another piece asked in the tick of a start starts at once, a
// later ask replaces what waits, and a stop drops it.
TEST_F(EngineSound, APieceThatWaitsStartsAtALaterTick)
{
    write("music/deep.it", fixture("loop.it"));
    const auto data = count_reads();
    open_recording();
    tick();
    data_budget::charge(data_budget::tick_budget());
    play_music(get_music("main"));
    play_music(get_music("main"));
    EXPECT_TRUE(record_.streams.empty());
    EXPECT_EQ(current_music(), get_music("main"));
    tick();
    ASSERT_EQ(record_.streams.size(), 1u);
    EXPECT_EQ(music_stream(), record_.streams[0]);

    // In the tick of a start, each piece asked starts at once.
    play_music(get_music("cave"));
    play_music(get_music("deep"));
    ASSERT_EQ(record_.streams.size(), 3u);
    EXPECT_TRUE(record_.streams[0]->is_finished());
    EXPECT_TRUE(record_.streams[1]->is_finished());
    EXPECT_EQ(music_stream(), record_.streams[2]);
    EXPECT_EQ(data->reads("music/cave.it"), 1);
    EXPECT_EQ(data->reads("music/deep.it"), 1);

    // Asked while the budget is spent: the music that played stops, and the
    // last piece asked starts at the next tick.
    tick();
    data_budget::charge(data_budget::tick_budget());
    play_music(get_music("cave"));
    play_music(get_music("main"));
    EXPECT_TRUE(record_.streams[2]->is_finished());
    EXPECT_FALSE(music_stream());
    tick();
    ASSERT_EQ(record_.streams.size(), 4u);
    EXPECT_EQ(music_stream(), record_.streams[3]);
    EXPECT_EQ(current_music(), get_music("main"));

    // Stopped, what waited starts nothing.
    tick();
    data_budget::charge(data_budget::tick_budget());
    play_music(get_music("cave"));
    play_music(get_music("deep"));
    stop_music();
    tick();
    tick();
    EXPECT_EQ(record_.streams.size(), 4u);
    EXPECT_FALSE(music_stream());
    EXPECT_FALSE(current_music());
    EXPECT_EQ(audio_state().failed_files.size(), 0u);
}

// An effect asked in a tick of heavy reads (the frame read as much as it
// may) waits, and is heard at the next frame's first tick, late, never
// dropped; so is one whose decoding is more than what is left of the tick.
// Its other plays meanwhile wait with it, counted, and are heard with it.
TEST_F(EngineSound, AnEffectAskedInATickOfHeavyReadsIsHeardLaterNeverDropped)
{
    open_recording();
    tick();
    data_budget::charge(data_budget::hang_guard());
    EXPECT_FALSE(heard("chime"));
    EXPECT_FALSE(heard("chime"));
    EXPECT_FALSE(heard("step"));
    EXPECT_EQ(audio_state().waiting_effects.size(), 2u);
    EXPECT_EQ(audio_state().waiting_effect_plays, 3);
    tick();
    ASSERT_EQ(record_.streams.size(), 3u) << "heard at the next frame";
    EXPECT_TRUE(audio_state().waiting_effects.empty());
    EXPECT_EQ(audio_state().waiting_effect_plays, 0);
    EXPECT_EQ(audio_state().failed_files.size(), 0u);
}

// Monsters playing one effect over and over while it waits (the data's
// memory full: five of them, forty plays an update each): the plays are
// counted with the effect, whose read is asked once, and what waits holds
// the plays four ticks start (most_waiting_effect_plays), whatever was
// asked; past it the oldest are left out, told once, the rest counted. Once
// memory comes back the newest are heard, no more a tick than a tick starts,
// each at its own volumes.
TEST_F(EngineSound, RepeatedPlaysOfAWaitingEffectAreBoundedTheOldestLeftOutToldOnce)
{
    write("sounds/roar.opus", fixture("effect_4s.opus"));
    open_recording();
    data_budget::set_memory_guard(0);
    cached_base::set_budget(0);
    test::log_capture sink{int(log_level::warning)};
    const test::left_out_lines counted;
    constexpr int ticks = 30;
    constexpr int plays = 200;
    static_assert(plays >= audio::most_waiting_effect_plays && plays < 255);
    for (int t = 0; t < ticks; ++t) {
        tick();
        for (int p = 0; p < plays; ++p)
            get_sound("roar")->play(p, 255 - p);
        EXPECT_EQ(audio_state().waiting_effects.size(), 1u) << "tick " << t;
        EXPECT_EQ(audio_state().waiting_effect_plays, audio::most_waiting_effect_plays) << "tick " << t;
    }
    EXPECT_TRUE(record_.streams.empty());
    EXPECT_THAT(sink.texts(),
                ::testing::ElementsAre("Sound effect 'roar' waits: the memory of the game's data is full; it is heard "
                                       "once what is in use leaves it room",
                                       "Sound effects asked for faster than the ticks read them: some that wait are "
                                       "left out"));
    EXPECT_GE(counted.counted(), std::uint64_t(ticks * plays - audio::most_waiting_effect_plays - 1))
        << "every play left out counted";

    data_budget::set_memory_guard(default_memory_guard);
    cached_base::reset_budget();
    int tick_count = 0;
    while (!audio_state().waiting_effects.empty() && tick_count < 10) {
        const std::size_t before = record_.streams.size();
        tick();
        ++tick_count;
        EXPECT_LE(record_.streams.size() - before, std::size_t(audio::max_voices_per_tick)) << "tick " << tick_count;
    }
    EXPECT_EQ(tick_count, audio::most_waiting_effect_plays / audio::max_voices_per_tick);
    EXPECT_EQ(audio_state().waiting_effect_plays, 0);
    // The newest plays of the last tick, in order, at their volumes (a
    // volume below 255 is the stream's volume).
    ASSERT_EQ(record_.streams.size(), std::size_t(audio::most_waiting_effect_plays));
    for (int i = 0; i < audio::most_waiting_effect_plays; ++i) {
        const int asked = plays - audio::most_waiting_effect_plays + i;
        EXPECT_EQ(record_.streams[std::size_t(i)]->left_volume_now(), asked) << i;
        EXPECT_EQ(record_.streams[std::size_t(i)]->right_volume_now(), 255 - asked) << i;
    }
    EXPECT_EQ(audio_state().failed_files.size(), 0u);
}

// A distinct effect of 20 s waits, with a few plays of a step, while five
// monsters play a roar forty times each, update after update: past the plays
// that may wait, those left out are the roar's, the effect with the most
// plays waiting, its oldest first. The distinct effect's only play and the
// step's few are all heard once memory comes back, with the roar's newest.
TEST_F(EngineSound, ADistinctEffectsOnlyPlayIsHeardInAFloodOfAnothersRepeats)
{
    write("sounds/roar.opus", fixture("effect_4s.opus"));
    write("sounds/drone.opus", fixture("long_20s.opus"));
    open_recording();
    data_budget::set_memory_guard(0);
    cached_base::set_budget(0);
    test::log_capture sink{int(log_level::warning)};
    const test::left_out_lines counted;
    // Each play's volumes tell whose it is: the roar's run from 10 up.
    constexpr int steps = 5;
    constexpr int roars = 5 * 40;
    constexpr int ticks = 4;
    tick();
    get_sound("drone")->play(1, 2);
    for (int p = 0; p < steps; ++p)
        get_sound("step")->play(3, 4);
    for (int t = 0; t < ticks; ++t) {
        tick();
        for (int p = 0; p < roars; ++p)
            get_sound("roar")->play(10 + p, 255 - p);
        ASSERT_EQ(audio_state().waiting_effects.size(), 3u) << "tick " << t;
        EXPECT_EQ(audio_state().waiting_effects[0].plays.size(), 1u) << "tick " << t;
        EXPECT_EQ(audio_state().waiting_effects[1].plays.size(), std::size_t(steps)) << "tick " << t;
        EXPECT_EQ(audio_state().waiting_effect_plays, audio::most_waiting_effect_plays) << "tick " << t;
    }
    EXPECT_TRUE(record_.streams.empty());
    const auto memory_wait = [](const char* name) {
        return std::string("Sound effect '") + name +
               "' waits: the memory of the game's data is full; it is heard once what is in use leaves it room";
    };
    EXPECT_THAT(sink.texts(), ::testing::ElementsAre(memory_wait("drone"), memory_wait("step"), memory_wait("roar"),
                                                     "Sound effects asked for faster than the ticks read them: some "
                                                     "that wait are left out"));
    const int roars_kept = audio::most_waiting_effect_plays - 1 - steps;
    EXPECT_GE(counted.counted(), std::uint64_t(ticks * roars - roars_kept - 1)) << "every play left out counted";

    data_budget::set_memory_guard(default_memory_guard);
    cached_base::reset_budget();
    for (int t = 0; t < 20 && !audio_state().waiting_effects.empty(); ++t)
        tick();
    EXPECT_TRUE(audio_state().waiting_effects.empty());
    ASSERT_EQ(record_.streams.size(), std::size_t(audio::most_waiting_effect_plays));
    std::vector<int> lefts;
    for (const stream_ptr& s : record_.streams)
        lefts.push_back(s->left_volume_now());
    std::vector<int> expected = {1};
    expected.insert(expected.end(), steps, 3);
    for (int p = roars - roars_kept; p < roars; ++p)
        expected.push_back(10 + p);
    EXPECT_EQ(lefts, expected) << "the drone once, the steps, then the roar's newest, in order";
    EXPECT_EQ(audio_state().failed_files.size(), 0u);
}

// A flood no ordinary game makes: more new effects asked, tick after tick,
// than a tick's budget decodes. What waits is bounded by what it costs (a
// few ticks' budget): past it the oldest plays waiting are left out, told
// once, the rest counted; the newest are heard.
TEST_F(EngineSound, AFloodOfNewEffectsKeepsAFewTicksWaitingTheOldestLeftOutToldOnce)
{
    constexpr int names = 200;
    for (int n = 0; n < names; ++n)
        write("sounds/f" + std::to_string(n) + ".opus", fixture("effect_4s.opus"));
    open_recording();
    test::log_capture sink{int(log_level::warning)};
    // Each tick asks for twenty new ones, each about an eighth of the tick's
    // budget to open and decode.
    for (int t = 0; t < names / 20; ++t) {
        tick();
        for (int n = 20 * t; n < 20 * t + 20; ++n)
            get_sound("f" + std::to_string(n))->play(255, 255);
        EXPECT_LE(audio_state().waiting_effects_cost, audio::most_waiting_effects_cost) << "tick " << t;
    }
    EXPECT_THAT(sink.texts(), ::testing::ElementsAre(
                                  "Sound effects asked for faster than the ticks read them: some that wait are left "
                                  "out"));
    // The newest waiting are heard at the ticks after.
    // (Each is opened at one tick and decoded, about an eighth of a tick's
    // budget, at a later one.)
    for (int t = 0; t < 20; ++t)
        tick();
    EXPECT_TRUE(audio_state().waiting_effects.empty());
    const std::size_t heard_all = record_.streams.size();
    EXPECT_LT(heard_all, std::size_t(names));
    EXPECT_GE(heard_all, std::size_t(50));
    EXPECT_EQ(audio_state().failed_files.size(), 0u);
}

// A piece's player is charged what it costs before it is built: with a
// tick's budget of a millisecond, in a tick that read a picture first, the
// file of a small module is read, but its player (whose set-up alone, its
// fixed part of over a megabyte made, takes milliseconds) waits, and is
// built alone at the next tick, charged past that budget.
TEST_F(EngineSound, APlayerIsChargedWhatItHoldsBeforeItIsBuilt)
{
    const auto data = count_reads();
    open_recording();
    data_budget::set_tick_budget(1'000'000);
    tick();
    ASSERT_EQ(data_budget::admit("tilesets/picture", 1, 0, read_need::shown), admission::admitted);
    play_music(get_music("main"));
    EXPECT_TRUE(record_.streams.empty());
    EXPECT_EQ(data->reads("music/main.it"), 1);
    EXPECT_EQ(get_music("main")->module_data(), fixture("loop.it"));
    tick();
    ASSERT_EQ(record_.streams.size(), 1u);
    EXPECT_GT(data_budget::spent(), std::uint64_t{1} << 20);
    EXPECT_EQ(data->reads("music/main.it"), 1);
}

// Effects whose voices sound past the data's memory guard: what is in use
// never passes it (nor what the caches hold the guard and their budget),
// and the new ones wait, nothing remembered; once the voices have ended
// they are heard. Effects decoded whole and effects streamed alike.
TEST_F(EngineSound, EffectsInUsePastTheMemoryGuardWaitAndAreHeardOnceTheVoicesEnded)
{
    for (const char* effect : {"effect_4s.opus", "ambient_60s.opus"}) {
        SCOPED_TRACE(effect);
        fresh_audio();
        for (int n = 0; n < 6; ++n)
            write("sounds/m" + std::to_string(n) + ".opus", fixture(effect));
        open_recording();
        tick();
        ASSERT_TRUE(heard("m0"));
        const std::size_t one = cached_base::total_bytes();
        end_voices();
        fresh_audio();
        open_recording();
        // A guard of three and a half of them.
        const std::size_t guard = one * 7 / 2;
        data_budget::set_memory_guard(guard);
        cached_base::set_budget(guard);
        std::vector<bool> sounding;
        for (int n = 0; n < 6; ++n) {
            tick();
            sounding.push_back(heard("m" + std::to_string(n)));
            EXPECT_LE(cached_base::bytes_in_use(), guard) << n;
            EXPECT_LE(cached_base::total_bytes(), guard + cached_base::budget()) << n;
        }
        EXPECT_EQ(sounding, (std::vector<bool>{true, true, true, false, false, false}));
        EXPECT_EQ(audio_state().waiting_effects.size(), 3u);
        end_voices();
        tick();
        EXPECT_EQ(record_.streams.size(), 3u) << "those that waited heard";
        EXPECT_TRUE(audio_state().waiting_effects.empty());
        EXPECT_LE(cached_base::bytes_in_use(), guard);
        EXPECT_LE(cached_base::total_bytes(), guard + cached_base::budget());
        EXPECT_EQ(audio_state().failed_files.size(), 0u);
        end_voices();
        tick();
    }
}

// A room whose pictures alone pass the caches' budget (an entry in use
// stands for its painted layers and bosses) leaves the budget's worth for
// what is not in use: twenty effects played in turn, then again, are each
// read and decoded once for all their plays.
TEST_F(EngineSound, PastTheCachesBudgetInUseEffectsPlayedInTurnAreDecodedOnceForTheirPlays)
{
    const auto name = [](int n) { return "e" + std::to_string(n); };
    for (int n = 0; n < 20; ++n)
        write("sounds/" + name(n) + ".opus", fixture("square_4800.opus"));
    write("sounds/measured.opus", fixture("square_4800.opus"));
    const auto data = count_reads();
    open_recording();
    tick();
    ASSERT_TRUE(heard("measured"));
    end_voices();
    const std::size_t one = get_sound("measured")->cached_bytes();
    ASSERT_GT(one, 0u);
    // Room for all twenty beside the pictures, which pass the budget alone.
    cached_base::set_budget(one * 25);
    test::held_bytes pictures(one * 40);
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < 20; ++n) {
            SCOPED_TRACE(std::to_string(round) + ": " + name(n));
            tick();
            EXPECT_TRUE(heard(name(n)));
            end_voices();
            EXPECT_LE(cached_base::total_bytes() - cached_base::bytes_in_use(), cached_base::budget());
        }
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(data->reads("sounds/" + name(n) + ".opus"), 1) << name(n);
    // Out of use, the pictures count against the budget with the rest: the
    // least recently used go first.
    pictures.busy = false;
    EXPECT_EQ(cached_base::trim_to_budget(), 0u);
    EXPECT_EQ(pictures.cached_bytes(), 0u);
    EXPECT_TRUE(get_sound(name(19))->clip());
}

// An effect or a song that waits for the data's memory (what is in use
// fills the guard, which only what goes out of use frees) is told once by
// name, however many ticks ask again, and is heard once there is room; a
// wait for a later tick, which comes by itself, is not told.
TEST_F(EngineSound, AnEffectOrASongWaitingForTheDatasMemoryIsToldOnceByName)
{
    open_recording();
    test::log_capture sink{int(log_level::warning)};
    tick();
    data_budget::charge(data_budget::hang_guard());
    EXPECT_FALSE(heard("step"));
    tick();
    ASSERT_EQ(record_.streams.size(), 1u) << "the step, a tick late";
    EXPECT_TRUE(sink.texts().empty()) << "a wait for time is told";
    // The room in use fills the guard.
    test::held_bytes room(data_budget::memory_guard());
    play_music(get_music("cave"));
    for (int t = 0; t < 4; ++t) {
        tick();
        EXPECT_FALSE(heard("chime"));
    }
    EXPECT_EQ(record_.streams.size(), 1u) << "only the step";
    EXPECT_THAT(sink.texts(), ::testing::UnorderedElementsAre(
                                  "Music 'cave' waits: the memory of the game's data is full; it is played once what "
                                  "is in use leaves it room",
                                  "Sound effect 'chime' waits: the memory of the game's data is full; it is heard "
                                  "once what is in use leaves it room"));
    room.busy = false;
    tick();
    tick();
    EXPECT_TRUE(music_stream());
    EXPECT_TRUE(get_sound("chime")->clip());
    EXPECT_EQ(record_.streams.size(), 1u + 1u + 4u) << "the step, the song and the chime's four plays";
    EXPECT_EQ(sink.texts().size(), 2u);
    EXPECT_EQ(audio_state().failed_files.size(), 0u);
}

// Guard: the loading line is told once a name for the program's life, also
// when the caches let the clip go and its file is read again.
TEST_F(EngineSound, TheLoadingLineIsToldOnceANameWhenItsFileIsReadAgain)
{
    const auto data = count_reads();
    open_recording();
    test::log_capture sink;
    tick();
    ASSERT_TRUE(heard("step"));
    end_voices();
    // A budget of nothing lets go of all that is not in use.
    cached_base::set_budget(0);
    EXPECT_FALSE(get_sound("step")->clip());
    cached_base::reset_budget();
    tick();
    ASSERT_TRUE(heard("step"));
    EXPECT_EQ(data->reads("sounds/step.opus"), 2);
    EXPECT_EQ(sink.count("Loading sound file (step)..."), 1);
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

    // Another piece, in the same tick: the old stream is stopped before the
    // new one plays.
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

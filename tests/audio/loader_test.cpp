// Opus and tracker-module loading, and the clip cache.

#include "audio/loader.hpp"
#include "audio/opus.hpp"
#include "audio/sample_clip.hpp"
#include "audio_test_support.hpp"
#include "core/error.hpp"
#include "core/told_once.hpp"
#include "error_text.hpp"
#include "left_out_lines.hpp"
#include "log_capture.hpp"
#include "util/fs/path.hpp"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

namespace corvane::audio {
namespace {

using corvane::test::description;
using testing::fixture;

// Reads Opus and tracker-module bytes through three entries: load gives a source at once,
// load_clip a clip that makes sources later, and clip_cache finds clips by file name and keeps
// them. Bytes that are no Opus data pass load_clip and fail only when a source is made or the clip
// is decoded. Lengths, positions and counts are in single values, two to a frame. Opus reasons are
// logged once in a process, so tests that expect them first reset that record.
TEST(Load, TypeWordsAreExact)
{
    const std::string bytes = fixture("tone_24000.opus");
    const std::pair<const char*, bool> words[] = {{"Opus", false}, {"OPUS", false}, {"opus ", false},
                                                  {"", false},     {"it", false},   {"opus", true}};
    for (const auto& [word, ok] : words) {
        if (ok) {
            EXPECT_NO_THROW(load(bytes, word));
            continue;
        }
        try {
            load(bytes, word);
            ADD_FAILURE() << word;
        } catch (const data_error& e) {
            EXPECT_EQ(description(e), std::string("Unrecognized audio type: '") + word + "'");
        }
    }
    // A clip is loaded from Opus only.
    try {
        load_clip(fixture("loop.it"), "module");
        ADD_FAILURE();
    } catch (const data_error& e) {
        EXPECT_EQ(description(e), "Unrecognized audio type: 'module'");
    }
}

TEST(Opus, LengthIsTwiceTheFramesAndChunkedReadsGiveExactlyThat)
{
    // The mono file counts double too: its 12345 frames come out as 24690 values, since the output
    // has two channels whatever the file has.
    const std::pair<const char*, std::uint64_t> files[] = {{"tone_24000.opus", 24000}, {"mono_12345.opus", 12345}};
    for (const auto& [file, frames] : files) {
        auto s = load(fixture(file), "opus");
        EXPECT_EQ(s->length(), 2 * frames) << file;
        std::uint64_t total = 0;
        std::int16_t buffer[1000];
        std::size_t n = 0;
        do {
            EXPECT_FALSE(s->ended());
            n = s->read(buffer, 1000);
            // 48000 is a multiple of 1000, so that file never gives a short read and the loop
            // stops on the total. The other file ends with a short read of 690.
            total += n;
        } while (n == 1000 && total < 2 * frames);
        EXPECT_EQ(total, 2 * frames) << file;
        // The source reports its end as soon as the last value is handed out, without needing an
        // empty read first.
        EXPECT_TRUE(s->ended()) << file;
        EXPECT_EQ(s->read(buffer, 1000), 0u);
    }
}

TEST(Opus, DecodedSoundHasTheEnergyOfTheTone)
{
    auto s = load(fixture("tone_24000.opus"), "opus");
    std::vector<std::int16_t> all = testing::read_all(*s, 4096);
    ASSERT_EQ(all.size(), 48000u);
    // A sine at half scale has an RMS of 16384 / sqrt(2), about 11585.
    EXPECT_NEAR(testing::rms(all, 4800, 43200), 11585, 1200);
}

TEST(Opus, SeekingBeyondTheEndEndsAndOddTargetsAreStored)
{
    auto s = load(fixture("tone_24000.opus"), "opus");
    std::int16_t buffer[64];
    s->seek(48000);
    EXPECT_TRUE(s->ended());
    EXPECT_EQ(s->read(buffer, 64), 0u);

    auto t = load(fixture("tone_24000.opus"), "opus");
    // 1001 is the second value of frame 500. The position is kept as given, not rounded to a whole
    // frame, and the read of 64 moves it to 1065.
    t->seek(1001);
    EXPECT_EQ(t->position(), 1001u);
    EXPECT_FALSE(t->ended());
    EXPECT_EQ(t->read(buffer, 64), 64u);
    EXPECT_EQ(t->position(), 1065u);
    // A seek back to the start plays the whole file again.
    t->seek(0);
    EXPECT_EQ(testing::read_all(*t, 5000).size(), 48000u);
}

TEST(Opus, OddCountsSplitFramesWithoutLosingValues)
{
    // The same decoder read in odd pieces gives the same stream as in whole frames.
    auto whole = load(fixture("tone_24000.opus"), "opus");
    const auto reference = testing::read_all(*whole, 4096);
    auto pieces = load(fixture("tone_24000.opus"), "opus");
    std::vector<std::int16_t> got;
    std::int16_t buffer[999];
    // The counts run 1, 3, 5 and so on. After 219 reads 219 * 219 = 47961 values are in, and the
    // next read asks for 439 but gets the last 39. The formula cannot exceed 998, so a read always
    // fits the buffer.
    for (std::size_t count = 1; got.size() < reference.size(); count = count % 997 + 2) {
        const std::size_t n = pieces->read(buffer, count);
        ASSERT_EQ(n, std::min<std::size_t>(count, reference.size() - got.size()));
        got.insert(got.end(), buffer, buffer + n);
        // The position must count values even when a read stops halfway through a frame.
        EXPECT_EQ(pieces->position(), got.size());
    }
    EXPECT_TRUE(pieces->ended());
    EXPECT_EQ(got, reference);
}

TEST(Opus, GarbageLogsOpusfilesReasonThenFails)
{
    const std::string garbage[] = {"", "not an ogg file at all", std::string(5000, '\x4f'), "OggS\0\2garbage"};
    for (const std::string& bytes : garbage) {
        // Each reason is told once in a process: each case tells its own.
        forget_all_told_places();
        test::log_capture sink;
        clip_ptr clip = load_clip(bytes, "opus"); // accepted until a source is made
        try {
            clip->create_source();
            ADD_FAILURE() << "accepted";
        } catch (const data_error& e) {
            // The exception has one general text for all these inputs; the particular reason is
            // found only in the log.
            EXPECT_EQ(description(e), "Not an opus file.");
        }
        const auto errors = sink.texts_from(static_cast<int>(log_level::error));
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 tests for a prefix, so the reason must begin with the name of an
        // opusfile error code.
        EXPECT_EQ(errors[0].rfind("OP_", 0), 0u) << errors[0];
    }
}

TEST(Opus, ErrorCodesAreExplained)
{
    forget_all_told_places();
    test::log_capture sink;
    // Zero means no error and logs nothing: four calls, three lines expected below.
    log_opus_error(0);
    log_opus_error(-132);
    log_opus_error(-135);
    log_opus_error(-7);
    EXPECT_EQ(sink.texts_from(static_cast<int>(log_level::error)),
              (std::vector<std::string>{
                  "OP_ENOTFORMAT: A purported Ogg Opus stream did not begin with an Ogg page, a purported header "
                  "packet did not start with one of the required strings, \"OpusHead\" or \"OpusTags\", or a link in "
                  "a chained file was encountered that did not contain any logical Opus streams.",
                  "OP_ENOTAUDIO.", "Unrecognized Opus error code: -7."}));
    // A damaged sound is decoded again at each play: its reason is told once,
    // then counted.
    sink.clear();
    // Clearing the sink empties only the captured lines. Both codes still count as told, so the
    // loop's 100 * 2 calls print nothing and are counted as 200.
    const test::left_out_lines left_out;
    for (int play = 0; play < 100; ++play) {
        log_opus_error(-132);
        log_opus_error(-7);
    }
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(left_out.counted(), 200u);
}

TEST(Opus, DamageInTheMiddleEndsNoLaterThanTheLength)
{
    std::string bytes = fixture("square_48000.opus");
    // Every seventh byte from a third to half of the file is changed, so the headers at the front
    // stay whole and the source can still be made.
    for (std::size_t k = bytes.size() / 3; k < bytes.size() / 2; k += 7)
        bytes[k] = char(bytes[k] ^ 0x5a);
    test::log_capture sink;
    auto s = load(bytes, "opus");
    const auto all = testing::read_all(*s, 4096);
    // Damage may cost values but must never yield more than the stated length, which a caller may
    // have used to size a buffer.
    EXPECT_LE(all.size(), s->length());
    EXPECT_GT(all.size(), 0u);
    EXPECT_TRUE(s->ended());
}

TEST(Module, RendersWithoutEndAndLoops)
{
    auto s = load(fixture("loop.it"), "module");
    EXPECT_EQ(s->length(), source::endless);
    std::vector<std::int16_t> buffer(8192);
    EXPECT_EQ(s->read(buffer.data(), 8192), 8192u);
    // The tune lasts about two seconds: seconds 3 to 5 still sound.
    std::vector<std::int16_t> later(5 * 96000);
    EXPECT_EQ(s->read(later.data(), later.size()), later.size());
    // One second is 96000 values, so the window covers seconds 3 to 5 of this buffer. Sound there
    // means the tune has started over rather than gone silent.
    EXPECT_GT(testing::rms(later, 3 * 96000, 5 * 96000), 1000);
    EXPECT_FALSE(s->ended());
    // An endless source does not count its position: it is still 0 after 488192 values.
    EXPECT_EQ(s->position(), 0u);
    // An odd count renders whole frames.
    EXPECT_EQ(s->read(buffer.data(), 101), 100u);
}

TEST(Module, RejectedBytesGiveADataError)
{
    EXPECT_THROW(load("definitely not a tracker module", "module"), data_error);
    // Either of the two calls may throw for this check to pass.
    EXPECT_THROW(load_module_clip("")->create_source(), data_error);
}

class ClipCache : public ::testing::Test {
protected:
    // Runs before each test of this fixture and writes the three files again, so a test that
    // deletes tone.opus does not disturb the others.
    void SetUp() override
    {
        dir_ = boost::filesystem::current_path() / "clips";
        testing::write_file(dir_ / "tone.opus", fixture("tone_24000.opus"));
        testing::write_file(dir_ / "bad.opus", "garbage");
        testing::write_file(dir_ / "tune.it", fixture("loop.it"));
    }
    fs::path directory() const { return fs::path_from_native(dir_); }
    boost::filesystem::path dir_;
};

TEST_F(ClipCache, LoadsOnceAndDecodesWhenAsked)
{
    // The last argument asks for decoding on load: the cache then holds a sample_clip with all
    // values in memory. With false, as further down, it keeps the encoded clip, which decodes
    // through its sources.
    clip_cache decoded(directory(), qstring("opus"), true);
    EXPECT_EQ(decoded.extension(), qstring(".opus"));
    clip_ptr a = decoded.get(qstring("tone"));
    ASSERT_TRUE(dynamic_cast<sample_clip*>(a.get()));
    EXPECT_EQ(static_cast<sample_clip&>(*a).values().size(), 48000u);
    boost::filesystem::remove(dir_ / "tone.opus"); // the second get must not read it
    EXPECT_EQ(decoded.get(qstring("tone")), a);

    clip_cache encoded(directory(), qstring("opus"), false);
    // The file was removed above, and this second cache shares nothing with the first, so it has
    // to find it on disk again.
    testing::write_file(dir_ / "tone.opus", fixture("tone_24000.opus"));
    clip_ptr b = encoded.get(qstring("tone"));
    EXPECT_FALSE(dynamic_cast<sample_clip*>(b.get()));
    EXPECT_EQ(b->create_source()->length(), 48000u);
}

TEST_F(ClipCache, AMissingFileFailsEveryTimeUntilItAppears)
{
    clip_cache cache(directory(), qstring("opus"), false);
    EXPECT_THROW(cache.get(qstring("later")), file_not_found);
    // The second call shows that a failed lookup leaves no null or half-made entry behind.
    EXPECT_THROW(cache.get(qstring("later")), file_not_found);
    testing::write_file(dir_ / "later.opus", fixture("tone_24000.opus"));
    EXPECT_TRUE(cache.get(qstring("later")));
}

TEST_F(ClipCache, AClipThatCannotBeDecodedStaysUndecoded)
{
    test::log_capture sink;
    clip_cache cache(directory(), qstring("opus"), true);
    try {
        cache.get(qstring("bad"));
        FAIL() << "decoded";
    } catch (const data_error& e) {
        const std::string* name = boost::get_error_info<file_name_info>(e);
        ASSERT_TRUE(name) << "the error names the file";
        EXPECT_EQ(*name, (directory() / "bad.opus").str());
    }
    // The first get throws, but the encoded clip is already in the cache. The second get returns
    // it as it is and does not try to decode it again.
    clip_ptr kept = cache.get(qstring("bad"));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(dynamic_cast<sample_clip*>(kept.get()));
}

TEST_F(ClipCache, TheWordItMeansModulesWhichClipsCannotHold)
{
    clip_cache cache(directory(), qstring("it"), false);
    EXPECT_EQ(cache.extension(), qstring(".it"));
    // The word keeps its own extension, .it, but selects the type "module". load_clip takes Opus
    // only, so the get below fails although tune.it is a valid module.
    EXPECT_EQ(cache.type(), qstring("module"));
    EXPECT_THROW(cache.get(qstring("tune")), data_error);
}

} // namespace
} // namespace corvane::audio

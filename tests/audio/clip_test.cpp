// Clips, sources and sample clips.

#include "audio/sample_clip.hpp"
#include "audio_test_support.hpp"
#include "core/error.hpp"

#include <gtest/gtest.h>

namespace corvane::audio {
namespace {

using testing::constant_source;
using testing::ramp_source;

// The clip of 2500 values is read as 1024, 1024 and then 452. The read that hands over the last
// value must itself set ended, with no further empty read needed.
TEST(SampleClip, ReadingInPiecesGivesTheValuesInOrderAndEndsOnTheLastOne)
{
    clip_ptr clip = make_sample_clip(ramp_source(2500));
    auto s = clip->create_source();
    EXPECT_EQ(s->length(), 2500u);
    std::vector<std::int16_t> got;
    std::int16_t buffer[1024];
    while (true) {
        EXPECT_FALSE(s->ended());
        const std::size_t n = s->read(buffer, 1024);
        got.insert(got.end(), buffer, buffer + n);
        if (got.size() == 2500) {
            EXPECT_EQ(n, 2500u - 2048u);
            break;
        }
        // Only the final read may fall short. The ASSERT leaves the test on an earlier short read,
        // which could otherwise keep this loop running forever.
        ASSERT_EQ(n, 1024u);
    }
    EXPECT_TRUE(s->ended());
    EXPECT_EQ(s->position(), 2500u);
    for (std::size_t k = 0; k < got.size(); ++k)
        ASSERT_EQ(got[k], std::int16_t(k % 1000)) << k;
    EXPECT_EQ(s->read(buffer, 1024), 0u);
}

// Seeking moves the position but leaves the ended flag set, so after a rewind the flag no longer
// tells whether values remain.
TEST(SampleClip, SeekToStartReplaysWhileEndedStaysSet)
{
    clip_ptr clip = make_sample_clip(ramp_source(10));
    auto s = clip->create_source();
    std::int16_t buffer[16];
    ASSERT_EQ(s->read(buffer, 16), 10u);
    s->seek(0);
    EXPECT_TRUE(s->ended());
    EXPECT_EQ(s->position(), 0u);
    ASSERT_EQ(s->read(buffer, 4), 4u);
    EXPECT_EQ(buffer[3], 3);
    // A forward seek, from 4 to 7, leaves 10 - 7 = 3 values: 7, 8 and 9.
    s->seek(7);
    ASSERT_EQ(s->read(buffer, 16), 3u);
    EXPECT_EQ(buffer[0], 7);
}

TEST(SampleClip, EmptyClipsAndMissingSources)
{
    clip_ptr none = make_sample_clip(nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(static_cast<sample_clip&>(*none).values().empty());
    auto s = none->create_source();
    std::int16_t buffer[4];
    EXPECT_EQ(s->length(), 0u);
    EXPECT_EQ(s->read(buffer, 4), 0u);
    // A read that gives nothing does not set ended, so a loop waiting for that flag alone would
    // never leave an empty clip.
    EXPECT_FALSE(s->ended());

    // The braces matter: with parentheses around clip_ptr() this would declare a function.
    sample_clip from_empty_handle{clip_ptr()};
    EXPECT_TRUE(from_empty_handle.values().empty());
}

TEST(SampleClip, ASourceThatEndsEarlyGivesAShorterClip)
{
    // Claims 1000 values but has 300.
    class short_source : public source {
    public:
        short_source() { length_ = 1000; }
        std::size_t read(std::int16_t* out, std::size_t count) override
        {
            // Once 300 values are given, n is 0 on every later call. Neither position_ nor ended_
            // is updated here, so the returned counts alone show where the data stops.
            const std::size_t n = std::min<std::size_t>(count, 300 - given_);
            std::fill(out, out + n, std::int16_t{5});
            given_ += n;
            return n;
        }
        std::size_t given_ = 0;
    };
    clip_ptr clip = make_sample_clip(std::make_unique<short_source>());
    EXPECT_EQ(static_cast<sample_clip&>(*clip).values().size(), 300u);
}

TEST(SampleClip, EndlessAndOverlongSourcesAreRefusedWithoutAllocating)
{
    // Gives no values at all, so the outcome hangs on the claimed length: max_values + 1 is the
    // smallest finite length refused, max_values itself is accepted.
    class claimed_length : public source {
    public:
        explicit claimed_length(std::uint64_t n) { length_ = n; }
        std::size_t read(std::int16_t*, std::size_t) override { return 0; }
    };
    EXPECT_THROW(make_sample_clip(std::make_unique<claimed_length>(source::endless)), data_error);
    EXPECT_THROW(make_sample_clip(std::make_unique<claimed_length>(sample_clip::max_values + 1)), data_error);
    // A large claim within the limit costs only what actually arrives.
    clip_ptr clip = make_sample_clip(std::make_unique<claimed_length>(sample_clip::max_values));
    EXPECT_TRUE(static_cast<sample_clip&>(*clip).values().empty());
}

TEST(SampleClip, TheClipLivesWhileASourceOfItDoes)
{
    clip_ptr clip = make_sample_clip(constant_source(100, 9));
    auto s = clip->create_source();
    // One reference is the local handle, the other is held by the source; after the reset the
    // source's keeps the values alive for the read below.
    EXPECT_EQ(clip->use_count(), 2);
    clip.reset();
    std::int16_t buffer[100];
    ASSERT_EQ(s->read(buffer, 100), 100u);
    EXPECT_EQ(buffer[99], 9);
}

TEST(Source, BaseVariableOperationsReachSetVariable)
{
    // Overrides only the single setter, so entries in seen prove that set_variables passes each
    // pair through it. The map sorts by name, so the order of the calls is not checked.
    struct recording : testing::function_source {
        recording() : function_source(0, [](std::uint64_t) { return std::int16_t{0}; }) {}
        void set_variable(const qstring& name, std::int32_t value) override { seen[name.str()] = value; }
        std::map<std::string, std::int32_t> seen;
    } s;
    s.set_variables({{qstring("a"), 1}, {qstring("b"), -2}});
    EXPECT_EQ(s.seen, (std::map<std::string, std::int32_t>{{"a", 1}, {"b", -2}}));
}

} // namespace
} // namespace corvane::audio

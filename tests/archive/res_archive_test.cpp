#include "archive_helpers.hpp"

#include "child_process.hpp"
#include "core/error.hpp"
#include "seek_counting_buf.hpp"
#include "util/fs/member_storage.hpp"
#include "util/lzma.hpp"
#include "xz_layouts.hpp"
#include "xz_unshrunk.hpp"

#include <boost/exception/get_error_info.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace corvane {
namespace {

using fs::res_archive;
using test::build_archive;
using test::open_bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using test::description;

// Reads a member expecting a data_error; returns its description.
std::string read_error(res_archive& archive, const std::string& name)
{
    std::string out = "untouched";
    try {
        archive.read(name, out);
    } catch (const data_error& e) {
        return description(e);
    }
    ADD_FAILURE() << "no data_error reading " << name;
    return {};
}

const std::string plain_text = "plain member\n";
const std::string big_text = test::compressible(20000);

// Members every format can hold; compression only where the version has a flag.
void fill_common(mkres::archive_writer& w)
{
    w.add("a.txt", plain_text, true);
    w.add("dir/sub/big.txt", big_text, true);
    w.add("empty.txt", "", true);
    w.add("dir/noise.bin", test::incompressible(3000), true);
}

struct format_case {
    const char* label;
    int version;           // what the writer is asked for
    bool current_negative; // current magic with a negative version
    int expected_version;
    bool compresses;
    bool digests;
};

// An archive with the current magic and a negative version: an old-format body
// written with a 4-byte base, whose padding becomes the version field.
std::string current_magic_negative_version()
{
    std::string bytes = build_archive(-1, fill_common, 4);
    bytes.replace(0, 16, std::string(res_archive::current_magic));
    test::poke_u32(bytes, 16, static_cast<std::uint32_t>(-7));
    return bytes;
}

class FormatTest : public ::testing::TestWithParam<format_case> {};

TEST_P(FormatTest, OpensListsAndServesMembers)
{
    const format_case& c = GetParam();
    const std::string bytes =
        c.current_negative ? current_magic_negative_version() : build_archive(c.version, fill_common);
    EXPECT_EQ(bytes.compare(0, 16,
                            std::string(c.version < 0 && !c.current_negative ? res_archive::old_magic
                                                                             : res_archive::current_magic)),
              0);

    test::log_capture log;
    auto archive = open_bytes(bytes);
    ASSERT_TRUE(archive->is_open());
    EXPECT_THAT(log.texts(), IsEmpty());
    EXPECT_EQ(archive->version(), c.expected_version);

    EXPECT_THAT(archive->list_prefixed(""), ElementsAre("a.txt", "dir/noise.bin", "dir/sub/big.txt", "empty.txt"));
    EXPECT_EQ(archive->read_string("a.txt"), plain_text);
    EXPECT_EQ(archive->read_string("dir/sub/big.txt"), big_text);
    EXPECT_EQ(archive->read_string("dir/noise.bin"), test::incompressible(3000));
    std::string out = "stale";
    archive->read("empty.txt", out);
    EXPECT_EQ(out, "");

    const auto& entries = archive->entries();
    const auto big =
        std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.first == "dir/sub/big.txt"; });
    ASSERT_NE(big, entries.end());
    EXPECT_EQ(big->second.compressed != 0, c.compresses);
    EXPECT_EQ(big->second.size, big_text.size());
    const bool has_digest = big->second.sha512 != std::array<unsigned char, 64>{};
    EXPECT_EQ(has_digest, c.digests);

    EXPECT_TRUE(archive->exists("a.txt"));
    EXPECT_FALSE(archive->exists("A.txt"));
    EXPECT_FALSE(archive->exists("dir"));
    EXPECT_THROW(archive->read_string("dir"), file_not_found);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest,
                         ::testing::Values(format_case{"old_magic", -1, false, -1, false, false},
                                           format_case{"current_negative", -1, true, -1, false, false},
                                           format_case{"version0", 0, false, 0, true, false},
                                           format_case{"version1", 1, false, 1, true, true},
                                           format_case{"version5", 5, false, 5, true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ResArchive, ConcatenatedXzStreamsDecodeWhole)
{
    const std::string one = test::compressible(5000, 'x');
    const std::string two = test::compressible(7000, 'y');
    const std::string bytes = build_archive(1, [&](mkres::archive_writer& w) {
        w.add_stored("joined.txt", lzma_compress(one) + lzma_compress(two),
                     static_cast<std::uint32_t>(one.size() + two.size()), true);
    });
    auto archive = open_bytes(bytes);
    EXPECT_EQ(archive->read_string("joined.txt"), one + two);
}

TEST(ResArchive, DigestMismatchFailsOnlyThatMember)
{
    std::string bytes = build_archive(1, fill_common);
    // "a.txt" is the first member: its bytes start right after the header.
    bytes[res_archive::header_size(1) + 3] ^= 0x20;

    auto archive = open_bytes(bytes);
    EXPECT_EQ(read_error(*archive, "a.txt"), "Invalid sha512 checksum on file a.txt");
    EXPECT_EQ(archive->read_string("dir/sub/big.txt"), big_text);
    EXPECT_EQ(read_error(*archive, "a.txt"), "Invalid sha512 checksum on file a.txt");
}

TEST(ResArchive, VersionZeroDoesNotCheckDigests)
{
    std::string bytes = build_archive(0, fill_common);
    bytes[res_archive::header_size(0)] = 'P';
    auto archive = open_bytes(bytes);
    EXPECT_EQ(archive->read_string("a.txt"), "Plain member\n");
}

TEST(ResArchive, LaterDuplicateWinsAndIsListedOnce)
{
    const std::string bytes = build_archive(1, [](mkres::archive_writer& w) {
        w.add("x.txt", "first", false);
        w.add("y.txt", "why", false);
        w.add("x.txt", "second", false);
    });
    auto archive = open_bytes(bytes);
    EXPECT_THAT(archive->list_prefixed(""), ElementsAre("x.txt", "y.txt"));
    EXPECT_EQ(archive->read_string("x.txt"), "second");
}

TEST(ResArchive, NonPositiveCountMeansNoEntries)
{
    for (const std::int32_t count : {0, -1, -2147483647 - 1}) {
        std::string bytes = build_archive(1, [](mkres::archive_writer& w) { w.add("a", "b", false); });
        test::poke_u32(bytes, test::index_position(bytes), static_cast<std::uint32_t>(count));
        test::log_capture log;
        auto archive = open_bytes(bytes);
        EXPECT_TRUE(archive->is_open()) << count;
        EXPECT_THAT(archive->list_prefixed(""), IsEmpty());
        EXPECT_FALSE(archive->exists("a"));
        EXPECT_THAT(log.texts(), IsEmpty());
    }
}

TEST(ResArchive, BaseOffsetShiftsIndexAndMembers)
{
    const std::string bytes = build_archive(1, fill_common, 1000);
    EXPECT_EQ(test::peek_u32(bytes, bytes.size() - 4), 1000u);
    EXPECT_EQ(bytes.compare(0, 16, std::string(res_archive::current_magic)), 0);
    auto archive = open_bytes(bytes);
    ASSERT_TRUE(archive->is_open());
    EXPECT_EQ(archive->read_string("a.txt"), plain_text);
    EXPECT_EQ(archive->read_string("dir/sub/big.txt"), big_text);
}

TEST(ResArchive, ShortFileIsRefusedSilently)
{
    test::log_capture log;
    auto archive = open_bytes("0123456789");
    EXPECT_FALSE(archive->is_open());
    EXPECT_FALSE(archive->exists("x"));
    EXPECT_THAT(log.texts(), IsEmpty());
}

TEST(ResArchive, TextFileLogsItsFirstBytes)
{
    test::log_capture log;
    auto archive = open_bytes("Hello, archive reader!\nSecond line\n");
    EXPECT_FALSE(archive->is_open());
    EXPECT_THAT(log.texts(), ElementsAre("Not a valid achive.", "First 16 bytes: 48656c6c6f2c20617263686976652072"));
    EXPECT_EQ(log.lines().at(0).first, 3);
}

TEST(ResArchive, MissingFileIsLoggedAndClosed)
{
    test::log_capture log;
    res_archive archive("no/such/archive");
    EXPECT_FALSE(archive.is_open());
    EXPECT_THAT(log.texts(), ElementsAre("res_archive: Unable to open file 'no/such/archive'"));
    EXPECT_THROW(archive.read_string("a"), file_not_found);
}

// What a name can be besides a regular file; each makes one in the current folder.
struct not_a_file_case {
    const char* label;
    void (*make)(const char* name);
};

class NotAFileTest : public ::testing::TestWithParam<not_a_file_case> {};

TEST_P(NotAFileTest, IsLoggedAndLeftClosedAtOnce)
{
    GetParam().make("archive");
    // Opening a FIFO for reading waits for a writer that never comes: the child
    // that tries is given up on long after a prompt refusal would have ended.
    const int status = test::run_in_child(
        [] {
            test::log_capture log;
            res_archive archive("archive");
            test::require(!archive.is_open(), "the archive stayed closed");
            const std::vector<std::string> texts = log.texts();
            test::require_eq(texts.empty() ? "" : texts.front(), "res_archive: Unable to open file 'archive'",
                             "the logged line");
            test::require(texts.size() == 1 && log.lines().front().first == 3, "one error line");
        },
        std::chrono::seconds(60));
    EXPECT_EQ(status, 0) << "-1: still waiting after a minute";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAFileTest,
    ::testing::Values(not_a_file_case{"Fifo", [](const char* name) { ASSERT_EQ(::mkfifo(name, 0600), 0); }},
                      not_a_file_case{"Folder", [](const char* name) { boost::filesystem::create_directory(name); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ResArchive, OpensFromFileAndReopens)
{
    test::write_file("one.res", build_archive(1, fill_common));
    test::write_file("two.res", build_archive(0, [](mkres::archive_writer& w) { w.add("z", "zed", true); }));
    res_archive archive("one.res");
    ASSERT_TRUE(archive.is_open());
    EXPECT_EQ(archive.read_string("a.txt"), plain_text);
    archive.open("two.res");
    EXPECT_THAT(archive.list_prefixed(""), ElementsAre("z"));
    archive.close();
    EXPECT_FALSE(archive.is_open());
    EXPECT_THAT(archive.list_prefixed(""), IsEmpty());
}

// Each damaged index: the archive stays closed and says it is not valid.
struct damage_case {
    const char* label;
    std::function<void(std::string&)> damage;
};

class DamagedIndexTest : public ::testing::TestWithParam<damage_case> {};

TEST_P(DamagedIndexTest, IsLoggedAndLeftClosed)
{
    std::string bytes = build_archive(1, fill_common);
    GetParam().damage(bytes);
    test::log_capture log;
    auto archive = open_bytes(bytes);
    EXPECT_FALSE(archive->is_open());
    ASSERT_GE(log.texts().size(), 2u);
    EXPECT_EQ(log.texts()[0], "Not a valid achive.");
    EXPECT_EQ(log.texts()[1].rfind("First 16 bytes: ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Index, DamagedIndexTest,
    ::testing::Values(
        damage_case{"magic_only", [](std::string& b) { b.resize(16); }},
        damage_case{"no_room_for_trailer", [](std::string& b) { b.resize(24); }},
        damage_case{"index_past_end",
                    [](std::string& b) { test::poke_u32(b, b.size() - 8, static_cast<std::uint32_t>(b.size())); }},
        damage_case{"base_wraps_32_bits",
                    [](std::string& b) {
                        // base + index offset is the right position modulo 2^32 only
                        const std::uint32_t index = test::peek_u32(b, b.size() - 8);
                        test::poke_u32(b, b.size() - 4, 0x80000000u);
                        test::poke_u32(b, b.size() - 8, index + 0x80000000u);
                    }},
        damage_case{"count_too_large", [](std::string& b) { test::poke_u32(b, test::index_position(b), 0x7FFFFFFFu); }},
        damage_case{"count_one_too_many", [](std::string& b) { test::poke_u32(b, test::index_position(b), 5); }},
        damage_case{"negative_name_length",
                    [](std::string& b) { test::poke_u32(b, test::index_position(b) + 4, 0xFFFFFFF0u); }},
        damage_case{"name_length_past_end",
                    [](std::string& b) { test::poke_u32(b, test::index_position(b) + 4, 0x7FFFFFF0u); }},
        damage_case{"index_cut_short",
                    [](std::string& b) {
                        // drop the last entry's digest, keeping the trailer
                        const std::string trailer = b.substr(b.size() - 8);
                        b.resize(b.size() - 8 - 40);
                        b += trailer;
                    }}),
    [](const auto& info) { return std::string(info.param.label); });

// Finds a member's index entry and returns the position of its offset field.
std::size_t entry_fields(const std::string& bytes, const std::string& name)
{
    const std::size_t pos = bytes.find(name, test::index_position(bytes));
    EXPECT_NE(pos, std::string::npos);
    return pos + name.size();
}

TEST(ResArchive, MemberOutsideTheFileIsADataErrorForThatMemberOnly)
{
    std::string bytes = build_archive(1, fill_common);
    test::poke_u32(bytes, entry_fields(bytes, "a.txt") + 4, 0xFFFFFFF0u);     // stored size
    test::poke_u32(bytes, entry_fields(bytes, "dir/noise.bin"), 0xFFFFFF00u); // offset
    auto archive = open_bytes(bytes);
    ASSERT_TRUE(archive->is_open());
    EXPECT_EQ(read_error(*archive, "a.txt"), "Member a.txt lies outside the archive file");
    EXPECT_EQ(read_error(*archive, "dir/noise.bin"), "Member dir/noise.bin lies outside the archive file");
    EXPECT_EQ(archive->read_string("dir/sub/big.txt"), big_text);
}

TEST(ResArchive, EmptyMemberIgnoresItsOtherFields)
{
    std::string bytes = build_archive(1, [](mkres::archive_writer& w) {
        w.add_stored("empty", "garbage", 0, true);
        w.add("next", "n", false);
    });
    test::poke_u32(bytes, entry_fields(bytes, "empty"), 0xFFFFFFF0u);
    auto archive = open_bytes(bytes);
    std::string out = "stale";
    archive->read("empty", out);
    EXPECT_EQ(out, "");
}

TEST(ResArchive, XzMemberMustDecodeToItsDeclaredSize)
{
    const std::string text = test::compressible(4000);
    const std::string packed = lzma_compress(text);
    const std::string bytes = build_archive(1, [&](mkres::archive_writer& w) {
        w.add_stored("exact", packed, 4000, true);
        w.add_stored("short", packed, 3999, true);
        w.add_stored("long", packed, 4001, true);
        w.add_stored("broken", packed.substr(0, packed.size() / 2), 4000, true);
        w.add_stored("not_xz", "plain bytes marked as xz", 24, true);
    });
    auto archive = open_bytes(bytes);
    EXPECT_EQ(archive->read_string("exact"), text);
    for (const char* name : {"short", "long", "broken", "not_xz"}) {
        std::string out = "kept";
        EXPECT_THROW(archive->read(name, out), data_error) << name;
    }
    EXPECT_EQ(read_error(*archive, "long"), "Size mismatch on compressed file long");
}

// The declared size caps the decoder's output: a member may declare at most
// 256 MiB, or a small archive could make the reader produce gigabytes.
TEST(ResArchive, XzMembersDeclaringOver256MiBAreRefused)
{
    const std::string zeros(1 << 20, '\0');
    const std::string packed = lzma_compress(zeros);
    const std::uint32_t limit = 256u << 20;
    ASSERT_EQ(fs::res_archive::max_compressed_member_size, limit);
    const std::string bytes = build_archive(1, [&](mkres::archive_writer& w) {
        w.add_stored("at_limit", packed, limit, true);
        w.add_stored("over_limit", packed, limit + 1, true);
        w.add_stored("huge", packed, 0xFFFFFFFFu, true);
        w.add_stored("plain", zeros, std::uint32_t(zeros.size()), false);
    });
    auto archive = open_bytes(bytes);
    // At the limit the member is decoded, and found short of its declared size.
    EXPECT_EQ(read_error(*archive, "at_limit"), "Size mismatch on compressed file at_limit");
    EXPECT_EQ(read_error(*archive, "over_limit"),
              "Member over_limit declares 268435457 bytes, more than the 268435456 bytes an xz member may hold");
    EXPECT_EQ(read_error(*archive, "huge"),
              "Member huge declares 4294967295 bytes, more than the 268435456 bytes an xz member may hold");
    EXPECT_EQ(archive->read_string("plain"), zeros);
}

// A member's first bytes are read without the rest: a raw member's from its
// stored bytes, an xz member's inflated only as far as they go (of a member
// of 2 MB of noise, a head of 64 KiB reads little more of its stored
// bytes). A head past the member gives the member; an empty member gives
// nothing; a missing name, a member outside the file and a stream cut short
// fail as a whole read does. The digest is left to the whole read.
TEST(ResArchive, AMembersFirstBytesAreReadWithoutTheRest)
{
    const std::string noise = test::incompressible(2 << 20);
    const std::string text = test::compressible(1 << 20);
    std::string bytes = build_archive(1, [&](mkres::archive_writer& w) {
        w.add("raw.bin", noise, false);
        w.add_stored("noise.xz", lzma_compress(noise), std::uint32_t(noise.size()), true);
        w.add("text.txt", text, true);
        w.add("empty", "", true);
        w.add_stored("cut.xz", lzma_compress(text).substr(0, 200), std::uint32_t(text.size()), true);
        w.add("outside", "x", false);
    });
    test::poke_u32(bytes, entry_fields(bytes, "outside"), 0xFFFFFF00u);
    auto archive = open_bytes(bytes);
    for (const char* name : {"raw.bin", "noise.xz"}) {
        SCOPED_TRACE(name);
        const fs::head_bytes head = archive->read_head(name, 65536);
        EXPECT_EQ(head.bytes, noise.substr(0, 65536));
        EXPECT_GE(head.stored, name == std::string("raw.bin") ? 65536u : 16384u);
        EXPECT_LE(head.stored, archive->facts(name)->head_stored(65536));
    }
    EXPECT_EQ(archive->read_head("text.txt", 100).bytes, text.substr(0, 100));
    const fs::head_bytes whole = archive->read_head("text.txt", text.size() + 5);
    EXPECT_EQ(whole.bytes, text);
    EXPECT_EQ(whole.stored, archive->facts("text.txt")->stored);
    EXPECT_EQ(archive->read_head("empty", 10).bytes, "");
    EXPECT_EQ(archive->read_head("cut.xz", 100).bytes, text.substr(0, 100));
    EXPECT_THROW(archive->read_head("cut.xz", text.size()), data_error);
    EXPECT_THROW(archive->read_head("missing", 10), file_not_found);
    EXPECT_THROW(archive->read_head("outside", 1), data_error);

    // A damaged digest is the whole read's to find.
    const std::uint64_t at = entry_fields(bytes, "raw.bin") + 16;
    bytes[at] = char(bytes[at] ^ 1);
    auto damaged = open_bytes(bytes);
    EXPECT_EQ(damaged->read_head("raw.bin", 10).bytes, noise.substr(0, 10));
    EXPECT_THROW(damaged->read_string("raw.bin"), data_error);
}

// What xz makes of bytes it cannot shrink stays within what a member may
// store: sizes around its 64 KiB chunks and a large one.
TEST(ResArchive, XzOfIncompressibleBytesFitsWhatAMemberMayStore)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{65535},
                                   std::size_t{65536}, std::size_t{65537}, std::size_t{3} << 20}) {
        SCOPED_TRACE(size);
        const std::uint64_t made = lzma_compress(test::incompressible(size, std::uint32_t(size))).size();
        EXPECT_GT(made, size) << "xz cannot shrink it";
        EXPECT_LE(made, fs::most_xz_stored_bytes(size));
    }
}

// Expects `body` to raise a data_error described as `text`.
template <typename Body> void expect_data_error(const Body& body, const std::string& text)
{
    try {
        body();
        ADD_FAILURE() << "no data_error";
    } catch (const data_error& e) {
        EXPECT_EQ(description(e), text);
    }
}

// An xz member's data (what its chunks hold past their headers) is at most
// its size, a 256th more and 4 KiB (worked by hand: 102400 + 400 + 4096 =
// 106896 bytes for 100 KiB); what the format frames it with is not counted:
// here 8 KiB of padding past what it may store. One whose data alone is
// more (a stream of 200 KiB of noise, whose chunks hold 204800 bytes, under
// an index that declares 100 KiB) is refused as damaged before it is
// inflated: at each ask of its walk, and by its read after its digest
// (changed, the digest is told). One whose data is at the most is left to
// the decoder, which tells what it gives. What the index tells of any of
// them is told; the others read on.
TEST(ResArchive, AnXzMembersDataPastWhatXzMakesIsRefusedItsFramingIsNot)
{
    const std::string noise = test::incompressible(100 << 10);
    const std::string packed = test::xz_unshrunk(noise);
    ASSERT_EQ(fs::most_xz_stored_bytes(noise.size()), 106896u);
    const std::string padded = packed + std::string(8 << 10, '\0');
    const auto size = static_cast<std::uint32_t>(noise.size());
    std::string bytes = build_archive(1, [&](mkres::archive_writer& w) {
        w.add_stored("as_made", packed, size, true);
        w.add_stored("padded", padded, size, true);
        w.add_stored("past", test::xz_unshrunk(test::incompressible(200 << 10, 7)), size, true);
        w.add_stored("past_changed", test::xz_unshrunk(test::incompressible(200 << 10, 7)), size, true);
        w.add_stored("at_most", test::xz_unshrunk(test::incompressible(106896)), size, true);
        w.add_stored("raw", noise, size, false);
    });
    // A byte of the noise that "past_changed" holds (the second copy of
    // it): its headers say as before.
    const std::string first_bytes = test::incompressible(64, 7);
    const std::size_t changed = bytes.find(first_bytes, bytes.find(first_bytes) + 1);
    ASSERT_NE(changed, std::string::npos);
    bytes[changed + 1000] = char(bytes[changed + 1000] ^ 1);
    auto archive = open_bytes(bytes);
    ASSERT_GT(padded.size(), 106896u);

    for (const char* name : {"as_made", "padded", "raw"}) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(archive->walk(name));
        EXPECT_EQ(archive->read_string(name), noise);
        EXPECT_EQ(archive->facts(name)->copied, name == std::string("raw") ? 0u : noise.size());
    }
    const std::string refusal =
        "Member past holds 204800 bytes of xz data, more than xz makes of its 102400 bytes (at most 106896)";
    for (int ask = 0; ask < 2; ++ask)
        expect_data_error([&] { archive->walk("past"); }, refusal);
    EXPECT_EQ(archive->facts("past")->size, 102400u);
    EXPECT_EQ(read_error(*archive, "past"), refusal);
    // Not walked before its read: the read walks what it read.
    EXPECT_EQ(read_error(*archive, "past_changed"), "Invalid sha512 checksum on file past_changed");
    expect_data_error([&] { archive->walk("past_changed"); },
                      "Member past_changed holds 204800 bytes of xz data, more than xz makes of its 102400 bytes "
                      "(at most 106896)");
    EXPECT_NO_THROW(archive->walk("at_most"));
    EXPECT_EQ(read_error(*archive, "at_most"), "Decompressed data is larger than allowed");
    EXPECT_EQ(archive->read_string("as_made"), noise);
}

// The first stream, block and LZMA2 chunk of a member mkres packs (text, as
// xz at its preset): where each header and its fields lie by the format's
// layout.
struct xz_places {
    std::size_t block = 12;
    std::size_t chunk = 0;
    std::size_t index = 0;
    std::size_t footer = 0;
};

xz_places places_of(const std::string& xz)
{
    xz_places at;
    at.chunk = at.block + (std::size_t(std::uint8_t(xz[at.block])) + 1) * 4;
    at.footer = xz.size() - 12;
    // The footer's backward size: (u32 + 1) * 4 bytes of index before it.
    at.index = at.footer - (std::size_t(test::peek_u32(xz, at.footer + 4)) + 1) * 4;
    return at;
}

// One stored byte of an xz member changed, wherever it lies in its stream
// (the tileset of a version-1 archive mkres packed): what the index tells
// of it, its size first, is told without a read of it, and its walk reads
// its headers without a refusal; its read raises "Invalid sha512 checksum on
// file NAME", as for any member, and is charged meanwhile as fully coded
// (every stored byte weighing all it can: no less than any stream of its
// bytes could cost). Without digests (version 0) the decoder's own error
// passes. The other members read on.
TEST(ResArchive, OneChangedByteOfAnXzMemberReadsAsItsDigestTells)
{
    const std::string name = "tilesets/cave.quorvin_tileset";
    const std::string text = test::compressible(30000);
    const std::string xz = lzma_compress(text);
    const xz_places at = places_of(xz);
    // Where the walk cannot read the headers, or they give other than the
    // member's size, the member is charged as fully coded; a change past
    // them (in a chunk's bytes, in the index) leaves the walk as it was.
    const struct {
        const char* label;
        std::size_t place;
        int version;
        bool fully_coded;
        const char* read_fault;
    } rows[] = {
        {"the stream header's magic", 0, 1, true, nullptr},
        {"the stream header's flags", 7, 1, true, nullptr},
        {"the block header's filter", at.block + 2, 1, true, nullptr},
        {"the first chunk's control byte", at.chunk, 1, true, nullptr},
        {"the first chunk's size", at.chunk + 2, 1, true, nullptr},
        {"the first chunk's bytes", at.chunk + 40, 1, false, nullptr},
        {"the index", at.index + 2, 1, false, nullptr},
        {"the stream footer's magic", at.footer + 10, 1, true, nullptr},
        {"the stream header's magic, no digests", 0, 0, true, "The input is not in the .xz format"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        std::string bytes = build_archive(r.version, [&](mkres::archive_writer& w) {
            w.add(name, text, true);
            w.add("version.txt", "1.1", false);
        });
        ASSERT_EQ(bytes.compare(res_archive::header_size(r.version), xz.size(), xz), 0) << "mkres stored it so";
        const std::size_t changed = res_archive::header_size(r.version) + r.place;
        bytes[changed] = char(bytes[changed] ^ 0x10);
        int seeks = 0;
        res_archive archive(std::make_unique<test::seek_counting_buf>(bytes, seeks));
        ASSERT_TRUE(archive.is_open());
        seeks = 0;
        const std::optional<fs::member_facts> told = archive.facts(name);
        ASSERT_TRUE(told);
        EXPECT_EQ(told->size, text.size());
        EXPECT_EQ(told->stored, xz.size());
        EXPECT_EQ(archive.size_of(name), text.size());
        EXPECT_EQ(seeks, 0);
        EXPECT_NO_THROW(archive.walk(name));
        const std::optional<fs::member_facts> walked = archive.facts(name);
        EXPECT_FALSE(walked->walk_pending);
        const load_cost fully_coded = member_read_cost(text.size(), xz.size(), true, 0, xz.size());
        EXPECT_EQ(walked->read_cost() == fully_coded, r.fully_coded);
        const std::string fault = r.read_fault ? std::string(r.read_fault) : "Invalid sha512 checksum on file " + name;
        for (int ask = 0; ask < 2; ++ask)
            EXPECT_EQ(read_error(archive, name), fault);
        EXPECT_EQ(archive.read_string("version.txt"), "1.1");
    }
}

// What the xz format allows is read, whoever packed it: stream padding
// after a member (the 4 KiB another packer adds to version.txt) and between
// streams, an empty stream, each check type, a delta or x86 filter before
// LZMA2, blocks with and without their sizes in their headers, chunks
// flushed within a block. Their walks tell their chunks (charged below fully
// coded), the noise stored as it is where LZMA2 alone holds it; padding and
// headers count as no data.
TEST(ResArchive, WhatTheXzFormatAllowsIsRead)
{
    const std::string text = test::compressible(40 << 10);
    const std::string noise = test::incompressible(160 << 10);
    const std::string both = text + noise;
    const auto made = [](const std::string& data, test::xz_layout layout) { return test::xz_made(data, layout); };
    const std::string padding(4096, '\0');
    const struct {
        const char* label;
        std::string data;
        std::string xz;
        // Of what it gives, the bytes its walk tells copied, at least.
        std::uint64_t copied_at_least;
    } rows[] = {
        {"4 KiB of padding after its 4 bytes", "1.1\n", lzma_compress("1.1\n", lzma_default_preset) + padding, 0},
        {"padding between streams, an empty one among them", both,
         lzma_compress(text) + std::string(8, '\0') + lzma_compress("") + std::string(4, '\0') + lzma_compress(noise),
         noise.size()},
        {"no check", both, made(both, {LZMA_CHECK_NONE}), noise.size() - (64 << 10)},
        {"CRC32", both, made(both, {LZMA_CHECK_CRC32}), noise.size() - (64 << 10)},
        {"SHA-256", both, made(both, {LZMA_CHECK_SHA256}), noise.size() - (64 << 10)},
        {"delta before LZMA2", both, made(both, {LZMA_CHECK_CRC64, LZMA_FILTER_DELTA}), 0},
        {"x86 before LZMA2", both, made(both, {LZMA_CHECK_CRC64, LZMA_FILTER_X86}), 0},
        {"blocks of 32 KiB without sizes", both, made(both, {LZMA_CHECK_CRC64, LZMA_VLI_UNKNOWN, 32 << 10}),
         noise.size() - (32 << 10)},
        {"blocks of 32 KiB with sizes", both, made(both, {LZMA_CHECK_CRC64, LZMA_VLI_UNKNOWN, 32 << 10, true}),
         noise.size() - (32 << 10)},
        {"chunks flushed every 32 KiB", both, made(both, {LZMA_CHECK_CRC64, LZMA_VLI_UNKNOWN, 0, false, 32 << 10}),
         noise.size() - (32 << 10)},
    };
    const std::string bytes = build_archive(1, [&](mkres::archive_writer& w) {
        for (const auto& r : rows)
            w.add_stored(r.label, r.xz, std::uint32_t(r.data.size()), true);
    });
    auto archive = open_bytes(bytes);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_NO_THROW(archive->walk(r.label));
        const std::optional<fs::member_facts> facts = archive->facts(r.label);
        EXPECT_FALSE(facts->walk_pending);
        EXPECT_GE(facts->copied, r.copied_at_least);
        EXPECT_LT(facts->read_cost(), member_read_cost(facts->size, facts->stored, true, 0, facts->stored));
        EXPECT_EQ(archive->read_string(r.label), r.data);
    }
    EXPECT_GT(rows[0].xz.size(), fs::most_xz_stored_bytes(4)) << "stores more than xz makes of 4 bytes";
}

// What the index tells of an xz member comes first, and nothing of it is
// read for it: its size, what it stores, the most the walk of its stream's
// headers costs (charged once, when made), and, until then, a read charged
// as fully coded. Its walk reads its headers once and keeps what they
// tell: noise that xz at its default settings stores is all copied, text
// it codes none; a member of both, as much as its noise; a raw member is no
// stream and has no walk. A damaged stream, or one giving other than its
// declared size, is walked once without a refusal and charged as fully
// coded; its read tells the decoder's fault. The other members are told on.
TEST(ResArchive, AnXzMembersWalkTellsWhatItsStreamHoldsOnce)
{
    const std::string noise = test::incompressible(1 << 20);
    const std::string text = test::compressible(1 << 20);
    std::string damaged = lzma_compress(text);
    damaged[places_of(damaged).chunk] = '\x05';
    const auto size = [](const std::string& bytes) { return std::uint32_t(bytes.size()); };
    const std::string bytes = build_archive(1, [&](mkres::archive_writer& w) {
        w.add_stored("noise.xz", lzma_compress(noise, lzma_default_preset), size(noise), true);
        w.add_stored("text.xz", lzma_compress(text, lzma_default_preset), size(text), true);
        w.add_stored("both.xz", lzma_compress(text + noise, lzma_default_preset), size(text) + size(noise), true);
        w.add("mkres.txt", text, true);
        w.add("raw.bin", noise, false);
        w.add_stored("damaged.xz", damaged, size(text), true);
        w.add_stored("short.xz", lzma_compress(text), size(text) + 1, true);
    });
    int seeks = 0;
    res_archive archive(std::make_unique<test::seek_counting_buf>(bytes, seeks));
    ASSERT_TRUE(archive.is_open());
    const struct {
        const char* name;
        std::uint64_t copied_at_least, copied_at_most;
        bool walked, readable;
        const char* read_fault;
    } rows[] = {
        {"noise.xz", noise.size(), noise.size(), true, true, nullptr},
        {"text.xz", 0, 0, true, true, nullptr},
        {"both.xz", noise.size() - (128 << 10), noise.size(), true, true, nullptr},
        {"mkres.txt", 0, 0, true, true, nullptr},
        {"raw.bin", 0, 0, false, true, nullptr},
        {"damaged.xz", 0, 0, true, false, "Compressed file is corrupt"},
        {"short.xz", 0, 0, true, false, "Size mismatch on compressed file short.xz"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        seeks = 0;
        const std::optional<fs::member_facts> told = archive.facts(r.name);
        ASSERT_TRUE(told);
        EXPECT_EQ(seeks, 0);
        EXPECT_EQ(told->walk_pending, r.walked);
        EXPECT_EQ(told->walk_cost, r.walked ? res_archive::walk_cost(told->size, told->stored) : 0u);
        EXPECT_EQ(told->copied, 0u);
        if (r.walked) {
            EXPECT_EQ(told->weighed, told->stored) << "fully coded";
        }

        EXPECT_NO_THROW(archive.walk(r.name));
        const std::optional<fs::member_facts> facts = archive.facts(r.name);
        EXPECT_FALSE(facts->walk_pending);
        EXPECT_EQ(facts->walk_cost, told->walk_cost);
        EXPECT_GE(facts->copied, r.copied_at_least);
        EXPECT_LE(facts->copied, r.copied_at_most);
        if (r.walked) {
            // A read of its headers for each 64 KiB chunk at most, within
            // the walk's bound of reads.
            EXPECT_GE(seeks, 1);
            EXPECT_LE(seeks, int(facts->stored / 65536 + 4));
            EXPECT_LE(std::uint64_t(seeks), res_archive::most_walked(facts->size, facts->stored).reads);
            EXPECT_EQ(facts->weighed == facts->stored, !r.readable);
        } else {
            EXPECT_EQ(seeks, 0);
        }
        seeks = 0;
        archive.walk(r.name);
        EXPECT_EQ(seeks, 0) << "walked once";
        EXPECT_EQ(archive.facts(r.name)->copied, facts->copied);
        if (r.read_fault) {
            EXPECT_EQ(read_error(archive, r.name), r.read_fault);
        }
    }
    EXPECT_EQ(archive.read_string("both.xz"), text + noise);
    EXPECT_EQ(archive.read_string("text.xz"), text);
    EXPECT_NO_THROW(archive.walk("missing"));
}

// A member of tiny blocks, streams or padding has its walk stopped at its
// bounds, by the data its size may hold (which its kind bounds), whatever
// it stores: its reads and headers no more than they let, the rest charged
// as coded.
TEST(ResArchive, TheWalkStopsAtItsBoundsWhateverAMemberStores)
{
    const std::string text = test::compressible(64 << 10);
    std::string tiny_streams;
    for (std::size_t at = 0; at < text.size(); at += 16)
        tiny_streams += test::xz_unshrunk(text.substr(at, 16));
    const struct {
        const char* label;
        std::string xz;
    } rows[] = {
        {"blocks of 16 bytes", test::xz_made(text, {LZMA_CHECK_SHA256, LZMA_VLI_UNKNOWN, 16})},
        {"blocks of 16 bytes, headers of 1 KiB", test::xz_tiny_blocks(text, 16, 1024)},
        {"streams of 16 bytes", tiny_streams},
        {"1 MiB of padding", lzma_compress(text) + std::string(1 << 20, '\0')},
    };
    const std::string bytes = build_archive(1, [&](mkres::archive_writer& w) {
        for (const auto& r : rows)
            w.add_stored(r.label, r.xz, std::uint32_t(text.size()), true);
    });
    int seeks = 0;
    res_archive archive(std::make_unique<test::seek_counting_buf>(bytes, seeks));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // All store more than the data they may hold: 65536 + 256 + 4096
        // bytes, a header for each 4 KiB of it and 16, a read for each 16
        // KiB and 4.
        ASSERT_GT(r.xz.size(), 69888u);
        const xz_walk_bounds most = res_archive::most_walked(text.size(), r.xz.size());
        EXPECT_EQ(most.headers, 16u + 17u);
        EXPECT_EQ(most.reads, 4u + 4u);
        seeks = 0;
        archive.walk(r.label);
        EXPECT_LE(std::uint64_t(seeks), most.reads);
        const std::optional<fs::member_facts> facts = archive.facts(r.label);
        EXPECT_EQ(facts->copied, 0u);
        EXPECT_EQ(facts->weighed, facts->stored) << "charged as coded";
        EXPECT_EQ(archive.read_string(r.label), text);
    }
}

TEST(ResArchive, ListsByPrefixAndFolder)
{
    const std::string bytes = build_archive(1, [](mkres::archive_writer& w) {
        for (const char* name : {"areas2/x.txt", "areas/b/c.txt", "areas/a.txt", "areasx/c.txt"})
            w.add(name, name, false);
    });
    auto archive = open_bytes(bytes);
    EXPECT_THAT(archive->list_prefixed("areas/"), ElementsAre("areas/a.txt", "areas/b/c.txt"));
    EXPECT_THAT(archive->list("areas"), ElementsAre("a.txt", "b/c.txt"));
    EXPECT_THAT(archive->list(""), IsEmpty());
    EXPECT_THAT(archive->list_prefixed("zzz"), IsEmpty());
}

TEST(ResArchive, ConcurrentReadsShareTheFile)
{
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 8; ++i)
        members.emplace_back("m" + std::to_string(i), test::compressible(3000 + 500 * i, char('a' + i)));
    test::write_file("many.res", build_archive(1, [&](mkres::archive_writer& w) {
                         for (const auto& [name, text] : members)
                             w.add(name, text, (name.back() - '0') % 2 == 0);
                     }));
    res_archive archive("many.res");
    ASSERT_TRUE(archive.is_open());

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const auto& [name, text] = members[(t + round) % members.size()];
                if (archive.read_string(name) != text)
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(ResArchive, WritesAreRefused)
{
    auto archive = open_bytes(build_archive(1, fill_common));
    test::log_capture log;
    archive->write("a.txt", "new");
    archive->rename("a.txt", "b.txt");
    EXPECT_EQ(archive->read_string("a.txt"), plain_text);
    EXPECT_THAT(log.texts(), ElementsAre("Cannot write file 'a.txt': archive not configured for writing.",
                                         "Cannot rename file 'a.txt' to 'b.txt': archive not configured for writing."));
}

} // namespace
} // namespace corvane

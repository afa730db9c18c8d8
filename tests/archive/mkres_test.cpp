#include "archive_helpers.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "mkres.hpp"
#include "util/data_budget.hpp"
#include "util/fs/member_storage.hpp"
#include "util/lzma.hpp"

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace bfs = boost::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct result {
    int status;
    std::string out;
    std::string err;
};

result mkres(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int status = mkres::run(args, out, err);
    return {status, out.str(), err.str()};
}

void put(const bfs::path& file, const std::string& bytes)
{
    bfs::create_directories(file.parent_path());
    test::write_file(file.string(), bytes);
}

// Every regular file below the folder, by relative name, with its bytes.
std::map<std::string, std::string> tree(const bfs::path& folder)
{
    std::map<std::string, std::string> files;
    for (bfs::recursive_directory_iterator it(folder), end; it != end; ++it)
        if (bfs::is_regular_file(it->status()))
            files[bfs::relative(it->path(), folder).generic_string()] = test::read_file(it->path().string());
    return files;
}

// A source folder with text, an empty file, nesting, incompressible bytes and dot entries.
class MkresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        put("src/readme.txt", "hello\n");
        put("src/empty.dat", "");
        put("src/nested/deeper/story.txt", test::compressible(30000));
        put("src/noise.bin", test::incompressible(5000));
        put("src/.hidden", "skip me");
        put("src/.git/config", "skip me too");
        put("src/nested/.cache/x", "skip");
    }

    const std::map<std::string, std::string> expected_tree()
    {
        auto files = tree("src");
        files.erase(".hidden");
        files.erase(".git/config");
        files.erase("nested/.cache/x");
        return files;
    }
};

TEST_F(MkresTest, PackVerifyExtractRoundTrip)
{
    const result pack = mkres({"pack", "src", "out.res"});
    ASSERT_EQ(pack.status, 0) << pack.err;

    const result list = mkres({"list", "out.res"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "empty.dat\nnested/deeper/story.txt\nnoise.bin\nreadme.txt\n");

    const result verify = mkres({"verify", "out.res"});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_THAT(verify.out, HasSubstr("4 members verified"));

    fs::res_archive archive("out.res");
    ASSERT_TRUE(archive.is_open());
    EXPECT_EQ(archive.version(), 1);
    std::map<std::string, bool> compressed;
    for (const auto& [name, e] : archive.entries())
        compressed[name] = e.compressed != 0;
    EXPECT_TRUE(compressed["nested/deeper/story.txt"]);
    EXPECT_FALSE(compressed["noise.bin"]);
    EXPECT_FALSE(compressed["empty.dat"]);

    const result extract = mkres({"extract", "out.res", "copy"});
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(tree("copy"), expected_tree());
    EXPECT_TRUE(bfs::exists("copy/empty.dat"));
}

// The long listing names each member's form and sizes; a member is kept as
// xz only where it inflates fast for what it saves.
TEST_F(MkresTest, TheLongListNamesWhichMembersAreStoredRaw)
{
    ASSERT_EQ(mkres({"pack", "src", "out.res"}).status, 0);
    fs::res_archive archive("out.res");
    ASSERT_TRUE(archive.is_open());
    std::ostringstream expected;
    for (const auto& [name, e] : archive.entries())
        expected << (e.compressed != 0 ? "xz" : "raw") << ' ' << e.size << ' ' << e.stored_size << ' ' << name << '\n';
    for (const char* option : {"--long", "-l"}) {
        const result list = mkres({"list", option, "out.res"});
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(list.out, expected.str());
    }
    // Worked out by hand: the story shrinks, the rest is stored as it is.
    EXPECT_THAT(expected.str(), testing::StartsWith("raw 0 0 empty.dat\nxz 30000 "));
    EXPECT_THAT(expected.str(),
                testing::EndsWith(" nested/deeper/story.txt\nraw 5000 5000 noise.bin\nraw 6 6 readme.txt\n"));
    EXPECT_EQ(mkres({"list", "--long"}).status, 2) << "no archive named";
}

TEST_F(MkresTest, OutputIsTheSameAcrossRuns)
{
    ASSERT_EQ(mkres({"pack", "src", "one.res"}).status, 0);
    put("src/readme.txt", "hello\n"); // rewritten: a newer time changes nothing
    ASSERT_EQ(mkres({"pack", "src", "two.res"}).status, 0);
    EXPECT_EQ(test::read_file("one.res"), test::read_file("two.res"));
    EXPECT_FALSE(bfs::exists("one.res.new"));
}

TEST_F(MkresTest, EveryVersionAndPlainStorageRoundTrips)
{
    const std::vector<std::vector<std::string>> variants = {
        {"--version", "-1"}, {"--version", "0"}, {"--version=1"}, {"--no-compress"}};
    for (const auto& options : variants) {
        std::vector<std::string> args = {"pack", "src", "v.res"};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_EQ(mkres(args).status, 0) << options[0];
        EXPECT_EQ(mkres({"verify", "v.res"}).status, 0) << options[0];
        bfs::remove_all("copy");
        ASSERT_EQ(mkres({"extract", "v.res", "copy"}).status, 0) << options[0];
        EXPECT_EQ(tree("copy"), expected_tree()) << options[0];
        fs::res_archive archive("v.res");
        const bool plain = options[0] == "--no-compress" || (options.size() > 1 && options[1] == "-1");
        for (const auto& [name, e] : archive.entries()) {
            if (plain) {
                EXPECT_EQ(e.compressed, 0) << name;
            }
        }
    }
    EXPECT_EQ(test::read_file("v.res").substr(0, 16), "corvane archive" + std::string(1, '\0'));
}

TEST_F(MkresTest, VerifyNamesTheFirstDamagedMember)
{
    ASSERT_EQ(mkres({"pack", "src", "out.res"}).status, 0);
    std::string bytes = test::read_file("out.res");
    // members are stored in name order: "empty.dat" has no bytes, then the story
    bytes[fs::res_archive::header_size(1) + 10] ^= 0x40;
    test::write_file("out.res", bytes);
    test::log_capture log;
    const result verify = mkres({"verify", "out.res"});
    EXPECT_EQ(verify.status, 1);
    EXPECT_THAT(verify.err,
                HasSubstr("nested/deeper/story.txt: Invalid sha512 checksum on file nested/deeper/story.txt"));
}

TEST_F(MkresTest, ReadingCommandsRefuseWhatIsNoArchiveWithTheReason)
{
    struct row {
        std::vector<std::string> args;
        std::string err;
    };
    const row rows[] = {
        {{"list", "src/readme.txt"}, "mkres: src/readme.txt is not a readable archive\n"},
        {{"verify", "src/readme.txt"}, "mkres: src/readme.txt is not a readable archive\n"},
        {{"list", "missing.res"}, "mkres: missing.res does not exist\n"},
        {{"verify", "missing.res"}, "mkres: missing.res does not exist\n"},
        {{"extract", "missing.res", "copy"}, "mkres: missing.res does not exist\n"},
        {{"list", "src"}, "mkres: src is a folder, not an archive\n"},
        {{"pack", "missing", "out.res"}, "mkres: 'missing' does not exist\n"},
    };
    test::log_capture log;
    for (const row& r : rows) {
        const result run = mkres(r.args);
        EXPECT_EQ(run.status, 1) << r.args[1];
        EXPECT_EQ(run.err, r.err);
    }
    EXPECT_FALSE(bfs::exists("copy"));
    EXPECT_FALSE(bfs::exists("out.res"));
}

// The tool's own line is all the console shows; the engine's reasons come with --verbose.
TEST_F(MkresTest, EngineLinesReachTheConsoleOnlyWhenVerbose)
{
    // Long enough to be read and logged as no archive.
    testing::internal::CaptureStderr();
    EXPECT_EQ(mkres({"list", "src/noise.bin"}).status, 1);
    const std::string quiet = testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet, "") << quiet;

    testing::internal::CaptureStderr();
    EXPECT_EQ(mkres({"list", "--verbose", "src/noise.bin"}).status, 1);
    const std::string verbose = testing::internal::GetCapturedStderr();
    EXPECT_THAT(verbose, HasSubstr("err] Not a valid achive.\n"));

    // The console is the engine's again afterwards.
    testing::internal::CaptureStderr();
    log(log_level::info, "after the tool");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("after the tool"));
}

TEST_F(MkresTest, TargetsInTheWayAreRefusedBeforeAnyWork)
{
    // pack onto a folder: refused before compressing, nothing left behind
    bfs::create_directories("taken.res/inside");
    const result pack = mkres({"pack", "src", "taken.res"});
    EXPECT_EQ(pack.status, 1);
    EXPECT_EQ(pack.err, "mkres: 'taken.res' is a folder; an archive cannot replace it\n");
    EXPECT_TRUE(bfs::is_directory("taken.res/inside"));
    EXPECT_FALSE(bfs::exists("taken.res.new"));

    // extract onto a file: refused before anything is read or written
    ASSERT_EQ(mkres({"pack", "src", "out.res"}).status, 0);
    test::write_file("copy", "a file, not a folder");
    const result extract = mkres({"extract", "out.res", "copy"});
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(extract.err, "mkres: 'copy' is in the way of a folder\n");
    EXPECT_EQ(test::read_file("copy"), "a file, not a folder");

    // pack into a folder that does not exist: the tool's own words, not a raw Boost error
    const result nowhere = mkres({"pack", "src", "no/such/folder/out.res"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "mkres: Cannot create no/such/folder/out.res.new\n");
}

TEST_F(MkresTest, AnEmptyArchiveExtractsToAnEmptyFolder)
{
    test::write_file("empty.res", test::build_archive(1, [](mkres::archive_writer&) {}));
    const result extract = mkres({"extract", "empty.res", "out/empty"});
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(extract.out, "0 members extracted\n");
    EXPECT_TRUE(bfs::is_directory("out/empty"));
    EXPECT_TRUE(bfs::is_empty("out/empty"));
}

TEST_F(MkresTest, PackRefusesBackslashNames)
{
    put("src/bad\\name.txt", "x");
    const result pack = mkres({"pack", "src", "out.res"});
    EXPECT_EQ(pack.status, 1);
    EXPECT_THAT(pack.err, HasSubstr("bad\\name.txt"));
    EXPECT_FALSE(bfs::exists("out.res"));
    EXPECT_FALSE(bfs::exists("out.res.new"));
}

TEST_F(MkresTest, HelpIsNoError)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"pack", "--help"}, {"list", "x", "-h"}}) {
        const result help = mkres(args);
        EXPECT_EQ(help.status, 0) << args[0];
        EXPECT_THAT(help.out, HasSubstr("usage: mkres pack FOLDER ARCHIVE"));
        // The packing rule, with its figures at the engine's rates.
        EXPECT_THAT(help.out, HasSubstr("costs the engine at most 4 times\nreading it raw"));
        EXPECT_THAT(help.out, HasSubstr("where xz keeps 40% of the bytes or fewer"));
        EXPECT_EQ(help.err, "");
    }
}

TEST_F(MkresTest, UsageErrors)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"--verbose"},
                                                 {"pack", "src"},
                                                 {"pack", "src", "o", "--version", "2"},
                                                 {"pack", "src", "o", "--version"},
                                                 {"frobnicate", "x"},
                                                 {"list"}})
        EXPECT_EQ(mkres(args).status, 2) << args.size();
}

TEST(MkresNames, OnlySafeNamesAreValid)
{
    for (const char* name : {"a", "a.txt", "dir/sub/file", "..a", "a..", "a/..b/c", "x y"})
        EXPECT_TRUE(mkres::valid_member_name(name)) << name;
    for (const char* name : {"", "/a", "a/", "a//b", "..", "../a", "a/../b", "a/..", ".", "./a", "a\\b", "\\a"})
        EXPECT_FALSE(mkres::valid_member_name(name)) << name;
    EXPECT_FALSE(mkres::valid_member_name(std::string("a\0b", 3)));
}

TEST(MkresExtract, RefusesNamesThatLeaveTheFolder)
{
    const std::vector<std::string> names = {"../escape.txt", "/tmp/escape.txt",       "a/../../escape.txt", "a\\..\\x",
                                            "a//b",          std::string("nul\0x", 5)};
    for (const std::string& name : names) {
        bfs::remove_all("out");
        test::write_file("bad.res", test::build_archive(1, [&](mkres::archive_writer& w) {
                             w.add("fine.txt", "fine", false);
                             w.add(name, "escaped", false);
                         }));
        const result extract = mkres({"extract", "bad.res", "out/inner"});
        EXPECT_EQ(extract.status, 1) << name;
        EXPECT_FALSE(bfs::exists("escape.txt"));
        EXPECT_FALSE(bfs::exists("out/escape.txt"));
    }
}

TEST(MkresExtract, DoesNotFollowALinkOutOfTheFolder)
{
    bfs::create_directories("outside");
    bfs::create_directories("out");
    bfs::create_directory_symlink("../outside", "out/sub");
    test::write_file("link.res", test::build_archive(1, [](mkres::archive_writer& w) {
                         w.add("sub/x.txt", "through the link", false);
                     }));
    const result extract = mkres({"extract", "link.res", "out"});
    EXPECT_EQ(extract.status, 1);
    EXPECT_THAT(extract.err, HasSubstr("sub/x.txt"));
    EXPECT_FALSE(bfs::exists("outside/x.txt"));
}

TEST(MkresWriter, RefusesArchivesOver4GiB)
{
    std::ostream sink(nullptr); // discards everything
    const std::uint32_t base = 0xFFFFFF00u - 20;
    mkres::archive_writer writer(sink, 1, base);
    EXPECT_NO_THROW(writer.add("small", "x", false));
    EXPECT_THROW(writer.add("big", test::incompressible(300), false), error);
}

// The rule at the engine's rates (54 ns a stored byte, and 24 more in as
// much as xz keeps more than 40%; 10 a byte given, 80 us the inflater's
// set-up; 8 ns a byte raw), worked by hand: a member xz keeps 40% of or less
// is kept as xz while 54 * stored + 10 * size + 80,000 <= 4 * 8 * size: at
// 10,000 bytes, 2,592 stored cost 139,968 + 180,000 = 319,968.
TEST(MkresWriter, AMemberIsKeptAsXzOnlyWhereInflatingItCostsAtMostFourRawReads)
{
    EXPECT_TRUE(fs::xz_worth_keeping(10000, 2592));
    EXPECT_FALSE(fs::xz_worth_keeping(10000, 2593));
    // The set-up weighs on a small member: under 3,639 bytes, none is kept.
    EXPECT_TRUE(fs::xz_worth_keeping(3639, 1));
    EXPECT_FALSE(fs::xz_worth_keeping(3638, 1));
    // 4 GiB, the most a member holds, whose inflated bytes alone cost more
    // than a tick may read: never kept as xz, however well it shrinks.
    EXPECT_FALSE(fs::xz_worth_keeping(std::uint64_t{1} << 32, 1'729'917'383));
    EXPECT_FALSE(fs::xz_worth_keeping(std::uint64_t{1} << 32, 1));
    EXPECT_FALSE(fs::xz_worth_keeping(0, 0)) << "an empty member has nothing to save";
    EXPECT_FALSE(fs::xz_worth_keeping(6, 60)) << "xz's own frame outgrows a tiny member";

    // The shapes that chose the bound. A painted 2048 x 2048 background that
    // xz halves to 8.3 MB: 849 ms to inflate, 134 ms raw.
    EXPECT_FALSE(fs::xz_worth_keeping(std::uint64_t{16} << 20, 8'300'000));
    // A 6 MB tracker module of recorded instruments that xz halves: 306 ms
    // to inflate, 48 ms raw.
    EXPECT_FALSE(fs::xz_worth_keeping(6'000'000, 3'000'000));
    // Text that xz keeps 35% of (26 ns a byte) or 20% of, and flat pixel art
    // it keeps 4% of.
    EXPECT_TRUE(fs::xz_worth_keeping(1'000'000, 350'000));
    EXPECT_TRUE(fs::xz_worth_keeping(1'000'000, 200'000));
    EXPECT_TRUE(fs::xz_worth_keeping(std::uint64_t{4} << 20, 167'772));
    // At 32 MiB the bytes inflating gives cost more than a tick alone.
    EXPECT_FALSE(fs::xz_worth_keeping(std::uint64_t{32} << 20, 1'342'177));
}

// Bytes of which xz can shrink only the share of zeros: `random` of every
// 1000 bytes are random, the rest zero.
std::string partly_random(std::size_t size, std::size_t random)
{
    const std::string noise = test::incompressible(size);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 1000)
        bytes.replace(i, std::min<std::size_t>(random, size - i), noise, i, std::min<std::size_t>(random, size - i));
    return bytes;
}

// The most stored bytes of a member of `size` bytes for which `fits` holds,
// a rule that fewer stored bytes keep.
template <typename Fits> std::uint64_t most_stored_where(std::uint64_t size, Fits fits)
{
    std::uint64_t low = 0, high = size;
    while (low < high) {
        const std::uint64_t middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// Besides inflating at most four raw reads, a member kept as xz
// reads within a tick's budget at the engine's rates: at 8 MiB, where the
// first rule keeps xz up to about 40%, the second
// keeps it up to the stored bytes that inflate within the budget, and not
// one more. The edge is computed from the rates, so that it holds as they
// move.
TEST(MkresWriter, AMemberIsKeptAsXzOnlyWhereItsReadFitsATicksBudget)
{
    const std::uint64_t size = std::uint64_t{8} << 20;
    const load_cost budget = default_tick_load_budget;
    const std::uint64_t most_stored =
        most_stored_where(size, [&](std::uint64_t stored) { return member_read_cost(size, stored, true) <= budget; });
    ASSERT_GT(most_stored, 0u) << "some stored bytes fit";
    // Within the first rule, so that the budget is what decides here.
    ASSERT_LE(2 * member_read_cost(size, most_stored, true),
              fs::most_xz_inflate_halves_per_raw_read * member_read_cost(size, size, false));
    EXPECT_TRUE(fs::xz_worth_keeping(size, most_stored));
    EXPECT_FALSE(fs::xz_worth_keeping(size, most_stored + 1));
    EXPECT_EQ(fs::most_xz_read_cost, budget);
}

// The writer keeps raw a large member that xz shrinks to a share the first
// rule keeps, but whose read would cost more than a tick may read; a member
// of the same content a sixteenth its size stays xz. The share is chosen
// from the rates, in the middle of where the two rules differ at 16 MiB, and
// the content's entropy makes it: that many random bytes of every 1000.
TEST(MkresWriter, ALargeMemberWhoseReadPassesATicksBudgetIsStoredRaw)
{
    using mkres::archive_writer;
    const std::size_t size = std::size_t{16} << 20;
    // Shares of the bytes xz keeps, in thousandths: above `low` the read
    // costs more than a tick's budget, below `high` it inflates within four
    // raw reads (`first_rule`, in halves of a nanosecond a byte).
    const load_cost first_rule = fs::most_xz_inflate_halves_per_raw_read * load_rates::raw_per_byte;
    const auto within_budget = [&](std::uint64_t stored) {
        return member_read_cost(size, stored, true) <= default_tick_load_budget;
    };
    const auto within_first_rule = [&](std::uint64_t stored) {
        return 2 * member_read_cost(size, stored, true) <= first_rule * size;
    };
    const std::uint64_t low = most_stored_where(size, within_budget) * 1000 / size;
    const std::uint64_t high = most_stored_where(size, within_first_rule) * 1000 / size;
    ASSERT_GT(high, low + 20) << "the rules differ at this size";
    const std::string large = partly_random(size, (low + high) / 2);
    const std::string small = large.substr(0, size / 16);
    const auto kept = [](const std::string& content) {
        return member_read_cost(content.size(), lzma_compress(content).size(), true);
    };
    // The fixtures have the shapes they are named for.
    ASSERT_GT(kept(large), default_tick_load_budget);
    ASSERT_LE(2 * kept(large), first_rule * size);
    ASSERT_LE(kept(small), default_tick_load_budget);
    ASSERT_LE(2 * kept(small), first_rule * small.size());

    auto archive = test::open_bytes(test::build_archive(1, [&](mkres::archive_writer& w) {
        w.add("large", large, true);
        w.add("small", small, true);
    }));
    std::map<std::string, fs::res_archive::entry> entries(archive->entries().begin(), archive->entries().end());
    EXPECT_EQ(entries["large"].compressed, 0);
    EXPECT_EQ(entries["large"].stored_size, size);
    EXPECT_NE(entries["small"].compressed, 0);
    EXPECT_LT(entries["small"].stored_size, small.size());
    EXPECT_EQ(archive->read_string("large"), large);
    EXPECT_EQ(archive->read_string("small"), small);
}

// The writer applies the rule to what xz really makes, on both sides of it.
TEST(MkresWriter, TheRuleHoldsForWhatXzMakes)
{
    struct row {
        const char* name;
        std::string content;
        bool compressed;
    };
    const std::size_t size = 64 << 10;
    const row rows[] = {
        // xz keeps about 36% of it: inflating costs 3.8 raw reads.
        {"thirty_five_percent_random", partly_random(size, 350), true},
        // It keeps about 46%: 4.7 raw reads.
        {"forty_five_percent_random", partly_random(size, 450), false},
        // It saved a quarter, which was once enough.
        {"seventy_percent_random", partly_random(size, 700), false},
    };
    const std::string bytes = test::build_archive(1, [&](mkres::archive_writer& w) {
        for (const row& r : rows)
            w.add(r.name, r.content, true);
    });
    auto archive = test::open_bytes(bytes);
    ASSERT_TRUE(archive->is_open());
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto e = std::find_if(archive->entries().begin(), archive->entries().end(),
                                    [&](const auto& entry) { return entry.first == r.name; });
        ASSERT_NE(e, archive->entries().end());
        EXPECT_EQ(e->second.compressed != 0, r.compressed);
        EXPECT_EQ(e->second.size, r.content.size());
        if (r.compressed) {
            EXPECT_LE(2 * member_read_cost(e->second.size, e->second.stored_size, true),
                      fs::most_xz_inflate_halves_per_raw_read *
                          member_read_cost(e->second.size, e->second.size, false));
        } else {
            EXPECT_EQ(e->second.stored_size, r.content.size());
        }
        EXPECT_EQ(archive->read_string(r.name), r.content) << "both forms read back";
    }
    // Asked not to compress, nothing is.
    auto plain = test::open_bytes(test::build_archive(1, [&](mkres::archive_writer& w) {
        for (const row& r : rows)
            w.add(r.name, r.content, false);
    }));
    for (const auto& [name, e] : plain->entries())
        EXPECT_EQ(e.compressed, 0) << name;
}

TEST(MkresWriter, MembersOfTheSameContentShareTheirStoredBytes)
{
    const std::string text = test::compressible(20000);
    const std::string noise = test::incompressible(20000);
    const std::string shared = test::build_archive(1, [&](mkres::archive_writer& w) {
        w.add("a/first.txt", text, true);
        w.add("b/noise.bin", noise, true);
        w.add("c/again.txt", text, true);
        w.add("d/noise_again.bin", noise, true);
        // The same bytes, stored plain when asked so: a form of their own.
        w.add("e/plain.txt", text, false);
    });
    const std::string apart = test::build_archive(1, [&](mkres::archive_writer& w) {
        w.add("a/first.txt", text, true);
        w.add("b/noise.bin", noise, true);
        w.add("e/plain.txt", text, false);
    });
    EXPECT_LT(shared.size(), apart.size() + 400) << "only the two index entries more";
    auto archive = test::open_bytes(shared);
    ASSERT_TRUE(archive->is_open());
    std::map<std::string, fs::res_archive::entry> by_name(archive->entries().begin(), archive->entries().end());
    EXPECT_EQ(by_name["c/again.txt"].offset, by_name["a/first.txt"].offset);
    EXPECT_EQ(by_name["c/again.txt"].stored_size, by_name["a/first.txt"].stored_size);
    EXPECT_NE(by_name["c/again.txt"].compressed, 0);
    EXPECT_EQ(by_name["d/noise_again.bin"].offset, by_name["b/noise.bin"].offset);
    EXPECT_NE(by_name["e/plain.txt"].offset, by_name["a/first.txt"].offset);
    EXPECT_EQ(by_name["e/plain.txt"].compressed, 0);
    for (const char* name : {"a/first.txt", "c/again.txt", "e/plain.txt"})
        EXPECT_EQ(archive->read_string(name), text) << name;
    for (const char* name : {"b/noise.bin", "d/noise_again.bin"})
        EXPECT_EQ(archive->read_string(name), noise) << name;
}

// Shapes of ordinary content, each 256 KiB and made from a fixed seed, whose
// xz share the table states (preset 3, as the packer compresses).
class content_noise {
public:
    explicit content_noise(std::uint32_t seed) : seed_(seed) {}
    unsigned next()
    {
        seed_ = seed_ * 1664525u + 1013904223u;
        return seed_ >> 24;
    }

private:
    std::uint32_t seed_;
};

constexpr int shape_side = 256;

// A painted picture (RGBA): soft gradients and waves, and the brush's grain
// in the low bits of every colour.
std::string painted_picture()
{
    content_noise grain(7);
    std::string pixels;
    for (int y = 0; y < shape_side; ++y)
        for (int x = 0; x < shape_side; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int base =
                    (x * (c + 1) + y * (3 - c)) / 2 + static_cast<int>(40 * std::sin((x + 2 * y + c * 30) / 23.0));
                pixels += static_cast<char>((base + static_cast<int>(grain.next() % 3)) & 0xFF);
            }
            pixels += '\xFF';
        }
    return pixels;
}

// A tracker module of recorded instruments: its title, instruments, order and
// patterns, then a recorded tone's 8-bit values with the recording's hiss.
std::string recorded_module()
{
    content_noise hiss(9);
    std::string bytes = "Cave theme";
    bytes.resize(20, '\0');
    for (int i = 0; i < 31; ++i) {
        std::string instrument = "recorded instrument " + std::to_string(i);
        instrument.resize(22, '\0');
        bytes += instrument + std::string("\0\x10\x40\0\0\0\x02\0", 8);
    }
    for (int i = 0; i < 64; ++i)
        bytes += static_cast<char>(i);
    bytes += "M.K.";
    for (int cell = 0; cell < 4 * 64 * 4; ++cell)
        bytes += cell % 3 == 0
                     ? std::string{'\0', static_cast<char>(cell % 7 * 12), static_cast<char>(0x10 + cell % 3), '\0'}
                     : std::string(4, '\0');
    for (int n = 1; bytes.size() < shape_side * shape_side * 4; ++n) {
        const int tone = static_cast<int>(90 * std::sin((n - 1) / 11.0) * std::exp(-(n % 20000) / 9000.0));
        bytes += static_cast<char>((tone + static_cast<int>(hiss.next() % 3) - 1) & 0xFF);
    }
    return bytes;
}

// A script's text: lines that say a few words of a small vocabulary or set a
// value.
std::string script_text()
{
    static const char* const words[] = {
        "the",    "a",   "door",  "key",    "cave",  "north",  "south", "old",   "lantern", "guard", "said",
        "she",    "he",  "opens", "closes", "tower", "bridge", "river", "stone", "light",   "dark",  "gold",
        "silver", "and", "of",    "to",     "in",    "is",     "was",   "it",    "that",    "with",  "for",
        "on",     "as",  "her",   "his",    "they",  "you",    "at",    "by",    "from"};
    const unsigned word_count = sizeof words / sizeof words[0];
    content_noise pick(3);
    std::string text;
    while (text.size() < shape_side * shape_side * 4) {
        std::string line;
        const unsigned length = 3 + pick.next() % 9;
        for (unsigned i = 0; i < length; ++i)
            line += std::string(i == 0 ? "" : " ") + words[pick.next() % word_count];
        if (pick.next() % 2 != 0) {
            text += "say \"" + line + "\"\n";
        } else {
            const std::string name = words[pick.next() % word_count];
            text += "set " + name + " " + std::to_string(pick.next()) + "\n";
        }
    }
    return text;
}

// Flat pixel art (RGBA): 16 x 16 tiles of a few colours, a dozen tiles laid
// over the picture.
std::string flat_pixel_art()
{
    static const unsigned char palette[8][3] = {{20, 30, 40},    {200, 180, 90},  {60, 140, 60}, {90, 60, 30},
                                                {240, 240, 250}, {120, 120, 130}, {30, 90, 160}, {180, 40, 40}};
    content_noise pick(5);
    std::vector<std::vector<unsigned>> tiles(12);
    for (std::size_t t = 0; t < tiles.size(); ++t)
        for (int i = 0; i < 256; ++i) {
            const unsigned speck = pick.next() % 8;
            tiles[t].push_back(pick.next() % 4 == 0 ? speck : t % 8);
        }
    std::vector<unsigned> layout;
    for (int i = 0; i < 16 * 16; ++i)
        layout.push_back(pick.next() % tiles.size());
    std::string pixels;
    for (int y = 0; y < shape_side; ++y)
        for (int x = 0; x < shape_side; ++x) {
            const unsigned colour = tiles[layout[y / 16 * 16 + x / 16]][y % 16 * 16 + x % 16];
            pixels.append(reinterpret_cast<const char*>(palette[colour]), 3);
            pixels += '\xFF';
        }
    return pixels;
}

// Each shape packed by the tool, listed and read back through its own reader:
// what reads slowly from xz is stored raw, what xz shrinks well stays packed.
TEST(MkresPack, StoresRawWhatWouldInflateSlowly)
{
    struct row {
        const char* name;
        std::string content;
        // The share of its bytes that xz keeps, in percent, as measured.
        int least_percent, most_percent;
        const char* form;
    };
    const row rows[] = {
        {"noise.bin", test::incompressible(shape_side * shape_side * 4), 100, 101, "raw"},
        {"painted.rgba", painted_picture(), 50, 60, "raw"},
        {"module.mod", recorded_module(), 45, 56, "raw"},
        {"script.txt", script_text(), 20, 35, "xz"},
        {"pixel_art.rgba", flat_pixel_art(), 2, 8, "xz"},
        {"empty.dat", "", 0, 0, "raw"},
        {"tiny.txt", "hello\n", 0, 0, "raw"},
    };
    for (const row& r : rows) {
        put(bfs::path("shapes") / r.name, r.content);
        if (r.content.size() > 100) {
            // The fixture has the shape it is named for.
            const std::size_t kept = lzma_compress(r.content).size() * 100;
            EXPECT_GE(kept, r.least_percent * r.content.size()) << r.name;
            EXPECT_LE(kept, r.most_percent * r.content.size()) << r.name;
        }
    }
    const result pack = mkres({"pack", "shapes", "shapes.res"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    const result verify = mkres({"verify", "shapes.res"});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(verify.out, "7 members verified\n");
    const result list = mkres({"list", "--long", "shapes.res"});
    ASSERT_EQ(list.status, 0) << list.err;
    // FORM SIZE STORED by name.
    std::map<std::string, std::string> listed;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);)
        listed[line.substr(line.rfind(' ') + 1)] = line.substr(0, line.rfind(' '));

    fs::res_archive archive("shapes.res");
    ASSERT_TRUE(archive.is_open());
    std::map<std::string, fs::res_archive::entry> entries(archive.entries().begin(), archive.entries().end());
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::res_archive::entry& e = entries[r.name];
        EXPECT_EQ(e.compressed != 0 ? "xz" : "raw", std::string(r.form));
        EXPECT_EQ(e.size, r.content.size());
        if (std::string(r.form) == "raw")
            EXPECT_EQ(e.stored_size, r.content.size());
        else
            EXPECT_LT(e.stored_size, r.content.size() * 35 / 100);
        EXPECT_EQ(listed[r.name],
                  std::string(r.form) + " " + std::to_string(r.content.size()) + " " + std::to_string(e.stored_size));
        EXPECT_EQ(archive.read_string(r.name), r.content);
    }
}

// The folder under tests/data packed at build time by corvane_pack_archive.
TEST(MkresBuild, PackedAtBuildTime)
{
    const bfs::path folder = bfs::path(CORVANE_SOURCE_DIR) / "tests/data/archive_pack";
    fs::res_archive archive(CORVANE_PACKED_TEST_ARCHIVE);
    ASSERT_TRUE(archive.is_open());
    const auto files = mkres::collect_folder(folder);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(archive.list_prefixed("").size(), files.size());
    for (const auto& [name, path] : files)
        EXPECT_EQ(archive.read_string(name), test::read_file(path.string())) << name;
}

// The sample game's archive as the build packs it: it verifies, holds every
// file of the folder it was packed from, byte for byte, and keeps as xz only
// what inflates at most four times as slowly as a raw read and reads within a
// tick's budget (its tilesets' flat pixel art, its tile maps, its longer
// texts); its Opus sounds stay raw.
TEST(MkresBuild, TheSampleGamesArchiveVerifiesAndKeepsXzOnlyWhereItReadsFast)
{
    const result verify = mkres({"verify", CORVANE_RES00});
    EXPECT_EQ(verify.status, 0) << verify.err;
    fs::res_archive archive(CORVANE_RES00);
    ASSERT_TRUE(archive.is_open());
    const auto files = mkres::collect_folder(CORVANE_RES00_FOLDER);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(archive.entries().size(), files.size());
    for (const auto& [name, path] : files)
        EXPECT_EQ(archive.read_string(name), test::read_file(path)) << name;

    int raw_sounds = 0;
    int xz_tilesets = 0;
    for (const auto& [name, e] : archive.entries()) {
        if (e.compressed != 0) {
            EXPECT_LE(2 * member_read_cost(e.size, e.stored_size, true),
                      fs::most_xz_inflate_halves_per_raw_read * member_read_cost(e.size, e.size, false))
                << name << ": " << e.stored_size << " of " << e.size << " bytes";
            EXPECT_LE(member_read_cost(e.size, e.stored_size, true), default_tick_load_budget) << name;
        } else {
            EXPECT_EQ(e.stored_size, e.size) << name;
        }
        raw_sounds += e.compressed == 0 && name.rfind("sounds/", 0) == 0;
        xz_tilesets += e.compressed != 0 && name.rfind("tilesets/", 0) == 0;
    }
    EXPECT_GT(raw_sounds, 10) << "Opus barely compresses";
    EXPECT_GT(xz_tilesets, 10) << "flat pixel art compresses well";
}

} // namespace
} // namespace corvane

// The object streams over both encodings: plain values, shared objects,
// cycles, static objects, the finishing steps, and every way a read can fail,
// with every object read released afterwards.

#include "core/auto_init.hpp"
#include "log_capture.hpp"
#include "object_test_classes.hpp"
#include "serialization/object_codes.hpp"
#include "stream_support.hpp"

#include <boost/function.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace corvane {
namespace {

using test::link_node;
using test::parse_failure;
using test::record;

// Drives object_writer and object_reader against each other: a test builds a small object graph,
// turns it into a string, reads that string into fresh objects and compares the two sides. The
// TEST_P cases run once per encoding, chosen by the bool parameter, and some damage the string or
// build it by hand before reading. The static counters of link_node are shared state: the fixture
// resets them before a test and checks afterwards that no node is alive. A test that builds a
// cycle must therefore unlink it itself, in the originals as well as in the copies.
const serializable_class_of<link_node> node_record("node");
const serializable_class_of<record> record_record("record");
const serializable_class_of<test::failing_writer> failing_record("failing");

// Returns a node whose sole owner is the pointer. Without the release the count could never fall
// to zero, and TearDown would report the node as left behind.
managed_ptr<link_node> make_node(const std::string& name)
{
    managed_ptr<link_node> n(new link_node(name));
    n->release(); // the creator's reference: the pointer holds the node
    return n;
}

// The writer fills the local string by reference, so finish must run before the string is
// returned. The default id is the one the readers in these tests pass to their constructor; a
// different id is a parse error there, as HeadersAreChecked shows.
std::string write_stream(bool binary, const std::function<void(object_writer&)>& body, const std::string& id = "graph")
{
    std::string out;
    object_writer w(out, id, binary);
    body(w);
    w.finish();
    return out;
}

class ObjectStream : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        auto_init::init_all();
        // Both statics outlive a test. Resetting them keeps nodes leaked by one test from failing
        // the next, and finished_order would otherwise keep growing with each finished read.
        link_node::alive = 0;
        link_node::finished_order.clear();
    }
    void TearDown() override
    {
        // Runs after the test body has returned, so its local pointers and readers are already
        // gone. A count above zero means a lost reference or a cycle nobody unlinked; this is also
        // the leak check for tests that only expect a parse error.
        EXPECT_EQ(link_node::alive, 0) << "objects left behind";
        auto_init::shutdown_all();
    }
    bool binary() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Encodings, ObjectStream, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "kvss" : "text"; });

TEST_P(ObjectStream, PlainValuesRoundTrip)
{
    managed_ptr<record> original(new record);
    original->release();
    record& r = *original;
    r.c = static_cast<char>(0xE9);
    r.b = true;
    // The integer fields sit at the ends of their ranges, where a wrong width or a lost sign would
    // change the value.
    r.sc = -128;
    r.s = -32768;
    r.i = std::numeric_limits<int>::min();
    r.l = std::numeric_limits<long>::min();
    r.ll = std::numeric_limits<long long>::max();
    r.uc = 255;
    r.us = 65535;
    r.ui = 4294967295u;
    r.ul = std::numeric_limits<unsigned long>::max();
    r.ull = std::numeric_limits<unsigned long long>::max();
    r.d = -2.5e-300;
    // Gives twelve different bytes, from 0 to 2 * 100 + 3 * 7 = 221, so none wraps and swapped
    // rows or columns would show.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            r.grid[row][col] = static_cast<unsigned char>(row * 100 + col * 7);
    // A quote, a newline, a control character and a backslash: characters a quoted text form
    // cannot simply copy through.
    r.q = qstring("it's a\nline\x07\\");
    // The length is given because the text starts with a zero byte; without it the string would
    // end up empty. The six bytes are 00, FF, a space and "raw".
    r.text = std::string("\x00\xFF raw", 6);
    r.raw[0] = 0;
    r.raw[1] = static_cast<char>(0x80);
    r.raw[2] = 'z';

    const std::string data =
        write_stream(binary(), [&](object_writer& w) { w << managed_ptr<serializable>(original); });
    object_reader reader(data, qstring("graph"));
    managed_ptr<record> copy;
    reader >> copy;
    reader.finish();
    ASSERT_TRUE(copy);
    const record& c = *copy;
    EXPECT_EQ(c.c, r.c);
    EXPECT_EQ(c.b, r.b);
    EXPECT_EQ(c.sc, r.sc);
    EXPECT_EQ(c.s, r.s);
    EXPECT_EQ(c.i, r.i);
    EXPECT_EQ(c.l, r.l);
    EXPECT_EQ(c.ll, r.ll);
    EXPECT_EQ(c.uc, r.uc);
    EXPECT_EQ(c.us, r.us);
    EXPECT_EQ(c.ui, r.ui);
    EXPECT_EQ(c.ul, r.ul);
    EXPECT_EQ(c.ull, r.ull);
    EXPECT_EQ(c.d, r.d);
    EXPECT_EQ(std::memcmp(c.grid, r.grid, sizeof r.grid), 0);
    EXPECT_EQ(c.q, r.q);
    EXPECT_EQ(c.text, r.text);
    EXPECT_EQ(std::memcmp(c.raw, r.raw, sizeof r.raw), 0);
}

TEST_P(ObjectStream, RealNumbersRoundTripExactly)
{
    const double values[] = {1.0,
                             0.5,
                             -2.5,
                             9.5,
                             0.1,
                             -0.0,
                             1e300,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    const std::string data = write_stream(binary(), [&](object_writer& w) {
        for (const double d : values)
            w << d;
        // NaN is kept out of the table because only its being a NaN is checked after reading, not
        // its sign or payload bits.
        w << -std::numeric_limits<double>::quiet_NaN();
    });
    object_reader reader(data, qstring("graph"));
    for (const double d : values) {
        double read = 0;
        reader >> read;
        // Compares bit patterns since -0.0 == 0.0 holds, so a lost sign would pass an ordinary
        // comparison.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(d)) << d;
    }
    double nan = 0;
    reader >> nan;
    EXPECT_TRUE(std::isnan(nan));
    reader.finish();
}

TEST_P(ObjectStream, SharedObjectsAreWrittenOnceAndReadAsOne)
{
    const auto shared = make_node("shared");
    const auto a = make_node("a");
    a->links = {shared, shared};
    const std::string data = write_stream(binary(), [&](object_writer& w) {
        w << a << shared;
        // Four references are written but only two objects: a takes number 0, its first link
        // writes shared in full as number 1, and the second link and the top-level write refer
        // back to it.
        EXPECT_EQ(w.object_count(), 2u);
    });
    object_reader reader(data, qstring("graph"));
    managed_ptr<link_node> ra, rshared;
    reader >> ra >> rshared;
    reader.finish();
    ASSERT_TRUE(ra && rshared);
    EXPECT_EQ(ra->name, "a");
    ASSERT_EQ(ra->links.size(), 2u);
    EXPECT_EQ(ra->links[0].get(), rshared.get());
    EXPECT_EQ(ra->links[1].get(), rshared.get());
    EXPECT_EQ(reader.object_count(), 2u);
    // Numbered in the order their full forms begin: a precedes what it holds.
    EXPECT_EQ(reader.object(0), ra.get());
    EXPECT_EQ(reader.object(1), rshared.get());
}

TEST_P(ObjectStream, CyclesReadBackIntoTheSameCycles)
{
    const auto self = make_node("self");
    self->links = {self};
    const auto a = make_node("a");
    const auto b = make_node("b");
    a->links = {b};
    b->links = {a, self};
    // self is number 0 and links to itself while still being written. Then a is 1 and b is 2, and
    // b points back to 1, still open, and to 0, already complete.
    const std::string data = write_stream(binary(), [&](object_writer& w) { w << self << a; });
    {
        object_reader reader(data, qstring("graph"));
        managed_ptr<link_node> rself, ra;
        reader >> rself >> ra;
        reader.finish();
        ASSERT_TRUE(rself && ra);
        EXPECT_EQ(rself->links[0].get(), rself.get());
        auto* rb = static_cast<link_node*>(ra->links[0].get());
        EXPECT_EQ(rb->name, "b");
        EXPECT_EQ(rb->links[0].get(), ra.get());
        EXPECT_EQ(rb->links[1].get(), rself.get());
        // Reference counts alone never free a cycle, so the copies are unlinked through the
        // reader's table. Clearing a's links at i = 1 drops the only link to b, so the turn for i
        // = 2 relies on the table still keeping b.
        for (std::size_t i = 0; i < reader.object_count(); ++i)
            static_cast<link_node*>(reader.object(i))->unlink();
    }
    for (const auto& n : {self, a, b})
        n->unlink();
}

TEST_P(ObjectStream, NullAndStaticObjects)
{
    const auto world = make_node("world");
    const auto holder = make_node("holder");
    holder->links = {world, nullptr, world};
    const std::string data = write_stream(binary(), [&](object_writer& w) {
        // Registered before the write, so both links to world go out as the name and not as a full
        // form.
        w.add_static_object("the_world", world);
        w << holder << managed_ptr<serializable>();
    });
    EXPECT_NE(data.find("the_world"), std::string::npos);

    // The reading side binds the same name to a different node. The links must resolve to this
    // one, which shows that the name travels and not the object.
    const auto their_world = make_node("their world");
    object_reader reader(data, qstring("graph"));
    reader.add_static_object("the_world", their_world);
    managed_ptr<link_node> h;
    // Starts out non-null so that the check below proves the read cleared it; the replaced node
    // must be freed too.
    managed_ptr<serializable> null_read = make_node("replaced");
    reader >> h >> null_read;
    reader.finish();
    EXPECT_FALSE(null_read);
    ASSERT_EQ(h->links.size(), 3u);
    EXPECT_EQ(h->links[0].get(), their_world.get());
    EXPECT_FALSE(h->links[1]);
    EXPECT_EQ(h->links[2].get(), their_world.get());
    EXPECT_EQ(reader.object_count(), 1u) << "static objects take no number";

    // A name the reader does not know reads as null.
    test::log_capture log;
    object_reader stranger(data, qstring("graph"));
    stranger >> h;
    EXPECT_FALSE(h->links[0]);
    // An unresolved name stays quiet on this path, whereas read_object_by_code in ObjectCodes logs
    // a message for it.
    EXPECT_TRUE(log.texts_from(2).empty());
}

TEST_P(ObjectStream, FinishCallsPostDeserializeInNumberOrderThenTheCallbacks)
{
    const auto a = make_node("a");
    const auto b = make_node("b");
    const auto c = make_node("c");
    a->links = {b, c};
    const std::string data = write_stream(binary(), [&](object_writer& w) { w << a; });
    object_reader reader(data, qstring("graph"));
    managed_ptr<link_node> ra;
    reader >> ra;
    std::vector<std::string> order;
    // Records the last finished name at the time of the call. Getting "c" proves that
    // post_deserialize had already run for all three nodes before the first callback.
    reader.add_completion_callback([&] { order.push_back("first callback:" + link_node::finished_order.back()); });
    reader.add_completion_callback([&] { order.push_back("second callback"); });
    EXPECT_TRUE(link_node::finished_order.empty());
    reader.finish();
    EXPECT_EQ(link_node::finished_order, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(order, (std::vector<std::string>{"first callback:c", "second callback"}));

    object_reader empty_callback(data, qstring("graph"));
    empty_callback >> ra;
    // An empty function is accepted here and fails only when finish calls it; the exception comes
    // out of finish.
    empty_callback.add_completion_callback(boost::function<void()>());
    EXPECT_THROW(empty_callback.finish(), boost::bad_function_call);
}

TEST_P(ObjectStream, NarrowIntegersAreRangeChecked)
{
    // The first four values each miss the range of the type they are read into: 256 for 0..255,
    // -129 for -128..127, 70000 for a short, and 2^32 for a 32-bit unsigned int.
    const std::string data =
        write_stream(binary(), [](object_writer& w) { w << 256 << -129 << 70000 << 4294967296ll << -1 << 255; });
    object_reader reader(data, qstring("graph"));
    unsigned char uc = 0;
    signed char sc = 0;
    short s = 0;
    unsigned int ui = 0;
    EXPECT_EQ(parse_failure([&] { reader >> uc; }).description, "Unsigned integer out of range for type");
    EXPECT_EQ(parse_failure([&] { reader >> sc; }).description, "Signed integer out of range for type");
    EXPECT_EQ(parse_failure([&] { reader >> s; }).description, "Signed integer out of range for type");
    EXPECT_EQ(parse_failure([&] { reader >> ui; }).description, "Unsigned integer out of range for type");
    // A rejected value is still consumed. Reading -1 here shows that the four failures left the
    // reader at the fifth value.
    int minus_one = 0;
    reader >> minus_one;
    EXPECT_EQ(minus_one, -1);
    // A plain char takes 255 as a byte value, even where char is signed; hence the cast in the
    // comparison.
    char c = 0;
    reader >> c;
    EXPECT_EQ(static_cast<unsigned char>(c), 255);
}

TEST_P(ObjectStream, HeadersAreChecked)
{
    const std::string data = write_stream(binary(), [](object_writer&) {});
    // The mismatch is thrown by the constructor, before anything is read from the stream.
    EXPECT_EQ(parse_failure([&] { object_reader(data, qstring("other")); }).description, "serialization id mismatch");
    object_reader reader(data, qstring("graph"));
    EXPECT_EQ(reader.version(), 138);
    reader.finish();
}

TEST_P(ObjectStream, ReferencesOutsideTheTableAreParseErrors)
{
    const auto a = make_node("a");
    a->links = {a};
    const std::string data = write_stream(binary(), [&](object_writer& w) { w << a; });
    // Make the self reference point at object 5, then at -1.
    for (const int wrong : {5, -1}) {
        std::string damaged = data;
        if (binary()) {
            // The length 2 is needed because the pattern ends in a zero byte. Searching from the
            // end finds the self link, which is written after the node's other data.
            const std::size_t at = damaged.rfind("\xE3\x00", std::string::npos, 2);
            ASSERT_NE(at, std::string::npos);
            damaged[at + 1] = static_cast<char>(wrong == 5 ? 0x05 : 0x90);
        } else {
            const std::size_t at = damaged.find("*0,");
            ASSERT_NE(at, std::string::npos);
            // Replaces only "*0" and keeps the comma, so the text becomes "*5," or "*-1," and
            // stays well formed apart from the number.
            damaged.replace(at, 2, "*" + std::to_string(wrong));
        }
        object_reader reader(damaged, qstring("graph"));
        managed_ptr<link_node> read;
        EXPECT_EQ(parse_failure([&] { reader >> read; }).description, "Invalid object reference") << wrong;
    }
    // The original still links to itself; only the damaged copies are cleaned up by the failed
    // reads.
    a->unlink();
}

TEST_P(ObjectStream, AReadThatFailsHalfwayLeavesNothingBehind)
{
    const auto root = make_node("root");
    for (int i = 0; i < 5; ++i) {
        const auto child = make_node("child " + std::to_string(i));
        child->links = {make_node("leaf")};
        root->links.push_back(child);
    }
    const std::string data = write_stream(binary(), [&](object_writer& w) { w << root; });
    // Eleven nodes: the root, five children and five leaves, held through root's links once the
    // loop's own pointers are gone.
    const int before = link_node::alive;
    // Depending on the cut, the failure comes in the constructor, inside a half-read node or in
    // finish. A cut that reads through is no failure either, since only the node count is checked.
    // An exception other than parse_error would escape and fail the test.
    for (std::size_t cut = 0; cut < data.size(); cut += binary() ? 1 : 7) {
        try {
            object_reader reader(data.substr(0, cut), qstring("graph"));
            managed_ptr<link_node> read;
            reader >> read;
            reader.finish();
        } catch (const parse_error&) {
        }
        // Stops at the first bad cut, because one leaked node would put the count off for all
        // later cuts.
        ASSERT_EQ(link_node::alive, before) << "cut at " << cut;
    }
    {
        object_reader reader(data, qstring("graph"));
        managed_ptr<link_node> read;
        reader >> read;
        reader.finish();
        EXPECT_EQ(link_node::alive, before + 11);
    }
    EXPECT_EQ(link_node::alive, before);
}

TEST_P(ObjectStream, AnObjectOfAnotherClassIsRefused)
{
    const std::string data =
        write_stream(binary(), [](object_writer& w) { w << managed_ptr<serializable>(make_node("n")); });
    object_reader reader(data, qstring("graph"));
    managed_ptr<record> wrong;
    EXPECT_EQ(parse_failure([&] { reader >> wrong; }).description, "Object of unexpected class");
    // The node has been written as a valid object, so only its class is at fault. The target stays
    // null and TearDown checks that no node survives.
    EXPECT_FALSE(wrong);
}

TEST_P(ObjectStream, NestingIsBoundedOnBothSides)
{
    // A chain deeper than the reader accepts is refused by the writer already.
    std::vector<managed_ptr<link_node>> chain{make_node("0")};
    for (int i = 1; i <= 300; ++i) {
        chain.push_back(make_node(std::to_string(i)));
        chain[i - 1]->links = {chain[i]};
    }
    std::string out;
    object_writer w(out, "graph", binary());
    EXPECT_THROW(w << chain[0], serialization_error);
    for (auto& n : chain)
        n->unlink();

    // A stream nesting 300 full forms, made by hand.
    std::string deep;
    {
        std::string head = write_stream(binary(), [](object_writer&) {});
        // Leaves a valid header with the top-level array still open, so that the forms added below
        // become its contents.
        head.resize(head.size() - (binary() ? 1 : 3)); // drop the closing of the top-level array
        deep = head;
        for (int i = 0; i < 300; ++i) {
            if (binary())
                deep += std::string("\xF6\xA4node\xB4name\xA1x\xB5links\x01", 20);
            else
                deep += "&" + std::to_string(i) + " \"node\"( :name 'x', :links 1,\n";
        }
    }
    object_reader reader(deep, qstring("graph"));
    managed_ptr<link_node> read;
    EXPECT_EQ(parse_failure([&] { reader >> read; }).description, "Nesting deeper than 256 levels.");
}

TEST_P(ObjectStream, AnUnregisteredClassFailsBeforeItIsWritten)
{
    managed_ptr<test::unregistered> u(new test::unregistered);
    u->release();
    std::string out;
    object_writer w(out, "graph", binary());
    const std::string before = w.get_encoder().result();
    EXPECT_THROW(w << u, serialization_error);
    EXPECT_EQ(w.get_encoder().result(), before);
    // The refused object has already taken a number, although the encoder's output has not
    // changed.
    EXPECT_EQ(w.object_count(), 1u);
}

TEST_P(ObjectStream, AFailingSerializeIsLoggedAndItsObjectClosed)
{
    managed_ptr<test::failing_writer> f(new test::failing_writer);
    f->release();
    test::log_capture log;
    std::string out;
    object_writer w(out, "graph", binary());
    // The original exception reaches the caller unchanged; the log entry is made in addition to
    // it.
    EXPECT_THROW(w << f, std::runtime_error);
    ASSERT_EQ(log.with(3).size(), 1u);
    EXPECT_EQ(log.with(3)[0], "Error occurred while serializing object " + f->describe());
    // The full form is closed after the partial fields.
    const std::string text = w.get_encoder().result();
    // The endings hold the 1 that failing_writer writes before throwing, followed by the closing
    // of its form.
    if (binary())
        EXPECT_EQ(text.substr(text.size() - 2), "\x01\xFF");
    else
        EXPECT_EQ(text.substr(text.size() - 10), "  1,\n  ),\n");
}

TEST_P(ObjectStream, ObjectCodes)
{
    const std::string data = write_stream(binary(), [](object_writer& w) {
        // Each call below reads one code and then what that code needs: 5 and 32 are refused, 7 is
        // followed by a static object's name, and 0 by a class id and the fields in the order
        // link_node's reading constructor expects.
        w << 5 << 32 << 7 << std::string("unknown") << 7 << std::string("known") << 0 << std::string("node");
        w.write_name(qstring("name"));
        w << std::string("made");
        w.write_name(qstring("links"));
        w << 0u;
    });
    const auto known = make_node("known");
    object_reader reader(data, qstring("graph"));
    reader.add_static_object("known", known);
    managed_ptr<serializable> result;
    EXPECT_EQ(parse_failure([&] { serialization_detail::read_object_by_code(result, reader); }).description,
              "Invalid object code");
    // The refused 5 was consumed, so this call meets 32 and the next one starts cleanly at the
    // first 7.
    EXPECT_EQ(parse_failure([&] { serialization_detail::read_object_by_code(result, reader); }).description,
              "Invalid object code");
    test::log_capture log;
    // Preset so that the null afterwards must come from the failed lookup.
    result = known;
    serialization_detail::read_object_by_code(result, reader);
    EXPECT_FALSE(result);
    EXPECT_EQ(log.with(2), std::vector<std::string>{"Static object not found: 'unknown'"});
    serialization_detail::read_object_by_code(result, reader);
    EXPECT_EQ(result.get(), known.get());
    serialization_detail::read_object_by_code(result, reader);
    ASSERT_TRUE(result);
    EXPECT_EQ(static_cast<link_node*>(result.get())->name, "made");
    // Only the node made through code 0 is numbered; the static object found through code 7 is
    // not.
    EXPECT_EQ(reader.object_count(), 1u);
    EXPECT_EQ(reader.object(0), result.get());
}

TEST_P(ObjectStream, AnUnknownClassIdIsLoggedAndFails)
{
    std::string data = write_stream(binary(), [](object_writer& w) { w << managed_ptr<serializable>(make_node("n")); });
    const std::size_t at = data.find("node");
    // The replacement has the same length as the class id, so a stored string length still fits
    // and only the lookup fails. The node is named "n" so that the search cannot hit its name.
    data.replace(at, 4, "nope");
    test::log_capture log;
    object_reader reader(data, qstring("graph"));
    managed_ptr<serializable> read;
    EXPECT_EQ(parse_failure([&] { reader >> read; }).description, "invalid class id");
    EXPECT_EQ(log.with(3), std::vector<std::string>{"Invalid class id: 'nope'"});
}

TEST(ObjectStreamChoice, DataNotStartingWithABracketIsKvss)
{
    const std::string text = write_stream(false, [](object_writer&) {});
    EXPECT_EQ(parse_failure([] { object_reader(std::string(), qstring("graph")); }).description,
              "Attempt to read past end of stream.");
    // Anything in front of the bracket, even a space or a UTF-8 byte order mark, sends valid text
    // to the kvss decoder; leading characters are not skipped.
    EXPECT_EQ(parse_failure([&] { object_reader(" " + text, qstring("graph")); }).description,
              "Failed to find kvss signature");
    EXPECT_EQ(parse_failure([&] { object_reader("\xEF\xBB\xBF" + text, qstring("graph")); }).description,
              "Failed to find kvss signature");
}

} // namespace
} // namespace corvane

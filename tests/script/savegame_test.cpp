// The class registry and the savegame byte encoding: class ids and their errors,
// the byte examples, back-references, every reader error, and ownership of what is
// read back, also after a failure halfway. This executable links the script library
// and a library of test classes whole, as the game links its registering libraries.

#include "engine/script/class_registry.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/list_object.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/string_object.hpp"
#include "log_capture.hpp"
#include "registered_classes.hpp"

#include "core/error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <set>

namespace corvane::quorvin {
namespace {

using test::test_faulty;
using test::test_point;

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values)
        out += static_cast<char>(v);
    return out;
}

std::string header(const std::string& id = "savegame", int version = 21)
{
    return std::string("tessarinvale") + bytes({0, 0, 0, version}) + static_cast<char>(id.size()) + id;
}

// The header of a stream of version 20, whose records nest at their references.
std::string nested_header() { return header("savegame", 20); }

// The body a serializer writes after the header.
template <typename F> std::string body_of(F&& write)
{
    std::string target;
    serializer out(target, "savegame");
    write(out);
    return target.substr(header().size());
}

TEST(ScriptRegistry, HoldsEveryLinkedClass)
{
    std::set<std::string> ids;
    for (const class_registry_entry* e = first_registered_class(); e; e = e->next)
        EXPECT_TRUE(ids.insert(e->class_id).second) << e->class_id;
    // test_unreferenced_marker lives in a file nothing refers to: it is there only
    // because its library is linked whole, as the game links its class libraries.
    EXPECT_EQ(ids, (std::set<std::string>{"list_object", "string_object", "test_faulty", "test_point",
                                          "test_unreferenced_marker"}));
    // Classes in an anonymous namespace are found by their mangled names too.
    const class_registry_entry* marker = find_class_by_id("test_unreferenced_marker");
    ASSERT_NE(marker, nullptr);
    EXPECT_NE(std::string(marker->type_name).find("N7corvane7quorvin4test12_GLOBAL__N_1"), std::string::npos);
    std::string data = header() + bytes({1, 24}) + "test_unreferenced_marker";
    deserializer in(data, "savegame");
    const object_ref<object> made = in.read_object();
    ASSERT_TRUE(made);
    EXPECT_EQ(find_class_of(*made), marker);
    std::string written;
    serializer out(written, "savegame");
    out.write_object(made);
    EXPECT_EQ(written.substr(25), bytes({1, 24}) + "test_unreferenced_marker");
    EXPECT_STREQ(find_class_by_id("string_object")->type_name, "N7corvane7quorvin13string_objectE");
    EXPECT_STREQ(find_class_by_id("list_object")->type_name, "N7corvane7quorvin11list_objectE");
    EXPECT_EQ(find_class_by_id("String_object"), nullptr);
    string_object s;
    EXPECT_EQ(find_class_of(s), find_class_by_id("string_object"));
}

TEST(ScriptRegistry, OnlyRegisteredClassesAreWritten)
{
    corvane::test::log_capture sink;
    const object_ref<object> sub(new test::unregistered_point());
    EXPECT_EQ(type_name_of(*sub), "N7corvane7quorvin4test18unregistered_pointE");
    const std::string cause = "Attempt to serialize non-serializable object, class '" + type_name_of(*sub) + "'";
    // Alone, as a value, and inside a list's record: the error names the
    // object whose own record failed, and the writer logs nothing (its caller
    // logs the error once per place).
    const std::function<void(serializer&)> writes[] = {
        [&](serializer& out) { out.write_object(sub); },
        [&](serializer& out) { out.write_value(value(sub)); },
        [&](serializer& out) {
            out.write_value(value(new list_object({value(1), value(sub)})));
        },
    };
    for (const auto& write : writes) {
        std::string target;
        serializer out(target, "savegame");
        try {
            write(out);
            FAIL();
        } catch (const serializer::error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Error occurred while serializing object " + type_name_of(*sub) + ": " + cause);
            EXPECT_EQ(e.kind(), type_name_of(*sub));
            EXPECT_EQ(e.cause(), cause);
        }
    }
    EXPECT_EQ(sink.texts(), std::vector<std::string>{});
}

TEST(ScriptSavegame, Header)
{
    std::string target = "old content";
    serializer out(target, "savegame");
    EXPECT_EQ(target, header());
    EXPECT_EQ(target.size(), 25u);
    deserializer in(target, "savegame");
    EXPECT_EQ(in.version, 21);
    EXPECT_EQ(in.bytes_left(), 0u);
    // Versions 0 to 21 are read.
    const std::string v0 = std::string("tessarinvale") + bytes({0, 0, 0, 0, 8}) + "savegame";
    EXPECT_EQ(deserializer(v0, "savegame").version, 0);
}

TEST(ScriptSavegame, IntegerBytes)
{
    const std::pair<std::int32_t, std::string> cases[] = {
        {0, bytes({0x00})},
        {1, bytes({0x01})},
        {63, bytes({0x3F})},
        {64, bytes({0xC0, 0x00})},
        {127, bytes({0xFF, 0x00})},
        {128, bytes({0x80, 0x01})},
        {300, bytes({0xAC, 0x02})},
        {-1, bytes({0x7F})},
        {-64, bytes({0x40})},
        {-65, bytes({0xBF, 0x7F})},
        {-300, bytes({0xD4, 0x7D})},
        {2147483647, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07})},
        {-2147483647 - 1, bytes({0x80, 0x80, 0x80, 0x80, 0x78})},
    };
    for (const auto& [number, encoded] : cases) {
        EXPECT_EQ(body_of([n = number](serializer& s) { s.write_int(n); }), encoded) << number;
        const std::string data = header() + encoded;
        deserializer in(data, "savegame");
        EXPECT_EQ(in.read_int(), number);
        EXPECT_EQ(in.bytes_left(), 0u);
    }
    EXPECT_EQ(body_of([](serializer& s) { s.write_unsigned(4294967295u); }), bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    EXPECT_EQ(body_of([](serializer& s) { s.write_unsigned(2147483647u); }), bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07}));
    const std::string data = header() + bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    EXPECT_EQ(deserializer(data, "savegame").read_unsigned(), 4294967295u);
    // 64-bit integers use up to 10 bytes over all 64 bits.
    const std::string big = body_of([](serializer& s) { s.write_int64(INT64_MIN); });
    EXPECT_EQ(big.size(), 10u);
    const std::string big_data = header() + big;
    EXPECT_EQ(deserializer(big_data, "savegame").read_int64(), INT64_MIN);
}

TEST(ScriptSavegame, StringsValuesAndObjects)
{
    EXPECT_EQ(body_of([](serializer& s) { s.write_string("ab"); }), bytes({2, 'a', 'b'}));
    EXPECT_EQ(body_of([](serializer& s) { s.write_value(value(5)); }), bytes({0, 5}));
    EXPECT_EQ(body_of([](serializer& s) { s.write_value(value("ab")); }),
              bytes({1, 13}) + "string_object" + bytes({2, 'a', 'b'}));
    EXPECT_EQ(body_of([](serializer& s) { s.write_object(nullptr); }), bytes({0}));
    // The same object twice: its record once, then its position.
    const value shared("s");
    EXPECT_EQ(body_of([&](serializer& s) {
                  s.write_value(shared);
                  s.write_value(value(3));
                  s.write_value(shared);
              }),
              bytes({1, 13}) + "string_object" + bytes({1, 's', 0, 3, 1}));
    // A list holding itself is written once and referred back.
    auto* list = new list_object();
    const value self_list(list);
    list->append(&self_list, &self_list + 1);
    EXPECT_EQ(body_of([&](serializer& s) { s.write_value(self_list); }),
              bytes({1, 11}) + "list_object" + bytes({1, 1}));
    list->clear_references();
}

TEST(ScriptSavegame, GraphsReadBack)
{
    // Two points referring to each other, a list holding both and a shared string.
    std::string data;
    {
        object_ref<test_point> a(new test_point(1, 2));
        object_ref<test_point> b(new test_point(-3, 400));
        a->other = b;
        b->other = a;
        const value text("shared");
        const value list(new list_object({value(a), value(b), text, text, value(-7)}));
        serializer out(data, "state_snapshot");
        out.write_value(list);
        out.write_bool(true);
        out.write_string("end");
        a->clear_references();
    }
    EXPECT_EQ(test_point::alive, 0);
    {
        deserializer in(data, "state_snapshot");
        const value read = in.read_value();
        EXPECT_TRUE(in.read_bool());
        EXPECT_EQ(in.read_string(), "end");
        EXPECT_EQ(in.bytes_left(), 0u);
        auto& items = static_cast<list_object*>(read.object_ptr())->items();
        ASSERT_EQ(items.size(), 5u);
        auto* a = dynamic_cast<test_point*>(items[0].object_ptr());
        auto* b = dynamic_cast<test_point*>(items[1].object_ptr());
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->x, 1);
        EXPECT_EQ(b->y, 400);
        EXPECT_EQ(a->other.get(), b);
        EXPECT_EQ(b->other.get(), a);
        EXPECT_EQ(items[2].object_ptr(), items[3].object_ptr());
        EXPECT_EQ(items[4].to_int(), -7);
        // Owned once: by the reader's table and by what it handed out.
        EXPECT_EQ(read.object_ptr()->use_count(), 2);
        EXPECT_EQ(in.objects().size(), 4u);
        a->clear_references();
    }
    EXPECT_EQ(test_point::alive, 0);
    // A list holding itself reads back as itself.
    std::string self_data = header() + bytes({1, 11}) + "list_object" + bytes({1, 1});
    deserializer in(self_data, "savegame");
    const value list = in.read_value();
    auto& items = static_cast<list_object*>(list.object_ptr())->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].object_ptr(), list.object_ptr());
    static_cast<list_object*>(list.object_ptr())->clear_references();
}

TEST(ScriptSavegame, TypedReferences)
{
    const std::string data = header() + bytes({1, 13}) + "string_object" + bytes({1, 'x', 1, 0});
    deserializer in(data, "savegame");
    EXPECT_TRUE(in.read_object_as<string_object>());
    try {
        in.read_object_as<list_object>();
        FAIL();
    } catch (const deserializer::error& e) {
        EXPECT_STREQ(e.what(), "deserialized object has incorrect type");
    }
    EXPECT_FALSE(in.read_object_as<list_object>());
}

TEST(ScriptSavegame, Containers)
{
    const std::string data = header() + bytes({2, 1, 'a', 1, 'b'}) + bytes({3, 1, 'k', 5, 1, 'k', 6, 1, 'j', 0x7F}) +
                             bytes({1, 1, 'u', 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}) + bytes({1, 1, 's', 3, 4, 4, 2}) +
                             bytes({0x7F});
    deserializer in(data, "savegame");
    std::vector<std::string> strings;
    in.read_string_vector(strings);
    EXPECT_EQ(strings, (std::vector<std::string>{"a", "b"}));
    std::map<std::string, std::int32_t> ints{{"old", 1}};
    in.read_string_int_map(ints);
    EXPECT_EQ(ints, (std::map<std::string, std::int32_t>{{"j", -1}, {"k", 5}}));
    std::map<std::string, std::uint32_t> uints;
    in.read_string_uint_map(uints);
    EXPECT_EQ(uints.at("u"), 4294967295u);
    std::map<std::string, std::set<std::int32_t>> sets;
    in.read_string_int_set_map(sets);
    EXPECT_EQ(sets.at("s"), (std::set<std::int32_t>{2, 4}));
    // A count of 0 or less reads nothing more.
    in.read_string_int_map(ints);
    EXPECT_TRUE(ints.empty());
    EXPECT_EQ(in.bytes_left(), 0u);
}

std::string read_error(const std::string& data, const std::string& id = "savegame")
{
    try {
        deserializer in(data, id);
        while (true)
            in.read_value();
    } catch (const deserializer::error& e) {
        return e.what();
    }
}

TEST(ScriptSavegame, ReaderErrors)
{
    corvane::test::log_capture sink;
    const std::string h = header();
    // Lists, each holding the next as its one item, 300 deep, in a stream
    // whose records nest.
    const std::string deep = body_of([](serializer& s) {
        for (int i = 0; i < 300; ++i) {
            s.write_size(static_cast<std::uint64_t>(i) + 1);
            s.write_string("list_object");
            s.write_size(1);
        }
    });
    // Lists nested 200 deep, each claiming nearly all the bytes left as its count:
    // the reader grows each only by the items it has read.
    const std::string claims = body_of([](serializer& s) {
        for (int i = 0; i < 200; ++i) {
            s.write_size(static_cast<std::uint64_t>(i) + 1);
            s.write_string("list_object");
            s.write_size(static_cast<std::uint64_t>(3000 - 15 * i));
        }
    });
    const std::pair<std::string, std::string> cases[] = {
        {nested_header() + claims + std::string(200, '\0'), "deserialization past end of stream"},
        {"", "deserialization past end of stream"},
        {"tessarinval", "deserialization past end of stream"},
        {"tessarinvalE" + bytes({0, 0, 0, 20, 0}), "missing serialization header"},
        {"tessarinvale" + bytes({0, 0, 0, 23, 0}), "illegal serialization version"},
        {"tessarinvale" + bytes({0x80, 0, 0, 0, 0}), "illegal serialization version"},
        {"tessarinvale" + bytes({0, 0, 0}), "deserialization past end of stream"},
        {"tessarinvale" + bytes({0, 0, 0, 20, 4}) + "save", "serialization id mismatch"},
        {"tessarinvale" + bytes({0, 0, 0, 20, 9}) + "savegame", "deserialization past end of stream"},
        {h + bytes({0x80}), "deserialization past end of stream"},
        {h + bytes({0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), "integer encoding too long"},
        {h + bytes({2}), "illegal object code"},
        {h + bytes({0x7F}), "illegal object code"},
        {h + bytes({1, 5}) + "Monst", "invalid class id"},
        {h + bytes({1, 0x7F}), "negative size"},
        {h + bytes({1, 0x80, 0x80, 0x04}) + "x", "deserialization past end of stream"},
        {h + bytes({1, 11}) + "list_object" + bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07}),
         "deserialization past end of stream"},
        {h + bytes({1, 11}) + "list_object" + bytes({2, 0, 1}), "deserialization past end of stream"},
        {nested_header() + deep, "object nesting too deep"},
    };
    for (const auto& [data, message] : cases)
        EXPECT_EQ(read_error(data), message) << data.size();
    EXPECT_EQ(sink.with(3, "Invalid class id: 'Monst'").size(), 1u);

    // A class id as long as a savegame is logged by its start.
    sink.clear();
    const std::string long_id = body_of([](serializer& s) {
        s.write_size(1);
        s.write_string(std::string(100000, 'M'));
    });
    EXPECT_EQ(read_error(h + long_id), "invalid class id");
    EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{"Invalid class id: '" + std::string(64, 'M') + "...'"});
}

TEST(ScriptSavegame, ReferenceToAnObjectNotYetRead)
{
    corvane::test::log_capture sink;
    const std::string data = header() + bytes({1, 3}) + "bad" + bytes({1});
    deserializer in(data, "savegame");
    EXPECT_THROW(in.read_object(), deserializer::error);
    try {
        in.read_object();
        FAIL();
    } catch (const deserializer::error& e) {
        EXPECT_STREQ(e.what(), "reference to an object not yet read");
    }
}

TEST(ScriptSavegame, FailureHalfwayFreesEverything)
{
    corvane::test::log_capture sink;
    // A list holding a point that refers back to the list, a list holding itself,
    // then an unknown class: the read fails after the cycles are built.
    // In a stream whose records nest, and in one whose records follow in turn.
    const std::string nested = nested_header() + bytes({1, 11}) + "list_object" + bytes({4}) + bytes({2, 10}) +
                               "test_point" + bytes({1, 2, 1}) + bytes({3, 11}) + "list_object" + bytes({1, 3}) +
                               bytes({4, 3}) + "bad";
    const std::string in_turn = header() + bytes({1, 11}) + "list_object" + bytes({3}) + bytes({2, 10}) + "test_point" +
                                bytes({3, 11}) + "list_object" + bytes({1}) + bytes({1, 2, 1}) + bytes({2, 3}) +
                                bytes({4, 3}) + "bad";
    for (const std::string& data : {nested, in_turn}) {
        EXPECT_EQ(read_error(data), "invalid class id");
        EXPECT_EQ(test_point::alive, 0);
        // Whole objects only: what a failed read made is released with the reader.
        object_ref<object> kept;
        {
            deserializer in(data, "savegame");
            EXPECT_THROW(kept = in.read_object(), deserializer::error);
        }
        EXPECT_FALSE(kept);
        EXPECT_EQ(test_point::alive, 0);
    }
}

// Whatever a class's reader raises for a name or a figure its record holds
// (a table's lookup, a description's file, a checked index) is the
// decoder's error, naming the class, also when the record is read inside
// another's (a stream whose records nest); what is no fault of the bytes (a
// quit, memory running out, data put off to a later frame) passes as it
// is. Either way the read fails whole: the list and the faulty record that
// refer to each other are freed.
TEST(ScriptSavegame, AClassReadersFaultIsTheDecodersErrorNamingTheClass)
{
    // A list holding a test_faulty whose record refers back to the list, then
    // names its fault: the same bytes whether the records nest or follow.
    const auto stream = [](const std::string& head, test_faulty::fault fault) {
        return head + bytes({1, 11}) + "list_object" + bytes({1}) + bytes({2, 11}) + "test_faulty" + bytes({1}) +
               bytes({fault, 5}) + "gizmo";
    };
    enum class passes { as_decoder_error, quit, bad_alloc, data_waits };
    const struct {
        test_faulty::fault fault;
        passes how;
        const char* error;
    } cases[] = {
        {test_faulty::unknown_name, passes::as_decoder_error,
         "Invalid test_faulty record: Illegal widget name: 'gizmo'"},
        {test_faulty::missing_file, passes::as_decoder_error,
         "Invalid test_faulty record: Unable to find file 'monsters/gizmo.txt'."},
        {test_faulty::out_of_range, passes::as_decoder_error, "Invalid test_faulty record: gizmo out of range"},
        {test_faulty::refused, passes::as_decoder_error, "gizmo refused"},
        {test_faulty::quit, passes::quit, ""},
        {test_faulty::out_of_memory, passes::bad_alloc, ""},
        {test_faulty::data_waits, passes::data_waits, ""},
    };
    for (const std::string& head : {nested_header(), header()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.fault) + (head == header() ? ", in turn" : ", nested"));
            const std::string data = stream(head, c.fault);
            object_ref<object> kept;
            passes passed = passes::as_decoder_error;
            std::string error;
            {
                deserializer in(data, "savegame");
                try {
                    kept = in.read_object();
                    ADD_FAILURE() << "read";
                } catch (const deserializer::error& e) {
                    error = e.what();
                } catch (const quit_request&) {
                    passed = passes::quit;
                } catch (const std::bad_alloc&) {
                    passed = passes::bad_alloc;
                } catch (const data_waits&) {
                    passed = passes::data_waits;
                }
            }
            EXPECT_EQ(passed, c.how);
            EXPECT_EQ(error, c.error);
            EXPECT_FALSE(kept);
            EXPECT_EQ(test_faulty::alive, 0) << "the half-read graph is freed";
        }
        // The same record without a fault reads back, cycle and all.
        const std::string good = stream(head, test_faulty::none);
        deserializer in(good, "savegame");
        const object_ref<object> list = in.read_object();
        ASSERT_TRUE(list);
        EXPECT_EQ(in.bytes_left(), 0u);
        EXPECT_EQ(test_faulty::alive, 1);
        static_cast<list_object&>(*list).clear_references();
    }
    EXPECT_EQ(test_faulty::alive, 0);
}

TEST(ScriptSavegame, RecordsFollowInTurnAndNestNowhere)
{
    // [[5], "s"]: the inner list's and the string's class ids go with their
    // references inside the outer list's record; their records follow it, in
    // the order they were referred to, before the item after the outermost one.
    const value inner(new list_object({value(5)}));
    const value outer(new list_object({inner, value("s")}));
    const std::string written = body_of([&](serializer& s) {
        s.write_value(outer);
        s.write_int(9);
    });
    const std::string spelled = bytes({1, 11}) + "list_object" + bytes({2}) + bytes({2, 11}) + "list_object" +
                                bytes({3, 13}) + "string_object" + bytes({1, 0, 5}) + bytes({1, 's'}) + bytes({9});
    EXPECT_EQ(written, spelled);
    const std::string data = header() + spelled;
    deserializer in(data, "savegame");
    EXPECT_EQ(in.read_value().to_string(), "[[5], s]");
    EXPECT_EQ(in.read_int(), 9);
    EXPECT_EQ(in.bytes_left(), 0u);
}

// A whole stream is written as version 20, whose records nest at their
// references, while they nest no deeper than its reader takes (256 records),
// and as version 21 only beyond that; both read back. Each stream spelled
// out: [[5], "s"] nests the inner list's and the string's records inside the
// outer list's.
TEST(ScriptSavegame, VersionTwentyWhileRecordsNestAtMost256Deep)
{
    const value inner(new list_object({value(5)}));
    const value outer(new list_object({inner, value("s")}));
    std::string written;
    write_stream(written, "savegame", [&](serializer& out) {
        out.write_value(outer);
        out.write_int(9);
    });
    EXPECT_EQ(written, nested_header() + bytes({1, 11}) + "list_object" + bytes({2}) + bytes({2, 11}) + "list_object" +
                           bytes({1, 0, 5}) + bytes({3, 13}) + "string_object" + bytes({1, 's'}) + bytes({9}));

    // Chains of lists ([[[...]]]) of 256 lists and of 257.
    for (const int lists : {1, 255, 256, 257, 1000}) {
        SCOPED_TRACE(std::to_string(lists) + " lists inside each other");
        value chain(new list_object());
        for (int i = 1; i < lists; ++i)
            chain = value(new list_object({chain}));
        std::string data;
        write_stream(data, "state_snapshot", [&](serializer& out) { out.write_value(chain); });
        EXPECT_EQ(data[15], lists <= 256 ? 20 : 21);
        deserializer in(data, "state_snapshot");
        EXPECT_EQ(in.version, lists <= 256 ? 20 : 21);
        value at = in.read_value();
        EXPECT_EQ(in.bytes_left(), 0u);
        int read = 1;
        for (; !static_cast<list_object*>(at.object_ptr())->items().empty(); ++read)
            at = static_cast<list_object*>(at.object_ptr())->items()[0];
        EXPECT_EQ(read, lists);
    }
}

// A stream held to a bound is given up as soon as it passes it: a record or
// text that passes it fails at once, not at the end of the stream.
TEST(ScriptSavegame, AStreamPastItsBoundIsGivenUpAsSoonAsItPassesIt)
{
    // A list of 64 strings of 64 KiB, written into at most 1 MiB.
    value_vector items;
    for (int i = 0; i < 64; ++i)
        items.push_back(value(std::string(64 << 10, char('a' + i % 26))));
    const value list(new list_object(std::move(items)));
    constexpr std::uint64_t bound = 1 << 20;
    std::string data;
    try {
        write_stream(
            data, "savegame", [&](serializer& out) { out.write_value(list); }, bound);
        FAIL() << "written whole";
    } catch (const serializer::error& e) {
        EXPECT_EQ(e.cause(), "larger than 1048576 bytes");
    }
    // The string that passed the bound was the last written.
    EXPECT_GT(data.size(), bound);
    EXPECT_LT(data.size(), bound + (64 << 10) + 64);
    // Within the bound it is written.
    std::string fits;
    write_stream(
        fits, "savegame", [&](serializer& out) { out.write_value(list); }, 64 * (64 << 10) + 4096);
}

// A script's list of lists may be as long as the scripts' memory allows: the
// writer and the reader walk it without recursion, whatever its length.
TEST(ScriptSavegame, ChainsOfAnyLengthAreWrittenAndReadBack)
{
    corvane::test::log_capture sink;
    constexpr int length = 100000;
    // A chain ([i, [i - 1, ...]]) and a tree whose two branches are one list
    // ([l, l]), whose text form has 2^length leaves.
    const struct {
        const char* what;
        bool shared;
    } shapes[] = {{"a chain", false}, {"a shared tree", true}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        value chain(new list_object());
        for (int i = 0; i < length; ++i)
            chain = value(new list_object({shape.shared ? chain : value(i), chain}));
        std::string data;
        serializer out(data, "savegame");
        out.write_value(chain);
        deserializer in(data, "savegame");
        value read = in.read_value();
        EXPECT_EQ(in.bytes_left(), 0u);
        // Walked down the last items: as many lists, each with its number.
        int depth = 0;
        for (value at = read; !static_cast<list_object*>(at.object_ptr())->items().empty();
             at = static_cast<list_object*>(at.object_ptr())->items()[1], ++depth) {
            const value& first = static_cast<list_object*>(at.object_ptr())->items()[0];
            if (shape.shared)
                ASSERT_EQ(first.object_ptr(), static_cast<list_object*>(at.object_ptr())->items()[1].object_ptr());
            else
                ASSERT_EQ(first.to_int(), length - 1 - depth);
        }
        EXPECT_EQ(depth, length);
    }
    EXPECT_EQ(sink.texts(), std::vector<std::string>{});
}

} // namespace
} // namespace corvane::quorvin

// What reading a text of the data costs grows with the text's size alone,
// whatever its shape: a text twice as long, of any of the shapes below
// (many names, many events or states, deep blocks, long lines, many entries
// of a table or rooms of an area), takes about twice the time to read and
// compile, never four times. The data's budgets charge a text by its bytes
// (util/data_budget.hpp), which holds only while no shape grows faster.
// Times are the thread's processor time, the fastest of a few runs, and
// compared as a ratio, so that the bound holds in any build and on a busy
// machine. A text dense in tokens is charged by its tokens; the memory its
// reading makes, whose first touch is most of what it costs, is held to that
// charge below.

#include "game_archive.hpp"

#include "cpu_time.hpp"
#include "heap_peak.hpp"

#include "core/told_once.hpp"
#include "engine/entities/missile_kinds.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/particle_kinds.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/script/game_bounds.hpp"
#include "engine/script/lexer.hpp"
#include "util/data_budget.hpp"
#include "util/load_rates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace corvane::quorvin::test {
namespace {

// "v000042": names that differ only in their last characters, as a text
// that names many things numbers them.
std::string numbered(const char* prefix, int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%06d", prefix, i);
    return name;
}

std::string lines(int n, const std::function<std::string(int)>& line)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += line(i);
    return text;
}

// "    aux0 = " and `terms` times `term` after `first`, a line of one statement.
std::string aux_line(const std::string& first, const std::string& term, int terms)
{
    std::string line = "    aux0 = " + first;
    for (int i = 0; i < terms; ++i)
        line += term;
    return line + "\n";
}

// "    aux0 = ((...(a)...))", parentheses nested `depth` deep.
std::string nested_line(int depth)
{
    return "    aux0 = " + std::string(std::size_t(depth), '(') + "a" + std::string(std::size_t(depth), ')') + "\n";
}

// The texts as dense in tokens as a text can be, each a token a byte or
// nearly: lines of long sums of products and of empty strings (trees as high
// as a line may make them), parentheses nested as deep, one list of a
// literal for each two bytes.
const std::string sum_of_products = aux_line("a", "*a+a-a*a", 32);
const std::string sum_of_strings = aux_line("\"\"", "+\"\"", 63);
const std::string nested = nested_line(150);

// The description read last, let go before the next read is timed.
std::shared_ptr<const MonsterDesc> last_desc;

// A description's event, compiled; what its tree counts is its figure.
const compiled_function& update_event(const std::string& text)
{
    last_desc = read_monster_desc("growth", text);
    return last_desc->states[0]->events[monster_event_update];
}

std::size_t update_locals(const std::string& text) { return std::size_t(update_event(text).local_count); }

std::size_t update_nodes(const std::string& text)
{
    const compiled_function& f = update_event(text);
    return f.body ? std::size_t(f.body->size()) : 0;
}

// The area being read: its file was written with the text beforehand.
std::string area_read_now;

// The area of that text, read (its rooms' names are its figure).
std::size_t area_rooms(const std::string&) { return area_room_names(area_read_now).size(); }

// Lets go of what the last read made, so that no read is timed with the
// letting go of another's.
void forget_last_read()
{
    last_desc.reset();
    reset_level_caches();
    data_budget::reset();
    forget_all_told_places();
}

struct text_shape {
    const char* name;
    // The size of the smaller text, in the shape's units.
    int n;
    std::function<std::string(int n)> text;
    // Reads the text as the game reads it; what it gives, compared with `figure`.
    std::function<std::size_t(const std::string& text)> read;
    std::function<std::size_t(int n)> figure;
    // The area the text is read as (areas only): written before it is read.
    bool area = false;
};

class TextGrowth : public ::testing::Test {
protected:
    void SetUp() override { game.put("areas/small.txt", "on map_code 40:\n    x = 1\n"); }
    void TearDown() override { reset_level_caches(); }

    corvane::test::game_archive game;
};

TEST_F(TextGrowth, TwiceTheTextOfAnyShapeTakesAboutTwiceTheTime)
{
    const std::string indent = "    ";
    const text_shape shapes[] = {
        {"a description of many distinct locals", 6000,
         [&](int n) { return "on update:\n" + lines(n, [](int i) { return "    " + numbered("v", i) + " = 1\n"; }); },
         update_locals, [](int n) { return std::size_t(n); }},
        {"a description whose lines read earlier locals", 4000,
         [&](int n) {
             return "on update:\n    " + numbered("v", 0) + " = 0\n" + lines(n - 1, [](int i) {
                        return "    " + numbered("v", i + 1) + " = " + numbered("v", (i + 1) / 2) + " + 1\n";
                    });
         },
         update_locals, [](int n) { return std::size_t(n); }},
        {"a description of long names that differ at their end", 300,
         [&](int n) {
             return "on update:\n" +
                    lines(n, [](int i) { return "    " + std::string(400, 'w') + numbered("_", i) + " = 1\n"; });
         },
         update_locals, [](int n) { return std::size_t(n); }},
        {"a description of many attribute names", 2000,
         [&](int n) { return "on update:\n" + lines(n, [](int i) { return "    @" + numbered("a", i) + " = 1\n"; }); },
         update_nodes, [](int n) { return std::size_t(2 * n + 1); }},
        {"a description of many method names", 2000,
         [&](int n) {
             return "on update:\n" + lines(n, [](int i) { return "    self." + numbered("m", i) + "(1)\n"; });
         },
         update_nodes, [](int n) { return std::size_t(2 * n + 1); }},
        {"a description of many globals", 2000,
         [&](int n) { return "on update:\n" + lines(n, [](int i) { return "    $" + numbered("g", i) + " = 1\n"; }); },
         update_nodes, [](int n) { return std::size_t(2 * n + 1); }},
        {"a description of many strings", 2000,
         [&](int n) {
             return "on update:\n" + lines(n, [](int i) { return "    s = \"" + numbered("text ", i) + "\"\n"; });
         },
         update_nodes, [](int n) { return std::size_t(2 * n + 1); }},
        {"a description of many events", 1500,
         [&](int n) { return lines(n, [](int i) { return "on update:\n    hp = " + std::to_string(i) + "\n"; }); },
         // The last event's block begins on the last line.
         [](const std::string& text) { return std::size_t(update_event(text).line); },
         [](int n) { return std::size_t(2 * n); }},
        {"a description of many states", 1500,
         [&](int n) {
             return lines(n, [](int i) {
                 return "state " + std::to_string(i % 16) + ":\n    width " + std::to_string(i % 4096) + "\n";
             });
         },
         [](const std::string& text) {
             last_desc = read_monster_desc("growth", text);
             // The last state read: its slot holds its width.
             const int n = int(std::count(text.begin(), text.end(), '\n') / 2);
             return std::size_t(last_desc->states[std::size_t((n - 1) % 16)]->width);
         },
         [](int n) { return std::size_t((n - 1) % 4096); }},
        {"a description of deep blocks", 20,
         [&](int n) {
             std::string block;
             for (int depth = 0; depth < 100; ++depth)
                 block += indent + std::string(std::size_t(depth), ' ') + "if 1:\n";
             block += indent + std::string(100, ' ') + "x = 1\n";
             return "on update:\n" + lines(n, [&](int) { return block; });
         },
         // Each block: a hundred ifs of their condition, the assignment and its value.
         update_nodes, [](int n) { return std::size_t(202 * n + 1); }},
        {"a description of one long line of a list", 4000,
         [&](int n) {
             return "on update:\n    x = [" + lines(n, [](int i) { return std::to_string(i) + ", "; }) + "0]\n";
         },
         update_nodes, [](int n) { return std::size_t(n + 3); }},
        {"a description of one long line of statements", 3000,
         [&](int n) {
             return "on update:\n    " + lines(n, [](int i) { return "x = " + std::to_string(i) + "; "; }) + "x = 0\n";
         },
         update_nodes, [](int n) { return std::size_t(2 * (n + 1) + 1); }},
        {"a description of long sums of products", 60,
         [&](int n) { return "on update:\n" + lines(n, [](int) { return sum_of_products; }); },
         // Each line: its 129 names and 128 operators, and the assignment.
         update_nodes, [](int n) { return std::size_t(258 * n + 1); }},
        {"a description of long sums of empty strings", 100,
         [&](int n) { return "on update:\n" + lines(n, [](int) { return sum_of_strings; }); },
         // Each line: its 64 strings and 63 operators, and the assignment.
         update_nodes, [](int n) { return std::size_t(128 * n + 1); }},
        {"a description of parentheses nested deep", 100,
         [&](int n) { return "on update:\n" + lines(n, [](int) { return nested; }); },
         // Each line: the name within and the assignment.
         update_nodes, [](int n) { return std::size_t(2 * n + 1); }},
        {"a description of one long list of ones", 8000,
         [&](int n) {
             return "on update:\n    aux0 = [1" + lines(n - 1, [](int) { return std::string(",1"); }) + "]\n";
         },
         // The list, its items and the assignment.
         update_nodes, [](int n) { return std::size_t(n + 2); }},
        {"items.txt of many items", 600,
         [&](int n) {
             return lines(n, [](int i) {
                 return "item " + numbered("I", i) + ":\n    value " + std::to_string(i) +
                        "\n    on use:\n        x = 1\n";
             });
         },
         [](const std::string& text) { return read_item_definitions(text).size(); },
         [](int n) { return std::size_t(n); }},
        {"missiles.txt of many kinds", 1500,
         [&](int n) {
             return lines(n, [](int i) { return "missile " + numbered("M", i) + ":\n    damage 1\n    gravity\n"; });
         },
         [](const std::string& text) { return read_missile_kinds(text).kinds.size(); },
         [](int n) { return std::size_t(n); }},
        {"particles.txt of many kinds", 1500,
         [&](int n) {
             return lines(n, [](int i) { return "particle " + numbered("P", i) + ":\n    frames 10\n    z 3\n"; });
         },
         [](const std::string& text) { return read_particle_kinds(text).size(); },
         [](int n) { return std::size_t(n); }},
        {"an area of many rooms", 1500,
         [&](int n) { return lines(n, [](int i) { return "room " + numbered("r", i) + ":\n    layer m primary\n"; }); },
         area_rooms, [](int n) { return std::size_t(n); }, true},
        {"an area of many map-code scripts", 1000,
         [&](int n) {
             return lines(n, [](int i) { return "on map_code " + std::to_string(i % 256) + ":\n    x = x + 1\n"; }) +
                    "room r:\n    layer m primary\n";
         },
         area_rooms, [](int) { return std::size_t(1); }, true},
        {"an area of many imports", 1500,
         [&](int n) {
             return lines(n, [](int) { return std::string("import small\n"); }) + "room r:\n    layer m primary\n";
         },
         area_rooms, [](int) { return std::size_t(1); }, true},
    };

    for (const text_shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string small = shape.text(shape.n);
        const std::string large = shape.text(2 * shape.n);
        // Reads the text once; its processor time.
        const auto timed = [&](const std::string& text, int n) {
            if (shape.area) {
                // Each read is of a file of its own, written beforehand.
                static int written = 0;
                area_read_now = "growth" + std::to_string(written++);
                game.put("areas/" + area_read_now + ".txt", text);
            }
            forget_last_read();
            const auto start = corvane::test::thread_cpu_time();
            const std::size_t figure = shape.read(text);
            const auto spent = corvane::test::thread_cpu_time() - start;
            EXPECT_EQ(figure, shape.figure(n)) << "the text read as written, " << n;
            return std::chrono::duration<double>(spent).count();
        };
        // Once before, so that what is made once (symbol tables) is made.
        timed(small, shape.n);
        // The fastest of three runs of each; a busy machine may slow one
        // side of a measure, so a shape past the bound is measured again,
        // twice at most: one that grows faster than its text stays past it.
        double at_n = 0, at_2n = 0;
        for (int attempt = 0; attempt < 3 && (attempt == 0 || at_2n > 3 * at_n); ++attempt) {
            for (int run = 0; run < 3; ++run) {
                const double a = timed(small, shape.n);
                const double b = timed(large, 2 * shape.n);
                at_n = run == 0 ? a : std::min(at_n, a);
                at_2n = run == 0 ? b : std::min(at_2n, b);
            }
        }
        EXPECT_LE(at_2n, 3 * at_n) << small.size() << " bytes: " << at_n * 1e3 << " ms, " << large.size()
                                   << " bytes: " << at_2n * 1e3 << " ms";
    }
}

// A text is charged at least the memory its reading makes at 4 ns a byte,
// the least that the costliest reads cost in all for each byte of memory they
// make where the data's rates were measured (load_rates.hpp: its first touch
// costs 2 to 8 ns a byte there), which is most of what reading a text dense
// in tokens costs: its tokens, each with its place in the token list, and
// the script's tree they make. The texts dense in tokens of every shape, and
// ordinary ones, read as the game reads a monster's description; what the
// reading holds at most beyond what was held before is counted by the
// sanitizer's allocation hooks (a build without them skips the test). The
// data bench (world_bench's data/rates/) compares the charge with the time
// itself in a release build.
TEST(TextCharge, ATextIsChargedAtLeastTheFirstTouchOfTheMemoryItsReadingMakes)
{
    if (!corvane::test::heap_peak::available())
        GTEST_SKIP() << "no allocation hooks in this build";
    constexpr double first_touch_ns = 4;
    // Large enough that what a read makes once (its symbol tables) counts little.
    const std::size_t bytes = 256 << 10;
    const auto filled = [&](const std::string& line, std::string text = "on update:\n") {
        while (text.size() + line.size() <= bytes)
            text += line;
        return text;
    };
    std::string list = "on update:\n    aux0 = [1";
    while (list.size() + 3 < bytes)
        list += ",1";
    const struct {
        const char* shape;
        std::string text;
    } texts[] = {
        {"long sums of products", filled(sum_of_products)},
        {"short dense lines", filled("    a=a*a+a-a*a\n")},
        {"long sums of empty strings", filled(sum_of_strings)},
        {"parentheses nested deep", filled(nested)},
        {"parentheses nested less deep", filled(nested_line(20))},
        {"one long list of ones", list + "]\n"},
        {"many distinct locals",
         [&] {
             std::string text = "on update:\n";
             for (int i = 0; text.size() < bytes; ++i)
                 text += "    " + numbered("v", i) + " = 1\n";
             return text;
         }()},
        {"many strings", filled("    s = \"some text of a line\"\n")},
    };
    corvane::test::game_archive game;
    for (const auto& t : texts) {
        SCOPED_TRACE(t.shape);
        game.put("monsters/charged.txt", t.text);
        forget_last_read();
        reset_monster_descriptions();
        data_budget::new_frame();
        std::size_t made = 0;
        {
            const corvane::test::heap_peak peak;
            last_desc = get_monster_desc("charged");
            made = peak.bytes();
        }
        ASSERT_TRUE(last_desc->states[0]->has(monster_event_update)) << "compiled";
        const load_cost charge = data_budget::spent();
        const std::size_t tokens = count_tokens(t.text);
        EXPECT_GE(double(charge), double(made) * first_touch_ns)
            << t.text.size() << " bytes, " << tokens << " tokens, " << made << " bytes made ("
            << double(made) / double(tokens) << " a token), charged " << charge << " ns";
    }
    last_desc.reset();
    reset_monster_descriptions();
}

} // namespace
} // namespace corvane::quorvin::test

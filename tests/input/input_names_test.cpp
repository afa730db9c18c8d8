// Whole-text numbers, the scancode name table and input keys: reading, writing,
// display texts and order.

#include "engine/input/input_key.hpp"
#include "engine/input/int_text.hpp"
#include "engine/input/scancode_names.hpp"
#include "input_test_support.hpp"
#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace corvane::quorvin {
namespace {

using test::sdl_input_test;

// Checks the text side of input: parsing 32-bit integers, the table that links scancodes to names,
// and the input keys whose texts use both. Where logging matters, a test holds a log_capture, so
// that a result and the lines it logs are checked together. The InputKey tests run on the SDL
// fixture because key names come from SDL; the other tests use no fixture. The last ones cover hat
// names, the classes of each kind and the order of keys.
TEST(IntText, WholeTextNumbers)
{
    struct row {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // The whole text has to be one number: at most one sign, then decimal digits, with no blanks
    // or tail, so 007 is 7 and 0x10 is refused. Both ends of the range are tried from inside and
    // outside. The minimum is spelled -2147483647 - 1 because the literal 2147483648 does not fit
    // an int before the minus is applied.
    const row rows[] = {
        {"32", 32},
        {"+32", 32},
        {"-7", -7},
        {"007", 7},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1a", std::nullopt},
        {"0x10", std::nullopt},
        {"++1", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const row& r : rows)
        EXPECT_EQ(parse_int32(r.text), r.value) << '"' << r.text << '"';
}

TEST(IntText, LeadingNumberStopsAtTheFirstNonDigit)
{
    const auto n = parse_leading_int32("-12.b3");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->value, -12);
    // The length counts the sign too: -12 takes three characters, which leaves .b3 as the rest.
    EXPECT_EQ(n->length, 3u);
    EXPECT_FALSE(parse_leading_int32("-.1"));
    // Too many digits fail as a whole; the parser must not stop early at a prefix that would still
    // fit.
    EXPECT_FALSE(parse_leading_int32("99999999999x"));
}

// Every scancode SDL 2 names up to APP2, at SDL's own values (the header is the
// reference); the three locking keys at 130 to 132 are left out of the table.
#define NAMED(n)                                                                                                       \
    {                                                                                                                  \
#n, SDL_SCANCODE_##n                                                                                           \
    }
// One expected table entry. NAMED makes both the text and the SDL constant from the same token, so
// NAMED(KP_1) gives "KP_1" with SDL_SCANCODE_KP_1 and the two cannot drift apart. The operators #
// and ## take the token unexpanded, so a macro that happens to share a key's name does not change
// the entry.
struct named_scancode {
    const char* name;
    int code;
};
// clang-format off
const named_scancode sdl_scancodes[] = {
    NAMED(A), NAMED(B), NAMED(C), NAMED(D), NAMED(E), NAMED(F), NAMED(G), NAMED(H), NAMED(I), NAMED(J), NAMED(K),
    NAMED(L), NAMED(M), NAMED(N), NAMED(O), NAMED(P), NAMED(Q), NAMED(R), NAMED(S), NAMED(T), NAMED(U), NAMED(V),
    NAMED(W), NAMED(X), NAMED(Y), NAMED(Z), NAMED(1), NAMED(2), NAMED(3), NAMED(4), NAMED(5), NAMED(6), NAMED(7),
    NAMED(8), NAMED(9), NAMED(0), NAMED(RETURN), NAMED(ESCAPE), NAMED(BACKSPACE), NAMED(TAB), NAMED(SPACE),
    NAMED(MINUS), NAMED(EQUALS), NAMED(LEFTBRACKET), NAMED(RIGHTBRACKET), NAMED(BACKSLASH), NAMED(NONUSHASH),
    NAMED(SEMICOLON), NAMED(APOSTROPHE), NAMED(GRAVE), NAMED(COMMA), NAMED(PERIOD), NAMED(SLASH), NAMED(CAPSLOCK),
    NAMED(F1), NAMED(F2), NAMED(F3), NAMED(F4), NAMED(F5), NAMED(F6), NAMED(F7), NAMED(F8), NAMED(F9), NAMED(F10),
    NAMED(F11), NAMED(F12), NAMED(PRINTSCREEN), NAMED(SCROLLLOCK), NAMED(PAUSE), NAMED(INSERT), NAMED(HOME),
    NAMED(PAGEUP), NAMED(DELETE), NAMED(END), NAMED(PAGEDOWN), NAMED(RIGHT), NAMED(LEFT), NAMED(DOWN), NAMED(UP),
    NAMED(NUMLOCKCLEAR), NAMED(KP_DIVIDE), NAMED(KP_MULTIPLY), NAMED(KP_MINUS), NAMED(KP_PLUS), NAMED(KP_ENTER),
    NAMED(KP_1), NAMED(KP_2), NAMED(KP_3), NAMED(KP_4), NAMED(KP_5), NAMED(KP_6), NAMED(KP_7), NAMED(KP_8),
    NAMED(KP_9), NAMED(KP_0), NAMED(KP_PERIOD), NAMED(NONUSBACKSLASH), NAMED(APPLICATION), NAMED(POWER),
    NAMED(KP_EQUALS), NAMED(F13), NAMED(F14), NAMED(F15), NAMED(F16), NAMED(F17), NAMED(F18), NAMED(F19), NAMED(F20),
    NAMED(F21), NAMED(F22), NAMED(F23), NAMED(F24), NAMED(EXECUTE), NAMED(HELP), NAMED(MENU), NAMED(SELECT),
    NAMED(STOP), NAMED(AGAIN), NAMED(UNDO), NAMED(CUT), NAMED(COPY), NAMED(PASTE), NAMED(FIND), NAMED(MUTE),
    NAMED(VOLUMEUP), NAMED(VOLUMEDOWN), NAMED(KP_COMMA), NAMED(KP_EQUALSAS400), NAMED(INTERNATIONAL1),
    NAMED(INTERNATIONAL2), NAMED(INTERNATIONAL3), NAMED(INTERNATIONAL4), NAMED(INTERNATIONAL5), NAMED(INTERNATIONAL6),
    NAMED(INTERNATIONAL7), NAMED(INTERNATIONAL8), NAMED(INTERNATIONAL9), NAMED(LANG1), NAMED(LANG2), NAMED(LANG3),
    NAMED(LANG4), NAMED(LANG5), NAMED(LANG6), NAMED(LANG7), NAMED(LANG8), NAMED(LANG9), NAMED(ALTERASE),
    NAMED(SYSREQ), NAMED(CANCEL), NAMED(CLEAR), NAMED(PRIOR), NAMED(RETURN2), NAMED(SEPARATOR), NAMED(OUT),
    NAMED(OPER), NAMED(CLEARAGAIN), NAMED(CRSEL), NAMED(EXSEL), NAMED(KP_00), NAMED(KP_000),
    NAMED(THOUSANDSSEPARATOR), NAMED(DECIMALSEPARATOR), NAMED(CURRENCYUNIT), NAMED(CURRENCYSUBUNIT),
    NAMED(KP_LEFTPAREN), NAMED(KP_RIGHTPAREN), NAMED(KP_LEFTBRACE), NAMED(KP_RIGHTBRACE), NAMED(KP_TAB),
    NAMED(KP_BACKSPACE), NAMED(KP_A), NAMED(KP_B), NAMED(KP_C), NAMED(KP_D), NAMED(KP_E), NAMED(KP_F), NAMED(KP_XOR),
    NAMED(KP_POWER), NAMED(KP_PERCENT), NAMED(KP_LESS), NAMED(KP_GREATER), NAMED(KP_AMPERSAND),
    NAMED(KP_DBLAMPERSAND), NAMED(KP_VERTICALBAR), NAMED(KP_DBLVERTICALBAR), NAMED(KP_COLON), NAMED(KP_HASH),
    NAMED(KP_SPACE), NAMED(KP_AT), NAMED(KP_EXCLAM), NAMED(KP_MEMSTORE), NAMED(KP_MEMRECALL), NAMED(KP_MEMCLEAR),
    NAMED(KP_MEMADD), NAMED(KP_MEMSUBTRACT), NAMED(KP_MEMMULTIPLY), NAMED(KP_MEMDIVIDE), NAMED(KP_PLUSMINUS),
    NAMED(KP_CLEAR), NAMED(KP_CLEARENTRY), NAMED(KP_BINARY), NAMED(KP_OCTAL), NAMED(KP_DECIMAL),
    NAMED(KP_HEXADECIMAL), NAMED(LCTRL), NAMED(LSHIFT), NAMED(LALT), NAMED(LGUI), NAMED(RCTRL), NAMED(RSHIFT),
    NAMED(RALT), NAMED(RGUI), NAMED(MODE), NAMED(AUDIONEXT), NAMED(AUDIOPREV), NAMED(AUDIOSTOP), NAMED(AUDIOPLAY),
    NAMED(AUDIOMUTE), NAMED(MEDIASELECT), NAMED(WWW), NAMED(MAIL), NAMED(CALCULATOR), NAMED(COMPUTER),
    NAMED(AC_SEARCH), NAMED(AC_HOME), NAMED(AC_BACK), NAMED(AC_FORWARD), NAMED(AC_STOP), NAMED(AC_REFRESH),
    NAMED(AC_BOOKMARKS), NAMED(BRIGHTNESSDOWN), NAMED(BRIGHTNESSUP), NAMED(DISPLAYSWITCH), NAMED(KBDILLUMTOGGLE),
    NAMED(KBDILLUMDOWN), NAMED(KBDILLUMUP), NAMED(EJECT), NAMED(SLEEP), NAMED(APP1), NAMED(APP2),
};
// clang-format on
#undef NAMED

TEST(ScancodeNames, EveryNamedScancodeBothWaysAtSdlsValues)
{
    // One capture spans the whole loop, so a single log line from a lookup in either direction
    // fails the test at the end.
    test::log_capture sink;
    EXPECT_EQ(std::size(sdl_scancodes), 240u); // with UNKNOWN, the 241 entries
    for (const named_scancode& s : sdl_scancodes) {
        EXPECT_EQ(scancode_name(s.code).str(), s.name);
        EXPECT_EQ(scancode_from_name(qstring(s.name)), s.code) << s.name;
    }
    EXPECT_EQ(scancode_name(0).str(), "UNKNOWN");
    EXPECT_TRUE(sink.lines().empty());
}

TEST(ScancodeNames, CodesWithoutANameUseTheEscapeForm)
{
    // The gaps between the named runs, SDL's locking keys and later additions among them.
    for (const int code :
         {-7, -1, 1, 2, 3, 130, 132, 165, 175, 222, 223, 232, 256, int{SDL_SCANCODE_AUDIOREWIND}, 286, 1000}) {
        test::log_capture sink;
        const std::string escaped = "_" + std::to_string(code);
        EXPECT_EQ(scancode_name(code).str(), escaped);
        EXPECT_EQ(sink.texts(),
                  std::vector<std::string>{"No scancode name for scancode " + std::to_string(code) + "."});
        EXPECT_EQ(sink.lines().at(0).first, 3);
    }
}

// The return value alone cannot tell failure from success, since both _0 and an unreadable name
// give 0; only the log line separates them.
TEST(ScancodeNames, ReadingNamesAndEscapes)
{
    struct row {
        const char* name;
        int code;
        bool logged;
    };
    // Names match exactly, with case, so A is 4 and a is unreadable. After an underscore the rest
    // must be a whole 32-bit number: _+5 gives 5, while _12a and _2147483648 fail. UNKNOWN is
    // written for code 0 but is not accepted when read.
    const row rows[] = {
        {"A", 4, false},
        {"0", 39, false},
        {"APP2", 284, false},
        {"_1", 1, false},
        {"_-7", -7, false},
        {"_0", 0, false},
        {"_+5", 5, false},
        {"_2147483647", 2147483647, false},
        {"a", 0, true},
        {"UNKNOWN", 0, true},
        {"", 0, true},
        {"_", 0, true},
        {"_12a", 0, true},
        {"_ 12", 0, true},
        {"_2147483648", 0, true},
        {"_-", 0, true},
        {"kp_enter", 0, true},
        {"LOCKINGNUMLOCK", 0, true},
    };
    for (const row& r : rows) {
        test::log_capture sink;
        EXPECT_EQ(scancode_from_name(qstring(r.name)), r.code) << r.name;
        if (r.logged)
            EXPECT_EQ(sink.texts(), std::vector<std::string>{std::string("Unrecognized scancode: '") + r.name + "'."});
        else
            EXPECT_TRUE(sink.lines().empty()) << r.name;
    }
}

TEST(ScancodeNames, EveryCodeReadsBackFromItsName)
{
    test::log_capture sink;
    int named = 0;
    for (int code = -1000; code <= 1000; ++code) {
        const qstring name = scancode_name(code);
        named += name.str()[0] != '_';
        // Writing an unnamed code has just logged a line. It must go before the read, or the count
        // below would blame the reader for it.
        sink.clear();
        EXPECT_EQ(scancode_from_name(name), code);
        // Only UNKNOWN (code 0) reads back with a log line.
        EXPECT_EQ(sink.lines().size(), code == 0 ? 1u : 0u) << code;
    }
    // The 240 listed entries plus UNKNOWN. A name added to the scancode table changes this count,
    // and the list above then needs the same entry.
    EXPECT_EQ(named, 241);
}

class InputKey : public sdl_input_test {};

// Builds a key from its four fields in order. A field that a kind has no use for is given as 0,
// because equality compares all four.
input_key key(input_key_kind kind, int device, int code, int sign) { return {kind, device, code, sign}; }

TEST_F(InputKey, ReadsEveryRuleAndRejectsTheRest)
{
    using k = input_key_kind;
    struct row {
        const char* text;
        input_key expected;
    };
    // The default key is what an unreadable text turns into, so a row that expects it also expects
    // the complaint in the log.
    const input_key none;
    // The fourth field has two roles: for axis directions it is 1 or -1, for hats it is the number
    // after the last dot, so joy0.h0.9 stores 9. In joy0.a-1- the first minus belongs to axis
    // number -1 and the last one gives the direction. A text without a known prefix, such as
    // Space, is tried as a key name. Key names ignore case, as key.space shows, unlike scancode
    // names and the joy prefix.
    const row rows[] = {
        {"joy0.b3", key(k::joystick_button, 0, 3, 0)},
        {"joy1.a2", key(k::joystick_axis, 1, 2, 0)},
        {"joy1.a2+", key(k::joystick_axis_direction, 1, 2, 1)},
        {"joy1.a2-", key(k::joystick_axis_direction, 1, 2, -1)},
        {"joy-1.b+02", key(k::joystick_button, -1, 2, 0)},
        {"joy0.a-1", key(k::joystick_axis, 0, -1, 0)},
        {"joy0.a-1-", key(k::joystick_axis_direction, 0, -1, -1)},
        {"joy0.h0.9", key(k::joystick_hat, 0, 0, 9)},
        {"joy2.h1.-3", key(k::joystick_hat, 2, 1, -3)},
        {"mouse.b1", key(k::mouse_button, 0, 1, 0)},
        {"mouse.b-4", key(k::mouse_button, 0, -4, 0)},
        {"key.Space", key(k::key, 0, SDLK_SPACE, 0)},
        {"Space", key(k::key, 0, SDLK_SPACE, 0)},
        {"key.space", key(k::key, 0, SDLK_SPACE, 0)},
        {"key.Left Alt", key(k::key, 0, SDLK_LALT, 0)},
        {"key.Keypad Enter", key(k::key, 0, SDLK_KP_ENTER, 0)},
        {"key.\\", key(k::key, 0, SDLK_BACKSLASH, 0)},
        {"x", key(k::key, 0, SDLK_x, 0)},
        {"raw_key.A", key(k::raw_key, 0, 4, 0)},
        {"raw_key._300", key(k::raw_key, 0, 300, 0)},
        {"raw_key.KP_ENTER", key(k::raw_key, 0, SDL_SCANCODE_KP_ENTER, 0)},
        // A text that no rule accepts whole.
        {"joy0", none},
        {"joy0.b", none},
        {"joy0.b3x", none},
        {"joy 0.b3", none},
        {"joy99999999999.b1", none},
        {"joy0.a", none},
        {"joy0.a1+-", none},
        {"joy0.h1", none},
        {"joy0.h1.", none},
        {"joy0.x1", none},
        {"Joy0.b3", none},
        {"mouse.b", none},
        {"mouse.b1 ", none},
        {"key.", none},
        {"key.NoSuchKey", none},
        {"controller0.b.a", none},
        {"raw_key._0", none},
    };
    for (const row& r : rows) {
        test::log_capture sink;
        EXPECT_EQ(input_key(std::string(r.text)), r.expected) << r.text;
        const bool unreadable = r.expected == none;
        // Counts only the complaint about the key as a whole, since a bad raw_key name logs a
        // scancode line as well. The escape in raw_key._0 reads without trouble and the key is
        // still refused; 0 is also what an unknown name gives.
        EXPECT_EQ(sink.count("Unable to parse raw input channel: '" + std::string(r.text) + "'.", 3),
                  unreadable ? 1 : 0)
            << r.text;
    }
}

TEST_F(InputKey, EmptyTextIsTheNoneKeyWithoutALogLine)
{
    test::log_capture sink;
    // The none key writes as an empty text, so reading that text back has to work without a
    // complaint.
    EXPECT_EQ(input_key(std::string()), input_key());
    EXPECT_TRUE(sink.lines().empty());
}

TEST_F(InputKey, UnknownRawKeyNameLogsTheScancodeLineFirst)
{
    test::log_capture sink;
    EXPECT_EQ(input_key(std::string("raw_key.a")), input_key());
    // The lists are compared whole, which fixes both the number of lines and their order: the
    // scancode lookup fails first, and the key parse then reports the full text.
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"Unrecognized scancode: 'a'.",
                                                      "Unable to parse raw input channel: 'raw_key.a'."}));
}

TEST_F(InputKey, WritesAndDisplaysEveryKind)
{
    using k = input_key_kind;
    struct row {
        input_key key;
        const char* text;
        const char* words;
        const char* arrows;
    };
    // Raw scancode 300 has no name, so it is stored as _300 but displays as nothing. The
    // controller axis kinds and the kinds 11 and -1 give empty texts in all three forms. Hat mask
    // 5 is up with down, which has no name. Letters are stored under SDL's upper-case name, so
    // SDLK_a becomes key.A.
    const row rows[] = {
        {input_key(), "", "", ""},
        {key(k::key, 0, SDLK_SPACE, 0), "key.Space", "Space", "Space"},
        {key(k::key, 0, SDLK_a, 0), "key.A", "A", "A"},
        {key(k::key, 0, SDLK_LALT, 0), "key.Left Alt", "Left Alt", "Left Alt"},
        {key(k::raw_key, 0, 4, 0), "raw_key.A", "A", "A"},
        {key(k::raw_key, 0, 300, 0), "raw_key._300", "", ""},
        {key(k::mouse_button, 0, 1, 0), "mouse.b1", "left mouse", "left mouse"},
        {key(k::mouse_button, 0, 2, 0), "mouse.b2", "middle mouse", "middle mouse"},
        {key(k::mouse_button, 0, 3, 0), "mouse.b3", "right mouse", "right mouse"},
        {key(k::mouse_button, 0, 4, 0), "mouse.b4", "mouse button 4", "mouse button 4"},
        {key(k::joystick_button, 0, 3, 0), "joy0.b3", "joystick 0 button 3", "joystick 0 button 3"},
        {key(k::joystick_button, -1, 2, 0), "joy-1.b2", "joystick -1 button 2", "joystick -1 button 2"},
        {key(k::joystick_hat, 0, 0, 9), "joy0.h0.9", "joystick 0 hat 0 left up", "joystick 0 hat 0 \u2196"},
        {key(k::joystick_hat, 0, 1, 5), "joy0.h1.5", "joystick 0 hat 1 undefined", "joystick 0 hat 1 ?"},
        {key(k::joystick_axis_direction, 1, 2, 1), "joy1.a2+", "joystick 1 axis 2 postive",
         "joystick 1 axis 2 postive"},
        {key(k::joystick_axis_direction, 1, 2, -1), "joy1.a2-", "joystick 1 axis 2 negative",
         "joystick 1 axis 2 negative"},
        // Sign 0 writes and displays as the negative direction.
        {key(k::joystick_axis_direction, 1, 2, 0), "joy1.a2-", "joystick 1 axis 2 negative",
         "joystick 1 axis 2 negative"},
        {key(k::controller_button, 1, SDL_CONTROLLER_BUTTON_A, 0), "controller1.b.a", "controller 1 a",
         "controller 1 a"},
        {key(k::controller_button, 0, 99, 0), "controller0.b.99", "controller 0 99", "controller 0 99"},
        {key(k::joystick_axis, 1, 2, 0), "joy1.a2", "joystick 1 axis 2", "joystick 1 axis 2"},
        {key(k::controller_axis_direction, 0, 1, 1), "", "", ""},
        {key(k::controller_axis, 0, 1, 0), "", "", ""},
        {input_key(11, 0, 1, 0), "", "", ""},
        {input_key(-1, 0, 1, 0), "", "", ""},
    };
    for (const row& r : rows) {
        test::log_capture sink;
        EXPECT_EQ(r.key.to_string(), r.text) << r.text;
        EXPECT_EQ(r.key.display_text(false), r.words) << r.text;
        EXPECT_EQ(r.key.display_text(true), r.arrows) << r.text;
        // Only the unnamed scancode logs, once, while writing.
        EXPECT_EQ(sink.lines().size(), r.key == key(k::raw_key, 0, 300, 0) ? 1u : 0u) << r.text;
    }
}

TEST_F(InputKey, WrittenFormsReadBackToTheSameKey)
{
    using k = input_key_kind;
    // The raw keys 1 and -7 have no name and go through the escapes _1 and _-7. Controller keys
    // are not listed, because the reader does not accept their written form, such as
    // controller0.b.a.
    const input_key keys[] = {
        key(k::key, 0, SDLK_SPACE, 0),
        key(k::key, 0, SDLK_BACKSLASH, 0),
        key(k::key, 0, SDLK_F4, 0),
        key(k::key, 0, SDLK_KP_ENTER, 0),
        key(k::raw_key, 0, 4, 0),
        key(k::raw_key, 0, 1, 0),
        key(k::raw_key, 0, -7, 0),
        key(k::mouse_button, 0, 9, 0),
        key(k::joystick_button, 3, 11, 0),
        key(k::joystick_hat, 0, 1, 12),
        key(k::joystick_axis_direction, 2, 5, 1),
        key(k::joystick_axis_direction, 2, 5, -1),
        key(k::joystick_axis, -3, 0, 0),
    };
    for (const input_key& original : keys)
        EXPECT_EQ(input_key(original.to_string()), original) << original.to_string();
    // An axis direction with sign 0 comes back as the negative direction.
    EXPECT_EQ(input_key(key(k::joystick_axis_direction, 0, 1, 0).to_string()),
              key(k::joystick_axis_direction, 0, 1, -1));
}

TEST(InputKeyNames, HatDirectionNames)
{
    struct row {
        // The bits are 1 up, 2 right, 4 down and 8 left; a diagonal is the sum of two neighbours,
        // so 9 is left up.
        std::uint32_t mask;
        const char* words;
        const char* arrows;
    };
    // Opposite directions together, like 5, have no name, and neither has 15 with all four.
    // Centered has no arrow and keeps its word in both styles.
    const row rows[] = {
        {0, "centered", "centered"}, {1, "up", "\u2191"},      {2, "right", "\u2192"},
        {3, "right up", "\u2197"},   {4, "down", "\u2193"},    {6, "right down", "\u2198"},
        {8, "left", "\u2190"},       {9, "left up", "\u2196"}, {12, "left down", "\u2199"},
        {5, "undefined", "?"},       {15, "undefined", "?"},   {0xFFFFFFFFu, "undefined", "?"},
    };
    for (const row& r : rows) {
        // The names are C strings, so their characters must be compared; EXPECT_EQ would compare
        // the pointers.
        EXPECT_STREQ(hat_direction_name(r.mask, false), r.words) << r.mask;
        EXPECT_STREQ(hat_direction_name(r.mask, true), r.arrows) << r.mask;
    }
}

TEST(InputKeyNames, ClassesOfEveryKind)
{
    // kind: digital, joystick, controller, analog
    const int classes[][4] = {
        {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0},
        {1, 1, 0, 0}, {1, 0, 1, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 0},
    };
    // The row number is the kind's numeric value, so a renumbered or inserted kind needs the rows
    // moved to match. Kinds 9 and 10 are analog and therefore not digital; 0 and 11 belong to no
    // class.
    for (int kind = 0; kind <= 11; ++kind) {
        const input_key k(kind, 0, 0, 0);
        const int* c = classes[kind];
        EXPECT_EQ(is_digital(k), c[0] != 0) << kind;
        EXPECT_EQ(is_joystick(k), c[1] != 0) << kind;
        EXPECT_EQ(is_controller(k), c[2] != 0) << kind;
        EXPECT_EQ(is_analog(k), c[3] != 0) << kind;
    }
    EXPECT_FALSE(is_digital(input_key(-1, 0, 0, 0)));
}

TEST(InputKeyNames, OrderIsKindDeviceCodeSignAsSignedNumbers)
{
    // Written in strictly ascending order, with entries chosen so that an earlier field outweighs
    // the later ones: {-1, 9, 9, 9} comes before {0, 0, 0, 0}, and {4, -1, 9, 0} before {4, 0, 0,
    // 0}. Compared as unsigned, the negative kind and device would sort after the others.
    const input_key sorted[] = {
        {-1, 9, 9, 9}, {0, 0, 0, 0}, {1, 0, 5, 0},  {1, 0, 6, 0}, {2, 0, 0, 0},
        {4, -1, 9, 0}, {4, 0, 0, 0}, {6, 0, 1, -1}, {6, 0, 1, 1}, {11, 0, 0, 0},
    };
    // Tries all 100 ordered pairs, so the less-than operator is also shown to be false for a key
    // against itself and for swapped pairs.
    for (std::size_t i = 0; i < std::size(sorted); ++i)
        for (std::size_t j = 0; j < std::size(sorted); ++j) {
            EXPECT_EQ(sorted[i] < sorted[j], i < j) << i << " " << j;
            EXPECT_EQ(sorted[i] == sorted[j], i == j) << i << " " << j;
        }
}

} // namespace
} // namespace corvane::quorvin

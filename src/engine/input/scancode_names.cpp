/*
 * Converts between scancodes and names through two hash maps, both filled in one pass over the
 * compact run list below. The two lookups share that table and log an error when it has no usable
 * entry. A code without a name then becomes an underscore and its decimal number, and the reverse
 * lookup tries to parse that form only after the name map has failed.
 */
#include "engine/input/scancode_names.hpp"

#include "core/log.hpp"
#include "engine/input/int_text.hpp"

#include <boost/unordered_map.hpp>

#include <string_view>

namespace corvane::quorvin {

namespace {

// The names of SDL 2's keyboard scancodes as its enumeration spells them, by runs
// of consecutive codes; codes between the runs have no name.
struct name_run {
    std::int32_t first;
    std::string_view names; // separated by single blanks
};

// A name's code is its run's first code plus its position in the string, so adding or dropping a
// word shifts every later name of that run. In the run at 4, "A" is 4 and "Z" is 29, just below
// the digits' run at 30.
constexpr name_run name_runs[] = {
    {0, "UNKNOWN"},
    {4, "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"},
    {30, "1 2 3 4 5 6 7 8 9 0"},
    {40, "RETURN ESCAPE BACKSPACE TAB SPACE MINUS EQUALS LEFTBRACKET RIGHTBRACKET BACKSLASH NONUSHASH SEMICOLON "
         "APOSTROPHE GRAVE COMMA PERIOD SLASH CAPSLOCK F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 PRINTSCREEN SCROLLLOCK "
         "PAUSE INSERT HOME PAGEUP DELETE END PAGEDOWN RIGHT LEFT DOWN UP NUMLOCKCLEAR KP_DIVIDE KP_MULTIPLY KP_MINUS "
         "KP_PLUS KP_ENTER KP_1 KP_2 KP_3 KP_4 KP_5 KP_6 KP_7 KP_8 KP_9 KP_0 KP_PERIOD NONUSBACKSLASH APPLICATION "
         "POWER KP_EQUALS F13 F14 F15 F16 F17 F18 F19 F20 F21 F22 F23 F24 EXECUTE HELP MENU SELECT STOP AGAIN UNDO "
         "CUT COPY PASTE FIND MUTE VOLUMEUP VOLUMEDOWN"},
    {133, "KP_COMMA KP_EQUALSAS400 INTERNATIONAL1 INTERNATIONAL2 INTERNATIONAL3 INTERNATIONAL4 INTERNATIONAL5 "
          "INTERNATIONAL6 INTERNATIONAL7 INTERNATIONAL8 INTERNATIONAL9 LANG1 LANG2 LANG3 LANG4 LANG5 LANG6 LANG7 "
          "LANG8 LANG9 ALTERASE SYSREQ CANCEL CLEAR PRIOR RETURN2 SEPARATOR OUT OPER CLEARAGAIN CRSEL EXSEL"},
    {176, "KP_00 KP_000 THOUSANDSSEPARATOR DECIMALSEPARATOR CURRENCYUNIT CURRENCYSUBUNIT KP_LEFTPAREN KP_RIGHTPAREN "
          "KP_LEFTBRACE KP_RIGHTBRACE KP_TAB KP_BACKSPACE KP_A KP_B KP_C KP_D KP_E KP_F KP_XOR KP_POWER KP_PERCENT "
          "KP_LESS KP_GREATER KP_AMPERSAND KP_DBLAMPERSAND KP_VERTICALBAR KP_DBLVERTICALBAR KP_COLON KP_HASH KP_SPACE "
          "KP_AT KP_EXCLAM KP_MEMSTORE KP_MEMRECALL KP_MEMCLEAR KP_MEMADD KP_MEMSUBTRACT KP_MEMMULTIPLY KP_MEMDIVIDE "
          "KP_PLUSMINUS KP_CLEAR KP_CLEARENTRY KP_BINARY KP_OCTAL KP_DECIMAL KP_HEXADECIMAL"},
    {224, "LCTRL LSHIFT LALT LGUI RCTRL RSHIFT RALT RGUI"},
    {257, "MODE AUDIONEXT AUDIOPREV AUDIOSTOP AUDIOPLAY AUDIOMUTE MEDIASELECT WWW MAIL CALCULATOR COMPUTER AC_SEARCH "
          "AC_HOME AC_BACK AC_FORWARD AC_STOP AC_REFRESH AC_BOOKMARKS BRIGHTNESSDOWN BRIGHTNESSUP DISPLAYSWITCH "
          "KBDILLUMTOGGLE KBDILLUMDOWN KBDILLUMUP EJECT SLEEP APP1 APP2"},
};

// Both directions, built together and read-only afterwards.
struct scancode_table {
    boost::unordered_map<qstring, std::int32_t> by_name;
    boost::unordered_map<std::int32_t, qstring> by_code;

    scancode_table()
    {
        for (const name_run& run : name_runs) {
            std::int32_t code = run.first;
            std::string_view rest = run.names;
            while (!rest.empty()) {
                // The last name of a run has no blank after it: find gives npos, substr takes the
                // whole remainder, and rest becomes empty, which ends the loop. Two blanks in a
                // row would store an empty name and still use up a code.
                const std::size_t blank = rest.find(' ');
                const qstring name(std::string(rest.substr(0, blank)));
                by_name[name] = code;
                by_code[code] = name;
                ++code;
                rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
            }
        }
    }
};

// Built on first use; a build that throws is retried by the next call.
const scancode_table& table()
{
    static const scancode_table built;
    return built;
}

} // namespace

qstring scancode_name(std::int32_t scancode)
{
    const scancode_table& t = table();
    // Code 0 is found here and gives "UNKNOWN", which scancode_from_name turns back into 0 through
    // its error path.
    if (const auto found = t.by_code.find(scancode); found != t.by_code.end() && !found->second.empty())
        return found->second;
    log(log_level::error, "No scancode name for scancode %s.", scancode);
    return qstring(std::string("_").append(std::to_string(scancode)));
}

std::int32_t scancode_from_name(const qstring& name)
{
    const scancode_table& t = table();
    if (const auto found = t.by_name.find(name); found != t.by_name.end() && found->second != 0)
        return found->second;
    const std::string& text = name.str();
    if (!text.empty() && text[0] == '_') {
        // The number is returned without a look at the table, so "_4" gives 4 although that code
        // has the name "A". Text after the underscore that does not parse falls through to the log
        // line and 0.
        if (const auto number = parse_int32(std::string_view(text).substr(1)))
            return *number;
    }
    log(log_level::error, "Unrecognized scancode: '%s'.", text);
    return 0;
}

} // namespace corvane::quorvin

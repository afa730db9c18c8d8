#include "engine/game/cutscene.hpp"

#include "audio/engine_sound.hpp"
#include "core/data_failures.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/quit_request.hpp"
#include "core/text_errors.hpp"
#include "core/told_once.hpp"
#include "engine/entities/entity.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/data_file.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/level.hpp"
#include "engine/game/resource_name.hpp"
#include "engine/input/actions.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/read_over_ticks.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/story_box.hpp"
#include "engine/ui/text_block.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/text.hpp"

#include <boost/exception/get_error_info.hpp>
#include <boost/format.hpp>
#include <utf8.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>

namespace corvane::quorvin {

namespace {

// The "Press ESC to skip" hint shows this long after a key.
constexpr std::uint32_t hint_milliseconds = 1000;
// Centred text wraps at this many characters.
constexpr std::int32_t text_columns = 38;

// What waits and why ("areas/a.txt waits: the memory of the game's data is
// full"), without the exception's type.
std::string waiting_text(const data_waits& e)
{
    const std::string* text = boost::get_error_info<error_description_info>(e);
    return text ? *text : std::string(e.what());
}

cutscene_environment default_environment()
{
    return {.story_box = [](const std::string& text, std::int32_t colour, const ui_tile* portrait) {
        return run_story_box(text, colour, true, portrait);
    }};
}

cutscene_environment& environment()
{
    static cutscene_environment e = default_environment();
    return e;
}

// An actor: a sprite with a velocity in whole pixels per tick, its top-left
// corner at its position.
class actor : public entity {
public:
    actor(int px, int py, std::int32_t id, appearance look, std::int32_t dx, std::int32_t dy, std::int32_t z)
        : entity(px, py, -1), id_(id), look_(std::move(look)), dx_(dx), dy_(dy), z_(z)
    {}

    void draw(const draw_context& dc, int x, int y) override { dc.draw_appearance(look_, x, y, frame_, 0, 255); }
    std::int64_t kept_bytes() const override { return look_.kept_bytes(); }
    void update() override
    {
        set_x(int(std::int64_t{px()} + dx_));
        set_y(int(std::int64_t{py()} + dy_));
        ++frame_;
    }
    int z_order() override { return z_; }
    int x_offset() override { return 0; }
    int y_offset() override { return 0; }
    bool always_active() override { return true; }

    cutscene_actor_state state() const
    {
        return {id_, look_.tileset_name(), look_.tile_index(), dx_, dy_, frame_, z_, hot_x_, hot_y_};
    }

    std::int32_t id() const { return id_; }
    std::int32_t hot_x() const { return hot_x_; }
    std::int32_t hot_y() const { return hot_y_; }
    void set_velocity(std::int32_t dx, std::int32_t dy)
    {
        dx_ = dx;
        dy_ = dy;
    }
    void accelerate(std::int32_t ddx, std::int32_t ddy)
    {
        dx_ = std::int32_t(std::uint32_t(dx_) + std::uint32_t(ddx));
        dy_ = std::int32_t(std::uint32_t(dy_) + std::uint32_t(ddy));
    }
    void set_hot_spot(std::int32_t x, std::int32_t y)
    {
        hot_x_ = x;
        hot_y_ = y;
    }
    void set_look(appearance look)
    {
        look_ = std::move(look);
        frame_ = 0;
        recount();
    }

private:
    std::int32_t hot_x_ = 0;
    std::int32_t hot_y_ = 0;
    std::int32_t id_;
    appearance look_;
    std::int32_t dx_;
    std::int32_t dy_;
    std::int32_t frame_ = 0;
    std::int32_t z_;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Whether the line holds a command: a blank line or a comment holds none.
bool holds_command(const std::string& line)
{
    const auto first = std::find_if_not(line.begin(), line.end(), is_blank);
    return first != line.end() && *first != '#';
}

std::string cutscene_file(const std::string& name) { return "cutscenes/" + name + ".txt"; }

// A whole word as a signed 32-bit number in base 10 or 16 (16 accepts "0x").
bool parse_number(const std::string& word, int base, std::int32_t& out)
{
    std::size_t start = 0;
    bool negative = false;
    if (start < word.size() && (word[start] == '+' || word[start] == '-'))
        negative = word[start++] == '-';
    if (base == 16 && word.size() - start > 2 && word[start] == '0' && (word[start + 1] | 0x20) == 'x')
        start += 2;
    if (start >= word.size())
        return false;
    std::int64_t value = 0;
    for (std::size_t i = start; i < word.size(); ++i) {
        const char c = word[i];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            digit = (c | 0x20) - 'a' + 10;
        else
            return false;
        value = value * base + digit;
        if (value > std::int64_t{INT32_MAX} + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    out = std::int32_t(value);
    return true;
}

} // namespace

namespace {

// The text of a film's fault: the format filled with its values.
template <typename... Values> std::string film_fault_text(const std::string& format, const Values&... values)
{
    try {
        boost::format f(format);
        static_cast<void>((f % ... % values));
        return f.str();
    } catch (const boost::io::format_error&) {
        return format;
    }
}

// Refuses the film of that name: its error is remembered (it is not read
// again) and told once.
void refuse_film(const std::string& name, const std::string& first_fault);

// The faults of a film's plays: told as a text file's errors are
// (core/text_errors.hpp), a play being one reading, and once for the
// program's life: a film plays again each time a script asks (every tick, if
// it likes), and in stay mode starts again. A film made without a name is
// told once by its text.
text_error_tally film_faults(const std::string& name, const std::string& script)
{
    if (name.empty())
        return text_error_tally("cutscene", "cutscene\n" + script);
    return text_error_tally(cut_text(cutscene_file(name)));
}

// What running one line of a film leaves.
enum class film_line_outcome {
    // The film goes on with its next line.
    done,
    // A skipped story box ended the film.
    film_ended,
};

} // namespace

struct CutsceneInteraction::player {
    player(std::string text, bool stay_mode, std::string film_name)
        : name(std::move(film_name)), script(std::move(text)), faults(film_faults(name, script)), stay(stay_mode)
    {}

    // The running game's world, given back when the film is gone (first made,
    // last gone: the film's actors and bubbles are gone by then).
    game::world_set_aside game_world;
    // What the data kept in use once the game's world was set aside: what
    // the film's own world holds is what is in use beyond it.
    std::size_t in_use_beside_the_film = cached_base::bytes_in_use();
    // The film's name, for its messages.
    std::string name;
    // The script, read a line at a time from `position`.
    std::string script;
    std::size_t position = 0;
    std::int32_t wait_counter = 0;
    std::int32_t scroll_x = 0;
    std::int32_t scroll_y = 0;
    std::int32_t frame = 0;
    std::map<std::string, std::int32_t> actor_ids;
    std::shared_ptr<font> text_font = get_font("VeraSeBd.ttf", 16);
    std::string hint = "Press ESC to skip";
    std::uint32_t hint_deadline = 0;
    std::vector<std::string> text_lines;
    bool waiting_for_speech = false;
    // The faults of this play; whether they were too many.
    text_error_tally faults;
    bool refused = false;
    bool stay;
    bool paused = false;
    bool ended = false;

    bool next_line(std::string& line)
    {
        if (position >= script.size())
            return false;
        const std::size_t end = script.find('\n', position);
        const std::size_t stop = end == std::string::npos ? script.size() : end;
        line.assign(script, position, stop - position);
        position = end == std::string::npos ? script.size() : end + 1;
        return true;
    }

    // Tells a fault of the play (film_faults). Past max_text_errors in one
    // play the film is refused: it ends, and it is not read again
    // (failed_films).
    void count_fault(const std::string& text)
    {
        if (refused || faults.add(text))
            return;
        refused = true;
        ended = true;
        refuse_film(name, faults.first());
    }

    template <typename... Values> void tell(const std::string& format, const Values&... values)
    {
        count_fault(film_fault_text(format, values...));
    }

    // Ends the play's faults: the count of those not told; a play that
    // follows counts afresh.
    void tell_faults()
    {
        faults.end();
        refused = false;
    }

    ~player()
    {
        try {
            tell_faults();
        } catch (...) {
            // A destructor never throws; the line is lost.
        }
    }

    // The living actors of that name, in list order; an unknown name is logged.
    std::vector<object_ref<actor>> actors_named(const std::string& actor_name)
    {
        std::vector<object_ref<actor>> found;
        const auto id = actor_ids.find(actor_name);
        if (id == actor_ids.end()) {
            tell("Entity identifier not found: '%s'", cut_text(actor_name));
            return found;
        }
        for (const entity_ref& e : game::all_objects())
            if (auto* a = dynamic_cast<actor*>(e.get()); a && a->id() == id->second)
                found.emplace_back(a);
        return found;
    }

    // Shows the level of that name, read whole with the film held (nothing
    // of it runs, its last frame stays on the screen). What the film's own
    // world holds (the level shown, its actors) counts as free meanwhile, as
    // the room left does for a door, until the level shown goes for the new
    // one. One that cannot be read (its area or room missing, its files
    // damaged or past the data's memory by themselves) is logged, naming the
    // film, and the film goes on without a level, as it does for a name that
    // is no level.
    void show_level(const std::string& level_name)
    {
        const std::size_t in_use = cached_base::bytes_in_use();
        const world_left left(in_use - std::min(in_use, in_use_beside_the_film));
        std::shared_ptr<Level> level;
        try {
            read_over_ticks([&] { level = get_level(level_name); });
        } catch (const quit_request&) {
            throw;
        } catch (const std::exception& e) {
            tell("Cutscene '%s': unable to read level '%s': %s", cut_text(name), cut_text(level_name),
                 exception_text(e));
            level.reset();
        }
        game::set_current_level(std::move(level));
    }

    void pass_tick();
    void step();
    film_line_outcome run(const std::string& line);
    void restart();
};

namespace {

// The words of one command line, read as the command asks for them. A read
// that fails leaves the reader failed, so every later read fails too; a
// colour switches the rest of the line to hexadecimal; a bracketed text may
// take further lines of the script, after which the reader stands on the
// line where the text ended, in decimal.
class line_reader {
public:
    // more_lines gives the script's next line, or false at its end; tell
    // tells a fault's text.
    line_reader(std::string line, std::function<bool(std::string&)> more_lines,
                std::function<void(const std::string&)> tell)
        : line_(std::move(line)), more_lines_(std::move(more_lines)), tell_(std::move(tell))
    {}

    bool word(std::string& out)
    {
        if (failed_)
            return false;
        while (pos_ < line_.size() && is_blank(line_[pos_]))
            ++pos_;
        const std::size_t start = pos_;
        while (pos_ < line_.size() && !is_blank(line_[pos_]))
            ++pos_;
        if (start == pos_) {
            failed_ = true;
            return false;
        }
        out.assign(line_, start, pos_ - start);
        return true;
    }

    bool number(std::int32_t& out)
    {
        std::string w;
        if (word(w) && parse_number(w, hex_ ? 16 : 10, out))
            return true;
        failed_ = true;
        return false;
    }

    bool colour(std::int32_t& out)
    {
        hex_ = true;
        return number(out);
    }

    std::string bracketed_text()
    {
        std::string text;
        while (pos_ < line_.size() && is_blank(line_[pos_]))
            ++pos_;
        if (pos_ >= line_.size() || line_[pos_] != '[')
            tell("Expected '[' to start string");
        take_character();
        for (;;) {
            if (pos_ >= line_.size()) {
                if (!next_line())
                    return text;
                text += '\n';
                continue;
            }
            const char c = line_[pos_++];
            if (c == ']')
                return text;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (pos_ >= line_.size()) {
                if (!next_line())
                    return text;
                continue;
            }
            const std::string escaped = take_character();
            if (escaped == "\\" || escaped == "n")
                text += '\n';
            else if (escaped == "]")
                text += ']';
            else
                tell("Unrecognized escape code: '\\%s'", escaped);
        }
    }

private:
    // The whole character at the reading position (its UTF-8 sequence, so
    // that a character dropped from a text leaves no stray byte behind).
    std::string take_character()
    {
        if (pos_ >= line_.size())
            return {};
        const auto lead = static_cast<unsigned char>(line_[pos_]);
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t n = std::min(length, line_.size() - pos_);
        std::string c = line_.substr(pos_, n);
        pos_ += n;
        return c;
    }

    // The script's next line in place of this one; false (logged) at the end.
    bool next_line()
    {
        std::string line;
        if (!more_lines_(line)) {
            tell("Unterminated string");
            // Nothing more can be read from this line.
            pos_ = line_.size();
            return false;
        }
        line_ = std::move(line);
        pos_ = 0;
        hex_ = false;
        failed_ = false;
        return true;
    }

    template <typename... Values> void tell(const std::string& format, const Values&... values) const
    {
        tell_(film_fault_text(format, values...));
    }

    std::string line_;
    std::function<bool(std::string&)> more_lines_;
    std::function<void(const std::string&)> tell_;
    std::size_t pos_ = 0;
    bool hex_ = false;
    bool failed_ = false;
};

} // namespace

film_line_outcome CutsceneInteraction::player::run(const std::string& line)
{
    line_reader in(
        line, [this](std::string& more) { return next_line(more); },
        [this](const std::string& text) { count_fault(text); });
    std::string command;
    if (!in.word(command) || command[0] == '#')
        return film_line_outcome::done;

    std::string name;
    std::string tileset;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t n = 0;
    if (command == "level") {
        if (!in.word(name)) {
            tell("'level' needs name");
            return film_line_outcome::done;
        }
        if (!(in.number(a) && in.number(b)))
            a = b = 0;
        show_level(name);
        game::set_view(a, b);
        game::clear_door_timers();
    } else if (command == "no_level") {
        game::set_current_level(nullptr);
    } else if (command == "advance") {
        // A negative count would never run out.
        wait_counter = in.number(n) ? std::max(n, 0) : 1;
    } else if (command == "set_view") {
        if (in.number(a) && in.number(b))
            game::set_view(a, b);
        else
            tell("'set_view' needs x, y");
    } else if (command == "set_scroll") {
        if (!(in.number(scroll_x) && in.number(scroll_y)))
            tell("'set_scroll' needs x, y");
    } else if (command == "create") {
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (!(in.word(name) && in.number(x) && in.number(y) && in.word(tileset) && in.number(n))) {
            tell("'create' needs id, x, y, tileset, n");
            return film_line_outcome::done;
        }
        std::int32_t z = 16;
        if (in.number(a) && in.number(b))
            in.number(z);
        else
            a = b = 0;
        const auto id = actor_ids.emplace(name, std::int32_t(actor_ids.size())).first->second;
        game::add_object(entity_ref(new actor(x, y, id, appearance(tileset, n, 0), a, b, z)));
    } else if (command == "kill") {
        if (!in.word(name))
            tell("'kill' needs id");
        for (const auto& who : actors_named(name))
            who->die();
    } else if (command == "kill_all") {
        for (const entity_ref& e : game::all_objects())
            e->die();
    } else if (command == "set_velocity" || command == "accelerate" || command == "move" || command == "set_hot_spot") {
        if (!(in.word(name) && in.number(a) && in.number(b))) {
            if (command == "set_velocity")
                tell("'set_velocity' needs id, dx, dy");
            else if (command == "accelerate")
                tell("'accelerate' needs id, ddx, ddy");
            else if (command == "move")
                tell("'move' needs id, dx, dy");
            else
                tell("'set_hot_spot' needs id, dx, dy");
            return film_line_outcome::done;
        }
        for (const auto& who : actors_named(name)) {
            if (command == "set_velocity") {
                who->set_velocity(a, b);
            } else if (command == "accelerate") {
                who->accelerate(a, b);
            } else if (command == "move") {
                who->set_x(int(std::int64_t{who->px()} + a));
                who->set_y(int(std::int64_t{who->py()} + b));
            } else {
                who->set_hot_spot(a, b);
            }
        }
    } else if (command == "set_appearance") {
        if (!(in.word(name) && in.word(tileset) && in.number(n))) {
            tell("'set_appearance' needs id, tileset, n");
            return film_line_outcome::done;
        }
        for (const auto& who : actors_named(name))
            who->set_look(appearance(tileset, n, 0));
    } else if (command == "story_box") {
        std::int32_t colour = 0;
        if (!in.colour(colour)) {
            tell("'story_box': expected color code");
            return film_line_outcome::done;
        }
        const std::string text = in.bracketed_text();
        std::shared_ptr<const ui_tile> portrait;
        if (in.word(tileset) && in.number(n))
            portrait = find_ui_tile(tileset, n);
        if (!environment().story_box(text, colour, portrait.get())) {
            ended = true;
            return film_line_outcome::film_ended;
        }
    } else if (command == "speak") {
        std::int32_t colour = 0;
        if (!in.word(name)) {
            tell("'speak': expected speaker");
            return film_line_outcome::done;
        }
        if (!in.colour(colour)) {
            tell("'speak': expected color code");
            return film_line_outcome::done;
        }
        const std::string text = in.bracketed_text();
        auto& bubbles = game::state().speech_bubbles;
        bubbles.clear();
        if (name == "*") {
            bubbles.push_back(std::make_shared<speech_bubble>(entity_ref(), 0, 0, text, colour, true, entity_ref(), 0,
                                                              std::vector<std::string>()));
        } else {
            // A crowd of one name speaks in the first max_speech_bubbles of it.
            for (const auto& who : actors_named(name)) {
                if (bubbles.size() >= max_speech_bubbles)
                    break;
                bubbles.push_back(std::make_shared<speech_bubble>(entity_ref(who.get()), who->hot_x(), who->hot_y(),
                                                                  text, colour, true, entity_ref(), 0,
                                                                  std::vector<std::string>()));
            }
        }
    } else if (command == "clear_speech") {
        game::state().speech_bubbles.clear();
    } else if (command == "wait_speech") {
        waiting_for_speech = true;
    } else if (command == "set_text") {
        // Wrapping counts bytes and may cut a character in two.
        text_lines.clear();
        for (const std::string& piece : wrap_text_by_chars(in.bracketed_text(), text_columns)) {
            std::string& line = text_lines.emplace_back();
            utf8::replace_invalid(piece.begin(), piece.end(), std::back_inserter(line), U'\uFFFD');
        }
    } else if (command == "clear_text") {
        text_lines.clear();
    } else if (command == "play_sound") {
        if (!in.word(name)) {
            tell("'play_sound': expected name of sound");
            return film_line_outcome::done;
        }
        if (!is_safe_resource_name(name))
            tell("Unable to find file '%s'.", cut_text("sounds/" + name + ".opus"));
        else if (const std::shared_ptr<Sound> sound = get_sound(name))
            sound->play(255, 255);
    } else if (command == "play_music") {
        if (!in.word(name)) {
            tell("'play_music': expected name of song");
            return film_line_outcome::done;
        }
        if (!is_safe_resource_name(name))
            tell("Unable to find file '%s'.", cut_text("music/" + name + ".it"));
        else
            play_music(get_music(name));
    } else if (command == "stop_music") {
        stop_music();
    } else {
        tell("unknown cutscene command '%s'", cut_text(command));
    }
    return film_line_outcome::done;
}

void CutsceneInteraction::player::pass_tick()
{
    game::move_view(scroll_x, scroll_y);
    for (const entity_ref& e : game::all_objects()) {
        e->preupdate();
        e->update();
    }
    game::update_speech_bubbles();
    if (game::state().speech_bubbles.empty())
        waiting_for_speech = false;
}

void CutsceneInteraction::player::step()
{
    // The previous view catches up, so scrolling interpolates between ticks.
    game::set_view(game::state().view_x, game::state().view_y);
    std::string line;
    std::size_t commands = 0;
    for (;;) {
        if (wait_counter != 0) {
            --wait_counter;
            ++frame;
            pass_tick();
            return;
        }
        if (waiting_for_speech && !game::state().speech_bubbles.empty()) {
            ++frame;
            pass_tick();
            return;
        }
        if (!next_line(line)) {
            ended = true;
            tell_faults();
            return;
        }
        // A film that would run on without a wait is stopped, as a script
        // past its step limit is: its stop told once, the game goes on. Comments and blank lines cost no more than their bytes, which
        // the film's file bounds.
        if (holds_command(line) && !film_lines_per_tick.holds(++commands)) {
            tell("Cutscene '%s' stopped: %s (more than %d commands before a wait)", cut_text(name),
                 film_lines_per_tick.refusal, film_lines_per_tick.most);
            ended = true;
            tell_faults();
            return;
        }
        const std::uint64_t updates = interaction_updates();
        const film_line_outcome outcome = run(line);
        // Time passed in front of the player meanwhile (a level read whole
        // with the film held, a story box): the line was a wait.
        if (interaction_updates() != updates)
            commands = 0;
        if (outcome == film_line_outcome::film_ended || refused) {
            tell_faults();
            return;
        }
    }
}

void CutsceneInteraction::player::restart()
{
    position = 0;
    for (const entity_ref& e : game::all_objects())
        e->die();
    // The dead would pile up over many restarts.
    game::erase_the_dead();
    game::set_current_level(nullptr);
    wait_counter = scroll_x = scroll_y = frame = 0;
    text_lines.clear();
    // The restarted film plays to its end again.
    ended = false;
    tell_faults();
}

CutsceneInteraction::CutsceneInteraction(std::string script, bool stay, std::string name)
{
    // Malformed UTF-8 would stop the drawing of texts and bubbles.
    std::string text;
    utf8::replace_invalid(script.begin(), script.end(), std::back_inserter(text), U'\uFFFD');
    p_ = std::make_unique<player>(std::move(text), stay, std::move(name));
}

CutsceneInteraction::~CutsceneInteraction() = default;

std::int32_t CutsceneInteraction::update()
{
    player& p = *p_;
    if (action_pressed(input_action::any) && !action_down(input_action::menu) && game::state().speech_bubbles.empty())
        p.hint_deadline = runner_ticks() + hint_milliseconds;
    if (action_pressed(input_action::menu))
        return 1;
    if (p.stay) {
        if (action_pressed(input_action::jump))
            p.paused = !p.paused;
        if (action_pressed(input_action::fire))
            p.restart();
    }
    if (p.paused)
        return 0;
    p.step();
    if (!p.ended)
        return 0;
    if (!p.stay)
        return 1;
    p.paused = true;
    return 0;
}

void CutsceneInteraction::draw(std::int32_t tick_fraction)
{
    player& p = *p_;
    draw_context dc = draw_context::of_game(tick_fraction);
    dc.frame = p.frame;
    if (const std::shared_ptr<Level> level = game::current_level()) {
        level->draw(dc);
    } else {
        fill_rect(0, 0, logical_width, logical_height, 0);
        game::draw_objects(dc);
        game::draw_speech_bubbles(dc);
    }
    font& f = *p.text_font;
    if (runner_ticks() <= p.hint_deadline)
        f.draw_text(320 - f.text_width(p.hint) / 2, 456, p.hint, 0xFFFFFFFFu);
    // A long text runs far beyond the screen's edges: only the lines that
    // show are drawn (a line's glyphs stay within a line's spacing of it).
    const std::int64_t spacing = f.line_spacing();
    const std::int64_t n = std::int64_t(p.text_lines.size());
    const std::int64_t top = 240 - (spacing * n) / 2;
    std::int64_t first = 0;
    std::int64_t last = n;
    if (spacing > 0) {
        first = std::clamp<std::int64_t>((-2 * spacing - top) / spacing, 0, n);
        last = std::clamp<std::int64_t>((logical_height + spacing - top) / spacing + 1, first, n);
    }
    for (std::int64_t i = first; i < last; ++i) {
        const std::string& line = p.text_lines[std::size_t(i)];
        f.draw_text(320 - f.text_width(line) / 2, std::int32_t(top + i * spacing), line, 0xFFFFFFFFu);
    }
}

std::int32_t CutsceneInteraction::wait_counter() const { return p_->wait_counter; }
std::int32_t CutsceneInteraction::frame() const { return p_->frame; }
std::int32_t CutsceneInteraction::scroll_x() const { return p_->scroll_x; }
std::int32_t CutsceneInteraction::scroll_y() const { return p_->scroll_y; }
const std::vector<std::string>& CutsceneInteraction::text_lines() const { return p_->text_lines; }
std::uint32_t CutsceneInteraction::hint_deadline() const { return p_->hint_deadline; }
bool CutsceneInteraction::waiting_for_speech() const { return p_->waiting_for_speech; }
bool CutsceneInteraction::paused() const { return p_->paused; }
bool CutsceneInteraction::ended() const { return p_->ended; }

std::optional<cutscene_actor_state> cutscene_actor_of(const entity& e)
{
    if (const auto* a = dynamic_cast<const actor*>(&e))
        return a->state();
    return std::nullopt;
}

void set_cutscene_environment(cutscene_environment e)
{
    const cutscene_environment defaults = default_environment();
    if (!e.story_box)
        e.story_box = defaults.story_box;
    environment() = std::move(e);
}

void reset_cutscene_environment() { environment() = default_environment(); }

namespace {

// The films of the data found unreadable (text that cannot be decoded, or
// refused), with their error, raised again without reading the file again: a
// script may ask for one every tick. A name of no file of the data is not
// kept (asking again costs an index lookup).
data_errors& failed_films()
{
    static data_errors failures([](const std::string& name) {
        return is_safe_resource_name(name) && fs::resource_archive.exists(cutscene_file(name));
    });
    return failures;
}

// What reading a film costs: its text read and normalised, and kept while it
// plays (it is not cached).
constexpr data_file_costs film_costs{load_rates::text_per_byte, 1, 0};

// The film's text; a failure is remembered and passes to the caller, and so
// does a read that waits, which is not remembered.
std::string film_text(const std::string& name)
{
    return read_remembering_failure(failed_films(), name, is_kept_name_size(name), [&] {
        const std::string file = cutscene_file(name);
        require_safe_resource_name(name, file);
        std::string text;
        text = read_data_text(file, film_costs);
        return text;
    });
}

// The film's text for a start the engine makes: read now, or with the screen
// below held while its read passes the frame's hang guard
// (ui/read_over_ticks.hpp); a wait that never ends passes on.
std::string film_text_in_time(const std::string& name)
{
    std::string text;
    read_over_ticks([&] { text = film_text(name); });
    return text;
}

// Blocks auto-saving, stops the music and runs the film of that text.
void run_film(std::string text, const std::string& name, bool stay)
{
    // The borrowed world is never saved; the game's own saves again afterwards,
    // whatever way the film ended (a window closed during it saves the game).
    struct saving_blocked {
        saving_blocked() { game::block_auto_save(); }
        ~saving_blocked() { game::allow_auto_save(); }
        saving_blocked(const saving_blocked&) = delete;
        saving_blocked& operator=(const saving_blocked&) = delete;
    } const blocked;
    stop_music();
    CutsceneInteraction cutscene(std::move(text), stay, name);
    run_interaction(cutscene);
}

} // namespace

bool cutscene_exists(const std::string& name)
{
    return is_safe_resource_name(name) && fs::resource_archive.exists(cutscene_file(name));
}

void play_cutscene(const std::string& name, bool stay)
{
    // A film would set the world aside under the drawing's walk before the
    // runner refused it (a draw event's script): refused first.
    if (drawing_frame())
        throw wait_while_drawing();
    // Read first: a film that cannot be found changes nothing. The command
    // line's film (stay mode) starts once it is read; a script's wait is its
    // error.
    run_film(stay ? film_text_in_time(name) : film_text(name), name, stay);
}

void play_own_cutscene(const std::string& name)
{
    if (drawing_frame())
        throw wait_while_drawing();
    std::string text;
    try {
        text = film_text_in_time(name);
    } catch (const quit_request&) {
        throw;
    } catch (const data_waits& e) {
        // Its wait would not end (the data's memory full with what is in
        // use): left out this time, not remembered, told once for the film.
        static told_places told(told_data_failures);
        tell_once(told, name, log_level::error, "Cutscene '%s' left out this time: %s", cut_text(name),
                  waiting_text(e));
        return;
    } catch (const std::exception& e) {
        if (failed_films().add(name, std::current_exception()))
            log(log_level::error, "Cutscene '%s' left out: %s", cut_text(name), data_fault_text(e));
        return;
    }
    run_film(std::move(text), name, false);
}

void forget_failed_cutscenes() { failed_films().forget(); }

namespace {

void refuse_film(const std::string& name, const std::string& first_fault)
{
    const data_error refusal = text_file_refusal(cut_text(cutscene_file(name)), first_fault);
    if (failed_films().add(name, std::make_exception_ptr(refusal)))
        log(log_level::error, "Cutscene '%s' left out: %s", cut_text(name), data_fault_text(refusal));
}

} // namespace

} // namespace corvane::quorvin

#include "engine/game/item_data.hpp"
#include "engine/game/data_file.hpp"

#include "core/data_failures.hpp"
#include "core/error.hpp"
#include "core/text_errors.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/script/game_bounds.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/token_stream.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

// "items.txt", one entry per item kind:
//
//   item NAME:
//       appearance TILESET TILE        a sprite reference (parse_appearance)
//       text "Description"
//       value 12                       price in gold coins; none: -1
//       equip_pos RING                 RING, MEDALLION, NECK or SPELL; none: -1
//       on use:                        also "equip" and "unequip"
//           SCRIPT
//
// A property given twice keeps the last value; an event given twice the last script.

namespace corvane::quorvin {

namespace {

// The symbol table item scripts compile against: every game built-in, no self.
const SymbolTable& item_symbols()
{
    static const SymbolTable table = game_builtins(false);
    return table;
}

// Skips the rest of a faulty line; false when the stream cannot be skipped any
// further (unbalanced indentation), which ends the reading of that stream.
bool recover(token_stream& in)
{
    try {
        in.skip_line();
        return true;
    } catch (const parse_error& e) {
        log_parse_error(e);
        return false;
    }
}

int equip_position_of(token_stream& in)
{
    const std::string word = in.read_word();
    if (word == "RING")
        return equip_ring;
    if (word == "MEDALLION")
        return equip_medallion;
    if (word == "NECK")
        return equip_neck;
    if (word == "SPELL")
        return equip_spell;
    throw parse_error(*(in.position() - 1), "Invalid equip_pos");
}

// One property line of an entry's block. The field is stored before the line's
// end is checked, so a line with extra tokens keeps its value.
void read_property(token_stream& in, item_definition& item)
{
    const std::string word = in.read_word();
    const token& word_token = *(in.position() - 1);
    if (word == "appearance") {
        item.look = parse_appearance(in);
        in.expect_newline();
    } else if (word == "text") {
        item.text = in.read_string();
        in.expect_newline();
    } else if (word == "value") {
        item.value = in.read_int();
        in.expect_newline();
    } else if (word == "equip_pos") {
        item.equip_pos = equip_position_of(in);
        in.expect_newline();
    } else if (word == "on") {
        const std::string event = in.read_word();
        const token& event_token = *(in.position() - 1);
        in.expect_symbol(":");
        const token_stream block = in.read_block();
        compiled_function script = compile_function(item_symbols(), block.position(), block.end_token(), {});
        if (event == "use")
            item.use = std::move(script);
        else if (event == "equip")
            item.equip = std::move(script);
        else if (event == "unequip")
            item.unequip = std::move(script);
        else
            throw parse_error(event_token, "Illegal event name: '" + event + "'");
    } else {
        throw parse_error(word_token, "Illegal item property: '" + word + "'");
    }
}

struct item_data {
    std::vector<item_definition> items;
    std::map<std::string, int> names;

    int index_of(const std::string& name) const
    {
        const auto found = names.find(name);
        if (found == names.end())
            throw std::runtime_error("Illegal item name: '" + cut_text(name) + "'");
        return found->second;
    }
};

// Reads the entries of the text into the table.
void read_items(const std::string& text, item_data& data)
{
    // The file's errors are told (the first each, the rest counted); past
    // their bound it is refused.
    const text_errors errors("items.txt");
    token_vector tokens;
    tokenize(text, "items.txt", tokens);
    token_stream in(tokens);
    while (!in.at_end()) {
        token_stream block = in;
        item_definition item;
        try {
            in.expect_keyword("item");
            // Refused whole: a table the game could not hold is no item table.
            if (!item_kinds.holds(data.items.size() + 1))
                BOOST_THROW_EXCEPTION(data_error("items.txt: " + std::string(item_kinds.refusal) + " (more than " +
                                                 std::to_string(item_kinds.most) + ")"));
            item.name = in.read_word();
            if (data.names.count(item.name) != 0)
                throw parse_error(*(in.position() - 1), "Duplicate item name");
            in.expect_symbol(":");
            block = in.read_block();
        } catch (const parse_error& e) {
            log_parse_error(e);
            if (!recover(in))
                return;
            continue;
        }
        while (!block.at_end()) {
            try {
                read_property(block, item);
            } catch (const parse_error& e) {
                log_parse_error(e);
                if (!recover(block))
                    break;
            }
        }
        data.names.emplace(item.name, static_cast<int>(data.items.size()));
        data.items.push_back(std::move(item));
    }
}

std::unique_ptr<item_data>& table_slot()
{
    static std::unique_ptr<item_data> table;
    return table;
}

// The failure of "items.txt" when the data holds it (text that cannot be
// decoded, or refused), raised again without reading it again.
data_errors& table_failure()
{
    static data_errors failure([](const std::string& name) { return fs::resource_archive.exists(name); });
    return failure;
}

// The table, read from "items.txt" on the first call. When the file cannot be
// read the error reaches the caller; a missing file is looked for again at
// the next call (an index lookup), one the data holds is not read again.
item_data& table()
{
    std::unique_ptr<item_data>& slot = table_slot();
    if (!slot) {
        slot = read_remembering_failure(table_failure(), "items.txt", true, [] {
            auto made = std::make_unique<item_data>();
            std::string text;
            text = read_data_text("items.txt");
            read_items(text, *made);
            return made;
        });
    }
    return *slot;
}

} // namespace

std::vector<item_definition> read_item_definitions(const std::string& text)
{
    item_data data;
    read_items(text, data);
    return std::move(data.items);
}

int item_count() { return static_cast<int>(table().names.size()); }

const item_definition& item_definition_of(int item) { return table().items.at(static_cast<std::size_t>(item)); }

int item_index(const std::string& name) { return table().index_of(name); }

int find_item(const std::string& name)
{
    const item_data& data = table();
    const auto found = data.names.find(name);
    return found == data.names.end() ? -1 : found->second;
}

appearance item_appearance(const std::string& name)
{
    item_data& data = table();
    return data.items[static_cast<std::size_t>(data.index_of(name))].look;
}

void draw_item_icon(int x, int y, int item, int frame)
{
    table().items.at(static_cast<std::size_t>(item)).look.draw(x, y, frame, 0, 255);
}

value run_item_event(const compiled_function& event, std::string_view event_name)
{
    if (!event.body)
        return value();
    GenericExecutionContext context({}, value(0));
    return call_guarded(event, context, {}, event_name);
}

void reset_item_data()
{
    table_slot().reset();
    table_failure().forget();
}

} // namespace corvane::quorvin

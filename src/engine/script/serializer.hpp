#pragma once
// The savegame byte encoding, writing side. Layout of a stream:
//
//   offset 0   12 bytes  product id "tessarinvale" (ASCII, no terminator)
//   offset 12   4 bytes  version, unsigned big-endian: 20 (00 00 00 14), or
//                        21 (00 00 00 15) for a graph that nests deeper, or
//                        22 (00 00 00 16) for a game-state record that
//                        carries a level change
//   offset 16            stream id as a string ("savegame", "state_snapshot")
//   then                 the body, in an order only the caller knows
//
// Items: integers are signed LEB128 (7 bits a byte, low group first, 0x80 on all but
// the last byte, 0x40 of the last byte is the sign); sizes the same for a
// non-negative number; bytes and booleans one raw byte; a string its byte length as a
// size, then the bytes; an object reference a size code (0 none, 1..n the n-th object
// already written, n + 1 a new object, whose class id follows as a string); a value
// an object reference, followed by an integer when that is 0.
//
// In a stream of version 20 a new object's record (its fields) follows its
// class id at once, so the records of objects first met inside another's
// record nest in it, depth first; its reader takes max_object_nesting nested
// records at most. In version 21 a new object's record does not follow its
// reference at once: it comes once the records begun before it are done, in
// the order the objects were first referred to, and all of them before the
// item after the outermost reference. So no chain of objects that refer to
// each other (a script's list of lists, as long as the scripts' memory allows)
// nests records in the stream, and neither side recurses along it. Version
// 22 lays objects out as 21 does; its game-state record ends with the level
// change under way (savegame.cpp). A whole stream is written with
// write_stream: as version 20, which every game the older readers took is,
// as version 21 only when its objects nest deeper, and as version 22 only
// when its body needs it (a record carrying a change), so that every other
// game is written byte for byte as before.

#include "engine/script/game_bounds.hpp"
#include "engine/script/value.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::quorvin {

struct class_registry_entry;

// Product id, and the newest version written and read.
inline constexpr char savegame_product_id[] = "tessarinvale";
inline constexpr std::uint32_t savegame_version = 22;
// The version whose records nest at their references, written whenever they
// nest no deeper than max_object_nesting.
inline constexpr std::uint32_t nested_version = 20;
// The first version whose records follow the records begun before them
// rather than nesting at their reference.
inline constexpr std::uint32_t first_unnested_version = 21;
// The first version whose game-state record carries the level change under
// way (written only for a record that has one).
inline constexpr std::uint32_t first_pending_change_version = 22;
// Deepest nesting of object records in a stream of version 20 or before.
inline constexpr int max_object_nesting = 256;

// Writing fails inside an object's record: a class that is not registered, a
// field beyond the bound the reader holds it to, a fault of a class's own fields. Such
// a failure is passed on as a serializer::error that names the kind of the
// object whose record failed and the cause, never the object's text form (a
// list's can be without bound), and nothing is logged here: a save is retried
// often, so its caller logs the failure once per place. The target then holds
// a partial stream.
class serializer {
public:
    class error : public std::runtime_error {
    public:
        // "Error occurred while serializing object KIND: CAUSE".
        error(const std::string& kind, const std::string& cause);
        // The class id of the object whose record failed (the mangled type name
        // of a class that is not registered).
        const std::string& kind() const noexcept { return kind_; }
        const std::string& cause() const noexcept { return cause_; }

    private:
        std::string kind_;
        std::string cause_;
    };

    // Raised by a writer of version 20 whose records would nest deeper than
    // max_object_nesting: the stream is to be written as version 21
    // (write_stream does).
    class nesting_too_deep : public std::runtime_error {
    public:
        nesting_too_deep();
    };

    // Raised by a body that the version cannot hold (a game-state record
    // carrying a level change, before version 22), before it writes
    // anything: the stream is to be written as `version` (write_stream does).
    class later_version_needed : public std::runtime_error {
    public:
        explicit later_version_needed(std::uint32_t version);
        std::uint32_t version() const noexcept { return version_; }

    private:
        std::uint32_t version_;
    };

    // Replaces the target's content with the header of the version
    // (nested_version, first_unnested_version or first_pending_change_version;
    // by default the records one after another, with no level change).
    serializer(std::string& target, const std::string& stream_id, std::uint32_t version = first_unnested_version);
    serializer(const serializer&) = delete;
    serializer& operator=(const serializer&) = delete;

    std::uint32_t version() const noexcept { return version_; }
    // Holds the target to at most `bytes` from now on: a write that passes
    // them raises std::runtime_error "larger than N bytes" (inside a record,
    // serializer::error) as soon as the record or text that passed them is
    // written, not at the end of the stream.
    void limit_size(std::uint64_t bytes) noexcept { most_bytes_ = bytes; }

    void write_byte(std::uint8_t byte);
    void write_bool(bool b) { write_byte(b ? 1 : 0); }
    void write_int(std::int32_t n) { write_signed(n); }
    void write_unsigned(std::uint32_t n) { write_size(n); }
    void write_size(std::uint64_t n);
    // Bytes of any length: a class id, a snapshot's stream.
    void write_string(const std::string& text);
    // The reference code (with the class id when the object is new to this
    // stream), then, at the outermost reference, the records of every object
    // new to the stream that it reaches; a record that fails raises
    // serializer::error.
    void write_object(const object* o);
    void write_object(const object_ref<object>& o) { write_object(o.get()); }
    void write_value(const value& v);
    // The values [first, last) one after another, as write_value writes each.
    void write_values(const value* first, const value* last);
    // The class id of the object's dynamic type; an unregistered class throws
    // std::runtime_error "Attempt to serialize non-serializable object, class 'TYPE'".
    // Called by the base of a record (object::serialize), whose object's class
    // id went with its reference: nothing is written then.
    void write_class_id(const object& o);

    // Bounded items (game_bounds.hpp). The writer holds what it writes to the
    // bound its reader refuses beyond, so that a save the game's own load would
    // refuse fails as it is written, with the bound's refusal (std::runtime_error;
    // inside a record, serializer::error).
    void write_int_in(std::int64_t n, const int_bound& bound);
    // A count of ticks, 0 to max_ticks.
    void write_ticks(std::int32_t ticks, const char* refusal);
    void write_count(std::size_t n, const count_bound& bound);
    // A text of the game (a name, a script's string, a text shown): at most one
    // script string's length (script_string_bytes), as the reader takes it,
    // its malformed UTF-8 sequences mended ("text too long").
    void write_text(const std::string& text);
    // A name held to the bound's bytes, mended as the reader mends it (the
    // bound's refusal).
    // Inside an object's record the text is one the object keeps (counted by
    // its kept_bytes as it stands): what mending adds to it is counted in
    // the scripts' memory account too, as the object read back keeps it.
    void write_text(const std::string& text, const count_bound& bytes);
    // Counts bytes of the scripts' memory account that the record holds (the
    // texts kept for scripts beside the objects; every object's record counts
    // its class's size and what it keeps by itself, its texts at their size
    // once mended, as a load makes it): more than record_script_memory in all
    // is refused.
    void count_script_memory(std::int64_t bytes);
    // The size of the text as a reader holds it: its malformed UTF-8
    // sequences mended.
    static std::size_t size_read(const std::string& text);

    // Primitives the game does not use.
    void write_int8(std::int8_t n) { write_byte(static_cast<std::uint8_t>(n)); }
    void write_uint8(std::uint8_t n) { write_byte(n); }
    void write_int16(std::int16_t n) { write_signed(n); }
    void write_uint16(std::uint16_t n) { write_size(n); }
    void write_int64(std::int64_t n) { write_signed(n); }
    void write_bytes(const void* data, std::size_t size);

private:
    void write_signed(std::int64_t n);
    // The record of o (its fields), its share of the account counted first.
    void write_record(const object& o, const class_registry_entry& entry);
    // Writes the records of the objects waiting for theirs, in the order they
    // were first referred to, those their records refer to included.
    void write_waiting_records();
    // Raises when the target has passed the bound (limit_size).
    void check_size() const;

    std::string* target_;
    std::uint32_t version_;
    std::uint64_t most_bytes_ = UINT64_MAX;
    // Records being written inside each other (version 20).
    int depth_ = 0;
    // Every object written so far, kept alive, and its position for back-references.
    std::vector<object_ref<object>> objects_;
    std::unordered_map<const object*, std::size_t> positions_;
    // The objects whose class id is written and whose record waits.
    std::deque<std::pair<const object*, const class_registry_entry*>> waiting_;
    // The object whose record is being written, while its class id is not.
    const object* record_of_ = nullptr;
    bool writing_records_ = false;
    // The bytes of the scripts' memory account written so far.
    std::int64_t script_memory_ = 0;
    // Object records being written (nested in version 20): texts written
    // meanwhile are kept by their objects.
    int records_open_ = 0;
};

// Writes a whole stream into the target: the header, then the body that
// `write_body` writes, as version 20 when its records nest no deeper than
// max_object_nesting, else again as version 21; a body that needs a later
// version (serializer::later_version_needed) is written again as that one.
// With `most_bytes`, a stream that passes them fails as soon as it does
// (serializer::limit_size).
void write_stream(std::string& target, const std::string& stream_id, const std::function<void(serializer&)>& write_body,
                  std::uint64_t most_bytes = UINT64_MAX);

} // namespace corvane::quorvin

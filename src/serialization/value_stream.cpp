/*
 * Writes value trees as encoded streams, reads them back, and re-encodes data in a chosen format.
 * A writer or reader picks its encoder or decoder once, at construction, and from then on uses the
 * abstract interface, so both encodings share one path. Reading a value recurses into nested
 * containers and gathers their contents on two scratch vectors, while transcode passes elements
 * straight from decoder to encoder. Errors in the data leave as exceptions thrown by the decoder's
 * fail.
 */
#include "serialization/value_stream.hpp"

#include "core/error.hpp"
#include "serialization/json_value.hpp"
#include "serialization/kvss_value.hpp"

#include <boost/throw_exception.hpp>

#include <iterator>

namespace corvane::sser {

encoder::~encoder() = default;
decoder::~decoder() = default;

qstring decoder::read_qstring() { return qstring(read_string()); }

namespace {

// Drops what a container left on a reader's scratch stack, also when its read fails.
template <typename Stack> struct scratch_guard {
    Stack& stack;
    std::size_t mark;
    // The stack is never shorter than mark here, so this only shrinks it: with mark 3 and two
    // elements pushed, 5 goes back to 3 and the outer containers' entries stay.
    ~scratch_guard() { stack.resize(mark); }
};
// Lets the guard be declared without naming the stack's type; C++17 deduces no arguments for an
// aggregate by itself.
template <typename Stack> scratch_guard(Stack&, std::size_t) -> scratch_guard<Stack>;

// The decoder of empty data: at the end from the start.
class empty_decoder : public decoder {
public:
    // This makes transcode return at once for empty data, with nothing written.
    element_kind peek() override { return element_end; }
    std::int64_t read_int64() override { fail("Expected value."); }
    std::uint64_t read_uint64() override { fail("Expected value."); }
    std::string read_string() override { fail("Expected value."); }
    bool read_bool() override { fail("Expected value."); }
    void begin_object() override { fail("Expected value."); }
    void end_object() override { fail("Expected value."); }
    void begin_array() override { fail("Expected value."); }
    void end_array() override { fail("Expected value."); }
    void skip() override { fail("Expected value."); }
    [[noreturn]] void fail(const std::string& message) const final
    {
        BOOST_THROW_EXCEPTION(parse_error(std::string(), 0LL, message));
    }
};

boost::intrusive_ptr<encoder> make_encoder(int format)
{
    // The counter of a new object starts at zero, and the returned pointer takes the first
    // reference.
    if (format == json_format)
        return new json_encoder;
    return new kvss_encoder;
}

boost::intrusive_ptr<decoder> make_decoder(const std::string& data)
{
    // Must come before the look at data[0], which for an empty string is just the terminating null
    // and would select one of the real decoders.
    if (data.empty())
        return new empty_decoder;
    // Plain char may be signed; without the cast a byte of 0x80 or more would compare as a
    // negative number.
    if (static_cast<unsigned char>(data[0]) == kvss::signature[0])
        return new kvss_decoder(data);
    return new json_decoder(data);
}

} // namespace

// Writer

writer::writer(int format) : encoder_(make_encoder(format)) {}

void writer::begin_document(const qstring& type, std::int32_t version)
{
    type_ = type;
    version_ = version;
    // The number of elements is not known yet, hence -1. The array stays open until end_document.
    encoder_->begin_array(-1);
    encoder_->write_string(type);
    encoder_->write_int64(version);
}

void writer::end_document() { encoder_->end_array(); }

writer& writer::operator<<(null_value)
{
    encoder_->write_null();
    return *this;
}

writer& writer::operator<<(bool b)
{
    encoder_->write_bool(b);
    return *this;
}

writer& writer::operator<<(const qstring& s)
{
    encoder_->write_string(s);
    return *this;
}

writer& writer::operator<<(const std::string& s)
{
    encoder_->write_string(qstring(s));
    return *this;
}

writer& writer::operator<<(const char* s)
{
    encoder_->write_string(qstring(s));
    return *this;
}

writer& writer::operator<<(const value& v)
{
    write_value(v);
    return *this;
}

void writer::write_value(const value& v)
{
    switch (v.index()) {
    case 0: encoder_->write_null(); break;
    case 1: encoder_->write_bool(v.as_bool()); break;
    case 2: encoder_->write_int64(v.as_integer()); break;
    case 3: encoder_->write_string(v.as_string()); break;
    case 4: {
        const value_array& array = v.as_array();
        encoder_->begin_array(static_cast<std::int32_t>(array.size()));
        for (const value& element : array)
            write_value(element);
        encoder_->end_array();
        break;
    }
    default: {
        const value_object& object = v.as_object();
        encoder_->begin_object(static_cast<std::int32_t>(object.size()));
        for (const auto& [key, member] : object) {
            encoder_->write_string(key);
            write_value(member);
        }
        encoder_->end_object();
    }
    }
}

// Reader

reader::reader(const std::string& data) : decoder_(make_decoder(data)) {}

void reader::begin_document(const qstring& expected_type)
{
    decoder_->begin_array();
    type_ = decoder_->read_qstring();
    const std::int64_t v = decoder_->read_int64();
    // Checked before narrowing, so that 2147483648 fails instead of turning into another version.
    if (v < INT32_MIN || v > INT32_MAX)
        decoder_->fail("Number out of range");
    version_ = static_cast<std::int32_t>(v);
    // An empty expected type accepts every document. On a mismatch type_ and version_ already hold
    // what was read.
    if (!expected_type.empty() && type_ != expected_type)
        decoder_->fail("Invalid document type.");
}

void reader::end_document()
{
    // Containers the caller opened through get_decoder must be closed by now, since peek reports
    // the end of the innermost one.
    while (decoder_->peek() != element_end)
        decoder_->skip();
    decoder_->end_array();
}

reader& reader::operator>>(null_value&)
{
    // The decoder has no read for null, so peek checks the kind and skip consumes the element.
    if (decoder_->peek() != element_null)
        decoder_->fail("Expected null.");
    decoder_->skip();
    return *this;
}

reader& reader::operator>>(bool& b)
{
    b = decoder_->read_bool();
    return *this;
}

reader& reader::operator>>(qstring& s)
{
    s = decoder_->read_qstring();
    return *this;
}

reader& reader::operator>>(std::string& s)
{
    s = decoder_->read_string();
    return *this;
}

reader& reader::operator>>(value& v)
{
    value result;
    read_value(result, 0);
    v = std::move(result);
    return *this;
}

// Builds the tree depth first. A container's contents collect above its mark on the scratch
// vector, then move into a container of their own once its end is read.
void reader::read_value(value& v, int depth)
{
    switch (decoder_->peek()) {
    case element_null: {
        null_value null;
        *this >> null;
        v = null;
        break;
    }
    case element_bool: v = decoder_->read_bool(); break;
    case element_integer: v = decoder_->read_int64(); break;
    case element_string: v = decoder_->read_qstring(); break;
    case element_array: {
        // depth counts the containers already open, starting at 0. Were the limit 2, [[1]] would
        // pass and [[[1]]] would fail.
        if (depth >= max_nesting_depth)
            decoder_->fail(nesting_too_deep_message);
        // For [1, [2, 3], 4] the inner array starts at mark 1, grows the scratch to 3 and cuts it
        // back to 1; then it is pushed itself as the second element.
        const std::size_t mark = elements_.size();
        const scratch_guard guard{elements_, mark};
        decoder_->begin_array();
        while (decoder_->peek() != element_end) {
            // Read aside: nested containers use the scratch too, which may move.
            value element;
            read_value(element, depth + 1);
            elements_.push_back(std::move(element));
        }
        decoder_->end_array();
        // Takes only this array's own elements; the guard drops the moved-from remains when the
        // case is left.
        v = value_array(std::make_move_iterator(elements_.begin() + static_cast<std::ptrdiff_t>(mark)),
                        std::make_move_iterator(elements_.end()));
        break;
    }
    case element_object: {
        if (depth >= max_nesting_depth)
            decoder_->fail(nesting_too_deep_message);
        const std::size_t mark = members_.size();
        const scratch_guard guard{members_, mark};
        decoder_->begin_object();
        while (decoder_->peek() != element_end) {
            // Key and content stay local until both are read, because a nested object pushes its
            // own members and cuts the scratch back to its mark.
            qstring key = decoder_->read_qstring();
            value content;
            read_value(content, depth + 1);
            members_.emplace_back(std::move(key), std::move(content));
        }
        decoder_->end_object();
        value_object object;
        // Counts repeated keys too, so it is an upper bound: a, b, a reserves 3 and ends with 2
        // members, a still first but with the later value.
        object.reserve(members_.size() - mark);
        // In order, so that a repeated key keeps its last value.
        for (std::size_t i = mark; i < members_.size(); ++i)
            object.insert_or_assign(std::move(members_[i].first), std::move(members_[i].second));
        v = std::move(object);
        break;
    }
    // Reached when a value is required but the container or the data has ended, for instance at
    // the top level of used-up data.
    case element_end: decoder_->fail("Expected value.");
    }
}

// Transcoding

std::string transcode(const std::string& data, int format)
{
    // These two serve to choose the decoder and encoder, and they own them, so both must outlive
    // the references below.
    reader in(data);
    writer out(format);
    decoder& d = in.get_decoder();
    encoder& e = out.get_encoder();
    // Stands in for recursion: the size is the nesting depth, and the last entry tells which end
    // call is due. Keys have no case of their own and pass as strings, so repeated ones are not
    // merged here.
    std::vector<bool> open; // true for an object
    for (;;) {
        switch (d.peek()) {
        case element_null:
            d.skip();
            e.write_null();
            break;
        case element_bool: e.write_bool(d.read_bool()); break;
        case element_integer: e.write_int64(d.read_int64()); break;
        case element_string: e.write_string(d.read_qstring()); break;
        case element_array:
        case element_object: {
            const bool object = d.peek() == element_object;
            // The same limit as in read_value: the container about to open is not yet counted.
            if (open.size() >= static_cast<std::size_t>(max_nesting_depth))
                d.fail(nesting_too_deep_message);
            open.push_back(object);
            if (object) {
                d.begin_object();
                e.begin_object(-1);
            } else {
                d.begin_array();
                e.begin_array(-1);
            }
            break;
        }
        case element_end:
            // With nothing open, element_end means the data is used up; otherwise it closes the
            // innermost container.
            if (open.empty())
                return out.result();
            if (open.back()) {
                d.end_object();
                e.end_object();
            } else {
                d.end_array();
                e.end_array();
            }
            open.pop_back();
            break;
        }
    }
}

} // namespace corvane::sser

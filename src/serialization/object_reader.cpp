/*
 * Reads typed values and object graphs through a decoder, keeping a table in which each object
 * read in full has a number that later references use. An entry is reserved before the object's
 * content is read, and set_current_object fills the last one. After the values are read, finish
 * completes the decoder, then calls post_deserialize on the objects and last runs the completion
 * callbacks.
 */
#include "serialization/object_reader.hpp"

#include "serialization/kvss_object.hpp"
#include "serialization/limits.hpp"
#include "serialization/serializable.hpp"
#include "serialization/serializable_class.hpp"
#include "serialization/text_object.hpp"

namespace corvane {

namespace serialization_detail {
decoder::~decoder() = default;
} // namespace serialization_detail

namespace {

boost::intrusive_ptr<serialization_detail::decoder> make_decoder(const std::string& data, const qstring& id)
{
    // A leading '[' selects the text form; anything else, empty data included, goes to the kvss
    // decoder.
    if (data.empty() || data[0] != '[')
        return new serialization_detail::kvss_decoder(data, id);
    return new serialization_detail::text_decoder(data, id);
}

} // namespace

object_reader::object_reader(const std::string& data, const qstring& expected_id)
    : decoder_(make_decoder(data, expected_id))
{}

object_reader::object_reader(boost::intrusive_ptr<serialization_detail::decoder> decoder) : decoder_(std::move(decoder))
{}

object_reader::~object_reader() = default;

object_reader& object_reader::operator>>(bool& b)
{
    b = decoder_->read_bool();
    return *this;
}

object_reader& object_reader::operator>>(double& d)
{
    d = decoder_->read_double();
    return *this;
}

object_reader& object_reader::operator>>(char& c)
{
    const std::uint64_t u = decoder_->read_uint64();
    // The byte is stored as an unsigned integer: 255 is accepted, and 256 fails rather than
    // wrapping to 0.
    if (u > 255)
        decoder_->fail("Unsigned integer out of range for type");
    c = static_cast<char>(u);
    return *this;
}

object_reader& object_reader::operator>>(unsigned char (&bytes)[3][4])
{
    for (auto& row : bytes) {
        for (unsigned char& b : row)
            *this >> b;
    }
    return *this;
}

object_reader& object_reader::operator>>(qstring& s)
{
    s = decoder_->read_qstring();
    return *this;
}

object_reader& object_reader::operator>>(std::string& s)
{
    s = decoder_->read_qstring().str();
    return *this;
}

object_reader& object_reader::operator>>(managed_ptr<serializable>& object)
{
    // Reading into a fresh pointer leaves the caller's object unchanged if the read throws, and
    // gives null for a null item, where read_object does not touch its result.
    managed_ptr<serializable> result;
    read_object(result);
    object = result;
    return *this;
}

void object_reader::read_object(managed_ptr<serializable>& result)
{
    if (decoder_->is_null()) {
        decoder_->read_null();
        return;
    }
    if (decoder_->is_string()) {
        result = static_object(decoder_->read_string().str());
        return;
    }
    if (decoder_->is_object_reference()) {
        const std::int32_t number = decoder_->read_object_reference();
        // A reference can only name an entry already reserved: with three entries, 0 to 2 pass and
        // 3 fails.
        if (number < 0 || static_cast<std::size_t>(number) >= objects_.size())
            decoder_->fail("Invalid object reference");
        result = objects_[static_cast<std::size_t>(number)];
        return;
    }
    // Reserved before the content is read, so when an outer object has number 0, the first one
    // nested in it gets 1.
    const auto number = static_cast<std::int32_t>(reserve_object());
    const qstring class_id = decoder_->begin_inline_object(number);
    create_object(result, class_id);
    decoder_->end_inline_object();
}

void object_reader::create_object(managed_ptr<serializable>& result, const qstring& class_id)
{
    // With depth_ starting at 0, 256 nested objects are accepted and the 257th fails.
    if (depth_ >= max_nesting_depth)
        decoder_->fail(nesting_too_deep_message);
    ++depth_;
    try {
        create_by_class_id(result, *this, class_id);
    } catch (...) {
        --depth_;
        throw;
    }
    --depth_;
}

void object_reader::read_bytes(void* bytes, std::int32_t count)
{
    char* out = static_cast<char*>(bytes);
    for (std::int32_t i = 0; i < count; ++i)
        *this >> out[i];
}

void object_reader::add_completion_callback(boost::function<void()> callback)
{
    completion_callbacks_.push_back(std::move(callback));
}

void object_reader::finish()
{
    decoder_->finish();
    // Goes in number order, so an outer object comes before those nested in it; entries still null
    // are passed over.
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        if (serializable* o = objects_[i].get())
            o->post_deserialize(*this);
    }
    // By index: a callback may add another.
    for (std::size_t i = 0; i < completion_callbacks_.size(); ++i)
        completion_callbacks_[i]();
}

std::size_t object_reader::reserve_object()
{
    objects_.emplace_back();
    return objects_.size() - 1;
}

void object_reader::set_current_object(const managed_ptr<serializable>& object)
{
    if (objects_.empty())
        reserve_object();
    // The object goes into whichever entry is last, so this must run before a nested object
    // reserves its own.
    managed_ptr<serializable>& entry = objects_.back();
    if (&object != &entry)
        entry = object;
}

} // namespace corvane

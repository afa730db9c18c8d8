/*
 * Turns values and object graphs into calls on an encoder chosen once, at construction. Writing an
 * object in full calls its serialize, which comes back into these same operators for the members,
 * so a graph is walked depth first and numbered on the way down. The number map, the object table
 * and the depth counter carry the state across that recursion.
 */
#include "serialization/object_writer.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "serialization/kvss_object.hpp"
#include "serialization/limits.hpp"
#include "serialization/serializable.hpp"
#include "serialization/serializable_class.hpp"
#include "serialization/text_object.hpp"

#include <boost/throw_exception.hpp>

namespace corvane {

namespace serialization_detail {

encoder::~encoder() = default;

void encoder::write_bytes(const std::uint8_t* bytes, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
        write_byte(bytes[i]);
}

} // namespace serialization_detail

object_writer::object_writer(std::string& target, const std::string& id, bool binary) : target_(target)
{
    const qstring stream_id(id);
    if (binary)
        encoder_ = new serialization_detail::kvss_encoder(stream_id, format_version);
    else
        encoder_ = new serialization_detail::text_encoder(stream_id, format_version);
}

object_writer::~object_writer() = default;

object_writer& object_writer::operator<<(char c)
{
    // The cast keeps a negative char within one byte: -1 goes out as 255.
    encoder_->write_byte(static_cast<std::uint8_t>(c));
    return *this;
}

object_writer& object_writer::operator<<(bool b)
{
    encoder_->write_bool(b);
    return *this;
}

object_writer& object_writer::operator<<(double d)
{
    encoder_->write_double(d);
    return *this;
}

object_writer& object_writer::operator<<(const unsigned char (&bytes)[3][4])
{
    for (const auto& row : bytes) {
        for (const unsigned char b : row)
            encoder_->write_uint64(b);
    }
    return *this;
}

object_writer& object_writer::operator<<(const qstring& s)
{
    encoder_->write_qstring(s);
    return *this;
}

object_writer& object_writer::operator<<(const std::string& s)
{
    encoder_->write_qstring(qstring(s));
    return *this;
}

object_writer& object_writer::operator<<(const managed_ptr<serializable>& object)
{
    serializable* const o = object.get();
    if (!o) {
        encoder_->write_null();
        return *this;
    }
    if (const auto found = numbers_.find(o); found != numbers_.end()) {
        encoder_->write_object_reference(found->second);
        return *this;
    }
    if (const std::string* name = static_object_name(o)) {
        encoder_->write_string(qstring(*name));
        return *this;
    }
    // Checked after the null, reference and name cases, which open no form and so work at any
    // depth, and before the tables change, so a refused object takes no number.
    if (depth_ >= max_nesting_depth)
        BOOST_THROW_EXCEPTION(serialization_error(nesting_too_deep_message));
    const auto number = static_cast<std::int32_t>(objects_.size());
    // Entered before the fields are written, so a cycle leading back here finds the number and
    // becomes a reference instead of recursing. The counted pointer in the table also keeps the
    // address from passing to another object while numbers_ is keyed by it.
    objects_.emplace_back(object);
    numbers_.emplace(o, number);
    encoder_->begin_inline_object(number, get_class_id(o));
    ++depth_;
    try {
        o->serialize(*this);
    } catch (...) {
        // Each open level restores the depth, logs and closes its own form before rethrowing, so
        // one failure is logged from the innermost object outwards.
        --depth_;
        log(log_level::error, "Error occurred while serializing object %s", o->describe());
        encoder_->end_inline_object();
        throw;
    }
    --depth_;
    encoder_->end_inline_object();
    return *this;
}

void object_writer::write_bytes(const void* bytes, std::int32_t count)
{
    encoder_->write_bytes(static_cast<const std::uint8_t*>(bytes), count);
}

void object_writer::write_class_id(const serializable* object) { encoder_->write_qstring(get_class_id(object)); }

void object_writer::finish()
{
    encoder_->finish();
    // Appended, so what the target already held stays in front.
    target_ += encoder_->result();
}

} // namespace corvane

#pragma once
// Value streams: trees of plain values written and read through an abstract
// encoder and decoder, with two encodings (kvss binary, JSON). A stream is a
// sequence of elements; an array is begin_array, its elements, end_array; an
// object is begin_object, then key string and value for each member, then
// end_object. Encoders do not check this grammar; decoders check what each
// read needs.

#include "serialization/limits.hpp"
#include "serialization/value.hpp"
#include "util/qstring.hpp"

#include <boost/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::sser {

// Writing side of one encoding.
class encoder : public boost::intrusive_ref_counter<encoder, boost::thread_safe_counter> {
public:
    virtual ~encoder();

    virtual void write_string(const qstring& s) = 0;
    // Interns the text, then writes it as above.
    void write_string(const std::string& s) { write_string(qstring(s)); }
    virtual void write_bool(bool b) = 0;
    virtual void write_null() = 0;
    // A real number; only JSON has one.
    virtual void write_double(double d) = 0;
    virtual void write_int64(std::int64_t i) = 0;
    virtual void write_uint64(std::uint64_t u) = 0;
    // count: the number of members or elements, or -1; a hint only.
    virtual void begin_object(std::int32_t count) = 0;
    virtual void end_object() = 0;
    virtual void begin_array(std::int32_t count) = 0;
    virtual void end_array() = 0;
    // Everything written so far.
    virtual std::string result() const = 0;
};

// Reading side of one encoding. Every error goes through fail.
class decoder : public boost::intrusive_ref_counter<decoder, boost::thread_safe_counter> {
public:
    virtual ~decoder();

    // The kind of the next element; consumes nothing.
    virtual element_kind peek() = 0;
    virtual std::int64_t read_int64() = 0;
    virtual std::uint64_t read_uint64() = 0;
    virtual std::string read_string() = 0;
    // read_string, interned; encodings that keep interned strings override it.
    virtual qstring read_qstring();
    virtual bool read_bool() = 0;
    virtual void begin_object() = 0;
    virtual void end_object() = 0;
    virtual void begin_array() = 0;
    virtual void end_array() = 0;
    // Consumes one whole element, a container with everything in it.
    virtual void skip() = 0;
    // Throws corvane::parse_error with the message and the decoder's place.
    [[noreturn]] virtual void fail(const std::string& message) const = 0;
};

// The format number of JSON for writer and transcode; every other number is kvss.
constexpr int json_format = 1;
constexpr int kvss_format = 0;

class writer {
public:
    explicit writer(int format);

    // A document is an array whose first two elements are its type and version.
    void begin_document(const qstring& type, std::int32_t version);
    void end_document();

    writer& operator<<(null_value);
    writer& operator<<(bool b);
    writer& operator<<(const qstring& s);
    writer& operator<<(const std::string& s);
    // A null pointer writes the empty string.
    writer& operator<<(const char* s);
    writer& operator<<(const value& v);

    std::string result() const { return encoder_->result(); }
    encoder& get_encoder() const { return *encoder_; }
    const qstring& type() const { return type_; }
    std::int32_t version() const { return version_; }

private:
    void write_value(const value& v);

    boost::intrusive_ptr<encoder> encoder_;
    qstring type_;
    std::int32_t version_ = 0;
};

class reader {
public:
    // kvss when the data begins with the signature's first byte, else JSON.
    // Empty data gives a reader at the end, whose reads fail with "Expected value.".
    explicit reader(const std::string& data);

    // Reads the document's opening, its type and version; fails with "Invalid
    // document type." when an expected type is given and differs.
    void begin_document(const qstring& expected_type);
    // Passes over the rest of the document unread, then its end.
    void end_document();

    reader& operator>>(null_value&);
    reader& operator>>(bool& b);
    reader& operator>>(qstring& s);
    reader& operator>>(std::string& s);
    // On failure the target keeps its previous content.
    reader& operator>>(value& v);

    decoder& get_decoder() const { return *decoder_; }
    const qstring& type() const { return type_; }
    std::int32_t version() const { return version_; }

private:
    void read_value(value& v, int depth);

    boost::intrusive_ptr<decoder> decoder_;
    // Elements and members of the containers being read, so that each container
    // is allocated once, at its full size.
    std::vector<value> elements_;
    std::vector<std::pair<qstring, value>> members_;
    qstring type_;
    std::int32_t version_ = 0;
};

// The data read as by a reader and written again in the format; every
// top-level element up to the end of the data, no document interpreted.
std::string transcode(const std::string& data, int format);

} // namespace corvane::sser

#pragma once
// JSON, the text encoding of the value streams. The encoder writes indented,
// pure-ASCII JSON, one member or element per line; the decoder reads
// tolerantly: separators may be missing or swapped, "#", "//" and "/* */"
// comments are skipped, integers may be written 0x10 or 4k, and one whose
// value needs more than 64 bits is a parse error. Real numbers can be written
// but are no element kind, so they do not read back.

#include "serialization/intern_cache.hpp"
#include "serialization/output_buffer.hpp"
#include "serialization/text_scanner.hpp"
#include "serialization/value_stream.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::sser {

class json_encoder : public encoder {
public:
    using encoder::write_string;
    // Throws utfcpp's errors when the text is not valid UTF-8; what was written
    // before stays.
    void write_string(const qstring& s) override;
    void write_bool(bool b) override;
    void write_null() override;
    // As a stream writes a double by default: 6 significant digits.
    void write_double(double d) override;
    void write_int64(std::int64_t i) override;
    void write_uint64(std::uint64_t u) override;
    void begin_object(std::int32_t count) override;
    void end_object() override;
    void begin_array(std::int32_t count) override;
    void end_array() override;
    std::string result() const override { return out_.str(); }

private:
    // The separator, line break and indentation before an element.
    void begin_item();
    void close(char closer);
    void indent(std::size_t levels);

    serialization_detail::output_buffer out_;
    // The open containers, innermost last: true for an object.
    std::vector<bool> kinds_;
    bool in_object_ = false;
    bool first_ = true;
    bool key_next_ = false;
};

class json_decoder : public decoder {
public:
    explicit json_decoder(std::string text);

    element_kind peek() override;
    std::int64_t read_int64() override;
    std::uint64_t read_uint64() override;
    std::string read_string() override;
    qstring read_qstring() override;
    bool read_bool() override;
    void begin_object() override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;
    void skip() override;
    // A parse_error at the current token: file "<string>", its line and column.
    [[noreturn]] void fail(const std::string& message) const final;

private:
    // Consumes one "," or, failing that, one ":".
    void skip_separator();
    void skip_element(int depth);

    // Sized by the text, so built before the scanner takes the text over.
    serialization_detail::intern_cache strings_;
    // Reads move the scanner; fail, a const operation, only looks.
    mutable serialization_detail::text_scanner scanner_;
};

} // namespace corvane::sser

#pragma once
// The text object encoding, the readable form of the object streams: one item
// per line, two spaces of indentation per open array or inline object, every
// item closed by a comma. A stream with id x holding object 0 of class pt with
// the members a = 1 and b = 'q':
//   [
//     'x',
//     138,
//     &0 "pt"(
//       :a 1,
//       :b 'q',
//     ),
//   ],
// qstrings stand in single quotes, static object names in double quotes, both
// with every byte outside 32..126 escaped (\n, \Xhh), so any bytes survive.

#include "serialization/decoder.hpp"
#include "serialization/encoder.hpp"
#include "serialization/text_scanner.hpp"

#include <string>

namespace corvane::serialization_detail {

// The quoted form of a text in the core lexer's byte mode: the quote character
// and the backslash escaped, line feed as \n, bytes 32 to 126 as themselves,
// every other byte as \Xhh.
void append_byte_quoted(std::string& out, const std::string& text, char quote);

class text_encoder : public encoder {
public:
    // Starts with the header: the opening bracket, the id and the version.
    text_encoder(const qstring& stream_id, std::int32_t version);

    // Names are written unquoted; only words (letters, digits, "_") read back.
    void write_name(const qstring& name) override;
    void write_qstring(const qstring& s) override;
    void write_bool(bool b) override;
    // 17 significant digits (1 for 1.0), "nan", "-nan", "inf" or "-inf".
    void write_double(double d) override;
    void write_int64(std::int64_t i) override;
    void write_uint64(std::uint64_t u) override;
    void write_null() override;
    void write_string(const qstring& s) override;
    void write_object_reference(std::int32_t number) override;
    void begin_inline_object(std::int32_t number, const qstring& class_id) override;
    void end_inline_object() override;
    void begin_array() override;
    void end_array() override;
    void finish() override;
    std::string result() const override { return out_; }
    void write_byte(std::uint8_t b) override;

private:
    // The indentation, unless the item continues a name's line.
    void item_start();
    void close(const char* closer);

    std::string out_;
    std::int32_t depth_ = 0;
    bool after_name_ = false;
};

class text_decoder : public decoder {
public:
    // Reads the header; the id must be the expected one.
    text_decoder(std::string data, const qstring& expected_id);

    void expect_name(const qstring& name) override;
    qstring read_name() override;
    // The empty qstring when the next tokens are not a colon and a word.
    qstring peek_name() override;
    qstring read_qstring() override;
    bool read_bool() override;
    std::int64_t read_int64() override;
    std::uint64_t read_uint64() override;
    double read_double() override;
    void finish() override;
    // A parse_error at the current token: file "<string>", its line and column.
    [[noreturn]] void fail(const std::string& message) const final;
    void read_null() override;
    qstring read_string() override;
    std::int32_t read_object_reference() override;
    // Fails with "Invalid object number" when the stream gives another number.
    qstring begin_inline_object(std::int32_t number) override;
    void end_inline_object() override;
    void begin_array() override;
    void end_array() override;
    std::int32_t version() const override { return version_; }

    bool is_null() override { return scanner_.peek_keyword("null"); }
    bool is_string() override;
    bool is_object_reference() override { return scanner_.peek_symbol("*"); }
    bool is_inline_object() override { return scanner_.peek_symbol("&"); }
    bool is_array() override { return scanner_.peek_symbol("["); }
    bool is_name() override { return scanner_.peek_symbol(":"); }
    bool is_qstring() override;
    bool is_integer() override { return scanner_.is_integer(); }
    bool is_bool() override { return scanner_.peek_keyword("true") || scanner_.peek_keyword("false"); }
    bool is_double() override { return scanner_.is_number(); }
    bool at_end() override { return scanner_.at_end() || scanner_.peek_symbol(")") || scanner_.peek_symbol("]"); }

private:
    // Consumes one "," or, failing that, one ":".
    void item_end();
    // Fails with "Access past end of line" when no token is left.
    token_kind current_kind();

    // Reads move the scanner; fail, a const operation, only looks.
    mutable text_scanner scanner_;
    std::int32_t version_ = 0;
};

} // namespace corvane::serialization_detail

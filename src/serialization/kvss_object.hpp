#pragma once
// The kvss object encoding, the binary form of the object streams. It shares
// the signature, integer items and string table of kvss_codec.hpp, with three
// string kinds: 0 qstring values, 1 member names, 2 static object names.
//
//   stream:  signature, F3, stream id (string kind 0), 81 8A (version 138),
//            the values, FF
//   E3 n     object reference        F6 id ... FF  inline object (class id kind 0)
//   E4 e m   positive finite real    E5 e m        negative finite real
//            (e: binary exponent as an integer item; m: the 64-bit mantissa
//            with its bytes reversed, as an unsigned integer item)
//   E8 8 bytes  real as its IEEE-754 pattern, most significant first (read only)
//   F0 null  F1 false  F2 true  F3 array  F7 +inf  F8 -inf  F9 +0.0  FA -0.0
//   FB NaN   FF end of array or inline object

#include "serialization/decoder.hpp"
#include "serialization/encoder.hpp"
#include "serialization/kvss_codec.hpp"

namespace corvane::serialization_detail {

class kvss_encoder : public encoder {
public:
    // Starts with the header: signature, top-level array, id and version.
    kvss_encoder(const qstring& stream_id, std::int32_t version);

    void write_name(const qstring& name) override;
    void write_qstring(const qstring& s) override;
    void write_bool(bool b) override;
    void write_double(double d) override;
    void write_int64(std::int64_t i) override;
    void write_uint64(std::uint64_t u) override;
    void write_null() override;
    void write_string(const qstring& s) override;
    void write_object_reference(std::int32_t number) override;
    // The object number is not written: it follows from the order of full forms.
    void begin_inline_object(std::int32_t number, const qstring& class_id) override;
    void end_inline_object() override;
    void begin_array() override;
    void end_array() override;
    void finish() override;
    std::string result() const override { return bytes_; }
    void write_byte(std::uint8_t b) override;

private:
    std::string bytes_;
    kvss::string_table_writer strings_;
};

class kvss_decoder : public decoder, private kvss::failure_sink {
public:
    // Copies the data and reads the header; the id must be the expected one.
    kvss_decoder(std::string data, const qstring& expected_id);

    void expect_name(const qstring& name) override;
    qstring read_name() override;
    // The name is read and then given back, the string table included.
    qstring peek_name() override;
    qstring read_qstring() override;
    bool read_bool() override;
    std::int64_t read_int64() override;
    std::uint64_t read_uint64() override;
    double read_double() override;
    void finish() override;
    // A parse_error with the stream position and the message.
    [[noreturn]] void fail(const std::string& message) const final;
    void read_null() override;
    qstring read_string() override;
    std::int32_t read_object_reference() override;
    // The number is not in the stream and is not checked.
    qstring begin_inline_object(std::int32_t number) override;
    void end_inline_object() override;
    void begin_array() override;
    void end_array() override;
    std::int32_t version() const override { return version_; }

    bool is_null() override { return next_is(0xF0, 0xF0); }
    bool is_string() override { return next_is(0xC0, 0xCF) || next_is(0xE2, 0xE2); }
    bool is_object_reference() override { return next_is(0xE3, 0xE3); }
    bool is_inline_object() override { return next_is(0xF6, 0xF6); }
    bool is_array() override { return next_is(0xF3, 0xF3); }
    bool is_name() override { return next_is(0xB0, 0xBF) || next_is(0xE1, 0xE1); }
    bool is_qstring() override { return next_is(0xA0, 0xAF) || next_is(0xE0, 0xE0); }
    bool is_integer() override { return next_is(0x00, 0x9F); }
    bool is_bool() override { return next_is(0xF1, 0xF2); }
    bool is_double() override;
    bool at_end() override { return input_.at_end() || input_.next_byte() == 0xFF; }

    std::size_t position() const noexcept { return input_.position(); }

private:
    bool next_is(std::uint8_t first, std::uint8_t last) const
    {
        return !input_.at_end() && input_.next_byte() >= first && input_.next_byte() <= last;
    }
    void expect_byte(std::uint8_t byte, const char* message);

    kvss::input input_;
    std::int32_t version_ = 0;
};

} // namespace corvane::serialization_detail

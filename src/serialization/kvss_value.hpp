#pragma once
// kvss, the compact binary encoding of the value streams (layout in
// kvss_codec.hpp). Value items beyond the shared integer and string items:
//   E0 idx  string repeated        F0  null       F1 false     F2 true
//   F3      array opening          F4  object opening (key, value, ...)
//   FF      end marker, closing the innermost array or object
// There is no real-number item.

#include "serialization/kvss_codec.hpp"
#include "serialization/value_stream.hpp"

#include <cstdint>
#include <string>

namespace corvane::sser {

class kvss_encoder : public encoder {
public:
    // Starts with the signature.
    kvss_encoder();

    using encoder::write_string;
    void write_string(const qstring& s) override;
    void write_bool(bool b) override;
    void write_null() override;
    // Writes nothing: the encoding has no real numbers.
    void write_double(double d) override;
    void write_int64(std::int64_t i) override;
    void write_uint64(std::uint64_t u) override;
    void begin_object(std::int32_t count) override;
    void end_object() override;
    void begin_array(std::int32_t count) override;
    void end_array() override;
    std::string result() const override { return bytes_; }

private:
    std::string bytes_;
    kvss::string_table_writer strings_;
};

class kvss_decoder : public decoder, private kvss::failure_sink {
public:
    // Copies the data and checks the signature.
    explicit kvss_decoder(std::string data);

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
    // A parse_error with the stream position, the item count as its line, and the message.
    [[noreturn]] void fail(const std::string& message) const final;

    std::size_t position() const noexcept { return input_.position(); }
    std::uint64_t item_count() const noexcept { return item_count_; }

private:
    void expect_byte(std::uint8_t byte, const char* message);
    // Passes over one item; returns the number of elements, openings and end
    // markers it held.
    std::uint64_t skip_item(int depth);

    kvss::input input_;
    std::uint64_t item_count_ = 0;
};

} // namespace corvane::sser

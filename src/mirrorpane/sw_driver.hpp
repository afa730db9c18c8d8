#pragma once
// The "software" display driver draws into the window's SDL surface with the
// software drawing functions (its factory registers itself). This header
// holds the small shared colour palette that goes with it.

#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <array>
#include <cstdint>

namespace corvane::mirrorpane {

// The step of the software driver's reflection animation: process-wide,
// advanced by every reflection drawn (tests set it).
int& sw_reflection_phase();

// 256 colours shared between copies (atomic count), copied on the first
// write through a copy whose table is shared.
class palette {
public:
    // The grey ramp: entry i is 0x00iiiiii.
    palette();
    explicit palette(const std::array<std::uint32_t, 256>& colours);

    std::uint32_t operator[](int index) const { return table_->colours[std::size_t(index & 255)]; }
    // Write access to one entry; copies the table first when it is shared.
    std::uint32_t& at(int index);
    // Gives this palette its own table when it is shared.
    void detach();
    // Copies sharing this palette's table, this one included.
    long use_count() const { return long(table_->use_count()); }

private:
    struct table : boost::intrusive_ref_counter<table, boost::thread_safe_counter> {
        std::array<std::uint32_t, 256> colours;
    };
    boost::intrusive_ptr<table> table_;
};

} // namespace corvane::mirrorpane

#pragma once
// The reading side of one object-stream encoding, as the object reader sees it.

#include <boost/smart_ptr/intrusive_ref_counter.hpp>
#include <string>

namespace corvane::serialization_detail {

class decoder : public boost::intrusive_ref_counter<decoder, boost::thread_safe_counter> {
public:
    virtual ~decoder();
    // Throws corvane::parse_error with the message, located at the current read position.
    [[noreturn]] virtual void fail(const std::string& message) const = 0;
};

} // namespace corvane::serialization_detail

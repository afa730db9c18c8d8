#pragma once
// A stream buffer over bytes in memory that counts its seeks: a packed
// archive seeks once for each read of a member's stored bytes, so that a test
// tells what of a member was read, and when.

#include <ios>
#include <sstream>
#include <string>

namespace corvane::test {

class seek_counting_buf : public std::stringbuf {
public:
    seek_counting_buf(const std::string& bytes, int& seeks) : std::stringbuf(bytes, std::ios::in), seeks_(seeks) {}

protected:
    pos_type seekpos(pos_type at, std::ios_base::openmode which) override
    {
        ++seeks_;
        return std::stringbuf::seekpos(at, which);
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        ++seeks_;
        return std::stringbuf::seekoff(off, dir, which);
    }

private:
    int& seeks_;
};

} // namespace corvane::test

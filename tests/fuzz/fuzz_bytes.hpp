#pragma once
// The fuzzer's input read as a stream of choices; past its end every read is 0,
// so any input makes a complete case.

#include <cstddef>
#include <cstdint>

class fuzz_bytes {
public:
    fuzz_bytes(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    bool empty() const { return i_ >= n_; }
    std::uint8_t u8() { return i_ < n_ ? d_[i_++] : 0; }
    std::uint32_t u32()
    {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = v << 8 | u8();
        return v;
    }
    // A value in [lo, hi].
    int in(int lo, int hi) { return lo + int(u8() % std::uint32_t(hi - lo + 1)); }

private:
    const std::uint8_t* d_;
    std::size_t n_, i_ = 0;
};

#pragma once
// Small helpers shared by the fuzz targets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace gx::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A property that must hold for every input; a broken one is a finding, so it aborts and the
// fuzzer keeps the input.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

#define GX_FUZZ_CHECK(cond)                     \
    do {                                        \
        if (!(cond)) ::gx::fuzz::broken(#cond); \
    } while (0)

// Takes the input apart in order: single bytes and length-prefixed pieces, so that one input
// can describe several values while staying easy for the fuzzer to mutate.
class Pieces {
public:
    Pieces(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A piece of at most 255 bytes, its length in the first byte.
    std::string_view piece() {
        std::size_t n = byte();
        n = n < size_ - pos_ ? n : size_ - pos_;
        std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    std::string_view rest() {
        std::string_view s(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace gx::fuzz

// Eight bytes at a time: which of them are the digits '0' to '9'. Shared by the scanners of
// copied texts, which can be whole log files.
#pragma once

#include <cstdint>
#include <cstring>

namespace digit_words {

using Word = std::uint64_t;
constexpr Word kOnes = ~Word(0) / 255;  // 0x0101...01
constexpr Word kHigh = kOnes * 128;     // 0x8080...80
constexpr Word kLow7 = kOnes * 127;     // 0x7F7F...7F

inline Word load(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The high bit of each byte of `w` that is '0' to '9', and no other bit. Each byte is handled on
// its low seven bits, so nothing carries into its neighbour; the last term drops bytes from 128
// up, which are never digits whatever the code page makes of them.
inline Word digit_bytes(Word w) {
    Word low = w & kLow7;
    Word below_colon = kOnes * (127 + ':') - low;  // high bit set while low < ':'
    Word above_slash = low + kOnes * (127 - '/');  // high bit set while low > '/'
    return below_colon & above_slash & ~w & kHigh;
}

// How many bytes digit_bytes() marked: the multiplication sums the bytes into the top one.
inline std::size_t count_marked(Word marks) { return static_cast<std::size_t>(((marks >> 7) * kOnes) >> 56); }

}  // namespace digit_words

// How much of a text a message box shows. A box grows with its text: a peer's megabyte-long
// message made a box far taller than any screen, its OK button out of reach.
#pragma once

#include <cstddef>

constexpr std::size_t kBoxTextChars = 500;  // characters shown at most
constexpr std::size_t kBoxTextLines = 20;   // lines shown at most

// Where a text of `n` code units must be cut to stay within both limits, or `n` when it fits.
// A UTF-16 surrogate pair or a UTF-8 sequence is never split: the cut moves before it.
template <class Char>
std::size_t box_text_cut(const Char* s, std::size_t n) {
    auto continues = [](Char c) {
        auto u = static_cast<unsigned long>(c);
        return sizeof(Char) == 1 ? (u & 0xC0) == 0x80 : (u >= 0xDC00 && u <= 0xDFFF);
    };
    std::size_t chars = 0, lines = 1;
    for (std::size_t i = 0; i < n; ++i) {
        if (continues(s[i])) continue;
        if (chars == kBoxTextChars || (s[i] == '\n' && lines == kBoxTextLines)) return i;
        ++chars;
        if (s[i] == '\n') ++lines;
    }
    return n;
}

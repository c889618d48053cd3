#include "capture/number_field.h"

#include <cstdint>
#include <cstring>
#include <functional>

#include "capture/digit_words.h"

bool is_digit(char c) { return c >= '0' && c <= '9'; }

namespace {

using namespace digit_words;

// A copied text can be a whole log file, so it is scanned eight bytes at a time: once to count
// its digits, once to copy them into storage of exactly that size. Appending byte by byte is
// about ten times slower on a long run of digits.
std::size_t count_digits(const char* p, const char* end) {
    std::size_t n = 0;
    for (; end - p >= 8; p += 8) n += count_marked(digit_bytes(load(p)));
    for (; p < end; ++p) n += is_digit(*p);
    return n;
}

// Copies the digits of [p, end) to `out`, which has room for them and one byte more: a word
// that mixes digits and other bytes is copied byte by byte without branching, so each byte is
// stored and only a digit moves the write position on.
void copy_digits(const char* p, const char* end, char* out) {
    for (; end - p >= 8; p += 8) {
        Word marks = digit_bytes(load(p));
        if (marks == 0) continue;
        if (marks == kHigh) {
            std::memcpy(out, p, 8);
            out += 8;
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            *out = p[i];
            out += is_digit(p[i]);
        }
    }
    for (; p < end; ++p) {
        *out = *p;
        out += is_digit(*p);
    }
}

// Whether `p` lies in the storage of `s`, its terminating NUL included.
bool points_into(const char* p, const std::string& s) {
    std::less_equal<const char*> le;
    std::less<const char*> lt;
    return le(s.data(), p) && lt(p, s.data() + s.capacity() + 1);
}

}  // namespace

bool extract_digits(const char* text, std::string& target) {
    // The text's end and its digits are found a block at a time, so that a text with more
    // digits than any number is given up on as soon as that shows, however long the rest is.
    constexpr std::size_t kBlock = 4096;
    const char* end = text;
    std::size_t count = 0;
    for (;;) {
        std::size_t n = strnlen(end, kBlock);
        count += count_digits(end, end + n);
        end += n;
        if (count > kMaxNumberDigits) return false;
        if (n < kBlock) break;
    }
    if (count == 0) return false;
    if (count + 1 > target.capacity() || points_into(text, target)) {
        // Too small, or the text lies in the target's own storage (the caller passed
        // the number's own text) and must be read whole before that storage is rewritten.
        std::string fresh(count + 1, '\0');
        copy_digits(text, end, &fresh[0]);
        fresh.resize(count);
        target.swap(fresh);
        return true;
    }
    // The old number's storage is big enough: it is overwritten without allocating, so nothing
    // can fail halfway and leave a partly written number.
    target.resize(count + 1);
    copy_digits(text, end, &target[0]);
    target.resize(count);
    return true;
}

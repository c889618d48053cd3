#include "common/text.h"

#include <cstdint>

std::string replace_all(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out += to;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string hide_secret(const std::string& text, const std::string& secret) {
    return replace_all(text, secret, "****");
}

std::string shell_word(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789_./+,:@%=-") == std::string::npos;
    return plain ? text : "'" + replace_all(text, "'", "'\\''") + "'";
}

std::string change_file_ext(const std::string& path, const std::string& ext) {
    size_t name_start = path.find_last_of("/\\:");
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < name_start) return path + ext;
    return path.substr(0, dot) + ext;
}

std::string native_text(const char* utf8) {
#if defined(_WIN32)
    static const struct {
        const char* utf8;
        char ansi;
    } kLetters[] = {{"\xE2\x80\xA6", '\x85'}, {"\xE2\x80\x94", '\x97'}, {"\xC3\xA4", '\xE4'}, {"\xC3\xB6", '\xF6'},
                    {"\xC3\xBC", '\xFC'},     {"\xC3\x84", '\xC4'}, {"\xC3\x96", '\xD6'},
                    {"\xC3\x9C", '\xDC'},     {"\xC3\x9F", '\xDF'}};
    std::string text = utf8;
    for (const auto& letter : kLetters) text = replace_all(text, letter.utf8, std::string(1, letter.ansi));
    return text;
#else
    return utf8;
#endif
}

namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F (0 where the code page has none); from
// 0xA0 on it is Latin-1.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character at `i` of well-formed UTF-8, and the index after it.
[[maybe_unused]] std::uint32_t next_char(const std::string& s, std::size_t& i) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
    std::uint32_t c = b(i);
    if (c < 0x80) {
        i += 1;
        return c;
    }
    if (c < 0xE0) {
        c = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
        i += 2;
        return c;
    }
    if (c < 0xF0) {
        c = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
        i += 3;
        return c;
    }
    c = ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
    i += 4;
    return c;
}

}  // namespace

bool valid_utf8(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the range of the byte after the first
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) lo = 0xA0;  // overlong
            if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) lo = 0x90;  // overlong
            if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
        } else {
            return false;
        }
        if (end - p <= more) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int k = 2; k <= more; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF) return false;
        p += more + 1;
    }
    return true;
}

std::string utf8_from_cp1252(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else if (b < 0xA0) {
            append_utf8(out, kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : 0xFFFD);
        } else {
            append_utf8(out, b);
        }
    }
    return out;
}

std::string native_from_utf8(const std::string& utf8) {
#if defined(_WIN32)
    if (!valid_utf8(utf8)) return utf8;
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::uint32_t c = next_char(utf8, i);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        std::size_t b = 0;
        while (b < 32 && kCp1252High[b] != c) ++b;
        out += b < 32 ? static_cast<char>(0x80 + b) : '?';
    }
    return out;
#else
    return utf8;
#endif
}

namespace {

// The length of the well-formed UTF-8 character at `i`, or 0 where the byte there starts none.
std::size_t utf8_length_at(const std::string& s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t more = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() - i <= more || b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k <= more; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return more + 1;
}

// Characters that change how the text around them is shown rather than showing themselves.
bool hidden_control(std::uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string plain_utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8_length_at(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for this byte alone: the rest still reads as written
            ++i;
            continue;
        }
        std::size_t after = i;
        const std::uint32_t c = next_char(bytes, after);
        if (!hidden_control(c)) out.append(bytes, i, length);
        i += length;
    }
    return out;
}

std::string plain_native(const std::string& native) {
#if defined(_WIN32)
    return native;
#else
    return plain_utf8(native);
#endif
}

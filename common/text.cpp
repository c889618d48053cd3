#include "common/text.h"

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

#include "common/fingerprint.h"

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Colons either between every pair or nowhere: a colon elsewhere means a digit was lost or
// doubled while copying, and such a pin would be refused at the first connection anyway.
bool parse_fingerprint(const std::string& text, std::string& bytes) {
    const bool colons = text.size() == 32 * 3 - 1;
    if (!colons && text.size() != 64) return false;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += colons ? 3 : 2) {
        const int high = hex_value(text[i]), low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) return false;
        if (colons && i + 2 < text.size() && text[i + 2] != ':') return false;
        out += static_cast<char>(high * 16 + low);
    }
    bytes = out;
    return true;
}

std::string fingerprint_text(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes) {
        if (!text.empty()) text += ':';
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

/*
 * Fills a caller's number into the configured lookup address, escaping only the number and leaving
 * the rest as written.
 */
#include "calls/caller_lookup.h"

#include "common/text.h"

namespace {

// Every byte but the unreserved characters of an address (RFC 3986, 2.3) as %XX.
std::string percent_encoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // Unsigned, since a plain char may be negative from 0x80 up and would then index outside
        // kHex.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            // High half first: "+" is 0x2B, so it becomes "%2B".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string lookup_address(const std::string& lookup_url, const std::string& number) {
    return replace_all(lookup_url, "$NUMBER", percent_encoded(number));
}

#include "capture/number_rules.h"

#include <cstring>

#include "capture/digit_words.h"
#include "capture/number_field.h"

namespace {

using namespace digit_words;

constexpr int kMinPhoneDigits = 3;
constexpr int kMaxPhoneDigits = 20;
constexpr int kMaxJoiners = 3;  // ") " and " - " join; more is no longer one number

bool starts_with(const std::string& s, const std::string& prefix) {
    return !prefix.empty() && s.size() > prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The length of the blank at `p` (before `end`), or 0: ASCII blanks, the no-break space of the
// Windows code page, and in UTF-8 the no-break, figure, thin, narrow no-break and ideographic
// spaces.
int blank_at(const unsigned char* p, const unsigned char* end) {
    if (*p == ' ' || *p == '\t' || *p == 0xA0) return 1;
    if (end - p >= 2 && p[0] == 0xC2 && p[1] == 0xA0) return 2;
    if (end - p >= 3 && p[0] == 0xE2 && p[1] == 0x80 && ((p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xAF)) return 3;
    if (end - p >= 3 && p[0] == 0xE3 && p[1] == 0x80 && p[2] == 0x80) return 3;
    return 0;
}

// The length of the joiner at `p`, or 0: a blank, "-", "/", ".", "(", ")", and the Unicode
// hyphens and dashes (UTF-8, and the en dash of the Windows code page).
int joiner_at(const unsigned char* p, const unsigned char* end) {
    switch (*p) {
    case '-': case '/': case '.': case '(': case ')': case 0x96:
        return 1;
    default:
        break;
    }
    if (end - p >= 3 && p[0] == 0xE2 && p[1] == 0x80 && p[2] >= 0x90 && p[2] <= 0x93) return 3;
    return blank_at(p, end);
}

// Whether a "+" stands right before `first`, blanks between allowed.
bool plus_before(const unsigned char* begin, const unsigned char* first) {
    const unsigned char* p = first;
    while (p > begin) {
        const unsigned char* q = p - 1;
        // Step back over one blank: up to three bytes form one, the longest reading first (the
        // last byte of a UTF-8 no-break space reads as the Windows code page's on its own).
        int n = 0;
        for (int len = 3; len >= 1 && !n; --len)
            if (p - len >= begin && blank_at(p - len, first) == len) n = len;
        if (n == 0) return *q == '+';
        p -= n;
    }
    return false;
}

// The first digit at or after `p`, or `end`: eight bytes at a time past text without digits.
const unsigned char* next_digit(const unsigned char* p, const unsigned char* end) {
    for (; end - p >= 8; p += 8) {
        Word marks = digit_bytes(load(reinterpret_cast<const char*>(p)));
        if (marks) {
            while (!is_digit(static_cast<char>(*p))) ++p;
            return p;
        }
    }
    while (p < end && !is_digit(static_cast<char>(*p))) ++p;
    return p;
}

}  // namespace

bool take_all_digits(const char* text, FoundNumber& out) {
    std::string digits;
    if (!extract_digits(text, digits)) return false;
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    const auto* first = next_digit(begin, begin + std::strlen(text));
    out.digits = std::move(digits);
    out.plus = plus_before(begin, first);
    return true;
}

bool pick_phone_number(const char* text, FoundNumber& out) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    const auto* end = begin + std::strlen(text);
    const unsigned char* best = nullptr;
    int best_digits = 0;
    char digits[kMaxPhoneDigits];
    FoundNumber found;

    for (const unsigned char* p = next_digit(begin, end); p < end; p = next_digit(p, end)) {
        const unsigned char* first = p;
        int count = 0;
        for (;;) {
            // A run of digits: whole words of them at once, as a long run must be read to its end.
            while (end - p >= 8 && digit_bytes(load(reinterpret_cast<const char*>(p))) == kHigh) {
                for (int i = 0; i < 8; ++i, ++count)
                    if (count < kMaxPhoneDigits) digits[count] = static_cast<char>(p[i]);
                p += 8;
            }
            while (p < end && is_digit(static_cast<char>(*p))) {
                if (count < kMaxPhoneDigits) digits[count] = static_cast<char>(*p);
                ++count;
                ++p;
            }
            // Joiners, then more digits of the same number.
            const unsigned char* q = p;
            int joiners = 0;
            for (int n; q < end && joiners < kMaxJoiners && (n = joiner_at(q, end)) > 0; q += n) ++joiners;
            if (joiners == 0 || q >= end || !is_digit(static_cast<char>(*q))) break;
            p = q;
        }
        if (count >= kMinPhoneDigits && count <= kMaxPhoneDigits && count > best_digits) {
            best = first;
            best_digits = count;
            found.digits.assign(digits, static_cast<size_t>(count));
            // Nothing longer can follow: the answer cannot change any more.
            if (count == kMaxPhoneDigits) break;
        }
    }
    if (!best) return false;
    found.plus = plus_before(begin, best);
    out = std::move(found);
    return true;
}

std::string dial_form(const FoundNumber& number, const DialRules& rules) {
    std::string n = number.digits;
    bool international = number.plus;
    if (number.plus && !rules.international_prefix.empty()) n = rules.international_prefix + n;
    if (!rules.country_code.empty() && !rules.national_prefix.empty()) {
        // The own country's code after a "+", or after the international prefix.
        const std::string own = international && rules.international_prefix.empty()
                                    ? rules.country_code
                                    : rules.international_prefix + rules.country_code;
        if ((international || !rules.international_prefix.empty()) && starts_with(n, own))
            n = rules.national_prefix + n.substr(own.size());
    }
    if (!rules.outside_line.empty() && n.size() > static_cast<size_t>(rules.internal_length))
        n = rules.outside_line + n;
    return n;
}

std::string caller_key(const char* text, const DialRules& rules) {
    FoundNumber found;
    if (!take_all_digits(text, found)) return std::string();
    if (rules.outside_line.empty()) return dial_form(found, rules);
    DialRules without_line = rules;
    without_line.outside_line.clear();
    return dial_form(found, without_line);
}

std::string international_form(const char* text, const DialRules& rules) {
    FoundNumber found;
    if (!take_all_digits(text, found)) return std::string();
    const std::string& n = found.digits;
    if (found.plus) return "+" + n;
    if (starts_with(n, rules.international_prefix)) return "+" + n.substr(rules.international_prefix.size());
    // A number as short as an internal one is one, whatever digit it starts with.
    if (!rules.country_code.empty() && starts_with(n, rules.national_prefix) &&
        n.size() > static_cast<size_t>(rules.internal_length))
        return "+" + rules.country_code + n.substr(rules.national_prefix.size());
    return n;
}

std::string undialled(const std::string& dialled, const DialRules& rules) {
    const std::string& line = rules.outside_line;
    if (starts_with(dialled, line) && dialled.size() - line.size() > static_cast<size_t>(rules.internal_length))
        return dialled.substr(line.size());
    return dialled;
}

#include "capture/dial_link.h"

#include <cctype>
#include <cstring>

#include "texts/catalogue.h"

namespace {


bool starts_with_nocase(const std::string& s, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Browsers pass "+" as %2B and blanks as %20; a broken escape makes the text no number.
bool percent_decode(const std::string& in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        int hi = i + 1 < in.size() ? hex_value(in[i + 1]) : -1;
        int lo = i + 2 < in.size() ? hex_value(in[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// A number as written: an optional leading "+", digits, and the separators given; at least one
// digit and no more than a number has.
bool clean_number(const std::string& text, const char* separators, std::string& out) {
    out.clear();
    std::size_t i = 0;
    if (!text.empty() && text[0] == '+') {
        out += '+';
        i = 1;
    }
    std::size_t digits = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (is_digit(c)) {
            if (++digits > kMaxNumberDigits) return false;
            out += c;
        } else if (c == '\0' || !std::strchr(separators, c)) {
            return false;
        }
    }
    return digits > 0;
}

const char kTelSeparators[] = "-.()";
// Typed numbers (callto:, --dial, a bare argument) also carry blanks and slashes.
const char kTypedSeparators[] = "-.() /";

// RFC 3966 telephone-subscriber: number *(";" par). `text` is what follows "tel:".
bool tel_number(const std::string& text, std::string& out) {
    std::size_t semi = text.find(';');
    std::string raw;
    if (!percent_decode(text.substr(0, semi), raw)) return false;
    std::string context;
    while (semi != std::string::npos) {
        std::size_t next = text.find(';', semi + 1);
        std::string par = text.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
        semi = next;
        if (starts_with_nocase(par, "phone-context=")) {
            if (!percent_decode(par.substr(14), context) || context.empty()) return false;
        }
        // ext= and isub= (and any other parameter): the number itself is what is dialled.
    }
    if (!clean_number(raw, kTelSeparators, out)) return false;
    if (out[0] == '+') return true;  // global: a context would be wrong, and is ignored
    if (context.empty() || context[0] != '+') return true;  // local, at this PBX
    std::string prefix;
    if (!clean_number(context, kTelSeparators, prefix)) return false;
    out = prefix + out;
    return out.size() <= kMaxLinkNumberBytes;
}

bool typed_number(const std::string& text, std::string& out) {
    std::string raw;
    if (!percent_decode(text, raw)) return false;
    // A leading blank is common in pasted links; the "+" must still come first.
    std::size_t start = raw.find_first_not_of(' ');
    return start != std::string::npos && clean_number(raw.substr(start), kTypedSeparators, out);
}

bool sip_number(const std::string& text, std::string& out) {
    std::size_t at = text.find('@');
    if (at == std::string::npos) return false;  // only a host: nobody's number
    std::string user = text.substr(0, at);
    user = user.substr(0, user.find(':'));  // a password, should one be given
    return tel_number(user, out);
}

bool number_from(const std::string& arg, std::string& out) {
    if (starts_with_nocase(arg, "tel:")) return tel_number(arg.substr(4), out);
    if (starts_with_nocase(arg, "callto://")) {
        std::string rest = arg.substr(9);
        if (!rest.empty() && rest.back() == '/') rest.pop_back();
        return typed_number(rest, out);
    }
    if (starts_with_nocase(arg, "callto:")) return typed_number(arg.substr(7), out);
    if (starts_with_nocase(arg, "sips:")) return sip_number(arg.substr(5), out);
    if (starts_with_nocase(arg, "sip:")) return sip_number(arg.substr(4), out);
    return typed_number(arg, out);
}

// The argument as it may appear in a notice: short, and only printable ASCII.
std::string shown(const std::string& arg) {
    std::string out;
    for (std::size_t i = 0; i < arg.size() && i < 60; ++i) {
        const unsigned char c = static_cast<unsigned char>(arg[i]);
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    if (arg.size() > 60) out += "...";
    return out;
}

}  // namespace

std::string link_text_shown(const std::string& text) { return shown(text); }

namespace {

DialLink refuse(const std::string& arg) {
    DialLink link;
    link.given = true;
    link.refused = shown(arg);
    return link;
}

}  // namespace

std::string link_refusal_text(const DialLink& link, Language language) {
    return user_text(TextId::LinkNotANumber, language, {link.refused});
}

DialLink dial_link_from_args(const std::vector<std::string>& args) {
    if (args.empty()) return {};
    std::string arg;
    if (args[0] == "--dial") {
        if (args.size() != 2) return refuse(args.size() > 2 ? args[2] : "--dial");
        arg = args[1];
    } else if (args.size() == 1) {
        arg = args[0];
    } else {
        return refuse(args[1]);
    }
    DialLink link;
    if (arg.size() > kMaxLinkBytes || !number_from(arg, link.number)) return refuse(arg);
    link.given = link.usable = true;
    return link;
}

bool is_link_number(const char* data, std::size_t size) {
    if (!data || size == 0) return false;
    std::size_t i = data[0] == '+' ? 1 : 0;
    // The digits, not the bytes, are what the number field counts.
    if (i == size || size - i > kMaxNumberDigits) return false;
    for (; i < size; ++i) {
        if (!is_digit(data[i])) return false;
    }
    return true;
}

/*
 * Translates between hot key text and modifier bits with a virtual-key code, using the same tables
 * in both directions. Parsing splits the text at each plus sign, takes the last part as the key
 * and the parts before it as modifiers, and fills `out` only after every check has passed. Writing
 * follows the modifier table, so "shift + ctrl + d" is read as 0x0006 with 0x44 and comes back as
 * "Ctrl+Shift+D".
 */
#include "platform/hot_key.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Keys with a name of their own, by virtual-key code.
struct NamedKey {
    const char* name;
    unsigned vk;
};
constexpr NamedKey kNamedKeys[] = {
    {"Space", 0x20},  {"PageUp", 0x21}, {"PageDown", 0x22}, {"End", 0x23},   {"Home", 0x24},
    {"Left", 0x25},   {"Up", 0x26},     {"Right", 0x27},    {"Down", 0x28},  {"Insert", 0x2D},
    {"Delete", 0x2E}, {"Pause", 0x13},
};
constexpr unsigned kF1 = 0x70;
constexpr unsigned kF24 = 0x87;

struct NamedModifier {
    const char* name;
    unsigned bit;
};
// In the order the text names them.
constexpr NamedModifier kModifiers[] = {
    {"Ctrl", MOD_CONTROL}, {"Alt", MOD_ALT}, {"Shift", MOD_SHIFT}, {"Win", MOD_WIN},
};

bool same_word(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    // The casts matter: tolower is undefined for a negative char, which a non-ASCII byte can be.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    // A blank part becomes empty and matches no name, so "Ctrl++D" and "Ctrl+" are both refused.
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The key's code, or 0 when the program offers no such key.
unsigned key_code(const std::string& name) {
    // Letters and digits have their uppercase character as code: "d" gives 0x44.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return static_cast<unsigned>(std::toupper(static_cast<unsigned char>(name[0])));
    // A lone "F" was taken as a letter above, and no named key starts with F, so returning 0 from
    // here hides none.
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
        unsigned n = 0;
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
            n = n * 10 + static_cast<unsigned>(name[i] - '0');
        }
        // F12 gives 0x70 + 12 - 1 = 0x7B; "F05" and "F25" are refused.
        if (name[1] != '0' && n >= 1 && n <= 24) return kF1 + n - 1;
        return 0;
    }
    for (const NamedKey& k : kNamedKeys)
        if (same_word(name, k.name)) return k.vk;
    return 0;
}

std::string key_name(unsigned vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, static_cast<char>(vk));
    if (vk >= kF1 && vk <= kF24) return "F" + std::to_string(vk - kF1 + 1);
    for (const NamedKey& k : kNamedKeys)
        if (k.vk == vk) return k.name;
    return std::string();
}

}  // namespace

bool parse_hot_key(const std::string& text, HotKey& out) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        parts.push_back(trimmed(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start)));
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    HotKey key;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        unsigned bit = 0;
        for (const NamedModifier& m : kModifiers)
            if (same_word(parts[i], m.name)) bit = m.bit;
        if (!bit || (key.modifiers & bit)) return false;  // unknown, or named twice
        key.modifiers |= bit;
    }
    key.key = key_code(parts.back());
    if (!key.key) return false;
    // "F5" passes alone, while "Shift+D" does not.
    const bool function_key = key.key >= kF1 && key.key <= kF24;
    if (!function_key && !(key.modifiers & (MOD_CONTROL | MOD_ALT | MOD_WIN))) return false;
    out = key;
    return true;
}

std::string hot_key_text(const HotKey& key) {
    const std::string name = key_name(key.key);
    // Without a nameable key the modifiers are dropped too, so no text ends in a plus.
    if (name.empty()) return std::string();
    std::string text;
    for (const NamedModifier& m : kModifiers)
        if (key.modifiers & m.bit) text += std::string(m.name) + "+";
    return text + name;
}

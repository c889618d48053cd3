// A key combination that works whatever window has the focus, in the shape Windows gives it:
// modifier bits and a virtual-key code. Written in the settings file as "Ctrl+Alt+D".
#pragma once

#include <string>

// The modifiers, as RegisterHotKey takes them.
constexpr unsigned MOD_ALT = 0x0001;
constexpr unsigned MOD_CONTROL = 0x0002;
constexpr unsigned MOD_SHIFT = 0x0004;
constexpr unsigned MOD_WIN = 0x0008;

struct HotKey {
    unsigned modifiers = 0;  // MOD_* bits
    unsigned key = 0;        // a Windows virtual-key code: 'A'-'Z', '0'-'9', VK_F1 (0x70) to VK_F24, ...; 0 for none
    bool operator==(const HotKey& o) const { return modifiers == o.modifiers && key == o.key; }
    bool operator!=(const HotKey& o) const { return !(*this == o); }
    explicit operator bool() const { return key != 0; }
};

// Reads "Ctrl+Alt+D" (any case, modifiers in any order, blanks around the parts allowed): true
// with `out` filled when the text names one key of those the program offers and, unless it is a
// function key, at least one of Ctrl, Alt and Win; a key alone, or with Shift alone, would take
// a letter or a digit from the typing in every program.
bool parse_hot_key(const std::string& text, HotKey& out);

// The combination as the settings file holds it: "Ctrl+Alt+Shift+Win+D" in that order; "" for
// none.
std::string hot_key_text(const HotKey& key);

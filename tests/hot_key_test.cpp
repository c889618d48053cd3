// Key combinations as the settings file writes them, and the loader's and the window's rules for
// the hotkey setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hot_key.h"
#include "settings/settings_table.h"

namespace {

struct ParseRow {
    const char* name;
    std::string text;
    HotKey key;
    std::string written;  // how the file writes it back
};
void PrintTo(const ParseRow& r, std::ostream* os) { *os << r.name; }
class HotKeyText : public ::testing::TestWithParam<ParseRow> {};

TEST_P(HotKeyText, ReadsAndWritesBack) {
    HotKey key;
    ASSERT_TRUE(parse_hot_key(GetParam().text, key)) << GetParam().text;
    EXPECT_EQ(key.modifiers, GetParam().key.modifiers);
    EXPECT_EQ(key.key, GetParam().key.key);
    EXPECT_EQ(hot_key_text(key), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, HotKeyText,
    ::testing::ValuesIn(std::vector<ParseRow>{
        {"the_new_files_key", "Ctrl+Alt+D", {MOD_CONTROL | MOD_ALT, 'D'}, "Ctrl+Alt+D"},
        {"any_case_and_order", "alt+CTRL+d", {MOD_CONTROL | MOD_ALT, 'D'}, "Ctrl+Alt+D"},
        {"blanks_around_the_parts", " Ctrl + Shift + 7 ", {MOD_CONTROL | MOD_SHIFT, '7'}, "Ctrl+Shift+7"},
        {"every_modifier", "Win+Shift+Alt+Ctrl+Z", {MOD_CONTROL | MOD_ALT | MOD_SHIFT | MOD_WIN, 'Z'},
         "Ctrl+Alt+Shift+Win+Z"},
        {"a_function_key_alone", "F9", {0, 0x78}, "F9"},
        {"the_last_function_key", "Shift+F24", {MOD_SHIFT, 0x87}, "Shift+F24"},
        {"a_named_key", "ctrl+pagedown", {MOD_CONTROL, 0x22}, "Ctrl+PageDown"},
        {"space", "Win+Space", {MOD_WIN, 0x20}, "Win+Space"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

struct RefusedRow {
    const char* name;
    std::string text;
};
void PrintTo(const RefusedRow& r, std::ostream* os) { *os << r.name; }
class HotKeyTextRefused : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(HotKeyTextRefused, NamesNoKey) {
    HotKey key{MOD_ALT, 'Q'};
    EXPECT_FALSE(parse_hot_key(GetParam().text, key)) << GetParam().text;
    EXPECT_EQ(key, (HotKey{MOD_ALT, 'Q'})) << "a refused text leaves the key as it was";
    // The window and the loader say the same.
    const Setting& hotkey = setting_of("hotkey");
    EXPECT_FALSE(loader_takes(hotkey, GetParam().text));
    EXPECT_EQ(field_problem(hotkey, GetParam().text).fault, ValueProblem::NotAHotKey);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, HotKeyTextRefused,
    ::testing::ValuesIn(std::vector<RefusedRow>{
        {"a_letter_alone", "D"},
        {"a_letter_with_shift_alone", "Shift+D"},
        {"modifiers_only", "Ctrl+Alt"},
        {"a_trailing_plus", "Ctrl+Alt+"},
        {"a_modifier_twice", "Ctrl+Ctrl+D"},
        {"an_unknown_modifier", "Hyper+D"},
        {"an_unknown_key", "Ctrl+Alt+Enter"},
        {"two_keys", "Ctrl+D+E"},
        {"function_key_zero", "F0"},
        {"function_key_past_24", "F25"},
        {"function_key_with_a_leading_zero", "F09"},
        {"a_word_for_a_letter", "Ctrl+Dee"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HotKeySetting, EmptyIsNoKeyAndTaken) {
    const Setting& hotkey = setting_of("hotkey");
    EXPECT_TRUE(loader_takes(hotkey, ""));
    EXPECT_FALSE(field_problem(hotkey, ""));
    EXPECT_EQ(std::string(hotkey.default_value.english), "");
    HotKey none;
    EXPECT_EQ(hot_key_text(none), "");
}

}  // namespace

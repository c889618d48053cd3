#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "texts/catalogue.h"

namespace {

// ------------------------------------------------------------------ the catalogue's columns

// The numbers of the placeholders {n} in `text`.
std::set<int> placeholders(const std::string& text) {
    std::set<int> found;
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        std::size_t end = open + 1;
        int n = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && n < 1000) n = n * 10 + (text[end++] - '0');
        if (end > open + 1 && end < text.size() && text[end] == '}') found.insert(n);
    }
    return found;
}

// Whether `text` is UTF-8 throughout: a text typed in another encoding shows wrong everywhere.
bool is_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

#if defined(_WIN32)
// Whether `text` holds a character of more than one byte in UTF-8.
bool holds_utf8_sequence(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        if (length == 0 || i + length > text.size()) continue;
        bool whole = true;
        for (std::size_t k = 1; k < length; ++k) whole = whole && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (whole) return true;
    }
    return false;
}
#endif

const char* language_name(Language language) { return language == Language::German ? "German" : "English"; }

// A third language is one more column: this finds every text not yet written in it, and every
// translation that lost or gained a value on the way.
TEST(TextCatalogue, EveryTextIsInEveryLanguageWithTheSamePlaceholders) {
    for (int i = 0; i < static_cast<int>(TextId::Count); ++i) {
        const Bilingual& text = catalogue_text(static_cast<TextId>(i));
        const std::set<int> english = placeholders(text.english ? text.english : "");
        for (Language language : kLanguages) {
            SCOPED_TRACE("text id " + std::to_string(i) + " in " + language_name(language));
            const char* written = text.In(language);
            ASSERT_NE(written, nullptr);
            EXPECT_STRNE(written, "");
            EXPECT_TRUE(is_utf8(written)) << written;
            EXPECT_EQ(placeholders(written), english) << written;
        }
    }
}

// Windows shows the texts in its ANSI code page: a letter beyond ASCII that the conversion does
// not know would reach the user as two or three wrong characters.
TEST(TextCatalogue, EveryTextConvertsToThePlatformsBytes) {
    for (int i = 0; i < static_cast<int>(TextId::Count); ++i) {
        for (Language language : kLanguages) {
            const std::string text = user_text(static_cast<TextId>(i), language);
            SCOPED_TRACE("text id " + std::to_string(i) + " in " + language_name(language));
#if defined(_WIN32)
            EXPECT_FALSE(holds_utf8_sequence(text)) << text;
#else
            EXPECT_EQ(text, catalogue_text(static_cast<TextId>(i)).In(language));
#endif
        }
    }
}

struct LanguageRow {
    const char* name;
    std::string setting;
    Language language;
};
void PrintTo(const LanguageRow& r, std::ostream* os) { *os << r.name; }

class LanguageOfSetting : public ::testing::TestWithParam<LanguageRow> {};

// The settings hold "german" or "english"; anything else speaks English, as the loader does.
TEST_P(LanguageOfSetting, GermanOnlyForTheWordTheSettingsUse) {
    EXPECT_EQ(language_of(GetParam().setting), GetParam().language);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LanguageOfSetting,
    ::testing::ValuesIn(std::vector<LanguageRow>{
        {"german", "german", Language::German},
        {"english", "english", Language::English},
        {"capitalised_is_not_the_settings_word", "German", Language::English},
        {"empty", "", Language::English},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ------------------------------------------------------------------ filling the placeholders

struct FillRow {
    const char* name;
    std::string pattern;
    std::vector<std::string> args;
    std::string filled;
};
void PrintTo(const FillRow& r, std::ostream* os) { *os << r.name; }

class FillPlaceholders : public ::testing::TestWithParam<FillRow> {};

TEST_P(FillPlaceholders, PutsEachArgumentWhereItsNumberStands) {
    EXPECT_EQ(fill_placeholders(GetParam().pattern, GetParam().args), GetParam().filled);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, FillPlaceholders,
    ::testing::ValuesIn(std::vector<FillRow>{
        {"in_order", "Calling {1} from {2}", {"0301234567", "Desk"}, "Calling 0301234567 from Desk"},
        {"out_of_order_and_repeated", "{2}-{1}-{2}", {"a", "b"}, "b-a-b"},
        {"empty_argument", "[{1}]", {""}, "[]"},
        {"no_placeholder", "Your phone", {"unused"}, "Your phone"},
        {"extra_arguments_unused", "{1} is busy", {"Desk", "Mobile", "0301"}, "Desk is busy"},
        {"missing_argument_stays_written", "{1} from {2}", {"0301"}, "0301 from {2}"},
        {"no_arguments_at_all", "Calling {1}", {}, "Calling {1}"},
        {"two_digit_number", "{10}/{1}", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "j/a"},
        {"placeholder_inside_braces", "{{1}}", {"a"}, "{a}"},
        {"argument_at_the_very_end", "reason {1}", {"21"}, "reason 21"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// What looks like a placeholder but is none stays as written, and what an argument brings is
// never read as a pattern: a label or a PBX's message may hold braces.
INSTANTIATE_TEST_SUITE_P(
    Literal, FillPlaceholders,
    ::testing::ValuesIn(std::vector<FillRow>{
        {"argument_that_names_the_next_placeholder", "{1} {2}", {"{2}", "x"}, "{2} x"},
        {"argument_that_names_itself", "{1}", {"{1}"}, "{1}"},
        {"argument_with_an_open_brace_before_a_placeholder", "{1}1}", {"{"}, "{1}"},
        {"zero_is_no_placeholder", "{0}", {"a"}, "{0}"},
        {"empty_braces", "{}", {"a"}, "{}"},
        {"letters_in_braces", "{x}", {"a"}, "{x}"},
        {"unclosed_at_the_end", "ends with {1", {"a"}, "ends with {1"},
        {"lone_brace_at_the_end", "ends with {", {"a"}, "ends with {"},
        {"number_far_past_the_arguments", "{18446744073709551617}", {"a"}, "{18446744073709551617}"},
        {"closing_brace_alone", "a}b", {"x"}, "a}b"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

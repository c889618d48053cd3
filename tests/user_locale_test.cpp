// The language a POSIX desktop's environment asks for: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty names the locale, and only its language part counts.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/user_locale.h"

namespace {

struct LocaleRow {
    const char* name;
    // Null and "" are kept apart in the rows, because a variable can be set and still be empty.
    const char* lc_all;  // null: unset
    const char* lc_messages;
    const char* lang;
    bool german;
};
// These suites give no name generator, so a test's own name has just the row's index; this puts
// the readable name into the output.
void PrintTo(const LocaleRow& r, std::ostream* os) { *os << r.name; }

class UserLocale : public ::testing::TestWithParam<LocaleRow> {};

TEST_P(UserLocale, IsGermanForAGermanLanguageOnly) {
    const LocaleRow& row = GetParam();
    // The values are passed in rather than read from the environment, so the result does not
    // depend on the machine.
    EXPECT_EQ(locale_is_german(row.lc_all, row.lc_messages, row.lang), row.german);
}

// Only LANG is set in most rows. The language ends at "_", "." or "@", so "de_AT@euro" gives "de",
// while "dek_XX" gives "dek" and must not match on its first two letters.
INSTANTIATE_TEST_SUITE_P(
    Names, UserLocale,
    ::testing::ValuesIn(std::vector<LocaleRow>{
        {"lang_german_with_codeset", nullptr, nullptr, "de_DE.UTF-8", true},
        {"lang_german_alone", nullptr, nullptr, "de", true},
        {"lang_austrian_with_modifier", nullptr, nullptr, "de_AT@euro", true},
        {"lang_german_codeset_only", nullptr, nullptr, "de.UTF-8", true},
        {"lang_english", nullptr, nullptr, "en_GB.UTF-8", false},
        {"lang_c", nullptr, nullptr, "C.UTF-8", false},
        {"lang_posix", nullptr, nullptr, "POSIX", false},
        {"another_language_starting_with_the_letters", nullptr, nullptr, "dek_XX", false},
        {"no_locale_at_all", nullptr, nullptr, nullptr, false},
        {"everything_empty", "", "", "", false},
    }));

// The first non-empty value decides alone: "C" in LC_MESSAGES ends the search, and the German LANG
// behind it no longer counts. An empty value is passed over.
INSTANTIATE_TEST_SUITE_P(
    Precedence, UserLocale,
    ::testing::ValuesIn(std::vector<LocaleRow>{
        {"lc_all_before_lang", "en_US.UTF-8", nullptr, "de_DE.UTF-8", false},
        {"lc_all_before_lc_messages", "de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", true},
        {"lc_messages_before_lang", nullptr, "de_DE.UTF-8", "en_US.UTF-8", true},
        {"lc_messages_english_before_a_german_lang", nullptr, "C", "de_DE.UTF-8", false},
        {"empty_lc_all_counts_as_unset", "", nullptr, "de_DE.UTF-8", true},
        {"empty_lc_messages_counts_as_unset", nullptr, "", "de_CH.UTF-8", true},
    }));

}  // namespace

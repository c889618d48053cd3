#include <gtest/gtest.h>

#include "settings/profile_file.h"
#include "test_support.h"

namespace {

struct ReadRow {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;  // read with the default "<default>"
};
void PrintTo(const ReadRow& r, std::ostream* os) { *os << r.name; }

class ProfileRead : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ProfileRead, ReadsTheValueTheWindowsRulesGive) {
    TempDir dir;
    write_file(dir / "t.INI", GetParam().file);
    ProfileFile ini(dir / "t.INI");
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "<default>"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileRead,
    ::testing::ValuesIn(std::vector<ReadRow>{
        {"plain_value", "[Zorvek]\nuser=dialer\n", "Zorvek", "user", "dialer"},
        {"section_name_without_regard_to_case", "[tel1]\ntel_nr=5\n", "TEL1", "tel_nr", "5"},
        {"key_name_without_regard_to_case", "[TEL1]\nTEL_NR=5\n", "TEL1", "tel_nr", "5"},
        {"blanks_trimmed_at_both_ends", "[s]\n  k  =  a b \t\n", "s", "k", "a b"},
        {"double_quotes_removed", "[s]\nk=\" a \"\n", "s", "k", " a "},
        {"single_quotes_removed", "[s]\nk='a'\n", "s", "k", "a"},
        {"unmatched_quotes_kept", "[s]\nk=\"a'\n", "s", "k", "\"a'"},
        {"a_lone_quote_kept", "[s]\nk=\"\n", "s", "k", "\""},
        {"only_one_pair_removed", "[s]\nk=\"\"a\"\"\n", "s", "k", "\"a\""},
        {"value_after_the_first_equals", "[s]\nk=a=b\n", "s", "k", "a=b"},
        {"empty_value_is_empty_not_default", "[s]\nk=\n", "s", "k", ""},
        {"absent_key_gives_default", "[s]\nother=1\n", "s", "k", "<default>"},
        {"absent_section_gives_default", "[t]\nk=1\n", "s", "k", "<default>"},
        {"key_of_another_section_not_read", "[t]\nk=1\n[s]\n", "s", "k", "<default>"},
        {"first_of_two_equal_keys", "[s]\nk=first\nK=second\n", "s", "k", "first"},
        {"first_of_two_equal_sections", "[s]\na=1\n[S]\nk=2\n", "s", "k", "<default>"},
        {"crlf_line_ends", "[s]\r\nk=v\r\nj=w\r\n", "s", "j", "w"},
        {"cr_alone_ends_a_line", "[s]\rk=v\rj=w", "s", "j", "w"},
        {"last_line_without_line_break", "[s]\nk=v", "s", "k", "v"},
        {"blanks_before_section_and_key", "  [s]  \n\tk=v\n", "s", "k", "v"},
        {"section_name_trimmed", "[ s ]\nk=v\n", "s", "k", "v"},
        {"line_without_equals_is_no_key", "[s]\nk\n", "s", "k", "<default>"},
        {"comment_is_no_key", "[s]\n;k=v\n", "s", ";k", "<default>"},
        {"nul_ends_the_value", std::string("[s]\nk=ab\0cd\n", 12), "s", "k", "ab"},
        {"nul_ends_a_section_name", std::string("[s\0t]\nk=v\n", 10), "s", "k", "v"},
        {"nul_ends_a_key_name", std::string("[s]\nk \0x=v\n", 11), "s", "k", "v"},
        {"unclosed_bracket_is_no_section", "[s]\n[t\nk=v\n", "s", "k", "v"},
        {"value_cut_to_2047", "[s]\nk=" + std::string(3000, 'x') + "\n", "s", "k", std::string(2047, 'x')},
        {"value_of_2047_whole", "[s]\nk=" + std::string(2047, 'y') + "\n", "s", "k", std::string(2047, 'y')},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ProfileRead, AbsentFileGivesDefaults) {
    TempDir dir;
    ProfileFile ini(dir / "none.INI");
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("s", "k", 7), 7);
}

struct IntRow {
    const char* name;
    const char* text;
    bool ok;
    std::int32_t value;
};
void PrintTo(const IntRow& r, std::ostream* os) { *os << r.name << " '" << r.text << "'"; }

class IntegerParse : public ::testing::TestWithParam<IntRow> {};

TEST_P(IntegerParse, ParsesWholeValuesInRange) {
    std::int32_t v = -99;
    EXPECT_EQ(parse_int32(GetParam().text, v), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(v, GetParam().value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, IntegerParse,
    ::testing::ValuesIn(std::vector<IntRow>{
        {"decimal", "5038", true, 5038},
        {"negative", "-1", true, -1},
        {"plus_sign", "+7", true, 7},
        {"leading_zeros", "007", true, 7},
        {"hex_0x", "0x13AF", true, 5039},
        {"hex_0X_lower_digits", "0X13af", true, 5039},
        {"hex_dollar", "$13AF", true, 5039},
        {"negative_hex", "-$10", true, -16},
        {"largest", "2147483647", true, 2147483647},
        {"smallest", "-2147483648", true, -2147483647 - 1},
        {"one_past_largest", "2147483648", false, 0},
        {"one_below_smallest", "-2147483649", false, 0},
        {"hex_past_largest", "$80000000", false, 0},
        {"huge", "99999999999999999999999", false, 0},
        {"letters", "abc", false, 0},
        {"trailing_letter", "12a", false, 0},
        {"empty", "", false, 0},
        {"sign_alone", "-", false, 0},
        {"hex_prefix_alone", "0x", false, 0},
        {"dollar_alone", "$", false, 0},
        {"inner_blank", "1 2", false, 0},
        {"word_yes", "yes", false, 0},
        {"decimal_point", "1.5", false, 0},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// A broken file of a million empty lines and comments costs records only for what a reader or
// writer can use: its sections and keys. Reading and writing stay right around them.
TEST(ProfileLines, EmptyLinesAndCommentsCostNoRecords) {
    const std::string filler = std::string(1 << 20, '\n') + std::string(1 << 18, ';') + "\r\n";
    const std::string bytes = "[Zorvek]\r\n" + filler + "user=dialer\r\n" + filler + "[TEL1]\r\ntel_nr=201" + filler;
    const ParsedProfile parsed(bytes);
    ASSERT_EQ(parsed.LineCount(), 4u);
    std::string value;
    EXPECT_TRUE(parsed.Find("TEL1", "tel_nr", value));
    EXPECT_EQ(value, "201");
    // A new key goes after the section's last key; a new section after the file's last line.
    EXPECT_EQ(profile_with_value(bytes, "Zorvek", "secret", "s"),
              "[Zorvek]\r\n" + filler + "user=dialer\r\nsecret=s\r\n" + filler + "[TEL1]\r\ntel_nr=201" + filler);
    EXPECT_EQ(profile_with_value(bytes, "TEL2", "tel_nr", "202"), bytes + "[TEL2]\r\ntel_nr=202\r\n");
}

}  // namespace

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "app/program.h"
#include "capture/number_field.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "test_support.h"

namespace {

struct DigitsRow {
    const char* name;
    std::string text;
    bool replaced;
    std::string number;  // the target afterwards; it holds "777" before
};
void PrintTo(const DigitsRow& r, std::ostream* os) { *os << r.name; }

class ExtractDigits : public ::testing::TestWithParam<DigitsRow> {};

TEST_P(ExtractDigits, KeepsTheDigitsInOrderOrLeavesTheTarget) {
    std::string target = "777";
    EXPECT_EQ(extract_digits(GetParam().text.c_str(), target), GetParam().replaced);
    EXPECT_EQ(target, GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ExtractDigits,
    ::testing::ValuesIn(std::vector<DigitsRow>{
        {"label_plus_brackets_and_hyphen", "Tel. +49 (30) 1234-567", true, "49301234567"},
        {"leading_zeros_stay", "0049 30 1234", true, "0049301234"},
        {"two_numbers_joined", "030 1234, Fax 030 5678", true, "03012340305678"},
        {"a_date_is_a_number", "am 15.12.2026 um 8 Uhr", true, "151220268"},
        {"no_digit", "Telefon: siehe unten", false, "777"},
        {"empty_text", "", false, "777"},
        {"neighbours_of_the_digits", "/0:9/", true, "09"},
        {"one_digit_replaces_a_longer_number", "x5", true, "5"},
        {"long_run_across_words", "ab12345678901234567890cd", true, "12345678901234567890"},
        {"runs_on_word_edges", "1234567a12345678b1", true, "1234567123456781"},
        // Bytes from 128 up are never digits, even where their low seven bits spell one.
        {"ansi_superscripts", "\xB2\xB3\xB9", false, "777"},
        {"high_bytes_with_digit_bits", "\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9", false, "777"},
        {"high_bytes_between_digits", "\xB0" "1\xB1" "2\xB9" "3\xFF" "4", true, "1234"},
        {"utf8_superscripts", "x\xC2\xB2 y\xE2\x81\xB4", false, "777"},
        {"utf8_fullwidth_digit_beside_digits", "7\xEF\xBC\x91" "8", true, "78"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(IsDigit, OnlyTheBytes48To57) {
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(is_digit(static_cast<char>(b)), b >= 48 && b <= 57) << "byte " << b;
    }
}

// What extract_digits must give, the plain way.
std::string digits_of(const std::string& text) {
    std::string out;
    for (char c : text.substr(0, text.find('\0')))
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// Random texts of every short length and alignment, into a target with room to spare and into
// one without: both ways of writing the number must give the plain result.
TEST(ExtractDigitsAgainstPlainFilter, RandomTexts) {
    const std::string alphabet = std::string("0123456789/:aZ \xB0\xB5\xB9\xC2\xFF") + '\0';
    std::mt19937 random(4711);
    for (int round = 0; round < 4000; ++round) {
        std::string buffer(48, 'x');
        size_t offset = random() % 8;
        size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i) buffer[offset + i] = alphabet[random() % alphabet.size()];
        buffer[offset + length] = '\0';
        const char* text = buffer.c_str() + offset;
        std::string expected = digits_of(std::string(text, length));

        for (size_t room : {size_t(0), size_t(64)}) {
            std::string target = "0";
            target.reserve(room);
            bool replaced = extract_digits(text, target);
            ASSERT_EQ(replaced, !expected.empty()) << "round " << round;
            ASSERT_EQ(target, expected.empty() ? "0" : expected) << "round " << round << " room " << room;
        }
    }
}

TEST(ExtractDigitsLimits, StopsAtTheFirstNul) {
    const char text[] = "12\0" "34";
    std::string target = "0";
    EXPECT_TRUE(extract_digits(text, target));
    EXPECT_EQ(target, "12");
}

// No telephone number has more than 32 digits: a text with more is no number, and the one
// kept stays. The text is read in blocks, so digits around a block's edge count too.
struct DigitCountRow {
    const char* name;
    std::string text;
    bool taken;
};

void PrintTo(const DigitCountRow& row, std::ostream* os) { *os << row.name; }

class DigitCount : public ::testing::TestWithParam<DigitCountRow> {};

std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + (i * 7) % 10);
    return s;
}

TEST_P(DigitCount, MoreThan32DigitsAreNoNumber) {
    const DigitCountRow& row = GetParam();
    std::string target = "4930";
    EXPECT_EQ(extract_digits(row.text.c_str(), target), row.taken);
    EXPECT_EQ(target, row.taken ? digits_of(row.text) : "4930");
}

INSTANTIATE_TEST_SUITE_P(
    ExtractDigitsLimits, DigitCount,
    ::testing::ValuesIn(std::vector<DigitCountRow>{
        {"thirty_two_digits_are_a_number", "+" + digits(2) + " (" + digits(10) + ") " + digits(20), true},
        {"thirty_three_digits_are_none", digits(33), false},
        {"thirty_three_digits_far_apart_are_none", "a1" + std::string(10000, 'x') + digits(32), false},
        {"a_megabyte_of_digits_is_none", digits(1 << 20), false},
        {"one_number_at_the_end_of_a_long_text", std::string(100000, 'x') + "Tel. 030 1234567", true},
        {"a_number_across_a_block_edge", std::string(4090, 'x') + "030 1234567", true},
        {"a_number_right_after_a_block", std::string(4096, 'x') + "0301234567", true},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The text may be the target itself or a part of it.
TEST(ExtractDigitsLimits, TextInsideTheTarget) {
    std::string target = "1a2b3c4d5e6f7g8h9i";
    target.reserve(200);
    EXPECT_TRUE(extract_digits(target.c_str(), target));
    EXPECT_EQ(target, "123456789");

    target = "number 0049 30 1234 from the mail signature";
    EXPECT_TRUE(extract_digits(target.c_str() + 7, target));
    EXPECT_EQ(target, "0049301234");
}

// The field keeps what the user typed; the number follows its digits while it has any.
class NumberField : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
    }

    TempDir dir;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
};

TEST_F(NumberField, TypingThenEmptyingTheField) {
    TEdit& field = *Form1->Edit1;
    EXPECT_EQ(field.Text(), "");
    EXPECT_EQ(Form1->tel_to, "");

    for (const char* typed : {"1", "12", "12a", "12a3"}) headless().Type(field, typed);
    EXPECT_EQ(field.Text(), "12a3");
    EXPECT_EQ(Form1->tel_to, "123");

    headless().Type(field, "12a");
    EXPECT_EQ(Form1->tel_to, "12");
    headless().Type(field, "");
    EXPECT_EQ(field.Text(), "");
    EXPECT_EQ(Form1->tel_to, "");  // what the field no longer shows is not dialled
    headless().Type(field, "Fax");
    EXPECT_EQ(Form1->tel_to, "");
    headless().Type(field, "Fax " + std::string(33, '5'));  // more digits than a number has
    EXPECT_EQ(Form1->tel_to, "");
}

TEST_F(NumberField, TheProgramSettingTheFieldRunsTheHandlerToo) {
    Form1->Edit1->SetText("Tel. +49 (30) 1234-567");
    EXPECT_EQ(Form1->tel_to, "49301234567");
    EXPECT_EQ(Form1->Edit1->Text(), "Tel. +49 (30) 1234-567");
}

}  // namespace

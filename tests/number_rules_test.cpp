#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/number_rules.h"

namespace {

// ------------------------------------------------------------------ taking the number

struct TakeRow {
    const char* name;
    std::string text;
    bool phone;           // number_pick=phone rather than every digit
    bool taken;
    std::string digits;   // when taken
    bool plus;            // when taken
};
void PrintTo(const TakeRow& r, std::ostream* os) { *os << r.name; }

class TakeNumber : public ::testing::TestWithParam<TakeRow> {};

TEST_P(TakeNumber, FindsTheDigitsAndTheirPlus) {
    const TakeRow& row = GetParam();
    FoundNumber found{"untouched", true};
    bool taken = row.phone ? pick_phone_number(row.text.c_str(), found) : take_all_digits(row.text.c_str(), found);
    ASSERT_EQ(taken, row.taken);
    if (!row.taken) {
        EXPECT_EQ(found.digits, "untouched");
        return;
    }
    EXPECT_EQ(found.digits, row.digits);
    EXPECT_EQ(found.plus, row.plus);
}

const std::string nbsp_utf8 = "\xC2\xA0";
const std::string narrow_nbsp_utf8 = "\xE2\x80\xAF";
const std::string en_dash_utf8 = "\xE2\x80\x93";
const std::string nbsp_cp1252 = "\xA0";

INSTANTIATE_TEST_SUITE_P(
    Texts, TakeNumber,
    ::testing::ValuesIn(std::vector<TakeRow>{
        // Every digit, as the program always took them; the "+" now counts too.
        {"all_keeps_every_digit", "Call me at +49 (30) 1234-567", false, true, "49301234567", true},
        {"all_plus_with_a_blank", "+ 49 30 1234567", false, true, "49301234567", true},
        {"all_plus_with_a_no_break_space", "+" + nbsp_utf8 + "49 30 1234567", false, true, "49301234567", true},
        {"all_plus_not_before_the_first_digit", "1+2", false, true, "12", false},
        {"all_plus_far_before", "+ call 030 1234567", false, true, "0301234567", false},
        {"all_two_numbers_run_together", "Tel +49 30 1234567, Fax +49 30 1234568", false, true,
         "4930123456749301234568", true},
        {"all_no_digit", "no number here", false, false, "", false},

        // One telephone number picked out of the text.
        {"phone_signature_takes_the_first_of_equals", "Tel +49 30 1234567, Fax +49 30 1234568", true, true,
         "49301234567", true},
        {"phone_date_and_time_lose_to_the_number", "Meeting 2024-05-06 at 14:30, call Anna on 0171 2345678", true,
         true, "01712345678", false},
        {"phone_the_longest_wins", "Room 12, ext. 345, mobile 0171 2345678", true, true, "01712345678", false},
        {"phone_extension_with_x_is_left_off", "+1 (212) 555-0100 x123", true, true, "12125550100", true},
        {"phone_extension_written_out", "030 1234567 ext. 12", true, true, "0301234567", false},
        {"phone_dots_of_france", "01.23.45.67.89", true, true, "0123456789", false},
        {"phone_slash", "089/1234567", true, true, "0891234567", false},
        {"phone_no_break_spaces_in_utf8", "+49" + nbsp_utf8 + "30" + narrow_nbsp_utf8 + "1234567", true, true,
         "49301234567", true},
        {"phone_no_break_space_of_the_windows_code_page", "+49" + nbsp_cp1252 + "30" + nbsp_cp1252 + "1234567",
         true, true, "49301234567", true},
        {"phone_en_dash", "030" + en_dash_utf8 + "1234567", true, true, "0301234567", false},
        {"phone_four_joiners_break_the_number", "030 -  1234567", true, true, "1234567", false},
        {"phone_two_digits_are_no_number", "Room 12", true, false, "", false},
        {"phone_three_digits_are", "Call 201", true, true, "201", false},
        {"phone_twenty_digits_are", std::string(20, '5'), true, true, std::string(20, '5'), false},
        {"phone_twenty_one_digits_are_not", std::string(21, '5'), true, false, "", false},
        {"phone_a_long_figure_is_skipped", std::string(40, '7') + " or 030 1234567", true, true, "0301234567",
         false},
        {"phone_plus_only_right_before", "+ note: 030 1234567", true, true, "0301234567", false},
        {"phone_date_alone_is_taken", "2024-05-06", true, true, "20240506", false},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ------------------------------------------------------------------ the dialling rules

struct RulesRow {
    const char* name;
    std::string text;  // copied, every digit taken
    DialRules rules;
    std::string dialled;
};
void PrintTo(const RulesRow& r, std::ostream* os) { *os << r.name; }

class Rules : public ::testing::TestWithParam<RulesRow> {};

TEST_P(Rules, GiveWhatThePbxDials) {
    FoundNumber found;
    ASSERT_TRUE(take_all_digits(GetParam().text.c_str(), found));
    EXPECT_EQ(dial_form(found, GetParam().rules), GetParam().dialled);
}

const DialRules none{};
const DialRules germany{"00", "49", "0", "0", 4};
const DialRules united_states{"011", "1", "1", "9", 4};
const DialRules united_kingdom{"00", "44", "0", "9", 4};
const DialRules france{"00", "33", "0", "0", 4};

INSTANTIATE_TEST_SUITE_P(
    Countries, Rules,
    ::testing::ValuesIn(std::vector<RulesRow>{
        {"no_rules_keep_the_digits", "+49 (30) 1234-567", none, "49301234567"},
        {"plus_alone", "+49 30 1234567", DialRules{"00", "", "", "", 0}, "0049301234567"},
        {"own_country_without_an_international_prefix", "+49 30 1234567", DialRules{"", "49", "0", "", 0},
         "0301234567"},
        {"own_country_needs_its_plus", "49 30 1234567", DialRules{"", "49", "0", "", 0}, "49301234567"},
        {"germany_own_country", "+49 (30) 1234-567", germany, "00301234567"},
        {"germany_written_with_00", "0049 30 1234567", germany, "00301234567"},
        {"germany_abroad", "+1 212 555 0100", germany, "00012125550100"},
        {"germany_national", "030 1234567", germany, "00301234567"},
        {"germany_internal_extension", "201", germany, "201"},
        {"germany_five_digits_go_out", "20155", germany, "020155"},
        {"united_states_own_country", "+1 (212) 555-0100", united_states, "912125550100"},
        {"united_states_abroad", "+49 30 1234567", united_states, "901149301234567"},
        {"united_states_local", "(212) 555-0100", united_states, "92125550100"},
        {"united_kingdom_own_country", "+44 20 7946 0958", united_kingdom, "902079460958"},
        {"united_kingdom_abroad", "+49 30 1234567", united_kingdom, "90049301234567"},
        {"france_own_country", "+33 1 23 45 67 89", france, "00123456789"},
        {"france_national", "01.23.45.67.89", france, "00123456789"},
        {"outside_line_without_internal_length", "201", DialRules{"", "", "", "9", 0}, "9201"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ------------------------------------------------------------------ one number, every writing

// The address book keys a number by caller_key, the look-up address takes its international
// form, and a dialled number comes back to the key through undialled.
struct FormsRow {
    const char* name;
    std::string text;
    DialRules rules;
    std::string key;
    std::string international;
};
void PrintTo(const FormsRow& r, std::ostream* os) { *os << r.name; }

class NumberForms : public ::testing::TestWithParam<FormsRow> {};

TEST_P(NumberForms, KeyAndInternationalForm) {
    const FormsRow& row = GetParam();
    EXPECT_EQ(caller_key(row.text.c_str(), row.rules), row.key);
    EXPECT_EQ(international_form(row.text.c_str(), row.rules), row.international);
    // What the dial sent finds the same entry as the number it was made from.
    FoundNumber found;
    if (take_all_digits(row.text.c_str(), found)) {
        EXPECT_EQ(caller_key(undialled(dial_form(found, row.rules), row.rules).c_str(), row.rules), row.key);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writings, NumberForms,
    ::testing::ValuesIn(std::vector<FormsRow>{
        {"germany_plus", "+49 30 1234567", germany, "0301234567", "+49301234567"},
        {"germany_00", "0049301234567", germany, "0301234567", "+49301234567"},
        {"germany_national", "030 1234567", germany, "0301234567", "+49301234567"},
        {"germany_pbx_form", "+4930123456", germany, "030123456", "+4930123456"},
        {"germany_abroad_plus", "+1 212 555 0100", germany, "0012125550100", "+12125550100"},
        {"germany_abroad_00", "001 212 555 0100", germany, "0012125550100", "+12125550100"},
        {"germany_internal_matches_only_itself", "201", germany, "201", "201"},
        {"germany_internal_with_a_plus_is_abroad", "+201", germany, "00201", "+201"},
        {"germany_internal_length_starting_with_0", "0201", germany, "0201", "0201"},
        {"united_states_national", "1 (212) 555-0100", united_states, "12125550100", "+12125550100"},
        {"united_states_011", "011 49 30 1234567", united_states, "01149301234567", "+49301234567"},
        {"no_rules_plus_keeps_its_country", "+49 30 1234567", none, "49301234567", "+49301234567"},
        {"no_rules_national_stays_national", "030 1234567", none, "0301234567", "0301234567"},
        {"no_digits", "Anna", germany, "", ""},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

/*
 * Checks how start arguments become a number that can be dialled, and which bytes a running
 * program accepts as such a number. Argument rows go through dial_link_from_args, and the result
 * is either compared with the expected number or must yield a refusal text. Each usable number is
 * then put through is_link_number, so the sending and the receiving side cannot drift apart
 * unnoticed. Further rows feed is_link_number raw bytes that the argument parser would have
 * cleaned or refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/dial_link.h"
#include "texts/catalogue.h"

namespace {

struct LinkRow {
    const char* name;
    std::vector<std::string> args;
    // Also selects the branch of the test body, so a row for a usable link must spell out its
    // number.
    std::string number;  // empty: refused
};
// GoogleTest finds this by the row's namespace and prints the short name instead of the row's raw
// bytes.
void PrintTo(const LinkRow& r, std::ostream* os) { *os << r.name; }

class LinkNumber : public ::testing::TestWithParam<LinkRow> {};

TEST_P(LinkNumber, GivesTheNumberOrRefuses) {
    const LinkRow& row = GetParam();
    // The digit limit counts after a context is joined: 863-1234 with +1-914-555 gives
    // +19145558631234, while 32 digits with context +49 make 34 and are refused. A number that
    // already starts with a plus keeps its own prefix.
    DialLink link = dial_link_from_args(row.args);
    EXPECT_TRUE(link.given);
    // Asked for only when the link is refused, so a row that should have been usable prints the
    // reason when it fails.
    const std::string refusal = link.usable ? std::string() : link_refusal_text(link, Language::English);
    EXPECT_EQ(link.usable, !row.number.empty()) << refusal;
    if (row.number.empty()) {
        EXPECT_FALSE(refusal.empty());
        EXPECT_TRUE(link.number.empty() || !link.usable);
        return;
    }
    EXPECT_EQ(link.number, row.number);
    // What is given is exactly what a running copy accepts.
    EXPECT_TRUE(is_link_number(link.number.data(), link.number.size()));
}

// The longest run of digits accepted. A leading plus does not count towards the 32, and one more 7
// tips a row into refusal.
const std::string digits32(32, '7');

// RFC 3966's own examples first, then what browsers, address books and PBXs hand over.
INSTANTIATE_TEST_SUITE_P(Usable, LinkNumber, ::testing::ValuesIn(std::vector<LinkRow>{
    {"Rfc3966GlobalWithSeparators", {"tel:+1-201-555-0123"}, "+12015550123"},
    {"Rfc3966LocalWithDomainContext", {"tel:7042;phone-context=example.com"}, "7042"},
    {"Rfc3966LocalWithGlobalContext", {"tel:863-1234;phone-context=+1-914-555"}, "+19145558631234"},
    {"ExtensionDialsTheNumberItself", {"tel:+1-201-555-0123;ext=1234"}, "+12015550123"},
    {"SubaddressDialsTheNumberItself", {"tel:+358-555-1234567;isub=1411"}, "+3585551234567"},
    {"GlobalNumberIgnoresAContext", {"tel:+49-30-1234567;phone-context=+33"}, "+49301234567"},
    {"UnknownParameterIgnored", {"tel:+49-30-1234567;foo=bar"}, "+49301234567"},
    {"Parentheses", {"tel:+49(30)123.45.67"}, "+49301234567"},
    {"SchemeInCapitals", {"TEL:+49-30-1234567"}, "+49301234567"},
    {"PlusEncodedByABrowser", {"tel:%2B49-30-1234567"}, "+49301234567"},
    {"LocalWithoutContextAsTyped", {"tel:030-1234567"}, "0301234567"},
    {"CallTo", {"callto:+49 30 1234567"}, "+49301234567"},
    {"CallToWithSlashes", {"callto://+49%2030%201234567/"}, "+49301234567"},
    {"SipUserPart", {"sip:201@pbx.example"}, "201"},
    {"SipsTelephoneUser", {"sips:+49-30-1234567@pbx.example;user=phone"}, "+49301234567"},
    {"SipUserWithPassword", {"sip:201:secret@pbx.example"}, "201"},
    {"DialOption", {"--dial", "+49 (30) 123 45 67"}, "+49301234567"},
    {"BareNumber", {"0301234567"}, "0301234567"},
    {"BareNumberWithSlash", {"030/1234567"}, "0301234567"},
    {"ThirtyTwoDigits", {"tel:" + digits32}, digits32},
}), [](const auto& row) { return std::string(row.param.name); });

// Nothing that is not plainly a number is dialled, and nothing but digits crosses over.
INSTANTIATE_TEST_SUITE_P(Refused, LinkNumber, ::testing::ValuesIn(std::vector<LinkRow>{
    {"NoDigits", {"tel:"}, ""},
    {"Letters", {"tel:+49-30-CALL-NOW"}, ""},
    {"StarAndHash", {"tel:*31#0301234567"}, ""},
    {"PlusInside", {"tel:49+301234567"}, ""},
    {"ThirtyThreeDigits", {"tel:" + digits32 + "7"}, ""},
    {"ContextMakesItTooLong", {"tel:" + digits32 + ";phone-context=+49"}, ""},
    {"ScriptLineSmuggled", {"tel:201%0D%0AAction: Originate"}, ""},
    {"BrokenEscape", {"tel:%2"}, ""},
    {"EncodedNul", {"callto:201%00"}, ""},
    {"SipWithoutUser", {"sip:pbx.example"}, ""},
    {"SipNameUser", {"sip:alice@pbx.example"}, ""},
    {"CallToUserName", {"callto:alice.example"}, ""},
    {"OtherScheme", {"mailto:201@example.com"}, ""},
    {"UnknownOption", {"--verbose"}, ""},
    {"DialWithoutNumber", {"--dial"}, ""},
    {"TwoArguments", {"tel:201", "tel:202"}, ""},
    {"Overlong", {"tel:+49" + std::string(300, '-') + "301234567"}, ""},
}), [](const auto& row) { return std::string(row.param.name); });

// An empty argument list leaves given false, which sets a plain start apart from a refused
// argument, where given is true and usable false.
TEST(LinkNumber, NoArgumentsIsAPlainStart) {
    DialLink link = dial_link_from_args({});
    EXPECT_FALSE(link.given);
    EXPECT_FALSE(link.usable);
}

TEST(LinkNumber, TheNoticeNamesTheArgumentOnlyInPrintableShortForm) {
    // The argument is 108 bytes long and holds an escape character, which could steer a terminal
    // if the text repeated it raw.
    DialLink link = dial_link_from_args({"tel:\x1b[2J" + std::string(100, 'x')});
    ASSERT_FALSE(link.usable);
    // Every language has its own wording around the argument, so the bound of 250 bytes is checked
    // for each.
    for (Language language : kLanguages) {
        const std::string refusal = link_refusal_text(link, language);
        EXPECT_EQ(refusal.find('\x1b'), std::string::npos);
        EXPECT_LT(refusal.size(), 250u);
    }
}

struct CrossRow {
    const char* name;
    std::string data;
    bool accepted;
};
void PrintTo(const CrossRow& r, std::ostream* os) { *os << r.name; }
class Crossing : public ::testing::TestWithParam<CrossRow> {};

TEST_P(Crossing, AcceptsOnlyAPlusAndDigits) {
    // The length travels with the pointer, so a NUL is a byte like any other: the four bytes of
    // 201 and a NUL are refused.
    EXPECT_EQ(is_link_number(GetParam().data.data(), GetParam().data.size()), GetParam().accepted);
}

// Separators are refused here although the argument parser strips them, since only its finished
// output should cross.
INSTANTIATE_TEST_SUITE_P(Rows, Crossing, ::testing::ValuesIn(std::vector<CrossRow>{
    {"Digits", "201", true},
    {"Global", "+49301234567", true},
    {"ThirtyTwoDigitsAndPlus", "+" + digits32, true},
    {"Empty", "", false},
    {"PlusAlone", "+", false},
    {"TooLong", digits32 + "12", false},
    // One digit more than the number field takes: it would show, but Dial would find no number.
    {"ThirtyThreeDigits", digits32 + "7", false},
    {"ThirtyThreeDigitsAndPlus", "+" + digits32 + "7", false},
    {"TrailingNul", std::string("201\0", 4), false},
    {"LineBreak", "201\r\n", false},
    {"Separator", "030-123", false},
}), [](const auto& row) { return std::string(row.param.name); });

}  // namespace

// The incoming-call watch fed sequences of events as the PBX sends them: which of them ring an
// own phone, when a call counts as answered or missed, and what it never announces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/incoming_watch.h"
#include "common/text.h"

namespace {

ManagerBlock block(const std::string& text) {
    ManagerBlock b;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos)
            b.fields.emplace_back(line, "");
        else
            b.fields.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        at = end + 1;
    }
    return b;
}

// A call from Alice's channel 7 (uniqueid c7) ringing `dest` (uniqueid `dest_id`).
std::string begin(const std::string& dest, const std::string& dest_id, const std::string& caller = "c7",
                  const std::string& number = "+4930123456", const std::string& name = "Alice Example") {
    return "Event: DialBegin\nPrivilege: call,all\nChannel: PJSIP/trunk-0000000" + caller.substr(1) +
           "\nCallerIDNum: " + number + "\nCallerIDName: " + name + "\nUniqueid: " + caller +
           "\nDestChannel: " + dest + "\nDestUniqueid: " + dest_id + "\nDialString: 201";
}
std::string end(const std::string& dest, const std::string& dest_id, const std::string& status) {
    return "Event: DialEnd\nPrivilege: call,all\nChannel: PJSIP/trunk-00000007\nUniqueid: c7\nDestChannel: " + dest +
           "\nDestUniqueid: " + dest_id + "\nDialStatus: " + status;
}
// What an originate sends: the phone is dialled with no calling channel.
std::string originate_begin(const std::string& dest, const std::string& dest_id) {
    return "Event: DialBegin\nPrivilege: call,all\nDestChannel: " + dest + "\nDestUniqueid: " + dest_id +
           "\nDestCallerIDNum: 201\nDialString: 201";
}

const std::vector<Profile> kPhones = {
    {"Desk", 201, "PJSIP/201", ""},
    {"", 202, "Local/202@phones", ""},
};

struct WatchRow {
    const char* name;
    std::vector<std::string> events;
    // What the watch told, one word per event that meant something: "ring <number> <name>
    // <profile>", "answered <number>", "missed <number> <status>".
    std::vector<std::string> told;
};
void PrintTo(const WatchRow& r, std::ostream* os) { *os << r.name; }

std::string told(const IncomingNews& n) {
    const CallRecord& r = n.record;
    switch (n.step) {
    case IncomingNews::Ringing:
        return "ring " + r.number + " " + r.name + " " + std::to_string(r.profile) + " " + r.Phone();
    case IncomingNews::Answered:
        return "answered " + r.number;
    case IncomingNews::Missed:
        return "missed " + r.number + " " + r.reason;
    }
    return "?";
}

class IncomingWatchSequences : public ::testing::TestWithParam<WatchRow> {};

TEST_P(IncomingWatchSequences, TellsWhatRingsAndHowItEnds) {
    const WatchRow& row = GetParam();
    IncomingWatch watch(kPhones);
    std::vector<std::string> got;
    for (const std::string& e : row.events)
        if (auto news = watch.Take(block(e), std::chrono::system_clock::time_point())) {
            EXPECT_EQ(news->record.direction, CallDirection::Incoming);
            got.push_back(told(*news));
        }
    EXPECT_EQ(got, row.told);
}

const std::string kDesk = "PJSIP/201-0000001a";
const std::string kLocal = "Local/202@phones-0000002b;1";

INSTANTIATE_TEST_SUITE_P(
    Calls, IncomingWatchSequences,
    ::testing::ValuesIn(std::vector<WatchRow>{
        {"AnsweredOnDesk", {begin(kDesk, "d1"), end(kDesk, "d1", "ANSWER")},
         {"ring +4930123456 Alice Example 1 Desk", "answered +4930123456"}},
        {"NoAnswerIsMissed", {begin(kDesk, "d1"), end(kDesk, "d1", "NOANSWER")},
         {"ring +4930123456 Alice Example 1 Desk", "missed +4930123456 NOANSWER"}},
        {"CallerHungUpIsMissed", {begin(kDesk, "d1"), end(kDesk, "d1", "CANCEL")},
         {"ring +4930123456 Alice Example 1 Desk", "missed +4930123456 CANCEL"}},
        {"BusyIsMissed", {begin(kDesk, "d1"), end(kDesk, "d1", "BUSY")},
         {"ring +4930123456 Alice Example 1 Desk", "missed +4930123456 BUSY"}},
        {"UnavailableIsMissed", {begin(kDesk, "d1"), end(kDesk, "d1", "CHANUNAVAIL")},
         {"ring +4930123456 Alice Example 1 Desk", "missed +4930123456 CHANUNAVAIL"}},
        {"LocalPhoneFirstHalf", {begin(kLocal, "l1"), end(kLocal, "l1", "ANSWER")},
         {"ring +4930123456 Alice Example 2 Local/202@phones", "answered +4930123456"}},
        {"NoNameGiven", {begin(kDesk, "d1", "c7", "0301234567", "<unknown>")},
         {"ring 0301234567  1 Desk"}},
        {"NameThatIsTheNumber", {begin(kDesk, "d1", "c7", "0301234567", "0301234567")},
         {"ring 0301234567  1 Desk"}},
        {"ControlCharactersDropped", {begin(kDesk, "d1", "c7", "030\x01" "1234", "Eve\x1b[2J")},
         {"ring 0301234 Eve[2J 1 Desk"}},
        // A queue tries the phone again after its ring time: the same caller, one call.
        {"QueueRetryToldOnce",
         {begin(kDesk, "d1"), end(kDesk, "d1", "NOANSWER"), begin(kDesk, "d2"), end(kDesk, "d2", "NOANSWER")},
         {"ring +4930123456 Alice Example 1 Desk", "missed +4930123456 NOANSWER"}},
        {"QueueRetryAnsweredAtLast",
         {begin(kDesk, "d1"), end(kDesk, "d1", "NOANSWER"), begin(kDesk, "d2"), end(kDesk, "d2", "ANSWER")},
         {"ring +4930123456 Alice Example 1 Desk", "missed +4930123456 NOANSWER", "answered +4930123456"}},
        // A group rings both own phones; the other is cancelled once one is picked up.
        {"GroupRingsBothOwnPhones",
         {begin(kDesk, "d1"), begin(kLocal, "l1"), end(kLocal, "l1", "CANCEL"), end(kDesk, "d1", "ANSWER")},
         {"ring +4930123456 Alice Example 1 Desk", "answered +4930123456"}},
        {"GroupMissedOnBoth",
         {begin(kDesk, "d1"), begin(kLocal, "l1"), end(kDesk, "d1", "CANCEL"), end(kLocal, "l1", "CANCEL")},
         {"ring +4930123456 Alice Example 1 Desk", "missed +4930123456 CANCEL"}},
        {"TwoCallersAtOnce",
         {begin(kDesk, "d1"), begin(kLocal, "l1", "c8", "+4940555", "Bob"), end(kLocal, "l1", "NOANSWER"),
          end(kDesk, "d1", "ANSWER")},
         {"ring +4930123456 Alice Example 1 Desk", "ring +4940555 Bob 2 Local/202@phones", "missed +4940555 NOANSWER",
          "answered +4930123456"}},
    }),
    [](const ::testing::TestParamInfo<WatchRow>& i) { return std::string(i.param.name); });

// What is not the user's call: never a notice.
INSTANTIATE_TEST_SUITE_P(
    NotTheUsers, IncomingWatchSequences,
    ::testing::ValuesIn(std::vector<WatchRow>{
        {"OwnDialRingsOwnPhoneFirst", {originate_begin(kDesk, "d1"), end(kDesk, "d1", "ANSWER")}, {}},
        {"OwnDialOnLocalPhone", {originate_begin(kLocal, "l1"), end(kLocal, "l1", "NOANSWER")}, {}},
        {"AnotherDesksPhone", {begin("PJSIP/202-00000003", "x1"), end("PJSIP/202-00000003", "x1", "NOANSWER")}, {}},
        {"LongerExtensionSamePrefix", {begin("PJSIP/2010-00000004", "x1")}, {}},
        {"LocalSecondHalf", {begin("Local/202@phones-0000002b;2", "x1")}, {}},
        {"EndOfACallNeverSeenBegin", {end(kDesk, "d9", "NOANSWER")}, {}},
        {"OtherEventsOfTheCall",
         {"Event: Newstate\nChannel: " + kDesk + "\nChannelState: 5\nConnectedLineNum: +4930123456",
          "Event: Hangup\nChannel: " + kDesk + "\nCause: 16", "Response: Success\nDestChannel: " + kDesk},
         {}},
        {"NoDestination", {"Event: DialBegin\nChannel: PJSIP/trunk-1\nUniqueid: c1\nCallerIDNum: 1"}, {}},
    }),
    [](const ::testing::TestParamInfo<WatchRow>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------------ the caller's texts

// A caller chooses the name and the number the PBX passes on. What reaches a notice, the recent
// calls and the log shows what it says, on one line, in the platform's bytes: nothing that turns
// the text around or hides part of it, a stray byte spoils only itself, and a number that is no
// number is an unknown one, whose stray digits are neither dialled back nor looked up.
struct CallerTextRow {
    const char* name;
    std::string number_sent, name_sent;
    std::string number, name_utf8;  // what the record holds; the name as UTF-8 before the platform's bytes
};
void PrintTo(const CallerTextRow& r, std::ostream* os) { *os << r.name; }
class CallerTexts : public ::testing::TestWithParam<CallerTextRow> {};

TEST_P(CallerTexts, ShowWhatTheySayAndNoMore) {
    IncomingWatch watch(kPhones);
    auto news = watch.Take(block(begin(kDesk, "d1", "c7", GetParam().number_sent, GetParam().name_sent)), {});
    ASSERT_TRUE(news);
    EXPECT_EQ(news->record.number, GetParam().number);
    EXPECT_EQ(news->record.name, native_from_utf8(GetParam().name_utf8));
}

INSTANTIATE_TEST_SUITE_P(
    Names, CallerTexts,
    ::testing::ValuesIn(std::vector<CallerTextRow>{
        {"plain", "+4930123456", "Alice Example", "+4930123456", "Alice Example"},
        {"umlaut", "+4930123456", "J\xC3\xBCrgen M\xC3\xBCller", "+4930123456", "J\xC3\xBCrgen M\xC3\xBCller"},
        // "Evil\u202Egnp.exe" shows as "Evilexe.png" where the override works.
        {"right_to_left_override", "+4930123456", "Evil\xE2\x80\xAEgnp.exe", "+4930123456", "Evilgnp.exe"},
        {"every_bidi_control", "+4930123456",
         "a\xD8\x9C" "b\xE2\x80\x8E" "c\xE2\x80\x8F" "d\xE2\x80\xAA" "e\xE2\x80\xAB" "f\xE2\x80\xAC"
         "g\xE2\x80\xAD" "h\xE2\x81\xA6" "i\xE2\x81\xA7" "j\xE2\x81\xA8" "k\xE2\x81\xA9" "l",
         "+4930123456", "abcdefghijkl"},
        {"line_separator", "+4930123456", "Your bank\xE2\x80\xA8" "Call back now", "+4930123456",
         "Your bankCall back now"},
        {"paragraph_separator", "+4930123456", "A\xE2\x80\xA9" "B", "+4930123456", "AB"},
        {"c1_controls", "+4930123456", "A\xC2\x85" "B\xC2\x9B" "2J", "+4930123456", "AB2J"},
        {"one_invalid_byte_spoils_only_itself", "+4930123456", "M\xC3\xBCller \xFF GmbH", "+4930123456",
         "M\xC3\xBCller \xEF\xBF\xBD GmbH"},
        {"windows_1252_byte", "+4930123456", "M\xFCller", "+4930123456", "M\xEF\xBF\xBDller"},
        {"overlong_slash", "+4930123456", "a\xC0\xAF" "b", "+4930123456", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
        {"cut_character_at_the_end", "+4930123456", "Caf\xC3", "+4930123456", "Caf\xEF\xBF\xBD"},
        {"number_written_with_signs", "+49 (30) 123-45/67", "Bob", "+49 (30) 123-45/67", "Bob"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NumbersThatAreNone, CallerTexts,
    ::testing::ValuesIn(std::vector<CallerTextRow>{
        {"web_address", "https://evil.example/call?n=0301234", "Bank", "", "Bank"},
        {"shell_signs", "030;&|$()1234", "Bank", "", "Bank"},
        {"sip_address", "sip:201@pbx.example", "Bank", "", "Bank"},
        {"plus_inside", "030+1234", "Bank", "", "Bank"},
        {"no_digit", "()-", "Bank", "", "Bank"},
        {"right_to_left_override_in_the_number", "+49\xE2\x80\xAE" "30123", "Bank", "+4930123", "Bank"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

struct ChannelRow {
    const char* channel;
    const char* own;
    bool matches;
};

TEST(IncomingWatch, OwnChannelsAreThePhonesChannelsAndNoOthers) {
    const ChannelRow rows[] = {
        {"PJSIP/201-0000001a", "PJSIP/201", true},
        {"pjsip/201-0000001a", "PJSIP/201", true},
        {"PJSIP/2010-0000001a", "PJSIP/201", false},
        {"PJSIP/201", "PJSIP/201", false},
        {"PJSIP/201-", "PJSIP/201", false},
        {"SIP/201-0000001a", "PJSIP/201", false},
        {"Local/201@phones-00000001;1", "Local/201@phones", true},
        {"Local/201@phones-00000001;2", "Local/201@phones", false},
        {"Local/201@phones2-00000001;1", "Local/201@phones", false},
        {"PJSIP/201-x/y", "PJSIP/201", false},
        {"PJSIP/201-0000001a", "", false},
    };
    for (const ChannelRow& r : rows) EXPECT_EQ(is_own_channel(r.channel, r.own), r.matches) << r.channel << " / " << r.own;
}

// However many calls ring and never end, the watch keeps a bounded number in mind, and the
// newest still ends as it should.
TEST(IncomingWatch, KeepsFewCallsInMindUnderAFlood) {
    IncomingWatch watch(kPhones);
    int rings = 0;
    for (int i = 0; i < 10000; ++i)
        if (watch.Take(block(begin(kDesk, "d" + std::to_string(i), "c" + std::to_string(i))), {})) ++rings;
    EXPECT_EQ(rings, 10000);
    auto last = watch.Take(block(end(kDesk, "d9999", "ANSWER")), {});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->step, IncomingNews::Answered);
    EXPECT_FALSE(watch.Take(block(end(kDesk, "d0", "NOANSWER")), {}));
}

TEST(IncomingWatch, LongCallerTextsAreCutWithoutSplittingACharacter) {
    IncomingWatch watch(kPhones);
    std::string name;
    for (int i = 0; i < 100; ++i) name += "\xC3\xA4";  // "ä", two bytes each
    auto news = watch.Take(block(begin(kDesk, "d1", "c7", std::string(500, '1'), name)), {});
    ASSERT_TRUE(news);
    EXPECT_EQ(news->record.number, std::string(IncomingWatch::kMaxNumber, '1'));
    // 40 whole letters, in the platform's bytes.
    std::string forty;
    for (std::size_t i = 0; i < IncomingWatch::kMaxName / 2; ++i) forty += "\xC3\xA4";
    EXPECT_EQ(news->record.name, native_from_utf8(forty));
}

}  // namespace

/*
 * Feeds canned Asterisk manager streams to ManagerAnswers and checks what it reports, with no
 * connection involved. Text is cut into lines and an empty line closes a block; the first response
 * block answers the login and the second answers the originate request, while event blocks count
 * as neither. The first group of tests covers that sequence and its refusals, the last one the
 * limit on the length of a line.
 */
#include <gtest/gtest.h>

#include "dial/manager_answers.h"

namespace {

// One line with no empty line after it: the login answer follows directly and must still be read
// as a block of its own.
const std::string greeting = "Asterisk Call Manager/11.0.0\r\n";
const std::string login_ok = "Response: Success\r\nMessage: Authentication accepted\r\n\r\n";
const std::string booted = "Event: FullyBooted\r\nPrivilege: system,all\r\nStatus: Fully Booted\r\n\r\n";
// Carries its own Response line, so a reader that looked at that line alone would take this event
// for the answer to the originate request.
const std::string outcome_event =
    "Event: OriginateResponse\r\nPrivilege: call,all\r\nResponse: Success\r\nChannel: SIP/201\r\n\r\n";
const std::string queued = "Response: Success\r\nMessage: Originate successfully queued\r\n\r\n";

struct AnswerRow {
    const char* name;
    std::string bytes;
    bool done;
    // True for a refused originate as well; it stays false when the login was refused, which also
    // ends the exchange.
    bool originate_answered;
    // The refusal's Message text, or "Response: Error" when that line is missing or empty; empty
    // as long as nothing was refused.
    std::string error;
};
void PrintTo(const AnswerRow& r, std::ostream* os) { *os << r.name; }

class Answers : public ::testing::TestWithParam<AnswerRow> {};

// Each stream is fed whole and then byte by byte: the connection may cut it anywhere.
TEST_P(Answers, FollowTheManagersBlocks) {
    const AnswerRow& row = GetParam();
    ManagerAnswers whole;
    whole.Feed(row.bytes);
    ManagerAnswers piecewise;
    // The pointer is to the loop's own copy of the byte, so Feed has to take the byte before it
    // returns.
    for (char c : row.bytes) piecewise.Feed(&c, 1);
    for (const ManagerAnswers* a : {&whole, &piecewise}) {
        EXPECT_EQ(a->Done(), row.done);
        EXPECT_EQ(a->OriginateAnswered(), row.originate_answered);
        EXPECT_EQ(a->Error(), row.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Answers,
    ::testing::ValuesIn(std::vector<AnswerRow>{
        {"call_queued_after_its_outcome_event", greeting + login_ok + booted + outcome_event + queued,
         true, true, ""},
        {"outcome_event_alone_answers_nothing", greeting + login_ok + booted + outcome_event, false,
         false, ""},
        {"greeting_alone", greeting, false, false, ""},
        {"line_feeds_without_carriage_returns",
         "Asterisk Call Manager/11.0.0\nResponse: Success\n\nResponse: Success\nMessage: queued\n\n",
         true, true, ""},
        {"answer_not_yet_closed_by_an_empty_line",
         greeting + login_ok + "Response: Success\r\nMessage: Originate successfully queued\r\n", false,
         false, ""},
        {"login_refused", greeting + "Response: Error\r\nMessage: Authentication failed\r\n\r\n", true,
         false, "Authentication failed"},
        {"refusal_without_message", greeting + "Response: Error\r\n\r\n", true, false, "Response: Error"},
        {"refusal_with_empty_message", greeting + "Response: Error\r\nMessage: \r\n\r\n", true, false,
         "Response: Error"},
        {"originate_refused",
         greeting + login_ok + booted + "Response: Error\r\nMessage: Channel not specified\r\n\r\n", true,
         true, "Channel not specified"},
        {"names_in_any_case", greeting + "RESPONSE: error\r\nmessage: Permission denied\r\n\r\n", true,
         false, "Permission denied"},
        {"error_inside_an_event_is_no_answer",
         greeting + "Event: OriginateResponse\r\nResponse: Error\r\nMessage: busy\r\n\r\n", false, false,
         ""},
        {"extra_empty_lines_between_blocks", greeting + "\r\n" + login_ok + "\r\n\r\n" + queued, true,
         true, ""},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Answers, StopsTakingBytesOnceDone) {
    ManagerAnswers a;
    // All in one Feed call: the two success blocks behind the refusal must neither clear the error
    // nor count as an originate answer.
    a.Feed(greeting + "Response: Error\r\nMessage: Authentication failed\r\n\r\n" + login_ok + queued);
    EXPECT_EQ(a.Error(), "Authentication failed");
    EXPECT_FALSE(a.OriginateAnswered());
}

// A line may hold 64 KiB; a peer that sends more without a line break is no manager. The test
// of the message that reaches the user is in dial_test.
struct LineRow {
    const char* name;
    std::string bytes;
    bool not_manager;
};
void PrintTo(const LineRow& r, std::ostream* os) { *os << r.name; }

class LongLines : public ::testing::TestWithParam<LineRow> {};

TEST_P(LongLines, PastTheLimitThePeerIsNoManager) {
    ManagerAnswers a;
    a.Feed(GetParam().bytes);
    EXPECT_EQ(a.NotManager(), GetParam().not_manager);
    // No row closes a response block, so only passing the limit can make Done true here.
    EXPECT_EQ(a.Done(), GetParam().not_manager);
}

// "Message: " is 9 characters, so 9 + (kMaxLine - 9) puts that line exactly at the limit. The last
// row never ends its line, so the limit has to apply to unfinished lines too.
INSTANTIATE_TEST_SUITE_P(
    Limit, LongLines,
    ::testing::ValuesIn(std::vector<LineRow>{
        {"greeting_of_64_KiB", std::string(ManagerAnswers::kMaxLine, 'A') + "\r\n", false},
        {"message_of_64_KiB", greeting + "Response: Success\r\nMessage: " + std::string(ManagerAnswers::kMaxLine - 9, 'm') + "\r\n", false},
        {"greeting_past_64_KiB", std::string(ManagerAnswers::kMaxLine + 2, 'A') + "\r\n", true},
        {"megabytes_without_a_line_break", greeting + std::string(4 << 20, 'x'), true},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

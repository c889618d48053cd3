// The settings window's connection test as a conversation, fed the manager's blocks as they
// would come: what it sends, and what it finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/account_check.h"
#include "manager/manager_blocks.h"

namespace {

const std::string kGreeting = "Asterisk Call Manager/7.0.3\r\n";
const std::string kLogin =
    "Action: Login\r\nActionID: telquorin-dialer-check-1\r\nUsername: dialer\r\nSecret: s3cret\r\nEvents: off\r\n\r\n";
const std::string kListCommands = "Action: ListCommands\r\nActionID: telquorin-dialer-check-2\r\n\r\n";
const std::string kLogoff = "Action: Logoff\r\nActionID: telquorin-dialer-check-3\r\n\r\n";

std::string answer(int id, const std::string& response, const std::string& more = "") {
    return "Response: " + response + "\r\nActionID: telquorin-dialer-check-" + std::to_string(id) + "\r\n" + more + "\r\n";
}
const std::string kLoggedIn = answer(1, "Success", "Message: Authentication accepted\r\n");
const std::string kGoodbye = answer(3, "Goodbye", "Message: Thanks for all the fish.\r\n");
const std::string kWithOriginate =
    answer(2, "Success", "Ping: Keepalive command (Priv: <none>)\r\nOriginate: Originate a call to an extension (Priv: originate,all)\r\n");
const std::string kWithoutOriginate = answer(2, "Success", "Ping: Keepalive command (Priv: <none>)\r\nStatus: List channel status (Priv: system,call,reporting,all)\r\n");

struct ConversationRow {
    const char* name;
    std::string manager;  // everything the manager sends, greeting first
    std::string sent;     // everything the test sends, in order
    bool known;
    AccountFinding finding;
    bool finished;
};
void PrintTo(const ConversationRow& r, std::ostream* os) { *os << r.name; }

class AccountCheckConversation : public ::testing::TestWithParam<ConversationRow> {};

// The bytes go in one at a time, so no row depends on how the connection cut them.
TEST_P(AccountCheckConversation, SendsAndFinds) {
    const ConversationRow& row = GetParam();
    AccountCheck test("dialer", "s3cret");
    ManagerBlocks blocks;
    std::string sent;
    bool started = false;
    for (char c : row.manager) {
        blocks.Feed(std::string(1, c));
        if (blocks.Greeted() && !started) {
            started = true;
            sent += test.Start();
        }
        while (blocks.HasBlock()) sent += test.OnBlock(blocks.TakeBlock());
    }
    EXPECT_EQ(sent, row.sent);
    EXPECT_EQ(test.Known(), row.known);
    if (row.known) {
        EXPECT_EQ(test.Finding(), row.finding);
    }
    EXPECT_EQ(test.Finished(), row.finished);
}

INSTANTIATE_TEST_SUITE_P(
    Manager, AccountCheckConversation,
    ::testing::ValuesIn(std::vector<ConversationRow>{
        {"allowed_to_originate", kGreeting + kLoggedIn + kWithOriginate + kGoodbye, kLogin + kListCommands + kLogoff,
         true, AccountFinding::Allowed, true},
        {"may_not_originate", kGreeting + kLoggedIn + kWithoutOriginate + kGoodbye, kLogin + kListCommands + kLogoff,
         true, AccountFinding::MayNotOriginate, true},
        // The manager closes the session after a refused login: no logoff follows.
        {"login_refused", kGreeting + answer(1, "Error", "Message: Authentication failed\r\n"), kLogin, true,
         AccountFinding::LoginRefused, true},
        {"list_refused_counts_as_not_allowed", kGreeting + kLoggedIn + answer(2, "Error", "Message: Permission denied\r\n"),
         kLogin + kListCommands + kLogoff, true, AccountFinding::MayNotOriginate, false},
        // "Originate" in a description is no action of that name.
        {"originate_only_mentioned", kGreeting + kLoggedIn + answer(2, "Success", "Hangup: Hangup a channel, not Originate (Priv: system,call,all)\r\n"),
         kLogin + kListCommands + kLogoff, true, AccountFinding::MayNotOriginate, false},
        {"events_and_stale_answers_are_no_answer",
         kGreeting + "Event: FullyBooted\r\nPrivilege: system,all\r\n\r\n" + answer(7, "Error") + kLoggedIn +
             "Event: Newchannel\r\nResponse: Error\r\n\r\n" + kWithOriginate,
         kLogin + kListCommands + kLogoff, true, AccountFinding::Allowed, false},
        // An answer without an ActionID is taken as the one waited for: some managers leave it off.
        {"answers_without_action_id", kGreeting + "Response: Success\r\n\r\nResponse: Success\r\nOriginate: x\r\n\r\n",
         kLogin + kListCommands + kLogoff, true, AccountFinding::Allowed, false},
        {"greeting_only", kGreeting, kLogin, false, AccountFinding::NoAnswer, false},
        {"logged_in_then_silence", kGreeting + kLoggedIn, kLogin + kListCommands, false, AccountFinding::NoAnswer, false},
    }));

TEST(AccountCheckConversation, CutShortLogsOffOnlyWhenLoggedInAndNotYetLoggingOff) {
    AccountCheck before("dialer", "s3cret");
    before.Start();
    EXPECT_EQ(before.Abort(), "");

    AccountCheck logged_in("dialer", "s3cret");
    ManagerBlocks blocks;
    blocks.Feed(kGreeting + kLoggedIn);
    logged_in.Start();
    logged_in.OnBlock(blocks.TakeBlock());
    EXPECT_EQ(logged_in.Abort(), kLogoff);
    EXPECT_EQ(logged_in.Abort(), "");
}

TEST(ManagerBlocksTest, AGreetingOfAnotherKindOrAnEndlessLineIsNoManager) {
    ManagerBlocks http;
    http.Feed("HTTP/1.1 400 Bad Request\r\n");
    EXPECT_TRUE(http.NotManager());
    ManagerBlocks flood;
    flood.Feed(kGreeting + std::string(ManagerBlocks::kMaxLine + 2, 'x'));
    EXPECT_TRUE(flood.NotManager());
    ManagerBlocks manager;
    manager.Feed(kGreeting + std::string(1000, 'x') + "\r\n");
    EXPECT_FALSE(manager.NotManager());
}

// Each finding says what happened and what to check, naming the setting; German with
// language=german.
struct TextRow {
    const char* name;
    AccountFinding finding;
    Language language;
    std::vector<std::string> holds;
};
void PrintTo(const TextRow& r, std::ostream* os) { *os << r.name; }

class AccountFindingText : public ::testing::TestWithParam<TextRow> {};

TEST_P(AccountFindingText, SaysWhatHappenedAndWhatToCheck) {
    const std::string text = account_finding_text(GetParam().finding, {"pbx.example", 5039, "dialer", GetParam().language});
    for (const std::string& part : GetParam().holds) EXPECT_NE(text.find(part), std::string::npos) << text << "\n lacks: " << part;
}

INSTANTIATE_TEST_SUITE_P(
    Findings, AccountFindingText,
    ::testing::ValuesIn(std::vector<TextRow>{
        {"allowed", AccountFinding::Allowed, Language::English, {"Logged in as dialer", "pbx.example port 5039", "may place calls"}},
        {"login_refused", AccountFinding::LoginRefused, Language::English, {"refused the login as dialer", "user", "secret"}},
        {"may_not_originate", AccountFinding::MayNotOriginate, Language::English, {"may not place calls", "originate"}},
        {"refused", AccountFinding::Refused, Language::English, {"pbx.example port 5039", "refused", "asterisk_host", "asterisk_port"}},
        {"no_answer", AccountFinding::NoAnswer, Language::English, {"No answer", "5 seconds", "asterisk_port"}},
        {"name_not_found", AccountFinding::NameNotFound, Language::English, {"pbx.example is not known", "asterisk_host"}},
        {"not_manager", AccountFinding::NotManager, Language::English, {"no Asterisk manager", "asterisk_port"}},
        {"allowed_german", AccountFinding::Allowed, Language::German, {"Angemeldet als dialer", "pbx.example Port 5039"}},
        {"refused_german", AccountFinding::Refused, Language::German, {"abgelehnt", "asterisk_host"}},
    }));

}  // namespace

// The settings window's connection test as a conversation, fed the manager's blocks as they
// would come: what it sends, and what it finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/account_check.h"
#include "manager/manager_blocks.h"

namespace {

const std::string kGreeting = "Asterisk Call Manager/7.0.3\r\n";

// The check's actions carry the desk's prefix, as the dial's do; started at the epoch, its n-th
// is "telquorin-dialer-check-0-n".
std::string id(int n) { return "telquorin-dialer-check-0-" + std::to_string(n); }
std::string action(int n, const std::string& name, const std::string& more = "") {
    return "Action: " + name + "\r\nActionID: " + id(n) + "\r\n" + more + "\r\n";
}
std::string answer(int n, const std::string& response, const std::string& more = "") {
    return "Response: " + response + "\r\nActionID: " + id(n) + "\r\n" + more + "\r\n";
}

const std::string kLogin = action(1, "Login", "Username: dialer\r\nSecret: s3cret\r\nEvents: call\r\n");
const std::string kListCommands = action(2, "ListCommands");
// An originate on a channel no PBX can make: nothing is rung, but its outcome tells whether the
// account reads call events.
const std::string kTrial = action(3, "Originate", "Channel: Telquorin/check\r\nAsync: true\r\n");
const std::string kLoggedIn = answer(1, "Success", "Message: Authentication accepted\r\n");
const std::string kWithOriginate =
    answer(2, "Success", "Ping: Keepalive command (Priv: <none>)\r\nOriginate: Originate a call to an extension (Priv: originate,all)\r\n");
const std::string kWithoutOriginate = answer(2, "Success", "Ping: Keepalive command (Priv: <none>)\r\nStatus: List channel status (Priv: system,call,reporting,all)\r\n");
const std::string kTrialQueued = answer(3, "Success", "Message: Originate successfully queued\r\n");
std::string outcome(const std::string& action_id) {
    return "Event: OriginateResponse\r\nPrivilege: call,all\r\nActionID: " + action_id +
           "\r\nResponse: Failure\r\nChannel: Telquorin/check\r\nContext: \r\nExten: \r\nReason: 0\r\n"
           "Uniqueid: <unknown>\r\nCallerIDNum: <unknown>\r\nCallerIDName: <unknown>\r\n\r\n";
}
const std::string kTrialOutcome = outcome(id(3));
const std::string kLogoff3 = action(3, "Logoff");
const std::string kLogoff4 = action(4, "Logoff");
const std::string kGoodbye4 = answer(4, "Goodbye", "Message: Thanks for all the fish.\r\n");

// The challenge login: the key is the MD5 of the challenge and the secret, "1804289383s3cret".
const std::string kChallenge = "Action: Challenge\r\nActionID: " + id(1) + "\r\nAuthType: MD5\r\n\r\n";
const std::string kChallengeGiven = answer(1, "Success", "Challenge: 1804289383\r\n");
const std::string kMd5Login = "Action: Login\r\nActionID: " + id(2) +
                              "\r\nAuthType: MD5\r\nUsername: dialer\r\nKey: 11ed2964348c878559b9c63810f46031\r\n"
                              "Events: call\r\n\r\n";

// Where the manager's bytes hold this, the answer wait runs out: the test calls Silence() and
// records what it sends, or "<gives up>".
const std::string kSilence = "<silence>";

struct ConversationRow {
    const char* name;
    ManagerAuth auth;
    std::string manager;  // everything the manager sends, greeting first
    std::string sent;     // everything the check sends, in order
    bool known;
    AccountFinding finding;
    bool finished;
};
void PrintTo(const ConversationRow& r, std::ostream* os) { *os << r.name; }

class AccountCheckConversation : public ::testing::TestWithParam<ConversationRow> {};

// The bytes go in one at a time, so no row depends on how the connection cut them.
TEST_P(AccountCheckConversation, SendsAndFinds) {
    const ConversationRow& row = GetParam();
    AccountCheck test("dialer", "s3cret", row.auth, std::chrono::system_clock::time_point());
    ManagerBlocks blocks;
    std::string sent;
    bool started = false;
    std::string manager = row.manager;
    while (!manager.empty()) {
        if (manager.compare(0, kSilence.size(), kSilence) == 0) {
            manager.erase(0, kSilence.size());
            const std::optional<std::string> reply = test.Silence();
            sent += reply ? *reply : "<gives up>";
            continue;
        }
        blocks.Feed(manager.substr(0, 1));
        manager.erase(0, 1);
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
        {"allowed_and_told_the_outcome", ManagerAuth::Plain,
         kGreeting + kLoggedIn + kWithOriginate + kTrialQueued + kTrialOutcome + kGoodbye4,
         kLogin + kListCommands + kTrial + kLogoff4, true, AccountFinding::Allowed, true},
        // A busy manager may send the event before the answer to the originate.
        {"outcome_before_the_answer", ManagerAuth::Plain,
         kGreeting + kLoggedIn + kWithOriginate + kTrialOutcome + kTrialQueued + kGoodbye4,
         kLogin + kListCommands + kTrial + kLogoff4, true, AccountFinding::Allowed, true},
        // Without read = call the outcome never comes: the short wait ends the check.
        {"never_told_the_outcome", ManagerAuth::Plain,
         kGreeting + kLoggedIn + kWithOriginate + kTrialQueued + kSilence + kGoodbye4,
         kLogin + kListCommands + kTrial + kLogoff4, true, AccountFinding::CannotSeeOutcome, true},
        // Another program's call, or another check's trial, says nothing of this account.
        {"only_the_trials_own_outcome_counts", ManagerAuth::Plain,
         kGreeting + kLoggedIn + kWithOriginate + kTrialQueued + outcome("telquorin-0-2") + outcome("other-3") +
             "Event: Hangup\r\nActionID: " + id(3) + "\r\n\r\n" + kSilence,
         kLogin + kListCommands + kTrial + kLogoff4, true, AccountFinding::CannotSeeOutcome, false},
        // Until the manager has taken the trial, a quiet manager is no answer.
        {"silence_before_the_trial_is_taken", ManagerAuth::Plain,
         kGreeting + kLoggedIn + kWithOriginate + kSilence, kLogin + kListCommands + kTrial + "<gives up>", false,
         AccountFinding::NoAnswer, false},
        {"trial_refused", ManagerAuth::Plain,
         kGreeting + kLoggedIn + kWithOriginate + answer(3, "Error", "Message: Permission denied\r\n"),
         kLogin + kListCommands + kTrial + kLogoff4, true, AccountFinding::MayNotOriginate, false},
        {"may_not_originate", ManagerAuth::Plain, kGreeting + kLoggedIn + kWithoutOriginate + answer(3, "Goodbye"),
         kLogin + kListCommands + kLogoff3, true, AccountFinding::MayNotOriginate, true},
        // The manager closes the session after a refused login: no logoff follows.
        {"login_refused", ManagerAuth::Plain, kGreeting + answer(1, "Error", "Message: Authentication failed\r\n"),
         kLogin, true, AccountFinding::LoginRefused, true},
        {"list_refused_counts_as_not_allowed", ManagerAuth::Plain,
         kGreeting + kLoggedIn + answer(2, "Error", "Message: Permission denied\r\n"),
         kLogin + kListCommands + kLogoff3, true, AccountFinding::MayNotOriginate, false},
        // "Originate" in a description is no action of that name.
        {"originate_only_mentioned", ManagerAuth::Plain,
         kGreeting + kLoggedIn + answer(2, "Success", "Hangup: Hangup a channel, not Originate (Priv: system,call,all)\r\n"),
         kLogin + kListCommands + kLogoff3, true, AccountFinding::MayNotOriginate, false},
        {"events_and_stale_answers_are_no_answer", ManagerAuth::Plain,
         kGreeting + "Event: FullyBooted\r\nPrivilege: system,all\r\n\r\n" + answer(7, "Error") + kLoggedIn +
             "Event: Newchannel\r\nResponse: Error\r\n\r\n" + kWithOriginate + answer(2, "Error") + kTrialQueued +
             kTrialOutcome,
         kLogin + kListCommands + kTrial + kLogoff4, true, AccountFinding::Allowed, false},
        // An answer without an ActionID is taken as the one waited for: some managers leave it off.
        {"answers_without_action_id", ManagerAuth::Plain,
         kGreeting + "Response: Success\r\n\r\nResponse: Success\r\nOriginate: x\r\n\r\nResponse: Success\r\n\r\n" +
             kTrialOutcome,
         kLogin + kListCommands + kTrial + kLogoff4, true, AccountFinding::Allowed, false},
        {"greeting_only", ManagerAuth::Plain, kGreeting, kLogin, false, AccountFinding::NoAnswer, false},
        {"logged_in_then_silence", ManagerAuth::Plain, kGreeting + kLoggedIn + kSilence,
         kLogin + kListCommands + "<gives up>", false, AccountFinding::NoAnswer, false},

        {"challenge_login", ManagerAuth::Md5,
         kGreeting + kChallengeGiven + answer(2, "Success") + answer(3, "Success", "Originate: x\r\n") +
             answer(4, "Success") + outcome(id(4)) + answer(5, "Goodbye"),
         kChallenge + kMd5Login + action(3, "ListCommands") +
             action(4, "Originate", "Channel: Telquorin/check\r\nAsync: true\r\n") + action(5, "Logoff"),
         true, AccountFinding::Allowed, true},
        // A manager without the challenge login keeps the session, but unauthenticated: no logoff.
        {"challenge_refused", ManagerAuth::Md5,
         kGreeting + answer(1, "Error", "Message: Must specify AuthType\r\n"), kChallenge, true,
         AccountFinding::ChallengeRefused, true},
        {"challenge_without_a_challenge", ManagerAuth::Md5, kGreeting + answer(1, "Success"), kChallenge, true,
         AccountFinding::ChallengeRefused, true},
        {"challenge_login_refused", ManagerAuth::Md5,
         kGreeting + kChallengeGiven + answer(2, "Error", "Message: Authentication failed\r\n"), kChallenge + kMd5Login,
         true, AccountFinding::LoginRefused, true},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The outcome is waited for briefly, and only once the manager has taken the trial: an account
// that reads calls is sent it at once.
TEST(AccountCheckConversation, WaitsBrieflyForTheTrialsOutcome) {
    AccountCheck test("dialer", "s3cret", ManagerAuth::Plain, std::chrono::system_clock::time_point());
    ManagerBlocks blocks;
    blocks.Feed(kGreeting + kLoggedIn + kWithOriginate + kTrialQueued);
    test.Start();
    test.OnBlock(blocks.TakeBlock());
    EXPECT_EQ(test.AnswerWait(), AccountCheck::kAnswerWait);
    test.OnBlock(blocks.TakeBlock());
    EXPECT_EQ(test.AnswerWait(), AccountCheck::kAnswerWait);
    test.OnBlock(blocks.TakeBlock());
    EXPECT_EQ(test.AnswerWait(), AccountCheck::kOutcomeWait);
    EXPECT_LT(AccountCheck::kOutcomeWait, AccountCheck::kAnswerWait);
}

TEST(AccountCheckConversation, CutShortLogsOffOnlyWhenLoggedInAndNotYetLoggingOff) {
    AccountCheck before("dialer", "s3cret", ManagerAuth::Plain, std::chrono::system_clock::time_point());
    before.Start();
    EXPECT_EQ(before.Abort(), "");

    AccountCheck logged_in("dialer", "s3cret", ManagerAuth::Plain, std::chrono::system_clock::time_point());
    ManagerBlocks blocks;
    blocks.Feed(kGreeting + kLoggedIn);
    logged_in.Start();
    logged_in.OnBlock(blocks.TakeBlock());
    EXPECT_EQ(logged_in.Abort(), kLogoff3);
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
    const std::string text = account_finding_text(GetParam().finding,
                                                   {"pbx.example", 5039, "dialer", GetParam().language, "/home/u/telquorin.INI"});
    for (const std::string& part : GetParam().holds) EXPECT_NE(text.find(part), std::string::npos) << text << "\n lacks: " << part;
}

INSTANTIATE_TEST_SUITE_P(
    Findings, AccountFindingText,
    ::testing::ValuesIn(std::vector<TextRow>{
        {"allowed", AccountFinding::Allowed, Language::English, {"Logged in as dialer", "pbx.example port 5039", "may place calls"}},
        {"login_refused", AccountFinding::LoginRefused, Language::English, {"refused the login as dialer", "user", "secret"}},
        {"may_not_originate", AccountFinding::MayNotOriginate, Language::English, {"may not place calls", "originate"}},
        {"cannot_see_outcome", AccountFinding::CannotSeeOutcome, Language::English,
         {"Logged in as dialer", "may place calls", "not told", "read = call", "manager.conf"}},
        {"cannot_see_outcome_german", AccountFinding::CannotSeeOutcome, Language::German,
         {"Angemeldet als dialer", "read = call", "manager.conf"}},
        {"challenge_refused", AccountFinding::ChallengeRefused, Language::English,
         {"pbx.example port 5039", "md5", "(auth)", "plain", "/home/u/telquorin.INI"}},
        {"challenge_refused_german", AccountFinding::ChallengeRefused, Language::German,
         {"md5", "(auth)", "plain", "/home/u/telquorin.INI"}},
        {"refused", AccountFinding::Refused, Language::English, {"pbx.example port 5039", "refused", "asterisk_host", "asterisk_port"}},
        {"no_answer", AccountFinding::NoAnswer, Language::English, {"No answer", "5 seconds", "asterisk_port"}},
        {"name_not_found", AccountFinding::NameNotFound, Language::English, {"pbx.example is not known", "asterisk_host"}},
        {"not_manager", AccountFinding::NotManager, Language::English, {"no Asterisk manager", "asterisk_port"}},
        {"allowed_german", AccountFinding::Allowed, Language::German, {"Angemeldet als dialer", "pbx.example Port 5039"}},
        {"refused_german", AccountFinding::Refused, Language::German, {"abgelehnt", "asterisk_host"}},
    }));

}  // namespace

// Our manager-port listener stands in for the PBX in the fast tests and the demo. Here the same
// scripts go to both, and what the program reads of the answers must be the same: the greeting
// line, the answers to its actions, when the session ends, and the events it is sent.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "app/main_form.h"
#include "calls/dial_script.h"
#include "capture/number_field.h"
#include "pbx/pbx_process.h"
#include "settings/settings.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

// A manager session's bytes cut where the program cuts them: the greeting line, then blocks of
// lines ended by an empty line (each kept with its CR LFs and the empty line).
struct Session {
    std::string greeting;
    std::vector<std::string> answers;  // blocks that start with a Response line
    std::vector<std::string> events;   // blocks that start with an Event line
    std::string rest;                  // bytes after the last whole block
};

Session split(const std::string& bytes) {
    Session s;
    std::size_t end = bytes.find("\r\n");
    if (end == std::string::npos) {
        s.rest = bytes;
        return s;
    }
    s.greeting = bytes.substr(0, end + 2);
    std::size_t begin = end + 2;
    while ((end = bytes.find("\r\n\r\n", begin)) != std::string::npos) {
        std::string block = bytes.substr(begin, end + 4 - begin);
        (block.compare(0, 9, "Response:") == 0 ? s.answers : s.events).push_back(block);
        begin = end + 4;
    }
    s.rest = bytes.substr(begin);
    return s;
}

// The value of a block's header `name`, or "<none>".
std::string header(const std::string& block, const std::string& name) {
    std::size_t at = ("\r\n" + block).find("\r\n" + name + ": ");
    if (at == std::string::npos) return "<none>";
    std::size_t begin = at + name.size() + 2;
    return block.substr(begin, block.find("\r\n", begin) - begin);
}

// A block's header names in order.
std::string names(const std::string& block) {
    std::string out;
    std::istringstream in(block);
    std::string line;
    while (std::getline(in, line))
        if (line.find(':') != std::string::npos) out += line.substr(0, line.find(':')) + " ";
    return out;
}

struct FidelityRow {
    const char* name;
    std::string user;
    std::string secret;
    bool profile;
    std::string number;
    std::vector<std::string> listener_options;
};
void PrintTo(const FidelityRow& r, std::ostream* os) { *os << r.name; }

class ListenerFidelity : public ::testing::TestWithParam<FidelityRow> {
protected:
    void SetUp() override { SKIP_WITHOUT_PBX(); }

    // The script the program sends for the row's settings.
    std::string Script() const {
        const FidelityRow& row = GetParam();
        Profile phone;
        if (row.profile) phone.channel = "Local/201@phones";
        // All at once, the logoff behind: the answers to each action, as the real manager gives them.
        return build_dial_script({row.user, "dialled"}, phone, row.number, row.secret, "fidelity-" + row.number) +
               kLogoffScript;
    }

    TempDir dir;
};

TEST_P(ListenerFidelity, AnswersAsTheRealManagerDoes) {
    const FidelityRow& row = GetParam();
    const std::string script = Script();
    ManagerWatch watch(shared_pbx()->port());
    Session real = split(manager_exchange(shared_pbx()->port(), script));
    ListenerProcess listener(manager_listener_exe(), dir.path(), row.listener_options);
    Session ours = split(manager_exchange(listener.port(), script));

    EXPECT_EQ(ours.greeting, real.greeting);
    // Whole blocks: a stray header or a changed word in a message fails.
    EXPECT_EQ(ours.answers, real.answers);
    // Both closed the session after their last answer, with nothing half sent.
    EXPECT_EQ(ours.rest, "");
    EXPECT_EQ(real.rest, "");

    // The real manager sends this account only events of calls (its read permission), as they
    // happen: a call's outcome usually after the session has ended, since the originate is
    // queued. The listener sends its outcome event early, before the answer, as a busy PBX may
    // send another call's; its fields must be those of the real one.
    for (const std::string& event : ours.events) {
        if (header(event, "ActionID").compare(0, 6, "other-") == 0) continue;  // another call's, made up
        ASSERT_EQ(header(event, "Event"), "OriginateResponse") << event;
        std::string theirs = watch.WaitForBlock({"Event: OriginateResponse", "Exten: " + row.number});
        ASSERT_NE(theirs, "") << "the real PBX reported no outcome of the call";
        EXPECT_EQ(names(event), names(theirs));
        for (const char* name : {"Privilege", "ActionID", "Response", "Context", "Exten", "Reason", "CallerIDNum", "CallerIDName"})
            EXPECT_EQ(header(event, name), header(theirs, name)) << name;
        EXPECT_EQ(header(event, "Channel").substr(0, 17), "Local/201@phones-");
        EXPECT_EQ(header(theirs, "Channel").substr(0, 17), "Local/201@phones-");
    }
    for (const std::string& event : real.events)
        EXPECT_NE(header(event, "Privilege").find("call"), std::string::npos) << event;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ListenerFidelity,
    ::testing::ValuesIn(std::vector<FidelityRow>{
        {"call_placed", "dialer", "s3cret", true, "4930701", {"--user", "dialer", "--secret", "s3cret"}},
        {"wrong_secret", "dialer", "wrong", true, "4930702", {"--user", "dialer", "--secret", "s3cret"}},
        {"account_without_originate_permission", "nooriginate", "s3cret", true, "4930703",
         {"--user", "nooriginate", "--secret", "s3cret", "--no-originate"}},
        {"no_profile_selected", "dialer", "s3cret", false, "4930704", {"--user", "dialer", "--secret", "s3cret"}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The settings window's check of whether an account is told its calls' outcome: an originate on
// a channel of a technology no PBX has. Its answer and its outcome event, whole, or no event at
// all for an account without read = call.
struct TrialRow {
    const char* name;
    std::string user;
    std::vector<std::string> listener_options;
    std::size_t events;
};
void PrintTo(const TrialRow& r, std::ostream* os) { *os << r.name; }

class TrialFidelity : public ::testing::TestWithParam<TrialRow> {
protected:
    void SetUp() override { SKIP_WITHOUT_PBX(); }
    TempDir dir;
};

TEST_P(TrialFidelity, FailsAtOnceAsTheRealManagerDoes) {
    const TrialRow& row = GetParam();
    // No logoff: the outcome comes beside the answer, and a session that has ended is sent nothing.
    const std::string script = "Action: Login\r\nActionID: l\r\nUsername: " + row.user +
                               "\r\nSecret: s3cret\r\nEvents: call\r\n\r\n"
                               "Action: Originate\r\nActionID: trial-" + row.user +
                               "\r\nChannel: Telquorin/check\r\nAsync: true\r\n\r\n";
    Session real = split(manager_exchange(shared_pbx()->port(), script, 1500));
    ListenerProcess listener(manager_listener_exe(), dir.path(), row.listener_options);
    Session ours = split(manager_exchange(listener.port(), script, 1500));
    EXPECT_EQ(ours.answers, real.answers);
    EXPECT_EQ(ours.events, real.events);
    EXPECT_EQ(real.events.size(), row.events);
    EXPECT_TRUE(listener.Lines("[1] originate").empty());
}

INSTANTIATE_TEST_SUITE_P(Accounts, TrialFidelity,
                         ::testing::ValuesIn(std::vector<TrialRow>{
                             {"reads_calls", "dialer", {}, 1},
                             {"without_read_call", "noread", {"--no-events"}, 0},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace

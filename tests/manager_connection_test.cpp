// The manager connection over a real connection on 127.0.0.1, with a conversation of the shape
// a session that stands would have: it logs in, then awaits nothing and may ask for ticks. A
// quiet manager must not end it, and its ticks must reach the manager while it stands.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "conversation_run.h"
#include "manager/manager_conversation.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

using std::chrono::milliseconds;

// Logs in and counts the manager's answers; once logged in it awaits `wait_after_login` and
// pings at every tick.
class StandingConversation : public ManagerConversation {
public:
    StandingConversation(std::optional<milliseconds> wait_after_login, std::optional<milliseconds> tick_every)
        : wait_after_login_(wait_after_login), tick_every_(tick_every) {}

    std::string Start() override { return "Action: Login\r\nUsername: standing\r\nSecret: s\r\n\r\n"; }
    std::string OnBlock(const ManagerBlock& block) override {
        if (!block.IsResponse()) return std::string();
        if (!logged_in_) logged_in_ = ManagerBlock::same_name(block.Get("Response"), "Success");
        if (block.Get("Ping") == "Pong") ++pongs_;
        return std::string();
    }
    bool Finished() const override { return false; }
    std::optional<milliseconds> AnswerWait() const override {
        return logged_in_ ? wait_after_login_ : std::optional<milliseconds>(milliseconds(5000));
    }
    std::optional<milliseconds> TickEvery() const override { return tick_every_; }
    std::string Tick() override {
        if (!logged_in_) return std::string();
        return "Action: Ping\r\nActionID: tick-" + std::to_string(++ticks_) + "\r\n\r\n";
    }

    bool logged_in_ = false;
    int ticks_ = 0;
    int pongs_ = 0;

private:
    std::optional<milliseconds> wait_after_login_;
    std::optional<milliseconds> tick_every_;
};

struct StandingRow {
    const char* name;
    std::optional<milliseconds> wait_after_login;
    std::optional<milliseconds> tick_every;
    const char* ended;  // as run_conversation names it; "Hung": still standing after the second
    int min_pongs;
    int max_pongs;
};
void PrintTo(const StandingRow& r, std::ostream* os) { *os << r.name; }

class StandingSession : public ::testing::TestWithParam<StandingRow> {};

TEST_P(StandingSession, StandsThroughQuietAndTicksOnlyWhenAsked) {
    const StandingRow& row = GetParam();
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path());
    StandingConversation conversation(row.wait_after_login, row.tick_every);
    EXPECT_STREQ(run_conversation("127.0.0.1", listener.port(), conversation, 1000), row.ended);
    EXPECT_TRUE(conversation.logged_in_);
    EXPECT_GE(conversation.pongs_, row.min_pongs);
    EXPECT_LE(conversation.pongs_, row.max_pongs);
    // Every tick's text went out, and nothing else after the login.
    const std::string received = listener.Received(1);
    std::size_t pings = 0;
    for (std::size_t at = received.find("Action: Ping"); at != std::string::npos; at = received.find("Action: Ping", at + 1))
        ++pings;
    EXPECT_EQ(pings, static_cast<std::size_t>(conversation.ticks_));
    EXPECT_EQ(received.rfind("Action: Login", 0), 0u) << received;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StandingSession,
    ::testing::ValuesIn(std::vector<StandingRow>{
        // The manager says nothing after the login: no deadline, so no trouble.
        {"quiet_manager_while_nothing_is_awaited", std::nullopt, std::nullopt, "Hung", 0, 0},
        // The same silence while an answer is awaited ends the connection.
        {"quiet_manager_while_an_answer_is_awaited", milliseconds(200), std::nullopt, "NoAnswer", 0, 0},
        // Every 100 ms a ping, each answered; the session stands for the whole second.
        {"ticks_keep_the_session_alive", std::nullopt, milliseconds(100), "Hung", 3, 10},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

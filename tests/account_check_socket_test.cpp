// The connection test over a real connection on 127.0.0.1, carried by the program's own
// connection: a closed port, a listener that never answers, and a peer that is no manager. What
// the real PBX answers is in tests/pbx.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "calls/account_check.h"
#include "conversation_run.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

TEST(AccountCheckSocket, AClosedPortIsRefusedAtOnce) {
    AccountCheck test("dialer", "s3cret");
    EXPECT_STREQ(run_conversation("127.0.0.1", free_loopback_port(), test), "Refused");
    EXPECT_FALSE(test.Known());
}

TEST(AccountCheckSocket, AManagerThatNeverAnswersEndsAfterTheWait) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), {"--never-answer"});
    AccountCheck test("dialer", "s3cret");
    auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ(run_conversation("127.0.0.1", listener.port(), test), "NoAnswer");
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, AccountCheck::kAnswerWait - std::chrono::milliseconds(50));
    EXPECT_LT(waited, AccountCheck::kAnswerWait + std::chrono::seconds(2));
}

TEST(AccountCheckSocket, APeerWithoutTheManagersLinesIsNoManager) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), {"--flood"});
    AccountCheck test("dialer", "s3cret");
    EXPECT_STREQ(run_conversation("127.0.0.1", listener.port(), test), "NotManager");
}

// The manager-port listener lists its actions as the manager does, so the demo's account is
// found allowed to place calls, and one without the permission is not; it sends call events
// only to an account that may read them, and checks the challenge login's key.
struct ListenerAccountRow {
    const char* name;
    std::vector<std::string> args;
    ManagerAuth auth;
    AccountFinding finding;
};
void PrintTo(const ListenerAccountRow& r, std::ostream* os) { *os << r.name; }

class AccountCheckListener : public ::testing::TestWithParam<ListenerAccountRow> {};

TEST_P(AccountCheckListener, FindsWhatTheAccountMayDo) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), GetParam().args);
    AccountCheck test("demo", "demo-secret", GetParam().auth);
    EXPECT_STREQ(run_conversation("127.0.0.1", listener.port(), test), "Finished");
    EXPECT_TRUE(test.Known());
    EXPECT_EQ(test.Finding(), GetParam().finding);
    // The check places no call.
    EXPECT_TRUE(listener.Lines("[1] originate").empty()) << listener.Output();
}

INSTANTIATE_TEST_SUITE_P(Accounts, AccountCheckListener,
                         ::testing::ValuesIn(std::vector<ListenerAccountRow>{
                             {"may_originate", {}, ManagerAuth::Plain, AccountFinding::Allowed},
                             {"no_originate", {"--no-originate"}, ManagerAuth::Plain, AccountFinding::MayNotOriginate},
                             {"no_call_events", {"--no-events"}, ManagerAuth::Plain, AccountFinding::CannotSeeOutcome},
                             {"challenge_login", {"--user", "demo", "--secret", "demo-secret"}, ManagerAuth::Md5,
                              AccountFinding::Allowed},
                             {"challenge_login_another_secret", {"--user", "demo", "--secret", "other"},
                              ManagerAuth::Md5, AccountFinding::LoginRefused},
                             {"no_challenge_login", {"--no-challenge"}, ManagerAuth::Md5,
                              AccountFinding::ChallengeRefused},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

// The settings window's button, carried by the program's own connection: what the label then
// says, and the button usable again.
struct ButtonRow {
    const char* name;
    std::string host;
    int port;  // 0: a closed one
    std::string result;
};
void PrintTo(const ButtonRow& r, std::ostream* os) { *os << r.name; }

class AccountCheckButton : public ::testing::TestWithParam<ButtonRow> {};

TEST_P(AccountCheckButton, ShowsWhatTheTestFound) {
    TempDir dir;
    fresh_program(dir / "telquorin");
    write_file(dir / "telquorin.INI", "[Zorvek]\nlanguage=english\nasterisk_host=10.0.0.5\n");
    auto app = std::make_unique<TApplication>();
    app->SetTitle("Telquorin");
    auto program = std::make_unique<Program>(*app);
    RunningProgram->OpenSettings();
    TSettingsForm& w = *RunningProgram->SettingsForm;
    const int port = GetParam().port ? GetParam().port : free_loopback_port();
    headless().Type(*w.FieldOf("asterisk_host")->edit, GetParam().host);
    headless().Type(*w.FieldOf("asterisk_port")->edit, std::to_string(port));
    headless().Click(*w.TestButton);
    // The test runs beside the window; the button comes back when it has ended.
    EXPECT_TRUE(headless().PumpUntil([&] { return headless().Shown(w.TestButton->Handle())->enabled; }, 20000));
    std::string expected = GetParam().result;
    const std::string marker = "PORT";
    if (expected.find(marker) != std::string::npos) expected.replace(expected.find(marker), marker.size(), std::to_string(port));
    EXPECT_EQ(headless().Shown(w.TestResult->Handle())->text, expected);
    EXPECT_TRUE(headless().Shown(w.TestButton->Handle())->enabled);
    EXPECT_TRUE(headless().error_boxes.empty());
    // Nothing was saved by the test.
    EXPECT_EQ(read_file(dir / "telquorin.INI"), "[Zorvek]\nlanguage=english\nasterisk_host=10.0.0.5\n");
    program.reset();
    app.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Connections, AccountCheckButton,
    ::testing::ValuesIn(std::vector<ButtonRow>{
        {"closed_port", "127.0.0.1", 0,
         "Nothing answers at 127.0.0.1 port PORT (connection refused): check the address (asterisk_host), the port "
         "(asterisk_port) and that the PBX's manager is enabled."},
        // A name, looked up without asking the network's name service.
        {"localhost", "localhost", 0,
         "Nothing answers at localhost port PORT (connection refused): check the address (asterisk_host), the port "
         "(asterisk_port) and that the PBX's manager is enabled."},
        {"port_out_of_range", "127.0.0.1", 22,
         "Port (asterisk_port): Enter a whole number from 23 to 65535; 22 would be read as 5038."},
    }));

// Closing the window without saving ends a test that still waits for the manager: the window
// goes at once, the connection is dropped, and the finding that would have come (here the
// wait's end, its timer run at once) is not heard.
struct AbandonRow {
    const char* name;
    std::function<void(TSettingsForm&)> close;
};
void PrintTo(const AbandonRow& r, std::ostream* os) { *os << r.name; }

class AccountCheckAbandoned : public ::testing::TestWithParam<AbandonRow> {};

TEST_P(AccountCheckAbandoned, EndsTheTestUnheard) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), {"--never-answer"});
    fresh_program(dir / "telquorin");
    const std::string ini = "[Zorvek]\nlanguage=english\nasterisk_host=127.0.0.1\nasterisk_port=" +
                            std::to_string(listener.port()) + "\nuser=dialer\nsecret=s3cret\n";
    write_file(dir / "telquorin.INI", ini);
    auto app = std::make_unique<TApplication>();
    app->SetTitle("Telquorin");
    auto program = std::make_unique<Program>(*app);
    RunningProgram->OpenSettings();
    TSettingsForm& w = *RunningProgram->SettingsForm;
    headless().Click(*w.TestButton);
    ASSERT_TRUE(headless().PumpUntil([&] { return !listener.Lines("[1] connected").empty(); }, 10000))
        << listener.Output();
    ASSERT_FALSE(headless().Shown(w.TestButton->Handle())->enabled);

    GetParam().close(w);
    EXPECT_FALSE(w.Visible());
    EXPECT_TRUE(listener.WaitForLine("[1] closed")) << listener.Output();
    headless().FireTimers();
    headless().RunPosted();
    EXPECT_EQ(headless().Shown(w.TestResult->Handle())->text, "Testing\xE2\x80\xA6");
    EXPECT_TRUE(headless().error_boxes.empty());
    EXPECT_EQ(read_file(dir / "telquorin.INI"), ini);
    program.reset();
    app.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Closes, AccountCheckAbandoned,
    ::testing::ValuesIn(std::vector<AbandonRow>{
        // The test's button, disabled while it runs, had the focus.
        {"escape", [](TSettingsForm& w) { headless().PressKey(w, '\x1b'); }},
        {"cancel_button", [](TSettingsForm& w) { headless().Click(*w.CancelButton); }},
        {"close_box", [](TSettingsForm& w) { headless().UserClose(w); }},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The test sends only what Save would write. A line break in the user or the secret would make
// the rest an action of its own (a call placed by an injected Originate): nothing reaches the
// manager, and the label says which field to mend.
struct UncheckedRow {
    const char* name;
    const char* key;
    std::string value;
    std::string result;
};
void PrintTo(const UncheckedRow& r, std::ostream* os) { *os << r.name; }

class AccountCheckRefusal : public ::testing::TestWithParam<UncheckedRow> {};

TEST_P(AccountCheckRefusal, SendsNothingAndSaysWhy) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path());
    fresh_program(dir / "telquorin");
    write_file(dir / "telquorin.INI", "[Zorvek]\nlanguage=english\nasterisk_host=127.0.0.1\nasterisk_port=" +
                                          std::to_string(listener.port()) + "\nuser=dialer\nsecret=s3cret\n");
    auto app = std::make_unique<TApplication>();
    app->SetTitle("Telquorin");
    auto program = std::make_unique<Program>(*app);
    RunningProgram->OpenSettings();
    TSettingsForm& w = *RunningProgram->SettingsForm;
    headless().Type(*w.FieldOf(GetParam().key)->edit, GetParam().value);
    headless().Click(*w.TestButton);
    headless().PumpUntil([] { return false; }, 300);
    EXPECT_EQ(headless().Shown(w.TestResult->Handle())->text, GetParam().result);
    EXPECT_TRUE(headless().Shown(w.TestButton->Handle())->enabled);
    EXPECT_EQ(listener.Output().find("connected"), std::string::npos) << listener.Output();
    EXPECT_TRUE(listener.Lines("originate").empty());
    program.reset();
    app.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Values, AccountCheckRefusal,
    ::testing::ValuesIn(std::vector<UncheckedRow>{
        {"user_with_an_originate", "user",
         "dialer\r\nSecret: s3cret\r\n\r\nAction: Originate\r\nChannel: Local/666@evil\r\nExten: 666\r\n",
         "User (user): The value must fit on one line."},
        {"user_with_a_bare_line_feed", "user", "dialer\nSecret: x", "User (user): The value must fit on one line."},
        {"secret_with_a_line_break", "secret", "s3cret\r\n\r\nAction: Originate",
         "Secret (secret): The value must fit on one line."},
        {"user_in_quotes", "user", "\"dialer\"",
         "User (user): Quotation marks around the whole value would be lost: the file is read without them."},
        {"secret_too_long", "secret", std::string(2048, 's'),
         "Secret (secret): At most 2047 characters are read from the file; this value has 2048."},
    }));

// Whatever the user typed where, no text the window or the desktop shows holds the secret: not
// the test's finding, which names the user, nor a refusal that echoes a value.
struct SecretRow {
    const char* name;
    const char* key;    // where the user typed the secret, or a text holding it
    std::string value;
};
void PrintTo(const SecretRow& r, std::ostream* os) { *os << r.name; }

class AccountCheckSecret : public ::testing::TestWithParam<SecretRow> {};

TEST_P(AccountCheckSecret, IsInNoShownText) {
    const std::string secret = "s3cret";
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), {"--user", "dialer", "--secret", secret});
    fresh_program(dir / "telquorin");
    write_file(dir / "telquorin.INI", "[Zorvek]\nlanguage=english\nasterisk_host=127.0.0.1\nasterisk_port=" +
                                          std::to_string(listener.port()) + "\nuser=dialer\nsecret=" + secret + "\n");
    auto app = std::make_unique<TApplication>();
    app->SetTitle("Telquorin");
    auto program = std::make_unique<Program>(*app);
    RunningProgram->OpenSettings();
    TSettingsForm& w = *RunningProgram->SettingsForm;
    headless().Type(*w.FieldOf(GetParam().key)->edit, GetParam().value);
    headless().Click(*w.TestButton);
    EXPECT_TRUE(headless().PumpUntil([&] { return headless().Shown(w.TestButton->Handle())->enabled; }, 20000));
    headless().Click(*w.SaveButton);  // refused or not, its box and the labels are read below

    std::vector<std::string> shown;
    for (TControl* c : w.Controls())
        if (auto* win = dynamic_cast<TWinControl*>(c); win && !dynamic_cast<TEdit*>(c) && headless().Shown(win->Handle()))
            shown.push_back(headless().Shown(win->Handle())->text);
    for (const auto& box : headless().error_boxes) shown.push_back(box.text);
    for (const auto& balloon : headless().balloons) shown.push_back(balloon.text);
    EXPECT_NE(headless().Shown(w.TestResult->Handle())->text, "");
    for (const std::string& text : shown) EXPECT_EQ(text.find(secret), std::string::npos) << text;
    program.reset();
    app.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Fields, AccountCheckSecret,
    ::testing::ValuesIn(std::vector<SecretRow>{
        // The manager refuses the login, and the finding names the user.
        {"secret_typed_as_the_user", "user", "s3cret"},
        {"user_holding_the_secret", "user", "dialer s3cret"},
        // The port's refusal echoes what was typed.
        {"secret_typed_as_the_port", "asterisk_port", "s3cret"},
    }));

}  // namespace

// Calls that ring an own phone on a real Asterisk: a caller with a name rings the profile's
// channel through the dial plan, and the program with watch_calls on announces it, logs it, and
// tells it missed or answered; its own dial, which rings the same phone first, it does not
// announce.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "pbx/pbx_process.h"
#include "test_support.h"

namespace {

using std::chrono::milliseconds;

const char kDash[] = " \xE2\x80\x94 ";

class IncomingPbx : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PBX();
        fresh_program(dir / "telquorin");
        use_clock(clock);
    }
    void TearDown() override {
        program.reset();
        app.reset();
    }
    std::string log() const { return dir / "Telquorin.log"; }
    std::string ini() const { return dir / "telquorin.INI"; }

    // The program as `user`, one profile ringing `channel`, its session logged in.
    // With `tls`, over the manager's TLS port, its certificate pinned.
    void Start(const std::string& channel, const std::string& user = "dialer", bool tls = false) {
        const std::string port = std::to_string(tls ? shared_pbx()->tls_port() : shared_pbx()->port());
        const std::string tls_lines = tls ? "tls=1\ntls_fingerprint=" + shared_pbx()->tls_fingerprint() + "\n" : "";
        write_file(ini(), "[Zorvek]\n" + tls_lines + "watch_calls=1\nasterisk_host=127.0.0.1\nasterisk_port=" + port +
                              "\nuser=" + user +
                              "\nsecret=s3cret\ncontext=dialled\ndebug=1\nlanguage=english\nlogfile=" + log() +
                              "\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=" + channel + "\n");
        ::chmod(ini().c_str(), 0600);
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
        SessionTimes times;
        times.first_spread = milliseconds(0);
        RunningProgram->Session.SetTimes(times);
        RunningProgram->WatchCalls();
        ASSERT_TRUE(headless().PumpUntil([] { return RunningProgram->Session.Up(); }, 10000)) << read_file(log());
    }
    // A caller from outside rings the own phone `extension` through the dial plan.
    void CallFromOutside(const std::string& extension, const std::string& context = "incoming") {
        const std::string answer = manager_exchange(
            shared_pbx()->port(),
            "Action: Login\r\nUsername: caller\r\nSecret: caller-secret\r\nEvents: off\r\n\r\n"
            "Action: Originate\r\nChannel: Local/" + extension + "@" + context +
                "\r\nApplication: Wait\r\nData: 6\r\n"
            "Async: true\r\n\r\nAction: Logoff\r\n\r\n",
            2000);
        ASSERT_NE(answer.find("Originate successfully queued"), std::string::npos) << answer;
    }
    bool Logged(const std::string& line) const { return log_messages(log()).find(line + "\n") != std::string::npos; }
    bool PumpUntilLogged(const std::string& line, int timeout_ms = 15000) {
        return headless().PumpUntil([&] { return Logged(line); }, timeout_ms);
    }
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        for (const auto& b : headless().balloons) out.push_back(b.text);
        return out;
    }

    TempDir dir;
    FixedClock clock{2026, 12, 15, 8, 30};
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
};

TEST_F(IncomingPbx, AnsweredCallIsAnnouncedOnce) {
    Start("Local/201@phones");
    CallFromOutside("201");
    ASSERT_TRUE(PumpUntilLogged("Answered +4930123456")) << log_messages(log()) << shared_pbx()->Output();
    EXPECT_TRUE(Logged("Incoming +4930123456 Alice Example on Desk")) << log_messages(log());
    EXPECT_EQ(notices(), std::vector<std::string>{std::string("Call from Alice Example, +4930123456") + kDash + "on Desk"});
    EXPECT_EQ(Form1->Edit1->Text(), "4930123456");
}

TEST_F(IncomingPbx, TheSessionOverTlsAnnouncesAndDials) {
    Start("Local/201@phones", "dialer", true);
    CallFromOutside("201");
    ASSERT_TRUE(PumpUntilLogged("Answered +4930123456")) << log_messages(log()) << shared_pbx()->Output();
    EXPECT_EQ(notices(), std::vector<std::string>{std::string("Call from Alice Example, +4930123456") + kDash + "on Desk"});
    // The dial goes out on the same session, through TLS.
    headless().Click(*Form1->Button2);
    ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 30000));
    EXPECT_TRUE(shared_pbx()->WaitForCall("exten=4930123456")) << shared_pbx()->Calls();
    EXPECT_EQ(log_messages(log()).find("Connecting"), std::string::npos) << log_messages(log());
}

TEST_F(IncomingPbx, UnansweredCallIsMissed) {
    Start("Local/203@phones");
    CallFromOutside("203");
    ASSERT_TRUE(PumpUntilLogged("Missed +4930123456")) << log_messages(log()) << shared_pbx()->Output();
    EXPECT_EQ(notices(), (std::vector<std::string>{
                             std::string("Call from Alice Example, +4930123456") + kDash + "on Desk",
                             std::string("Missed call from Alice Example, +4930123456") + kDash + "on Desk"}));
    EXPECT_EQ(headless().tray_icons.at(0).tip, std::string("Telquorin") + kDash + "missed calls: 1");
}

// A call queue rings its member the way the dial plan does; the program cannot tell the two
// apart and need not.
TEST_F(IncomingPbx, QueueCallIsAnnounced) {
    Start("Local/201@phones");
    CallFromOutside("desk", "queue");
    ASSERT_TRUE(PumpUntilLogged("Answered +4940987654")) << log_messages(log()) << shared_pbx()->Output();
    EXPECT_TRUE(Logged("Incoming +4940987654 Bob Queue on Desk")) << log_messages(log());
    EXPECT_EQ(notices(), std::vector<std::string>{std::string("Call from Bob Queue, +4940987654") + kDash + "on Desk"});
}

// A queue whose member does not pick up rings it again after each ring time: one call, told
// once as it comes and once as missed, however often the queue tries.
TEST_F(IncomingPbx, QueueThatRingsAgainIsOneMissedCall) {
    Start("Local/203@phones");
    ManagerWatch watch(shared_pbx()->port());
    CallFromOutside("desk-unanswered", "queue");
    headless().PumpUntil([] { return false; }, 10000);
    int rings = 0;
    for (const std::string& block : watch.Blocks(100))
        if (block.find("Event: DialBegin\r\n") != std::string::npos &&
            block.find("DestChannel: Local/203@phones-") != std::string::npos)
            ++rings;
    ASSERT_GE(rings, 2) << "the queue rang the phone only once";
    EXPECT_EQ(notices(), (std::vector<std::string>{
                             std::string("Call from Bob Queue, +4940987654") + kDash + "on Desk",
                             std::string("Missed call from Bob Queue, +4940987654") + kDash + "on Desk"}));
    EXPECT_EQ(headless().tray_icons.at(0).tip, std::string("Telquorin") + kDash + "missed calls: 1");
}

// The originate rings the own phone with no calling channel: measured here, it is what keeps the
// user's own dial from being announced. It goes out on the session, with no login of its own.
TEST_F(IncomingPbx, OwnDialIsNotAnnounced) {
    Start("Local/201@phones");
    headless().Type(*Form1->Edit1, "0301234567");
    headless().Click(*Form1->Button2);
    ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 30000));
    ASSERT_TRUE(shared_pbx()->WaitForCall("exten=0301234567")) << shared_pbx()->Calls();
    headless().PumpUntil([] { return false; }, 1000);
    const std::string logged = log_messages(log());
    EXPECT_EQ(logged.find("Incoming"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Connecting"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Outcome: answered"), std::string::npos) << logged;
}

// An account that may dial but reads no call events: its session logs in all the same, and the
// first dial tells the user in plain words; no call is announced.
TEST_F(IncomingPbx, AccountWithoutReadCallIsWarned) {
    Start("Local/201@phones", "noread");
    RunningProgram->Call.outcome_wait = milliseconds(3000);
    CallFromOutside("201");
    headless().Type(*Form1->Edit1, "0301234567");
    headless().Click(*Form1->Button2);
    ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 30000));
    EXPECT_EQ(notices(), (std::vector<std::string>{
                             "Calling 0301234567 from Desk",
                             "Incoming calls cannot be announced: the PBX at 127.0.0.1 sends the account \"noread\" "
                             "no call events. Give it \"read = call\" in the PBX's manager.conf, or set watch_calls=0 in " +
                                 ini() + "."}));
    EXPECT_EQ(log_messages(log()).find("Incoming +"), std::string::npos) << log_messages(log());
}

// The PBX stopped and started again where it was: the session that was up notices the loss at
// once, tries again with growing pauses while nothing listens, and is back within the pause
// after the PBX's start; a call then is announced as before.
TEST_F(IncomingPbx, SessionComesBackAfterThePbxRestarts) {
    auto pbx = std::make_unique<PbxProcess>(pbx_install_dir());
    const int port = pbx->port();
    write_file(ini(), "[Zorvek]\nwatch_calls=1\nasterisk_host=127.0.0.1\nasterisk_port=" + std::to_string(port) +
                          "\nuser=dialer\nsecret=s3cret\ndebug=1\nlanguage=english\nlogfile=" + log() +
                          "\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=Local/201@phones\n");
    ::chmod(ini().c_str(), 0600);
    app = std::make_unique<TApplication>();
    app->SetTitle("Telquorin");
    program = std::make_unique<Program>(*app);
    SessionTimes times;
    times.first_spread = milliseconds(0);
    // A session that ends soon after its login backs off as a failed one; this one has stood.
    times.steady_after = milliseconds(200);
    RunningProgram->Session.SetTimes(times);
    RunningProgram->WatchCalls();
    ASSERT_TRUE(headless().PumpUntil([] { return RunningProgram->Session.Up(); }, 10000));
    headless().PumpUntil([] { return false; }, 400);

    pbx.reset();
    ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Session.Up(); }, 5000));
    headless().PumpUntil([] { return false; }, 3000);  // a few attempts fail meanwhile
    const unsigned attempts_while_down = RunningProgram->Session.Counts().attempts;
    EXPECT_GE(attempts_while_down, 3u);
    pbx = std::make_unique<PbxProcess>(pbx_install_dir(), port);
    const auto up = std::chrono::steady_clock::now();
    ASSERT_TRUE(headless().PumpUntil([] { return RunningProgram->Session.Up(); }, 20000)) << log_messages(log());
    // Back within the pause it had reached by then (after 3 s of failures at most 4 s and its
    // random half), counted from when the PBX answers again.
    EXPECT_LT(std::chrono::steady_clock::now() - up, std::chrono::seconds(7));
    EXPECT_EQ(RunningProgram->Session.Counts().logins, 2u);

    const std::string answer = manager_exchange(
        port, "Action: Login\r\nUsername: caller\r\nSecret: caller-secret\r\nEvents: off\r\n\r\n"
              "Action: Originate\r\nChannel: Local/201@incoming\r\nApplication: Wait\r\nData: 6\r\n"
              "Async: true\r\n\r\nAction: Logoff\r\n\r\n",
        2000);
    ASSERT_NE(answer.find("Originate successfully queued"), std::string::npos) << answer;
    EXPECT_TRUE(PumpUntilLogged("Answered +4930123456")) << log_messages(log());
}

}  // namespace

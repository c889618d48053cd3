// Calls that ring an own phone, as the user meets them: the program on the headless desktop with
// watch_calls on, against the manager listener playing a call. The notices, the log's lines, the
// number field and the icon's tip; and the dial that goes out on the same session.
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
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

using std::chrono::milliseconds;

class IncomingCalls : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        use_clock(clock);
    }
    void TearDown() override {
        program.reset();
        app.reset();
    }

    // The program with the listener as its PBX and `more` settings first; its session starts at
    // once and pings often.
    void Start(const std::vector<std::string>& listener_options, const std::string& more = "") {
        listener = std::make_unique<ListenerProcess>(manager_listener_exe(), dir.path(), listener_options);
        write_file(ini(), "[Zorvek]\n" + more + "watch_calls=1\nasterisk_host=127.0.0.1\nasterisk_port=" +
                              std::to_string(listener->port()) +
                              "\nuser=dialer\nsecret=s3cret\ndebug=1\nlanguage=english\nlogfile=" + log() +
                              "\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n"
                              "[TEL2]\ntel_buttonlabel=Lab\ntel_nr=202\ntel_from=Local/202@phones\n");
        ::chmod(ini().c_str(), 0600);
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
        SessionTimes times;
        times.first_spread = milliseconds(0);
        RunningProgram->Session.SetTimes(times);
        RunningProgram->WatchCalls();
        RunningProgram->Call.outcome_wait = milliseconds(1500);
        Form1->tel_to = "";
        std::remove(log().c_str());
    }
    std::string log() const { return dir / "Telquorin.log"; }
    std::string ini() const { return dir / "telquorin.INI"; }
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        for (const auto& b : headless().balloons) out.push_back(b.text);
        return out;
    }
    // The log's lines without their time stamps.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        const std::string text = log_messages(log());
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    bool PumpUntilLogged(const std::string& line, int timeout_ms = 10000) {
        return headless().PumpUntil(
            [&] {
                for (const std::string& l : log_lines())
                    if (l == line) return true;
                return false;
            },
            timeout_ms);
    }

    TempDir dir;
    FixedClock clock{2026, 12, 15, 8, 30};
    std::unique_ptr<ListenerProcess> listener;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
};

struct CallRow {
    const char* name;
    std::string call;   // as the listener's --incoming takes it
    std::string more;   // settings before the usual ones
    std::vector<std::string> notices;
    std::vector<std::string> logged;  // the log's lines from the session's login on
    std::string field;  // the number field afterwards: as a copy of the caller's number gives it
};
void PrintTo(const CallRow& r, std::ostream* os) { *os << r.name; }

class IncomingCall : public IncomingCalls, public ::testing::WithParamInterface<CallRow> {};

TEST_P(IncomingCall, IsAnnouncedLoggedAndFillsTheField) {
    const CallRow& row = GetParam();
    Start({"--incoming", row.call, "--incoming-after", "100"}, row.more);
    const std::string last = row.logged.back();
    ASSERT_TRUE(PumpUntilLogged(last)) << log_messages(log());
    EXPECT_EQ(notices(), row.notices);
    EXPECT_EQ(log_lines(), row.logged);
    EXPECT_EQ(Form1->Edit1->Text(), row.field);
}

const char kDash[] = " \xE2\x80\x94 ";

INSTANTIATE_TEST_SUITE_P(
    Calls, IncomingCall,
    ::testing::ValuesIn(std::vector<CallRow>{
        {"Missed",
         "SIP/201|+49 30 1234567|Alice Example|NOANSWER",
         "",
         {std::string("Call from Alice Example, +49 30 1234567") + kDash + "on Desk",
          std::string("Missed call from Alice Example, +49 30 1234567") + kDash + "on Desk"},
         {"Watching calls on 127.0.0.1", "Incoming +49 30 1234567 Alice Example on Desk", "Missed +49 30 1234567"},
         "49301234567"},
        {"AnsweredGivesNoSecondNotice",
         "Local/202@phones|0301234567||ANSWER",
         "",
         {std::string("Call from 0301234567") + kDash + "on Lab"},
         {"Watching calls on 127.0.0.1", "Incoming 0301234567 on Lab", "Answered 0301234567"},
         "0301234567"},
        {"German",
         "SIP/201|0301234567|Alice Example|CANCEL",
         "language=german\n",
         {std::string("Anruf von Alice Example, 0301234567") + kDash + "auf Desk",
          std::string("Verpasster Anruf von Alice Example, 0301234567") + kDash + "auf Desk"},
         {"Watching calls on 127.0.0.1", "Incoming 0301234567 Alice Example on Desk", "Missed 0301234567"},
         "0301234567"},
        {"DiallingRulesApply",
         "SIP/201|+49 30 1234567|Alice Example|ANSWER",
         "international_prefix=00\ncountry_code=49\nnational_prefix=0\noutside_line=0\ninternal_length=4\n",
         {std::string("Call from Alice Example, +49 30 1234567") + kDash + "on Desk"},
         {"Watching calls on 127.0.0.1", "Incoming +49 30 1234567 Alice Example on Desk", "Answered +49 30 1234567"},
         "00301234567"},
        {"FieldLeftAlone",
         "SIP/201|0301234567|Alice Example|ANSWER",
         "incoming_fill=0\n",
         {std::string("Call from Alice Example, 0301234567") + kDash + "on Desk"},
         {"Watching calls on 127.0.0.1", "Incoming 0301234567 Alice Example on Desk", "Answered 0301234567"},
         ""},
        {"AnotherDesksPhone", "SIP/2010|0301234567|Alice Example|ANSWER", "", {}, {"Watching calls on 127.0.0.1"}, ""},
        // A caller chooses the number the PBX passes on: one that is none is an unknown number, and
        // its stray digits neither fill the field nor are looked up.
        {"NumberThatIsAWebAddress",
         "SIP/201|https://bank.example/0301234567|Your bank|ANSWER",
         "lookup_url=https://crm.example.com/?q=$NUMBER\n",
         {std::string("Call from Your bank, an unknown number") + kDash + "on Desk"},
         {"Watching calls on 127.0.0.1", "Incoming  Your bank on Desk", "Answered "},
         ""},
        {"NumberWithShellSigns",
         "SIP/201|030;&$()1234|Eve|ANSWER",
         "",
         {std::string("Call from Eve, an unknown number") + kDash + "on Desk"},
         {"Watching calls on 127.0.0.1", "Incoming  Eve on Desk", "Answered "},
         ""},
        // The name shows as it was written, with nothing that turns it around or breaks its line.
        {"NameWithARightToLeftOverride",
         "SIP/201|0301234567|Bank\xE2\x80\xAEgnp.exe\xE2\x80\xA8" "Call back|ANSWER",
         "",
         {std::string("Call from Bankgnp.exeCall back, 0301234567") + kDash + "on Desk"},
         {"Watching calls on 127.0.0.1", "Incoming 0301234567 Bankgnp.exeCall back on Desk", "Answered 0301234567"},
         "0301234567"},
    }),
    [](const ::testing::TestParamInfo<CallRow>& i) { return std::string(i.param.name); });

// The tip counts the missed calls until the window is shown.
TEST_F(IncomingCalls, TipCountsMissedCallsUntilTheWindowIsShown) {
    Start({"--incoming", "SIP/201|0301|A|NOANSWER", "--incoming", "SIP/201|0302|B|BUSY", "--incoming-after", "50"});
    Form1->SetVisible(false);
    ASSERT_TRUE(PumpUntilLogged("Missed 0302"));
    EXPECT_EQ(headless().tray_icons.at(0).tip, std::string("Telquorin") + kDash + "missed calls: 2");
    headless().TrayMouse(WM_LBUTTONDOWN);
    EXPECT_TRUE(Form1->Visible());
    EXPECT_EQ(headless().tray_icons.at(0).tip, "Telquorin");
}

// A session that cannot stand says why: once per kind in the log, and in the icon's tip while it
// lasts, naming the settings to check.
struct CannotStandRow {
    const char* name;
    std::vector<std::string> listener;  // the listener's options
    std::string more;                   // settings before the usual ones
    std::string logged_start;           // how the log's one line for it starts
    std::string tip;
};
void PrintTo(const CannotStandRow& r, std::ostream* os) { *os << r.name; }

class SessionCannotStand : public IncomingCalls, public ::testing::WithParamInterface<CannotStandRow> {};

TEST_P(SessionCannotStand, IsLoggedOnceAndShownInTheTip) {
    const CannotStandRow& row = GetParam();
    Start(row.listener, row.more);
    SessionTimes times;
    times.first_spread = milliseconds(0);
    times.login_wait = milliseconds(500);  // a manager that never greets is given up soon
    times.backoff_first = milliseconds(5);
    times.backoff_max = milliseconds(10);
    times.random = [](long long) { return 0LL; };
    RunningProgram->Session.SetTimes(times);
    RunningProgram->WatchCalls();
    ASSERT_TRUE(headless().PumpUntil([&] { return headless().tray_icons.at(0).tip == row.tip; }, 10000))
        << headless().tray_icons.at(0).tip;
    // Further attempts fail alike and add nothing to the log.
    headless().PumpUntil([] { return false; }, 300);
    int told = 0;
    for (const std::string& line : log_lines())
        if (line.rfind("Call watch failed: ", 0) == 0) {
            ++told;
            EXPECT_EQ(line.rfind(row.logged_start, 0), 0u) << line;
        }
    EXPECT_EQ(told, 1) << log_messages(log());

    // Settings that work: the session stands and the tip is the title again.
    listener = std::make_unique<ListenerProcess>(manager_listener_exe(), dir.path(), std::vector<std::string>{});
    RunningProgram->cfg.tls = 0;
    RunningProgram->cfg.asterisk_port = listener->port();
    RunningProgram->WatchCalls();
    ASSERT_TRUE(PumpUntilLogged("Watching calls on 127.0.0.1")) << log_messages(log());
    EXPECT_EQ(headless().tray_icons.at(0).tip, "Telquorin");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SessionCannotStand,
    ::testing::ValuesIn(std::vector<CannotStandRow>{
        {"plain_text_on_the_tls_port", {}, "tls=1\n", "Call watch failed: ",
         "Telquorin: calls not announced, the PBX's TLS was refused. Check tls, tls_fingerprint in telquorin.INI"},
        {"nothing_listens", {}, "asterisk_port=" + std::to_string(free_loopback_port()) + "\n",
         "Call watch failed: ",
         "Telquorin: calls not announced, no connection. Check asterisk_host, asterisk_port in telquorin.INI"},
        {"no_greeting", {"--never-answer"}, "", "Call watch failed: ",
         "Telquorin: calls not announced, no manager answers. Check asterisk_host, asterisk_port in telquorin.INI"},
    }),
    [](const ::testing::TestParamInfo<CannotStandRow>& i) { return std::string(i.param.name); });

// A burst of calls: the first two calls are told as they come, the rest wait for a gap and are
// then told as one notice, which opens the recent calls. The gap is the desktop's timer, run by
// the test; the program's own gap is made long enough that the clock never ends it.
struct BurstRow {
    const char* name;
    std::string language;
    std::string held;  // the one notice for the calls past the first two
};
void PrintTo(const BurstRow& r, std::ostream* os) { *os << r.name; }

class CallBurst : public IncomingCalls, public ::testing::WithParamInterface<BurstRow> {};

TEST_P(CallBurst, IsToldAsOneNoticeAfterTheFirstCalls) {
    std::vector<std::string> options;
    for (int i = 1; i <= 5; ++i) {
        options.push_back("--incoming");
        options.push_back("SIP/201|030" + std::to_string(i) + "||NOANSWER");
    }
    options.push_back("--incoming-after");
    options.push_back("0");
    Start(options, "language=" + GetParam().language + "\n");
    RunningProgram->Notices.gap_ms = 600000;
    ASSERT_TRUE(PumpUntilLogged("Missed 0305"));
    ASSERT_EQ(notices().size(), 4u) << "two calls, each ringing and missed";

    headless().FireTimers();
    ASSERT_EQ(notices().size(), 5u);
    EXPECT_EQ(notices().back(), GetParam().held);
    Form1->SetVisible(false);
    headless().ClickNotice();
    EXPECT_TRUE(RunningProgram->RecentForm && RunningProgram->RecentForm->Visible());

    // The burst is over: nothing was held, and the next call is told at once.
    headless().FireTimers();
    headless().FireTimers();
    EXPECT_EQ(notices().size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, CallBurst,
    ::testing::ValuesIn(std::vector<BurstRow>{
        {"English", "english",
         "3 more calls rang meanwhile, and 3 calls were missed: the recent calls list them all."},
        {"German", "german",
         "Inzwischen klingelten 3 weitere Anrufe, und 3 Anrufe wurden verpasst; die letzten Anrufe zeigen sie alle."},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(IncomingCalls, NoSessionWithoutWatchCalls) {
    Start({"--incoming", "SIP/201|0301|A|NOANSWER", "--incoming-after", "0"}, "watch_calls=0\n");
    headless().PumpUntil([] { return false; }, 500);
    EXPECT_TRUE(listener->Lines("[1]").empty()) << listener->Output();
    EXPECT_TRUE(notices().empty());
}

// While the session is up a dial goes out on it: one connection, one login.
TEST_F(IncomingCalls, DialGoesOutOnTheSession) {
    Start({});
    ASSERT_TRUE(PumpUntilLogged("Watching calls on 127.0.0.1"));
    Form1->tel_selected = 1;
    Form1->tel_to = "0301234567";
    headless().Click(*Form1->Button2);
    ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 10000));
    EXPECT_EQ(notices(), (std::vector<std::string>{"Calling 0301234567 from Desk",
                                                   std::string("Desk answered") + kDash + "connecting to 0301234567"}));
    EXPECT_EQ(listener->Lines("[1] originate").size(), 1u);
    EXPECT_TRUE(listener->Lines("[2]").empty()) << listener->Output();
    EXPECT_EQ(log_lines().back(), "Outcome: answered");
}

// An account that reads no call events gets no outcome for its dial either: one warning, in
// plain words, the first time only.
TEST_F(IncomingCalls, AccountWithoutCallEventsIsToldOnce) {
    Start({"--no-events"});
    ASSERT_TRUE(PumpUntilLogged("Watching calls on 127.0.0.1"));
    Form1->tel_selected = 1;
    Form1->tel_to = "0301234567";
    const std::string warning =
        "Incoming calls cannot be announced: the PBX at 127.0.0.1 sends the account \"dialer\" no call events. Give "
        "it \"read = call\" in the PBX's manager.conf, or set watch_calls=0 in " + ini() + ".";
    for (int i = 0; i < 2; ++i) {
        headless().Click(*Form1->Button2);
        ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 10000));
    }
    EXPECT_EQ(notices(), (std::vector<std::string>{"Calling 0301234567 from Desk", warning,
                                                   "Calling 0301234567 from Desk"}));
}

TEST_F(IncomingCalls, RefusedLoginIsToldOnce) {
    Start({"--refuse-login"});
    ASSERT_TRUE(headless().PumpUntil([&] { return !notices().empty(); }, 10000));
    EXPECT_EQ(notices(), std::vector<std::string>{
                             "Incoming calls cannot be announced: the PBX at 127.0.0.1 refused the login as \"dialer\" "
                             "(Authentication failed). Check user and secret in the [Zorvek] section of " + ini() + "."});
}

}  // namespace

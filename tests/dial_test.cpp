#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/program.h"
#include "calls/dial_script.h"
#include "capture/number_field.h"
#include "common/text.h"
#include "calls/dial_texts.h"
#include "platform/application.h"
#include "platform/async_client.h"
#include "platform/headless/headless_desktop.h"
#include "settings/settings.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

// The script of the usual dial: user dialer, secret s3cret, context from-internal, the profile
// SIP/201 without extra lines, the number 49301234567. One entry per line, without its CR LF.
const std::vector<std::string> usual_script_lines = {
    "Action: login",
    "Username: dialer",
    "Secret: s3cret",
    "",
    "Action: originate",
    "ActionID: <id>",
    "Channel: SIP/201",
    "Callerid: SIP/201 =><49301234567>",
    "WaitTime: 10",
    "MaxRetries: 0",
    "RetryTime: 60",
    "Context: from-internal",
    "Exten: 49301234567",
    "Priority: 1",
    "Async: true",
    "",
    "Action: Logoff",
    "",
};

// The script as the manager got it, with the dial's own ActionID shown as "<id>". Only an ID
// with the desk's prefix (that of user=dialer unless told) is hidden: one without it shows and
// fails the compare.
std::string with_id_hidden(std::string bytes, const std::string& prefix = "telquorin-dialer-") {
    std::size_t at = bytes.find("ActionID: " + prefix);
    if (at != std::string::npos) bytes.replace(at + 10, bytes.find('\r', at) - at - 10, "<id>");
    return bytes;
}

// The usual script with some of its lines (numbered from 1) replaced.
std::string script(const std::map<int, std::string>& changed = {}) {
    std::string out;
    for (size_t i = 0; i < usual_script_lines.size(); ++i) {
        auto it = changed.find(static_cast<int>(i) + 1);
        out += (it != changed.end() ? it->second : usual_script_lines[i]) + "\r\n";
    }
    return out;
}

// The copy the log shows: the script without its logoff, which goes only after the outcome.
std::string logged_copy(const std::map<int, std::string>& changed = {}) {
    std::string all = script(changed);
    return all.substr(0, all.size() - std::strlen("Action: Logoff\r\n\r\n"));
}

// The log file as the event log makes it at the test clock's time: every LF, the script's own
// included, as CR LF.
std::string log_text(const std::vector<std::string>& messages) {
    std::string out;
    for (const std::string& m : messages) {
        for (char c : "2026-12-15 08:30 " + m + "\n") {
            if (c == '\n') out += '\r';
            out += c;
        }
    }
    return out;
}

// Everything a dial must leave as it found it.
std::string untouched_state() {
    const s_cfg& cfg = RunningProgram->cfg;
    std::string s = Form1->tel_to + "|" + std::to_string(Form1->tel_selected) + "|" +
                    std::to_string(Form1->TelCount()) + "|" + kDialScript + "|" + cfg.asterisk_host + "|" +
                    std::to_string(cfg.asterisk_port) + "|" + cfg.user + "|" + cfg.secret + "|" + cfg.context +
                    "|" + cfg.logfile + "|" + std::to_string(cfg.debug);
    for (const Profile& p : cfg.profiles)
        s += "|" + p.label + "|" + std::to_string(p.number) + "|" + p.channel + "|" + p.extra_lines;
    return s;
}

// The program, started with a settings file, and a manager listener it can dial.
class Dialing : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        use_clock(clock);
    }
    void TearDown() override {
        program.reset();
        app.reset();
    }

    void Listen(const std::vector<std::string>& options = {}) {
        listener = std::make_unique<ListenerProcess>(manager_listener_exe(), dir.path(), options);
    }
    std::string log() const { return dir / "Telquorin.log"; }
    std::string ini() const { return dir / "telquorin.INI"; }

    // The usual settings, the manager at `host` and `port` (the listener's by default), logging
    // on; the lines in `more` come first, and the first of a key counts. The log is emptied once
    // the start-up lines are in, and the usual profile and number are chosen.
    void Start(const std::string& more = "", std::string host = "127.0.0.1", int port = 0) {
        if (port == 0 && listener) port = listener->port();
        write_file(ini(), "[Zorvek]\n" + more + "asterisk_host=" + host + "\nasterisk_port=" + std::to_string(port) +
                              "\nuser=dialer\nsecret=s3cret\ncontext=from-internal\ndebug=1\nlanguage=english\nlogfile=" +
                              log() + "\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n");
        // For its owner only, as a file with a secret should be: else its own notice comes first.
        ::chmod(ini().c_str(), 0600);
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
        ASSERT_EQ(Form1->TelCount(), 1);
        Form1->tel_selected = 1;
        Form1->tel_to = "49301234567";
        RunningProgram->Call.outcome_wait = std::chrono::milliseconds(1500);
        std::remove(log().c_str());
        // The caption after every change, as the user would have seen it go by.
        Form1->OnResize = nullptr;
    }

    // One click on the dial button, which returns at once; then the loop turns until the dial is
    // over. The dial must change none of the program's state.
    void Dial(int timeout_ms = 30000) {
        std::string before = untouched_state();
        auto start = std::chrono::steady_clock::now();
        headless().Click(*Form1->Button2);
        click_took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(click_took, std::chrono::milliseconds(500)) << "the click must not wait for the network";
        EXPECT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, timeout_ms));
        took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(untouched_state(), before);
    }

    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& b : headless().error_boxes) {
            EXPECT_EQ(b.caption, "Telquorin");
            out.push_back(b.text);
        }
        return out;
    }
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        for (const auto& b : headless().balloons) out.push_back(b.text);
        return out;
    }

    TempDir dir;
    FixedClock clock{2026, 12, 15, 8, 30};
    std::unique_ptr<ListenerProcess> listener;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
    std::chrono::steady_clock::duration click_took{}, took{};
};

// ------------------------------------------------------------------ the script on the wire

struct ScriptRow {
    const char* name;
    std::function<void()> change;  // applied to the usual settings
    std::map<int, std::string> lines;
    std::string id_prefix = "telquorin-dialer-";  // the ActionID's start, from the user
};
void PrintTo(const ScriptRow& r, std::ostream* os) { *os << r.name; }

class ScriptOnTheWire : public Dialing, public ::testing::WithParamInterface<ScriptRow> {};

// Login, originate and, after the outcome, the logoff: all on one connection.
TEST_P(ScriptOnTheWire, ReachesTheManagerByteForByte) {
    Listen();  // takes any login
    Start();
    GetParam().change();
    Dial();
    EXPECT_EQ(with_id_hidden(listener->Received(1), GetParam().id_prefix), script(GetParam().lines));
    EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptOnTheWire,
    ::testing::ValuesIn(std::vector<ScriptRow>{
        {"usual_dial", [] {}, {}},
        {"nothing_captured_yet", [] { Form1->tel_to = "0"; }, {{8, "Callerid: SIP/201 =><0>"}, {13, "Exten: 0"}}},
        {"user_spelled_as_its_placeholder_stays_once", [] { RunningProgram->cfg.user = "$USER"; }, {{2, "Username: $USER"}},
         "telquorin-%24USER-"},
        {"action_id_placeholder_in_a_setting_stays", [] { RunningProgram->cfg.user = "$ACTION_ID"; },
         {{2, "Username: $ACTION_ID"}}, "telquorin-%24ACTION_ID-"},
        {"number_placeholder_in_the_channel_is_filled",
         [] { RunningProgram->cfg.profiles[0].channel = "Local/$TEL_TO"; },
         {{7, "Channel: Local/49301234567"}, {8, "Callerid: Local/49301234567 =><49301234567>"}}},
        {"number_placeholder_in_extra_lines_goes_out_spelled",
         [] { RunningProgram->cfg.profiles[0].extra_lines = "Variable: N=$TEL_TO\r\n"; },
         {{16, "Variable: N=$TEL_TO\r\n"}}},
        {"context_placeholder_in_the_secret_is_filled",
         [] { RunningProgram->cfg.secret = "x$CONTEXT"; },
         {{3, "Secret: xfrom-internal"}}},
        {"two_extra_lines", [] { RunningProgram->cfg.profiles[0].extra_lines = "Variable: A=1\r\nVariable: B=2\r\n"; },
         {{16, "Variable: A=1\r\nVariable: B=2\r\n"}}},
        // Without its own line break the extra line would swallow the block's empty line.
        {"extra_line_without_line_break_still_closes_the_block",
         [] { RunningProgram->cfg.profiles[0].extra_lines = "Variable: A=1"; }, {{16, "Variable: A=1\r\n"}}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DialScript, TemplateHoldsLoginAndOriginateAndTheLogoffComesApart) {
    EXPECT_EQ(std::strlen(kDialScript), 263u);
    EXPECT_EQ(std::string(kLogoffScript), "Action: Logoff\r\n\r\n");
    std::string login, originate;
    split_dial_script(build_dial_script({"dialer", "from-internal"}, Profile{}, "1", "s", "id"), login, originate);
    EXPECT_EQ(login, "Action: login\r\nUsername: dialer\r\nSecret: s\r\n\r\n");
    EXPECT_EQ(originate.substr(0, 33), "Action: originate\r\nActionID: id\r\n");
    EXPECT_EQ(originate.substr(originate.size() - 15), "Async: true\r\n\r\n");
}

// With auth=md5 the secret crosses the network only as the key made from the manager's
// challenge, which the listener checks; the log shows neither.
TEST_F(Dialing, TheChallengeLoginSendsNoSecretAndTheLogMasksTheKey) {
    Listen({"--user", "dialer", "--secret", "s3cret"});
    Start("auth=md5\n");
    Dial();
    const std::string challenge_login = "Action: Challenge\r\nAuthType: MD5\r\n\r\nAction: login\r\nAuthType: MD5\r\n"
                                        "Username: dialer\r\nKey: ";
    const std::string received = with_id_hidden(listener->Received(1));
    ASSERT_EQ(received.compare(0, challenge_login.size(), challenge_login), 0) << received;
    const std::string key = received.substr(challenge_login.size(), received.find('\r', challenge_login.size()) -
                                                                        challenge_login.size());
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    // The originate and the logoff as ever, after the login's block.
    const std::string usual = script();
    EXPECT_EQ(received.substr(challenge_login.size() + 32 + 4), usual.substr(usual.find("Action: originate")));
    EXPECT_EQ(received.find("s3cret"), std::string::npos);

    const std::string copy = "Action: Challenge\r\nAuthType: MD5\r\n\r\nAction: login\r\nAuthType: MD5\r\n"
                             "Username: dialer\r\nKey: ********\r\n\r\n" +
                             logged_copy().substr(logged_copy().find("Action: originate"));
    EXPECT_EQ(with_id_hidden(read_file(log())),
              log_text({"Connecting 127.0.0.1", "Connected to 127.0.0.1", copy, "Dial from SIP/201 to 49301234567",
                        "Disconnected", "Outcome: answered"}));
    EXPECT_EQ(read_file(log()).find(key), std::string::npos);
    EXPECT_EQ(listener->Lines("[1] originate").size(), 1u);
    EXPECT_TRUE(boxes().empty());
}

// ------------------------------------------------------------------ a dial and what became of it

struct LogRow {
    const char* name;
    std::string secret;
    std::string logged_secret;
};
void PrintTo(const LogRow& r, std::ostream* os) { *os << r.name; }

class DialLog : public Dialing, public ::testing::WithParamInterface<LogRow> {};

// A per-cent sign in the user name reaches the log as it stands: the copy is text, not a format.
TEST_P(DialLog, WritesTheFiveLinesThenTheOutcomeWithTheSecretMasked) {
    Listen({"--user", "dial%ser", "--secret", GetParam().secret});
    Start("user=dial%ser\nsecret=" + GetParam().secret + "\n");
    Dial();

    std::string copy = logged_copy({{2, "Username: dial%ser"}, {3, "Secret: " + GetParam().logged_secret}});
    // The user's "%" is escaped in the ActionID's prefix.
    EXPECT_EQ(with_id_hidden(read_file(log()), "telquorin-dial%25ser-"),
              log_text({"Connecting 127.0.0.1", "Connected to 127.0.0.1", copy, "Dial from SIP/201 to 49301234567",
                        "Disconnected", "Outcome: answered"}));
    if (!GetParam().secret.empty()) {
        EXPECT_EQ(read_file(log()).find(GetParam().secret), std::string::npos);
    }
    EXPECT_EQ(with_id_hidden(listener->Received(1), "telquorin-dial%25ser-"),
              script({{2, "Username: dial%ser"}, {3, "Secret: " + GetParam().secret}}));
    EXPECT_EQ(listener->Lines("[1] originate").size(), 1u);
    EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Secrets, DialLog,
                         ::testing::ValuesIn(std::vector<LogRow>{
                             {"secret_with_percent_signs", "pa%d5%s", "********"},
                             {"empty_secret", "", ""},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

struct OutcomeRow {
    const char* name;
    std::vector<std::string> listener_options;
    std::string logged;
    std::string told;  // the second notice, after "Calling ..."
    unsigned flags;    // its icon
};
void PrintTo(const OutcomeRow& r, std::ostream* os) { *os << r.name; }

class Outcome : public Dialing, public ::testing::WithParamInterface<OutcomeRow> {};

// The PBX's outcome event for our ActionID, not another call's that comes first, decides.
TEST_P(Outcome, IsLoggedAndShownAtTheIcon) {
    const OutcomeRow& row = GetParam();
    Listen(row.listener_options);
    Start();
    Dial();
    EXPECT_EQ(notices(), (std::vector<std::string>{"Calling 49301234567 from Desk", row.told}));
    EXPECT_EQ(headless().balloons.back().title, "Telquorin");
    EXPECT_EQ(headless().balloons.back().info_flags, row.flags);
    std::string text = read_file(log());
    EXPECT_EQ(text.substr(text.size() - row.logged.size() - 2), row.logged + "\r\n");
    EXPECT_NE(text.find("Disconnected\r\n2026-12-15 08:30 " + row.logged), std::string::npos) << text;
    EXPECT_TRUE(boxes().empty());
    // Logged off once the outcome was known.
    EXPECT_EQ(listener->Received(1).substr(listener->Received(1).size() - 18), "Action: Logoff\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, Outcome,
    ::testing::ValuesIn(std::vector<OutcomeRow>{
        {"answered", {}, "Outcome: answered", "Desk answered \xE2\x80\x94 connecting to 49301234567", NIIF_INFO},
        {"busy", {"--reason", "5"}, "Outcome: busy", "Desk is busy", NIIF_WARNING},
        {"not_answered", {"--reason", "3"}, "Outcome: no answer", "Desk did not answer", NIIF_WARNING},
        {"no_such_phone", {"--reason", "0"}, "Outcome: failed (reason 0)",
         "Desk is not known to the PBX (check its tel_from)", NIIF_WARNING},
        {"congestion", {"--reason", "8"}, "Outcome: failed (reason 8)",
         "Desk could not be called (the PBX gave reason 8)", NIIF_WARNING},
        // A Reason that is no number of the PBX's names no outcome, and is told as it came.
        {"reason_past_the_range_of_numbers", {"--reason", "4294967300"}, "Outcome: failed (reason 4294967300)",
         "Desk could not be called (the PBX gave reason 4294967300)", NIIF_WARNING},
        {"reason_below_zero", {"--reason", "-1"}, "Outcome: failed (reason -1)",
         "Desk could not be called (the PBX gave reason -1)", NIIF_WARNING},
        {"reason_with_a_letter", {"--reason", "4x"}, "Outcome: failed (reason 4x)",
         "Desk could not be called (the PBX gave reason 4x)", NIIF_WARNING},
        {"reason_empty", {"--reason", ""}, "Outcome: failed (reason )", "Desk could not be called (the PBX gave reason )",
         NIIF_WARNING},
        // The account may not read call events: the wait (shortened here) runs out.
        {"account_without_read_permission", {"--no-events"}, "Outcome: unknown",
         "The call to 49301234567 was queued, but the PBX did not tell how it went. Give the account "
         "\"dialer\" \"read = call\" in the PBX's manager.conf to see that.",
         NIIF_WARNING},
    }),
    [](const auto& row) { return std::string(row.param.name); });

struct FloodRow {
    const char* name;
    std::vector<std::string> listener_options;
    int outcome_wait_ms;
    std::string told;  // the second notice
};
void PrintTo(const FloodRow& r, std::ostream* os) { *os << r.name; }

class WhileTheOutcomeIsAwaited : public Dialing, public ::testing::WithParamInterface<FloodRow> {};

// Other calls' events, or one event of megabytes, between the call queued and its outcome: the
// outcome still counts when it comes, and the wait still ends the dial when it does not, however
// fast the manager sends.
TEST_P(WhileTheOutcomeIsAwaited, ABusyManagerNeitherHidesTheOutcomeNorHoldsTheDial) {
    const FloodRow& row = GetParam();
    Listen(row.listener_options);
    Start();
    RunningProgram->Call.outcome_wait = std::chrono::milliseconds(row.outcome_wait_ms);
    // The wait ends the dial: well before ten times its length, whatever is still coming.
    Dial(row.outcome_wait_ms * 10);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), row.outcome_wait_ms * 10);
    EXPECT_EQ(notices(), (std::vector<std::string>{"Calling 49301234567 from Desk", row.told}));
    EXPECT_TRUE(boxes().empty());
}

const char kOutcomeUnknown[] =
    "The call to 49301234567 was queued, but the PBX did not tell how it went. Give the account \"dialer\" "
    "\"read = call\" in the PBX's manager.conf to see that.";

INSTANTIATE_TEST_SUITE_P(
    Rows, WhileTheOutcomeIsAwaited,
    ::testing::ValuesIn(std::vector<FloodRow>{
        {"megabytes_of_other_events_then_the_outcome", {"--flood-events", "16"}, 25000,
         "Desk answered \xE2\x80\x94 connecting to 49301234567"},
        {"endless_other_events_and_no_outcome", {"--flood-events", "0", "--no-events"}, 1500, kOutcomeUnknown},
        {"one_event_of_megabytes_then_the_outcome", {"--huge-event", "16"}, 25000,
         "Desk answered \xE2\x80\x94 connecting to 49301234567"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// While the window's thread is busy, what the connection has read and handed over but the
// window has not yet taken stays bounded: the rest waits in the peer, held back by the
// connection's flow control, and comes once the window takes it.
TEST(ReceivedBytes, WaitInThePeerWhileTheWindowHasNotTakenWhatCame) {
    TempDir dir;
    ListenerProcess flood(manager_listener_exe(), dir.path(), {"--flood"});
    bool connected = false;
    std::size_t taken = 0;
    AsyncClient::Events events;
    events.OnConnected = [&](const std::string&) { connected = true; };
    events.OnData = [&](const std::string& bytes) { taken += bytes.size(); };
    AsyncClient client(events);
    client.Start("127.0.0.1", flood.port(), std::chrono::seconds(5), std::chrono::seconds(5));
    ASSERT_TRUE(headless().PumpUntil([&] { return connected; }, 5000));
    // The window is busy for a second; then one turn of its loop takes everything handed over.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    taken = 0;
    headless().RunPosted();
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken, AsyncClient::kMaxUntaken + 64 * 1024);
    EXPECT_TRUE(headless().PumpUntil([&] { return taken >= (16u << 20); }, 20000)) << taken;
}

// A PBX whose accept queue is full leaves a connection ungreeted although the system completed
// it: the dial connects once more, and the second connection carries the whole script.
TEST_F(Dialing, AConnectionNeverGreetedIsMadeOnceMore) {
    Listen({"--silent-first"});
    Start();
    Dial();
    EXPECT_EQ(notices(), (std::vector<std::string>{"Calling 49301234567 from Desk",
                                                   "Desk answered \xE2\x80\x94 connecting to 49301234567"}));
    EXPECT_EQ(listener->Received(1), "");
    EXPECT_EQ(with_id_hidden(listener->Received(2)), script());
    std::string text = read_file(log());
    EXPECT_EQ(text.find("Connected to"), text.rfind("Connected to")) << "one connection, as the user sees it";
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Dialing, OutcomeNoticesInGerman) {
    Listen({"--reason", "5"});
    Start("language=german\n");
    Dial();
    EXPECT_EQ(notices(), (std::vector<std::string>{"Rufe 49301234567 von Desk aus an", "Desk ist besetzt"}));
}

// ------------------------------------------------------------------ the window during a dial

// The click returns at once; until the dial is over the dial button and the tray's dial item
// are off, so the clicks of an impatient user place no calls; afterwards the next dial works.
TEST_F(Dialing, DialIsOffWhileADialRunsAndTheNextDialWorksAfterwards) {
    Listen({"--no-events"});
    Start();
    headless().Click(*Form1->Button2);
    ASSERT_TRUE(RunningProgram->Dialing());
    EXPECT_FALSE(Form1->Button2->Enabled());
    EXPECT_FALSE(headless().Shown(Form1->Button2->Handle())->enabled);
    EXPECT_FALSE(Form1->TrayMenu2->Enabled);
    headless().Click(*Form1->Button2);  // a disabled button still clicked by the program
    headless().menu_choice = 1;
    headless().TrayMouse(WM_RBUTTONDOWN);
    headless().Type(*Form1->Edit1, "49301234567");
    headless().PressEnter(*Form1->Edit1);
    EXPECT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 10000));
    EXPECT_TRUE(Form1->Button2->Enabled());
    EXPECT_TRUE(Form1->TrayMenu2->Enabled);
    EXPECT_EQ(listener->Received(2, 500), "<missing>");

    Dial();
    EXPECT_EQ(listener->Lines("[2] originate").size(), 1u);
    EXPECT_EQ(listener->Received(3, 500), "<missing>");
}

TEST_F(Dialing, TrayMenuDialItemAndEnterInTheFieldDialAsTheButtonDoes) {
    Listen();
    Start();
    headless().menu_choice = 1;  // the user picks the second item, the dial label
    headless().TrayMouse(WM_RBUTTONDOWN);
    EXPECT_EQ(Form1->TrayMenu2->Caption(), "Dial 49301234567");  // what it dialled
    EXPECT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 10000));
    EXPECT_EQ(with_id_hidden(listener->Received(1)), script());
    headless().PressEnter(*Form1->Edit1);
    EXPECT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 10000));
    EXPECT_EQ(with_id_hidden(listener->Received(2)), script());
    EXPECT_TRUE(boxes().empty());
}

// The caption shows the steps and, three seconds after the dial, the version again.
TEST_F(Dialing, DebugCaptionShowsTheProgressAndGoesBackToTheVersion) {
    Listen();
    Start("logfile=\n");
    std::vector<std::string> captions;
    Form1->OnResize = nullptr;
    headless().Click(*Form1->Button2);
    captions.push_back(Form1->Caption());
    while (RunningProgram->Dialing() && headless().PumpUntil([&] { return Form1->Caption() != captions.back(); }, 10000))
        captions.push_back(Form1->Caption());
    EXPECT_EQ(captions, (std::vector<std::string>{"Connecting 127.0.0.1", "Connected", "Disconnected"}));
    EXPECT_EQ(headless().PendingTimers(), 1u);
    headless().FireTimers();
    EXPECT_EQ(Form1->Caption(), "Telquorin v1.8");
    EXPECT_FALSE(file_exists(log()));
}

// ------------------------------------------------------------------ the words in each language

// The captions a dial shows with debug=1, joined by "|", and then the one three seconds later.
std::string dial_captions() {
    std::vector<std::string> captions;
    headless().Click(*Form1->Button2);
    captions.push_back(Form1->Caption());
    while (RunningProgram->Dialing() && headless().PumpUntil([&] { return Form1->Caption() != captions.back(); }, 10000))
        captions.push_back(Form1->Caption());
    headless().FireTimers();
    std::string joined;
    for (const std::string& c : captions) joined += c + "|";
    return joined + Form1->Caption();
}

struct WordsRow {
    const char* name;
    std::string settings;            // more lines of [Zorvek], the language first
    std::string host;                // asterisk_host; empty for a program not set up
    std::function<std::string()> read;  // does what shows the text, and reads it
    std::string shown;               // in the platform's bytes
};
void PrintTo(const WordsRow& r, std::ostream* os) { *os << r.name; }

class Words : public Dialing, public ::testing::WithParamInterface<WordsRow> {};

// What the program itself says follows the language setting; English stays as it always was.
TEST_P(Words, ShowInTheLanguageOfTheSettings) {
    Listen();
    Start(GetParam().settings + "logfile=\n", GetParam().host);
    EXPECT_EQ(GetParam().read(), GetParam().shown);
}

std::string settings_window_title() {
    RunningProgram->OpenSettings();
    return headless().Shown(RunningProgram->SettingsForm->Handle())->text;
}
std::string tray_tip() { return headless().tray_icons.at(0).tip; }
std::string window_hint() { return Form1->Hint(); }

INSTANTIATE_TEST_SUITE_P(
    Languages, Words,
    ::testing::ValuesIn(std::vector<WordsRow>{
        {"settings_window_title_german", "language=german\n", "127.0.0.1", settings_window_title,
         "Telquorin-Einstellungen"},
        {"settings_window_title_english", "", "127.0.0.1", settings_window_title, "Telquorin settings"},
        {"tray_tip_not_set_up_german", "language=german\n", "", tray_tip, "Telquorin: noch nicht eingerichtet"},
        {"tray_tip_not_set_up_english", "", "", tray_tip, "Telquorin: not set up yet"},
        {"tray_tip_set_up_german", "language=german\n", "127.0.0.1", tray_tip, "Telquorin"},
        {"window_hint_german", "language=german\n", "127.0.0.1", window_hint,
         native_text("Kopieren Sie irgendwo eine Telefonnummer und dr\xC3\xBC" "cken Sie dann die W\xC3\xA4hltaste")},
        {"window_hint_english", "", "127.0.0.1", window_hint,
         "Copy a telephone number anywhere, then press the dial button"},
        {"caption_steps_german", "language=german\n", "127.0.0.1", dial_captions,
         "Verbinde mit 127.0.0.1|Verbunden|Getrennt|Telquorin v1.8"},
        {"caption_steps_english", "", "127.0.0.1", dial_captions,
         "Connecting 127.0.0.1|Connected|Disconnected|Telquorin v1.8"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// Ending the program while the PBX has not yet told the outcome: logged off, closed, ended.
TEST_F(Dialing, ExitDuringADialLogsOffAndEnds) {
    Listen({"--no-events"});
    Start();
    RunningProgram->Call.outcome_wait = std::chrono::seconds(60);
    headless().Click(*Form1->Button2);
    ASSERT_TRUE(headless().PumpUntil([] { return headless().balloons.size() == 1; }, 10000));
    auto start = std::chrono::steady_clock::now();
    headless().ChooseMenuItem(*Form1->TrayMenu3);
    program.reset();
    app.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    std::string received = listener->Received(1);
    EXPECT_EQ(received.substr(received.size() - 18), "Action: Logoff\r\n\r\n");
}

// ------------------------------------------------------------------ what went wrong, in plain words

enum class Peer { Listener, Nothing, FullQueue };

struct TroubleRow {
    const char* name;
    std::string settings;  // more lines of [Zorvek]
    std::string host;
    Peer peer;
    std::vector<std::string> listener_options;
    std::string box;       // @INI@, @PORT@ stand for the settings file and the port
    bool connects;         // "Connected to" is logged
    int min_seconds, max_seconds;
};
void PrintTo(const TroubleRow& r, std::ostream* os) { *os << r.name; }

class Trouble : public Dialing, public ::testing::WithParamInterface<TroubleRow> {};

TEST_P(Trouble, IsToldInPlainWordsLoggedAndTheNextDialStartsAfresh) {
    const TroubleRow& row = GetParam();
    std::unique_ptr<FullAcceptQueue> queue;
    int port = 0;
    if (row.peer == Peer::Listener) {
        Listen(row.listener_options);
        port = listener->port();
    } else if (row.peer == Peer::FullQueue) {
        queue = std::make_unique<FullAcceptQueue>();
        port = queue->port();
    } else {
        port = free_loopback_port();
    }
    Start(row.settings, row.host, port);
    Dial(20000);
    std::string box = replace_all(replace_all(row.box, "@INI@", ini()), "@PORT@", std::to_string(port));
    ASSERT_EQ(boxes().size(), 1u);
    if (box.size() > 3 && box.compare(box.size() - 3, 3, "...") == 0)
        EXPECT_EQ(boxes()[0].substr(0, box.size() - 3), box.substr(0, box.size() - 3));
    else
        EXPECT_EQ(boxes()[0], box);
    EXPECT_GE(took, std::chrono::seconds(row.min_seconds));
    EXPECT_LT(took, std::chrono::seconds(row.max_seconds));
    std::string text = read_file(log());
    EXPECT_EQ(text.find("Connected to") != std::string::npos, row.connects) << text;
    EXPECT_NE(text.find("Disconnected\r\n2026-12-15 08:30 Error: " + boxes()[0] + "\r\n"), std::string::npos)
        << text;
    EXPECT_FALSE(RunningProgram->Dialing());
    EXPECT_TRUE(Form1->Button2->Enabled());
    if (row.peer == Peer::Listener) {
        EXPECT_EQ(listener->Lines("[1] originate:").size(), 0u) << "no call placed";
    }
}

const char kBoxRefused[] =
    "The PBX at 127.0.0.1 refused the connection on port @PORT@: nothing takes calls there. Check "
    "asterisk_host and asterisk_port in the [Zorvek] section of @INI@, and that the PBX's manager interface "
    "is switched on. (Connection refused, 111)";

INSTANTIATE_TEST_SUITE_P(
    Rows, Trouble,
    ::testing::ValuesIn(std::vector<TroubleRow>{
        {"no_address", "", "", Peer::Nothing, {},
         "No address of the PBX is set. Enter it as asterisk_host in the [Zorvek] section of @INI@.", false, 0, 2},
        {"refused", "", "127.0.0.1", Peer::Nothing, {}, kBoxRefused, false, 0, 2},
        // A name is looked up now: "localhost" reaches the loopback port, here a closed one.
        {"host_name_looked_up", "", "localhost", Peer::Nothing, {},
         "The PBX at localhost refused the connection on port @PORT@...", false, 0, 2},
        {"connect_not_answered", "", "127.0.0.1", Peer::FullQueue, {},
         "The PBX at 127.0.0.1 did not answer the connection on port @PORT@ within 5 seconds. Check asterisk_host "
         "and asterisk_port in the [Zorvek] section of @INI@, and that the PBX is running and can be reached from "
         "here.",
         false, 5, 8},
        {"login_refused", "", "127.0.0.1", Peer::Listener, {"--refuse-login"},
         "The PBX at 127.0.0.1 refused the login as \"dialer\" (Authentication failed). Check user and secret in "
         "the [Zorvek] section of @INI@, and the account in the PBX's manager.conf.",
         true, 0, 2},
        {"challenge_refused", "auth=md5\n", "127.0.0.1", Peer::Listener, {"--no-challenge"},
         "The PBX at 127.0.0.1 refused the challenge of the md5 login (Must specify AuthType). Set auth to plain in "
         "the [Zorvek] section of @INI@, or have the PBX's manager checked.",
         true, 0, 2},
        // The key of another secret is a refused login, as the secret itself would be.
        {"challenge_login_with_another_secret", "auth=md5\n", "127.0.0.1", Peer::Listener,
         {"--user", "dialer", "--secret", "not-s3cret"},
         "The PBX at 127.0.0.1 refused the login as \"dialer\" (Authentication failed). Check user and secret in "
         "the [Zorvek] section of @INI@, and the account in the PBX's manager.conf.",
         true, 0, 3},
        {"originate_refused", "", "127.0.0.1", Peer::Listener, {"--no-originate"},
         "The PBX at 127.0.0.1 refused the call (Permission denied). Check tel_from in the [TEL1] section and "
         "context in [Zorvek] of @INI@; the account \"dialer\" needs \"write = originate\" in the PBX's "
         "manager.conf.",
         true, 0, 2},
        {"connection_reset", "", "127.0.0.1", Peer::Listener, {"--reset"},
         "The connection to the PBX at 127.0.0.1 (port @PORT@) was lost before the call was placed...", true, 0, 2},
        // Megabytes without a line break: given up on after 64 KiB, long before the ten seconds.
        {"not_a_manager", "", "127.0.0.1", Peer::Listener, {"--flood"},
         "What answers at 127.0.0.1 port @PORT@ is not a PBX's manager interface. Check asterisk_port in the "
         "[Zorvek] section of @INI@ (usually 5038).",
         true, 0, 3},
        {"silent_manager", "", "127.0.0.1", Peer::Listener, {"--never-answer"},
         "The PBX at 127.0.0.1 (port @PORT@) did not answer within 10 seconds. Check asterisk_port in the [Zorvek] "
         "section of @INI@, and that the PBX's manager interface is switched on.",
         true, 10, 13},
        {"manager_that_never_reads", "", "127.0.0.1", Peer::Listener, {"--never-read"},
         "The PBX at 127.0.0.1 (port @PORT@) did not answer within 10 seconds...", true, 10, 13},
        {"refused_in_german", "language=german\n", "127.0.0.1", Peer::Nothing, {},
         "Die Telefonanlage 127.0.0.1 hat die Verbindung an Port @PORT@ abgelehnt: dort nimmt niemand "
         "Anrufauftr\xC3\xA4" "ge an. Pr\xC3\xBC" "fen Sie asterisk_host und asterisk_port im Abschnitt [Zorvek] von @INI@ und ob "
         "die Manager-Schnittstelle der Anlage eingeschaltet ist. (Connection refused, 111)",
         false, 0, 2},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// Every trouble of the connection, as the box words it. A name that is not found is here alone:
// looking one up for real would ask the network's name service.
struct TextRow {
    const char* name;
    ManagerResult result;
    Language language;
    std::string text;
};
void PrintTo(const TextRow& r, std::ostream* os) { *os << r.name; }

class TroubleText : public ::testing::TestWithParam<TextRow> {};

TEST_P(TroubleText, SaysWhatFailedWhereAndWhatToCheck) {
    DialTextContext c;
    c.host = "pbx.example";
    c.port = 5038;
    c.user = "dialer";
    c.settings_file = "C:\\Telquorin\\Telquorin.INI";
    c.profile = 2;
    c.language = GetParam().language;
    EXPECT_EQ(connection_trouble_text(GetParam().result, c), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TroubleText,
    ::testing::ValuesIn(std::vector<TextRow>{
        {"no_address", {ManagerTrouble::NoAddress, 0, "", {}}, Language::English,
         "No address of the PBX is set. Enter it as asterisk_host in the [Zorvek] section of "
         "C:\\Telquorin\\Telquorin.INI."},
        {"name_not_found", {ManagerTrouble::NameNotFound, 0, "Name or service not known", {}}, Language::English,
         "The PBX's name \"pbx.example\" was not found. Check asterisk_host in the [Zorvek] section of "
         "C:\\Telquorin\\Telquorin.INI. (Name or service not known)"},
        {"name_not_found_in_german", {ManagerTrouble::NameNotFound, 0, "Name or service not known", {}}, Language::German,
         "Der Name \"pbx.example\" der Telefonanlage wurde nicht gefunden. Pr\xC3\xBC" "fen Sie asterisk_host im Abschnitt "
         "[Zorvek] von C:\\Telquorin\\Telquorin.INI. (Name or service not known)"},
        {"refused_with_the_systems_number", {ManagerTrouble::Refused, 10061, "Connection refused", {}}, Language::English,
         "The PBX at pbx.example refused the connection on port 5038: nothing takes calls there. Check "
         "asterisk_host and asterisk_port in the [Zorvek] section of C:\\Telquorin\\Telquorin.INI, and that the "
         "PBX's manager interface is switched on. (Connection refused, 10061)"},
        {"unreachable", {ManagerTrouble::Unreachable, 113, "No route to host", {}}, Language::English,
         "The PBX at pbx.example (port 5038) cannot be reached from this computer. Check asterisk_host in the "
         "[Zorvek] section of C:\\Telquorin\\Telquorin.INI, and the network connection. (No route to host, 113)"},
        {"unreachable_in_german", {ManagerTrouble::Unreachable, 113, "No route to host", {}}, Language::German,
         "Die Telefonanlage pbx.example (Port 5038) ist von diesem Rechner aus nicht erreichbar. Pr\xC3\xBC" "fen Sie "
         "asterisk_host im Abschnitt [Zorvek] von C:\\Telquorin\\Telquorin.INI und die Netzwerkverbindung. "
         "(No route to host, 113)"},
        {"connection_lost", {ManagerTrouble::ConnectionLost, 104, "Connection reset by peer", {}}, Language::English,
         "The connection to the PBX at pbx.example (port 5038) was lost before the call was placed. Try again; if "
         "it happens again, check the PBX, and asterisk_port in the [Zorvek] section of "
         "C:\\Telquorin\\Telquorin.INI. (Connection reset by peer, 104)"},
        {"no_answer_in_german", {ManagerTrouble::NoAnswer, 0, "", {}}, Language::German,
         "Die Telefonanlage pbx.example (Port 5038) hat nicht innerhalb von 10 Sekunden geantwortet. Pr\xC3\xBC" "fen Sie "
         "asterisk_port im Abschnitt [Zorvek] von C:\\Telquorin\\Telquorin.INI und ob die Manager-Schnittstelle "
         "der Anlage eingeschaltet ist."},
        // The fingerprint the server showed, so that it can be compared with the PBX's own.
        {"certificate_not_the_pinned_one", {ManagerTrouble::Tls, 0, "", {TlsProblem::WrongFingerprint,
                                            std::string("\x0a\xff") + std::string(30, '\x01'), ""}},
         Language::English,
         "The PBX at pbx.example (port 5038) showed a certificate with the SHA-256 fingerprint "
         "0A:FF:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01:01, not the "
         "one in tls_fingerprint in the [Zorvek] section of C:\\Telquorin\\Telquorin.INI. Nothing was sent. If the "
         "PBX's certificate was renewed, check the new fingerprint on the PBX and put it there; otherwise something "
         "else answers in the PBX's place."},
        {"plain_text_on_the_tls_port_in_german", {ManagerTrouble::Tls, 0, "", {TlsProblem::PlainText, "", ""}},
         Language::German,
         "Die Telefonanlage pbx.example antwortet an Port 5038 im Klartext, nicht mit TLS. Pr\xC3\xBC" "fen Sie "
         "asterisk_port im Abschnitt [Zorvek] von C:\\Telquorin\\Telquorin.INI: der TLS-Port des Managers ist meist "
         "5039, und die manager.conf der Anlage braucht tlsenable = yes. Es wurde nichts gesendet."},
        {"stalled_handshake_with_the_librarys_words", {ManagerTrouble::Tls, 0, "", {TlsProblem::Stalled, "", "x"}},
         Language::English,
         "The PBX at pbx.example took the connection on port 5038 but did not finish the TLS handshake within 5 "
         "seconds. Check asterisk_port in the [Zorvek] section of C:\\Telquorin\\Telquorin.INI (the manager's TLS "
         "port is usually 5039), and that the PBX's manager.conf has tlsenable = yes. (x)"},
        {"not_a_manager_in_german", {ManagerTrouble::NotManager, 0, "", {}}, Language::German,
         "Was an pbx.example Port 5038 antwortet, ist keine Manager-Schnittstelle einer Telefonanlage. Pr\xC3\xBC" "fen Sie "
         "asterisk_port im Abschnitt [Zorvek] von C:\\Telquorin\\Telquorin.INI (meist 5038)."},
    }),
    [](const auto& row) { return std::string(row.param.name); });

struct ReasonRow {
    const char* name;
    std::string text;
    CallOutcome outcome;
};
void PrintTo(const ReasonRow& r, std::ostream* os) { *os << r.name; }

class ReasonText : public ::testing::TestWithParam<ReasonRow> {};

// Only a whole number within the range of an int names an outcome.
TEST_P(ReasonText, NamesAnOutcomeOnlyAsAWholeNumber) {
    EXPECT_EQ(outcome_of_reason(GetParam().text), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, ReasonText,
    ::testing::ValuesIn(std::vector<ReasonRow>{
        {"answered", "4", CallOutcome::Answered},
        {"answered_with_a_leading_zero", "04", CallOutcome::Answered},
        {"no_answer", "1", CallOutcome::NoAnswer},
        {"largest_int", "2147483647", CallOutcome::Failed},
        {"smallest_int", "-2147483648", CallOutcome::Failed},
        {"past_the_largest_int_by_a_multiple_of_two_to_the_32", "4294967300", CallOutcome::Failed},
        {"past_the_smallest_int", "-2147483649", CallOutcome::Failed},
        {"twenty_digits_that_wrap_to_four", "18446744073709551620", CallOutcome::Failed},
        {"a_letter_after_the_digits", "4x", CallOutcome::Failed},
        {"a_plus_sign", "+4", CallOutcome::Failed},
        {"a_minus_alone", "-", CallOutcome::Failed},
        {"empty", "", CallOutcome::Failed},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RefusalText, NamesTheProfileTheAccountAndThePbxsWords) {
    DialTextContext c;
    c.host = "10.0.0.5";
    c.port = 5038;
    c.user = "dialer";
    c.settings_file = "/home/u/telquorin.INI";
    c.profile = 3;
    EXPECT_EQ(originate_refused_text("Permission denied", c),
              "The PBX at 10.0.0.5 refused the call (Permission denied). Check tel_from in the [TEL3] section and "
              "context in [Zorvek] of /home/u/telquorin.INI; the account \"dialer\" needs \"write = originate\" in "
              "the PBX's manager.conf.");
    c.language = Language::German;
    EXPECT_EQ(login_refused_text("Authentication failed", c),
              "Die Telefonanlage 10.0.0.5 hat die Anmeldung als \"dialer\" abgelehnt (Authentication failed). "
              "Pr\xC3\xBC" "fen Sie user und secret im Abschnitt [Zorvek] von /home/u/telquorin.INI und das Konto in der "
              "manager.conf der Anlage.");
}

struct NoNumberRow {
    const char* name;
    std::string settings;
    std::string notice;
};
void PrintTo(const NoNumberRow& r, std::ostream* os) { *os << r.name; }
class NoNumber : public Dialing, public ::testing::WithParamInterface<NoNumberRow> {};

// Nothing is wrong when there is nothing to dial: a notice at the icon says what to do, no box
// waits for an answer, and nothing reaches the PBX.
TEST_P(NoNumber, AnEmptyFieldDialsNothingAndSaysSoAtTheIcon) {
    Listen();
    Start(GetParam().settings);
    headless().Type(*Form1->Edit1, "0301");
    headless().Type(*Form1->Edit1, "");
    headless().Click(*Form1->Button2);
    headless().PressEnter(*Form1->Edit1);
    EXPECT_FALSE(RunningProgram->Dialing());
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(notices(), (std::vector<std::string>{GetParam().notice, GetParam().notice}));
    EXPECT_EQ(headless().balloons.at(0).title, "Telquorin");
    EXPECT_EQ(headless().balloons.at(0).info_flags, NIIF_INFO);
    EXPECT_EQ(read_file(log()), log_text({"No number to dial"}));  // a repeated line is dropped
    EXPECT_EQ(listener->Lines("[1]").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, NoNumber,
    ::testing::ValuesIn(std::vector<NoNumberRow>{
        {"english", "", "No number to dial. Copy a telephone number anywhere or type one into the number field."},
        {"german", "language=german\n",
         native_text("Keine Nummer zum W\xC3\xA4hlen. Kopieren Sie irgendwo eine Telefonnummer oder tippen Sie "
                     "eine in das Nummernfeld.")},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ------------------------------------------------------------------ dialling rules

const char kGermanRules[] =
    "international_prefix=00\ncountry_code=49\nnational_prefix=0\noutside_line=0\ninternal_length=4\n";

struct RulesDialRow {
    const char* name;
    std::string settings;  // more lines of [Zorvek]
    bool typed;            // typed into the field rather than copied
    std::string text;
    std::string field;     // the field afterwards
    std::string dialled;   // the extension the manager gets
};
void PrintTo(const RulesDialRow& r, std::ostream* os) { *os << r.name; }

class RulesDial : public Dialing, public ::testing::WithParamInterface<RulesDialRow> {};

// A copied number shows as it will be dialled; a typed one stays as typed and is dialled by the
// same rules. The log's line names the dialled form.
TEST_P(RulesDial, TheManagerGetsTheDialledForm) {
    const RulesDialRow& row = GetParam();
    Listen();
    Start(row.settings);
    if (row.typed)
        headless().Type(*Form1->Edit1, row.text);
    else
        headless().CopyText(row.text);
    EXPECT_EQ(Form1->Edit1->Text(), row.field);
    Dial();
    EXPECT_EQ(with_id_hidden(listener->Received(1)),
              script({{8, "Callerid: SIP/201 =><" + row.dialled + ">"}, {13, "Exten: " + row.dialled}}));
    EXPECT_NE(read_file(log()).find("Dial from SIP/201 to " + row.dialled + "\r\n"), std::string::npos);
    EXPECT_EQ(Form1->Edit1->Text(), row.field);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RulesDial,
    ::testing::ValuesIn(std::vector<RulesDialRow>{
        {"copied_with_german_rules", kGermanRules, false, "+49 (30) 1234-567", "00301234567", "00301234567"},
        {"typed_with_german_rules", kGermanRules, true, "+49 (30) 1234-567", "+49 (30) 1234-567", "00301234567"},
        {"copied_without_rules", "", false, "+49 (30) 1234-567", "49301234567", "49301234567"},
        {"signature_picked_as_one_number", std::string(kGermanRules) + "number_pick=phone\n", false,
         "Tel +49 30 1234567, Fax +49 30 1234568", "00301234567", "00301234567"},
        {"internal_extension_copied", kGermanRules, false, "Ext. 201", "201", "201"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

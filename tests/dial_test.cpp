#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/main_form.h"
#include "capture/number_field.h"
#include "dial/dial_script.h"
#include "platform/application.h"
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

// The usual script with some of its lines (numbered from 1) replaced.
std::string script(const std::map<int, std::string>& changed = {}) {
    std::string out;
    for (size_t i = 0; i < usual_script_lines.size(); ++i) {
        auto it = changed.find(static_cast<int>(i) + 1);
        out += (it != changed.end() ? it->second : usual_script_lines[i]) + "\r\n";
    }
    return out;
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
    const s_cfg& cfg = Form1->cfg;
    std::string s = Form1->tel_to + "|" + std::to_string(Form1->tel_selected) + "|" +
                    std::to_string(Form1->TelCount()) + "|" + kDialScript + "|" + cfg.asterisk_host + "|" +
                    std::to_string(cfg.asterisk_port) + "|" + cfg.user + "|" + cfg.secret + "|" + cfg.context +
                    "|" + cfg.logfile + "|" + std::to_string(cfg.debug);
    for (const Profile& p : cfg.profiles)
        s += "|" + p.label + "|" + std::to_string(p.number) + "|" + p.channel + "|" + p.extra_lines;
    return s;
}

// A port of 127.0.0.1 that nothing listens on.
int unused_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
    ::close(fd);
    return ntohs(at.sin_port);
}

// The program, started with a settings file, and a manager listener it can dial.
class Dialing : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        use_clock(clock);
    }
    void TearDown() override {
        app.reset();
    }

    void Listen(const std::vector<std::string>& options = {}) {
        listener = std::make_unique<ListenerProcess>(manager_listener_exe(), dir.path(), options);
    }
    std::string log() const { return dir / "Telquorin.log"; }

    // The usual settings, the manager at `host` and `port` (the listener's by default), logging
    // on; the lines in `more` come first, and the first of a key counts. The log is emptied once the start-up lines are in, and the usual
    // profile and number are chosen.
    void Start(const std::string& more = "", std::string host = "127.0.0.1", int port = 0) {
        if (port == 0 && listener) port = listener->port();
        write_file(dir / "telquorin.INI",
                   "[Zorvek]\n" + more + "asterisk_host=" + host + "\nasterisk_port=" + std::to_string(port) +
                       "\nuser=dialer\nsecret=s3cret\ncontext=from-internal\ndebug=1\nlogfile=" + log() +
                       "\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n");
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        app->CreateForm(Form1);
        ASSERT_EQ(Form1->TelCount(), 1);
        Form1->tel_selected = 1;
        Form1->tel_to = "49301234567";
        std::remove(log().c_str());
    }

    // The form's caption after each connection event.
    void RecordCaptions() {
        TClientSocket* s = Form1->ClientSocket1;
        for (TNotifyEvent* e : {&s->OnConnecting, &s->OnConnect, &s->OnDisconnect}) {
            TNotifyEvent inner = *e;
            *e = [this, inner](TObject* sender) {
                inner(sender);
                captions.push_back(Form1->Caption());
            };
        }
    }

    // One click on the dial button; the dial must change none of the program's state.
    void Dial() {
        std::string before = untouched_state();
        headless().Click(*Form1->Button2);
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

    // The log of a dial that sent the usual script (the secret masked) and then heard `trouble`.
    std::string troubled_log(const std::string& trouble, bool no_profile = false) {
        std::map<int, std::string> lines{{3, "Secret: ********"}};
        if (no_profile) {
            lines[6] = "Channel: ";
            lines[7] = "Callerid:  =><49301234567>";
        }
        return log_text({"Connecting 127.0.0.1", "Connected to 127.0.0.1", script(lines),
                         std::string("Dial from ") + (no_profile ? "" : "SIP/201") + " to 49301234567",
                         trouble, "Disconnected"});
    }

    TempDir dir;
    FixedClock clock{2026, 12, 15, 8, 30};
    std::unique_ptr<ListenerProcess> listener;
    std::unique_ptr<TApplication> app;
    std::vector<std::string> captions;
};

// ------------------------------------------------------------------ the script on the wire

struct ScriptRow {
    const char* name;
    std::function<void()> change;  // applied to the usual settings
    std::map<int, std::string> lines;
};
void PrintTo(const ScriptRow& r, std::ostream* os) { *os << r.name; }

class ScriptOnTheWire : public Dialing, public ::testing::WithParamInterface<ScriptRow> {};

TEST_P(ScriptOnTheWire, ReachesTheManagerByteForByte) {
    Listen();  // takes any login
    Start();
    GetParam().change();
    Dial();
    EXPECT_EQ(listener->Received(1), script(GetParam().lines));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptOnTheWire,
    ::testing::ValuesIn(std::vector<ScriptRow>{
        {"usual_dial", [] {}, {}},
        {"no_profile_selected",
         [] {
             Form1->tel_selected = 0;
             Form1->cfg.profiles.clear();
         },
         {{6, "Channel: "}, {7, "Callerid:  =><49301234567>"}}},
        {"nothing_captured_yet", [] { Form1->tel_to = "0"; }, {{7, "Callerid: SIP/201 =><0>"}, {12, "Exten: 0"}}},
        {"empty_user_secret_and_context",
         [] {
             Form1->cfg.user.clear();
             Form1->cfg.secret.clear();
             Form1->cfg.context.clear();
         },
         {{2, "Username: "}, {3, "Secret: "}, {11, "Context: "}}},
        {"user_spelled_as_its_placeholder_stays_once", [] { Form1->cfg.user = "$USER"; }, {{2, "Username: $USER"}}},
        {"number_placeholder_in_the_channel_is_filled",
         [] { Form1->cfg.profiles[0].channel = "Local/$TEL_TO"; },
         {{6, "Channel: Local/49301234567"}, {7, "Callerid: Local/49301234567 =><49301234567>"}}},
        {"number_placeholder_in_extra_lines_goes_out_spelled",
         [] { Form1->cfg.profiles[0].extra_lines = "Variable: N=$TEL_TO\r\n"; },
         {{15, "Variable: N=$TEL_TO\r\n"}}},
        {"context_placeholder_in_the_secret_is_filled",
         [] { Form1->cfg.secret = "x$CONTEXT"; },
         {{3, "Secret: xfrom-internal"}}},
        {"two_extra_lines", [] { Form1->cfg.profiles[0].extra_lines = "Variable: A=1\r\nVariable: B=2\r\n"; },
         {{15, "Variable: A=1\r\nVariable: B=2\r\n"}}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DialScript, UsualScriptIs251BytesPlusTheSecret) {
    EXPECT_EQ(std::strlen(kDialScript), 259u);
    EXPECT_EQ(script().size(), 251u + std::strlen("s3cret"));
}

// ------------------------------------------------------------------ a dial and its log

struct LogRow {
    const char* name;
    std::string secret;
    std::string logged_secret;
};
void PrintTo(const LogRow& r, std::ostream* os) { *os << r.name; }

class DialLog : public Dialing, public ::testing::WithParamInterface<LogRow> {};

// A per-cent sign in the user name reaches the log as it stands: the copy is text, not a format.
TEST_P(DialLog, WritesFiveLinesWithTheSecretMasked) {
    Listen({"--user", "dial%ser", "--secret", GetParam().secret});
    Start("user=dial%ser\nsecret=" + GetParam().secret + "\n");
    Dial();

    std::string copy = script({{2, "Username: dial%ser"}, {3, "Secret: " + GetParam().logged_secret}});
    EXPECT_EQ(read_file(log()), log_text({"Connecting 127.0.0.1", "Connected to 127.0.0.1", copy,
                                          "Dial from SIP/201 to 49301234567", "Disconnected"}));
    if (!GetParam().secret.empty()) {
        EXPECT_EQ(read_file(log()).find(GetParam().secret), std::string::npos);
    }
    EXPECT_EQ(listener->Received(1),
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

TEST_F(Dialing, EachClickMakesItsOwnConnectionAndPlacesItsCall) {
    Listen({"--user", "dialer", "--secret", "s3cret"});
    Start();
    for (int i = 0; i < 3; ++i) Dial();
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(listener->Received(n), script()) << "connection " << n;
    EXPECT_EQ(listener->Lines("[4]").size(), 0u);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(listener->WaitForLine("[" + std::to_string(n) +
                                          "] originate: channel \"SIP/201\", context \"from-internal\", "
                                          "exten \"49301234567\", caller id \"SIP/201 =><49301234567>\""));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Dialing, TrayMenuDialItemDialsAsTheButtonDoes) {
    Listen({"--user", "dialer", "--secret", "s3cret"});
    Start();
    headless().menu_choice = 1;  // the user picks the second item, the dial label
    headless().TrayMouse(WM_RBUTTONDOWN);
    EXPECT_EQ(Form1->TrayMenu2->Caption(), "Dial");
    EXPECT_EQ(listener->Received(1), script());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Dialing, DebugWithoutLogFileShowsTheProgressInTheCaptionOnly) {
    Listen();
    Start("logfile=\n");
    RecordCaptions();
    Dial();
    EXPECT_EQ(captions, (std::vector<std::string>{"Connecting 127.0.0.1", "Connected", "Disconnected"}));
    EXPECT_EQ(Form1->Caption(), "Disconnected");
    EXPECT_FALSE(file_exists(log()));
    EXPECT_TRUE(boxes().empty());
}

// A connect handler that closes again leaves the dial without an open connection.
TEST_F(Dialing, OpenWithoutConnectionSendsNothing) {
    Listen();
    Start();
    TNotifyEvent connect = Form1->ClientSocket1->OnConnect;
    Form1->ClientSocket1->OnConnect = [connect](TObject* s) {
        connect(s);
        Form1->ClientSocket1->Close();
    };
    Dial();
    EXPECT_EQ(read_file(log()),
              log_text({"Connecting 127.0.0.1", "Connected to 127.0.0.1", "Disconnected", "No open socket"}));
    EXPECT_EQ(listener->Received(1), "");
    EXPECT_TRUE(boxes().empty());
}

// A profile's extra lines without a closing line break run into the logoff, so the manager
// takes the two as one originate and never logs off; the dial still ends at the originate's
// answer instead of waiting.
TEST_F(Dialing, ExtraLinesWithoutLineBreakStillEndAtTheAnswer) {
    Listen();
    Start();
    Form1->cfg.profiles[0].extra_lines = "Variable: A=1";
    auto start = std::chrono::steady_clock::now();
    Dial();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(listener->Received(1), script({{15, "Variable: A=1"}}));
    EXPECT_EQ(listener->Lines("[1] originate").size(), 1u);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(read_file(log()).find("No answer"), std::string::npos);
}

// ------------------------------------------------------------------ connection failures

struct FailureRow {
    const char* name;
    std::string host;
    bool listening;  // whether the manager's port is open, or nothing listens there
    int debug;
    int clicks;
    std::vector<std::string> log;
    std::vector<std::string> captions;
    std::string box;  // the whole text, or its start when it ends in "..."
};
void PrintTo(const FailureRow& r, std::ostream* os) { *os << r.name; }

std::string refused_box() {
    return "Windows-Socket-Fehler: " + std::string(std::strerror(ECONNREFUSED)) + " (" +
           std::to_string(ECONNREFUSED) + "), auf API 'connect'";
}

class FailedDial : public Dialing, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FailedDial, LogsShowsAndCarriesOn) {
    const FailureRow& row = GetParam();
    if (row.listening) Listen();
    Start("debug=" + std::to_string(row.debug) + "\n", row.host, row.listening ? 0 : unused_port());
    RecordCaptions();
    for (int i = 0; i < row.clicks; ++i) Dial();

    EXPECT_EQ(read_file(log()), row.debug ? log_text(row.log) : "<missing>");
    EXPECT_EQ(captions, row.captions);
    std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), static_cast<size_t>(row.clicks));
    for (const std::string& text : shown) {
        if (row.box.size() > 3 && row.box.compare(row.box.size() - 3, 3, "...") == 0) {
            std::string start = row.box.substr(0, row.box.size() - 3);
            EXPECT_EQ(text.substr(0, start.size()), start);
            EXPECT_EQ(text.substr(text.size() - 20), "), auf API 'connect'") << text;
        } else {
            EXPECT_EQ(text, row.box);
        }
    }
    EXPECT_FALSE(Form1->ClientSocket1->Active());
    if (row.listening) {
        EXPECT_EQ(listener->Lines("[1]").size(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailedDial,
    ::testing::ValuesIn(std::vector<FailureRow>{
        {"empty_address", "", false, 1, 1, {"Disconnected"}, {"Disconnected"}, "Keine Adresse angegeben"},
        // The second failure's only line repeats the first's and is dropped.
        {"empty_address_twice", "", false, 1, 2, {"Disconnected"}, {"Disconnected", "Disconnected"},
         "Keine Adresse angegeben"},
        {"nothing_listening", "127.0.0.1", false, 1, 1, {"Connecting 127.0.0.1", "Disconnected"},
         {"Connecting 127.0.0.1", "Disconnected"}, refused_box()},
        {"nothing_listening_twice", "127.0.0.1", false, 1, 2,
         {"Connecting 127.0.0.1", "Disconnected", "Connecting 127.0.0.1", "Disconnected"},
         {"Connecting 127.0.0.1", "Disconnected", "Connecting 127.0.0.1", "Disconnected"}, refused_box()},
        // Were the name looked up, the connect would reach the listener.
        {"host_name_is_not_looked_up", "localhost", true, 1, 1, {"Connecting localhost", "Disconnected"},
         {"Connecting localhost", "Disconnected"}, "Windows-Socket-Fehler: ..."},
        {"without_debug_the_caption_stays", "127.0.0.1", false, 0, 1, {}, {"Telquorin v1.8", "Telquorin v1.8"},
         refused_box()},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Dialing, NextDialAfterAFailureWorks) {
    Listen();
    Start("", "127.0.0.1", unused_port());
    Dial();
    ASSERT_EQ(boxes().size(), 1u);
    Form1->cfg.asterisk_port = listener->port();
    Dial();
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(listener->Received(1), script());
}

// ------------------------------------------------------------------ the manager's answers

struct TroubleRow {
    const char* name;
    std::vector<std::string> listener_options;
    bool no_profile;
    std::string told;    // in the box
    std::string logged;  // the line before "Disconnected"
};
void PrintTo(const TroubleRow& r, std::ostream* os) { *os << r.name; }

class ManagerTrouble : public Dialing, public ::testing::WithParamInterface<TroubleRow> {};

TEST_P(ManagerTrouble, IsToldAfterTheClose) {
    const TroubleRow& row = GetParam();
    Listen(row.listener_options);
    Start();
    if (row.no_profile) {
        Form1->tel_selected = 0;
        Form1->cfg.profiles.clear();
    }
    std::vector<std::string> order;
    TNotifyEvent disconnect = Form1->ClientSocket1->OnDisconnect;
    Form1->ClientSocket1->OnDisconnect = [&](TObject* s) {
        disconnect(s);
        order.push_back("closed with " + std::to_string(headless().error_boxes.size()) + " boxes");
    };
    Dial();

    EXPECT_EQ(order, (std::vector<std::string>{"closed with 0 boxes"}));
    EXPECT_EQ(boxes(), (std::vector<std::string>{row.told}));
    EXPECT_EQ(read_file(log()), troubled_log(row.logged, row.no_profile));
    EXPECT_EQ(listener->Lines("[1] originate").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ManagerTrouble,
    ::testing::ValuesIn(std::vector<TroubleRow>{
        {"wrong_secret", {"--user", "dialer", "--secret", "right"}, false, "Authentication failed",
         "Manager error: Authentication failed"},
        {"login_refused", {"--refuse-login"}, false, "Authentication failed",
         "Manager error: Authentication failed"},
        {"originate_refused", {}, true, "Channel not specified", "Manager error: Channel not specified"},
        // A failed read ends the wait as the manager's close would.
        {"connection_reset", {"--reset"}, false, "No answer from the manager", "No answer from the manager"},
        // Megabytes without a line break: given up on after 64 KiB, long before the ten seconds.
        {"not_a_manager", {"--flood"}, false, "The PBX sent something that is not a manager answer",
         "The PBX sent something that is not a manager answer"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Dialing, AnEmptyFieldDialsNothing) {
    Listen();
    Start();
    headless().Type(*Form1->Edit1, "0301");
    headless().Type(*Form1->Edit1, "");
    Dial();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"No number to dial"}));
    EXPECT_EQ(read_file(log()), log_text({"No number to dial"}));
    EXPECT_EQ(listener->Lines("[1]").size(), 0u);
}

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
    EXPECT_EQ(listener->Received(1),
              script({{7, "Callerid: SIP/201 =><" + row.dialled + ">"}, {12, "Exten: " + row.dialled}}));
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

// The one test that waits the full ten seconds.
TEST_F(Dialing, SilentManagerIsGivenUpAfterTenSeconds) {
    Listen({"--never-answer"});
    Start();
    auto start = std::chrono::steady_clock::now();
    Dial();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(10));
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"No answer from the manager"}));
    EXPECT_EQ(read_file(log()), troubled_log("No answer from the manager"));
    EXPECT_EQ(listener->Received(1), script());
}

}  // namespace

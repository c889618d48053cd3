// The program against a real Asterisk: what reaches the PBX over a real manager connection, and
// what the user is shown when the PBX refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/program.h"
#include "capture/number_field.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "settings/settings.h"
#include "pbx/pbx_process.h"
#include "test_support.h"

namespace {

// The log file as write_log makes it at the test clock's time, every LF as CR LF.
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

// The script as the log shows it: the account `user`, the secret masked, the dialled context,
// the channel `channel` (empty without a profile), the number, and the profile's extra lines.
std::string logged_script(const std::string& user, const std::string& channel, const std::string& number,
                          const std::string& extra) {
    return "Action: login\r\nUsername: " + user + "\r\nSecret: ********\r\n\r\n"
           "Action: originate\r\nActionID: <id>\r\nChannel: " + channel + "\r\nCallerid: " + channel + " =><" + number +
           ">\r\nWaitTime: 10\r\nMaxRetries: 0\r\nRetryTime: 60\r\nContext: dialled\r\nExten: " + number +
           "\r\nPriority: 1\r\nAsync: true\r\n" + extra + "\r\n";
}

// The dial's own ActionID shown as "<id>".
std::string with_id_hidden(std::string bytes) {
    std::size_t at = bytes.find("ActionID: telquorin-");
    if (at != std::string::npos) bytes.replace(at + 10, bytes.find('\r', at) - at - 10, "<id>");
    return bytes;
}

// The program, started with settings that point at the shared PBX, and logging on.
class RealPbx : public ::testing::Test {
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

    // The dialer account, the [dialled] context and one profile ringing `channel`; the lines in
    // `more` come first, so the first of a key counts. The log is emptied once the start-up
    // lines are in, and `number` is typed into the number field.
    void Start(const std::string& number, const std::string& channel = "Local/201@phones",
               const std::string& more = "", const std::string& profile_more = "") {
        write_file(dir / "telquorin.INI",
                   "[Zorvek]\n" + more + "asterisk_host=127.0.0.1\nasterisk_port=" +
                       std::to_string(shared_pbx()->port()) +
                       "\nuser=dialer\nsecret=s3cret\ncontext=dialled\ndebug=1\nlanguage=english\nlogfile=" + log() +
                       "\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\n" + profile_more + "tel_from=" + channel +
                       "\n");
        // For its owner only, as a file with a secret should be: else its own notice comes first.
        ::chmod((dir / "telquorin.INI").c_str(), 0600);
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
        ASSERT_EQ(Form1->TelCount(), 1);
        headless().Type(*Form1->Edit1, number);
        ASSERT_EQ(Form1->tel_to, number);
        std::remove(log().c_str());
    }

    // One click on the dial button, which returns at once, then the loop until the dial is over;
    // how long the click held the window.
    std::chrono::milliseconds Dial() {
        auto start = std::chrono::steady_clock::now();
        headless().Click(*Form1->Button2);
        auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 30000));
        return held;
    }
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        for (const auto& b : headless().balloons) out.push_back(b.text);
        return out;
    }

    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& b : headless().error_boxes) {
            EXPECT_EQ(b.caption, "Telquorin");
            out.push_back(b.text);
        }
        return out;
    }

    TempDir dir;
    FixedClock clock{2026, 12, 15, 8, 30};
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
};

// ------------------------------------------------------------------ a call placed

// The profile's extra lines written as the README shows them, without a closing line break:
// the block is closed all the same, and the PBX places the call with both variables.
TEST_F(RealPbx, DialPlacesTheCallWithTheProfilesVariables) {
    Start("49301234567", "Local/201@phones", "", "xtra_lines=Variable: A=1\\r\\nVariable: B=two\n");
    Dial();

    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(shared_pbx()->WaitForCall("exten=49301234567 "));
    EXPECT_NE(shared_pbx()->Calls().find("exten=49301234567 callerid_num=49301234567 "
                                         "callerid_name=Local/201@phones => A=1 B=two\n"),
              std::string::npos)
        << shared_pbx()->Calls();
    EXPECT_EQ(with_id_hidden(read_file(log())),
              log_text({"Connecting 127.0.0.1", "Connected to 127.0.0.1",
                        logged_script("dialer", "Local/201@phones", "49301234567",
                                      "Variable: A=1\r\nVariable: B=two\r\n"),
                        "Dial from Local/201@phones to 49301234567", "Disconnected", "Outcome: answered"}));
}

// Over TLS with the PBX's certificate pinned, the dial is the same; with another pin the PBX is
// sent nothing and the box shows the fingerprint it did show.
TEST_F(RealPbx, DialOverTlsWithThePinnedCertificate) {
    Start("4930500", "Local/201@phones",
          "tls=1\nasterisk_port=" + std::to_string(shared_pbx()->tls_port()) +
              "\ntls_fingerprint=" + shared_pbx()->tls_fingerprint() + "\n");
    Dial();
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(shared_pbx()->WaitForCall("exten=4930500 "));
    EXPECT_EQ(notices(), (std::vector<std::string>{"Calling 4930500 from Desk", "Desk answered \xE2\x80\x94 connecting to 4930500"}));
}

TEST_F(RealPbx, DialOverTlsRefusesAnotherCertificate) {
    const std::string pin = "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF";
    Start("4930501", "Local/201@phones",
          "tls=1\nasterisk_port=" + std::to_string(shared_pbx()->tls_port()) + "\ntls_fingerprint=" + pin + "\n");
    Dial();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("showed a certificate with the SHA-256 fingerprint " + shared_pbx()->tls_fingerprint() +
                              ", not the one in tls_fingerprint"),
              std::string::npos)
        << boxes()[0];
    EXPECT_FALSE(shared_pbx()->WaitForCall("exten=4930501 ", 500));
}

// ------------------------------------------------------------------ what became of the call

struct OutcomeRow {
    const char* name;
    std::string more;     // settings lines before the usual ones
    std::string phone;    // the profile's channel
    std::string extra;    // the profile's extra lines
    std::string number;   // a number of its own, so the calls file tells the rows apart
    bool reaches_number;  // whether the dialled context is reached
    std::string logged;   // the outcome line
    std::string told;     // the notice after "Calling ..."
};
void PrintTo(const OutcomeRow& r, std::ostream* os) { *os << r.name; }

class PbxOutcome : public RealPbx, public ::testing::WithParamInterface<OutcomeRow> {};

// The click returns at once; the dial stays until the PBX tells what became of the call.
TEST_P(PbxOutcome, IsFollowedToTheEnd) {
    const OutcomeRow& row = GetParam();
    Start(row.number, row.phone, row.more, row.extra.empty() ? "" : "xtra_lines=" + row.extra + "\n");
    RunningProgram->Call.outcome_wait = std::chrono::seconds(4);
    EXPECT_LT(Dial(), std::chrono::milliseconds(500));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(notices(), (std::vector<std::string>{"Calling " + row.number + " from Desk", row.told}));
    std::string text = with_id_hidden(read_file(log()));
    EXPECT_NE(text.find("Dial from " + row.phone + " to " + row.number + "\r\n2026-12-15 08:30 Disconnected\r\n"
                        "2026-12-15 08:30 " + row.logged + "\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(shared_pbx()->WaitForCall("exten=" + row.number + " ", row.reaches_number ? 5000 : 0),
              row.reaches_number)
        << shared_pbx()->Calls();
}

INSTANTIATE_TEST_SUITE_P(
    Phones, PbxOutcome,
    ::testing::ValuesIn(std::vector<OutcomeRow>{
        {"phone_answers", "", "Local/201@phones", "", "4930111", true, "Outcome: answered",
         "Desk answered \xE2\x80\x94 connecting to 4930111"},
        {"phone_busy", "", "Local/202@phones", "", "4930222", false, "Outcome: busy", "Desk is busy"},
        // The originate's own time-out, shortened from the PBX's 30 s so the test stays quick.
        {"phone_rings_and_is_not_answered", "", "Local/203@phones", "Timeout: 2000", "4930333", false,
         "Outcome: no answer", "Desk did not answer"},
        {"no_such_phone", "", "Local/299@phones", "", "4930999", false, "Outcome: failed (reason 0)",
         "Desk is not known to the PBX (check its tel_from)"},
        // The secret stays off the wire: the key made from the PBX's challenge logs in.
        {"challenge_login", "auth=md5\n", "Local/201@phones", "", "4930666", true, "Outcome: answered",
         "Desk answered \xE2\x80\x94 connecting to 4930666"},
        {"account_without_read_permission", "user=noread\n", "Local/201@phones", "", "4930444", true,
         "Outcome: unknown",
         "The call to 4930444 was queued, but the PBX did not tell how it went. Give the account \"noread\" "
         "\"read = call\" in the PBX's manager.conf to see that."},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ------------------------------------------------------------------ refusals

struct RefusalRow {
    const char* name;
    std::string more;  // settings lines before the usual ones
    bool no_profile;
    std::string told;  // the start of the error box and of the log line "Error: %s"
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

class Refusal : public RealPbx, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(Refusal, ShowsThePbxsWordsAfterTheClose) {
    const RefusalRow& row = GetParam();
    Start("4930555", "Local/201@phones", row.more);
    if (row.no_profile) {
        Form1->tel_selected = 0;
        RunningProgram->cfg.profiles.clear();
    }
    Dial();

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].substr(0, row.told.size()), row.told);
    std::string text = read_file(log());
    EXPECT_NE(text.find("Disconnected\r\n2026-12-15 08:30 Error: " + boxes()[0] + "\r\n"), std::string::npos)
        << text;
    EXPECT_FALSE(shared_pbx()->WaitForCall("exten=4930555 ", 0));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Refusal,
    ::testing::ValuesIn(std::vector<RefusalRow>{
        {"wrong_secret", "secret=wrong\n", false,
         "The PBX at 127.0.0.1 refused the login as \"dialer\" (Authentication failed)."},
        {"challenge_login_with_a_wrong_secret", "auth=md5\nsecret=wrong\n", false,
         "The PBX at 127.0.0.1 refused the login as \"dialer\" (Authentication failed)."},
        {"account_without_originate_permission", "user=nooriginate\n", false,
         "The PBX at 127.0.0.1 refused the call (Permission denied)."},
        {"no_profile_selected", "", true, "The PBX at 127.0.0.1 refused the call (Channel not specified)."},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

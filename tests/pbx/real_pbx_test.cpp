// The program against a real Asterisk: what reaches the PBX over a real manager connection, and
// what the user is shown when the PBX refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/main_form.h"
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
           "Action: originate\r\nChannel: " + channel + "\r\nCallerid: " + channel + " =><" + number +
           ">\r\nWaitTime: 10\r\nMaxRetries: 0\r\nRetryTime: 60\r\nContext: dialled\r\nExten: " + number +
           "\r\nPriority: 1\r\nAsync: true\r\n" + extra + "\r\nAction: Logoff\r\n\r\n";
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
                       "\nuser=dialer\nsecret=s3cret\ncontext=dialled\ndebug=1\nlogfile=" + log() +
                       "\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\n" + profile_more + "tel_from=" + channel +
                       "\n");
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        app->CreateForm(Form1);
        ASSERT_EQ(Form1->TelCount(), 1);
        headless().Type(*Form1->Edit1, number);
        ASSERT_EQ(Form1->tel_to, number);
        std::remove(log().c_str());
    }

    // One click on the dial button; how long the dial held the window.
    std::chrono::milliseconds Dial() {
        auto start = std::chrono::steady_clock::now();
        headless().Click(*Form1->Button2);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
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
};

// ------------------------------------------------------------------ a call placed

// The profile's extra lines written as the README shows them: without a closing line break, so
// the logoff runs into the originate; the PBX still places the call with both variables.
TEST_F(RealPbx, DialPlacesTheCallWithTheProfilesVariables) {
    ManagerWatch watch(shared_pbx()->port());
    Start("49301234567", "Local/201@phones", "", "xtra_lines=Variable: A=1\\r\\nVariable: B=two\n");
    Dial();

    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(shared_pbx()->WaitForCall("exten=49301234567 "));
    EXPECT_NE(shared_pbx()->Calls().find("exten=49301234567 callerid_num=49301234567 "
                                         "callerid_name=Local/201@phones => A=1 B=two\n"),
              std::string::npos)
        << shared_pbx()->Calls();
    EXPECT_EQ(read_file(log()),
              log_text({"Connecting 127.0.0.1", "Connected to 127.0.0.1",
                        logged_script("dialer", "Local/201@phones", "49301234567",
                                      "Variable: A=1\r\nVariable: B=two"),
                        "Dial from Local/201@phones to 49301234567", "Disconnected"}));
    EXPECT_FALSE(watch.WaitForBlock({"Event: OriginateResponse", "Exten: 49301234567", "Response: Success",
                                     "Reason: 4"})
                     .empty());
}

// ------------------------------------------------------------------ what became of the call

struct OutcomeRow {
    const char* name;
    std::string phone;    // the profile's channel
    std::string number;   // a number of its own, so the calls file tells the rows apart
    bool reaches_number;  // whether the dialled context is reached
    // The OriginateResponse the PBX reports for the call; empty for a call still ringing when
    // the test ends.
    std::vector<std::string> outcome;
};
void PrintTo(const OutcomeRow& r, std::ostream* os) { *os << r.name; }

class CallOutcome : public RealPbx, public ::testing::WithParamInterface<OutcomeRow> {};

// The dial ends once the PBX has queued the call: the window is not held while the user's own
// phone rings, and whatever becomes of the call later is no error of the dial.
TEST_P(CallOutcome, DialEndsWhenTheCallIsQueued) {
    const OutcomeRow& row = GetParam();
    ManagerWatch watch(shared_pbx()->port());
    Start(row.number, row.phone);
    EXPECT_LT(Dial(), std::chrono::milliseconds(3000));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(read_file(log()),
              log_text({"Connecting 127.0.0.1", "Connected to 127.0.0.1", logged_script("dialer", row.phone, row.number, ""),
                        "Dial from " + row.phone + " to " + row.number, "Disconnected"}));
    if (!row.outcome.empty()) {
        std::vector<std::string> lines = row.outcome;
        lines.push_back("Exten: " + row.number);
        EXPECT_FALSE(watch.WaitForBlock(lines).empty());
    }
    EXPECT_EQ(shared_pbx()->WaitForCall("exten=" + row.number + " ", row.reaches_number ? 5000 : 0),
              row.reaches_number)
        << shared_pbx()->Calls();
}

INSTANTIATE_TEST_SUITE_P(
    Phones, CallOutcome,
    ::testing::ValuesIn(std::vector<OutcomeRow>{
        {"phone_answers", "Local/201@phones", "4930111", true,
         {"Event: OriginateResponse", "Response: Success", "Reason: 4"}},
        {"phone_busy", "Local/202@phones", "4930222", false,
         {"Event: OriginateResponse", "Response: Failure", "Reason: 5"}},
        {"phone_rings_and_is_not_answered", "Local/203@phones", "4930333", false, {}},
        {"no_such_phone", "Local/299@phones", "4930999", false,
         {"Event: OriginateResponse", "Response: Failure", "Reason: 0"}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ------------------------------------------------------------------ refusals

struct RefusalRow {
    const char* name;
    std::string more;  // settings lines before the usual ones
    bool no_profile;
    std::string user;  // as the log's copy of the script shows it
    std::string told;  // the error box and the log line "Manager error: %s"
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

class Refusal : public RealPbx, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(Refusal, ShowsThePbxsWordsAfterTheClose) {
    const RefusalRow& row = GetParam();
    Start("4930555", "Local/201@phones", row.more);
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
    const std::string channel = row.no_profile ? "" : "Local/201@phones";
    EXPECT_EQ(read_file(log()),
              log_text({"Connecting 127.0.0.1", "Connected to 127.0.0.1", logged_script(row.user, channel, "4930555", ""),
                        "Dial from " + channel + " to 4930555", "Manager error: " + row.told, "Disconnected"}));
    EXPECT_FALSE(shared_pbx()->WaitForCall("exten=4930555 ", 0));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Refusal,
    ::testing::ValuesIn(std::vector<RefusalRow>{
        {"wrong_secret", "secret=wrong\n", false, "dialer", "Authentication failed"},
        {"account_without_originate_permission", "user=nooriginate\n", false, "nooriginate", "Permission denied"},
        {"no_profile_selected", "", true, "dialer", "Channel not specified"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

// The settings window's connection test against the real PBX's accounts (tests/pbx/config):
// what it finds for the right secret, a wrong one, an account without originate and one that
// is not told its calls' outcome, with the plain and the challenge login; and that it rings
// nothing.
#include <gtest/gtest.h>

#include <memory>

#include "app/program.h"
#include "calls/account_check.h"
#include "conversation_run.h"
#include "pbx/pbx_process.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"

namespace {

struct AccountRow {
    const char* name;
    const char* user;
    const char* secret;
    ManagerAuth auth;
    AccountFinding finding;
};
void PrintTo(const AccountRow& r, std::ostream* os) { *os << r.name; }

class AccountCheckRealPbx : public ::testing::TestWithParam<AccountRow> {};

TEST_P(AccountCheckRealPbx, FindsWhatTheAccountMayDoAndRingsNothing) {
    SKIP_WITHOUT_PBX();
    // Other tests of this program share the PBX and its record of calls.
    const std::string calls_before = shared_pbx()->Calls();
    // Sees every event, so it would see any channel the check made.
    ManagerWatch watch(shared_pbx()->port());
    AccountCheck test(GetParam().user, GetParam().secret, GetParam().auth);
    EXPECT_STREQ(run_conversation("127.0.0.1", shared_pbx()->port(), test), "Finished");
    EXPECT_TRUE(test.Known());
    EXPECT_EQ(test.Finding(), GetParam().finding) << test.ManagerMessage();
    // A test never places a call.
    EXPECT_EQ(shared_pbx()->Calls(), calls_before);
    const bool tried = GetParam().finding == AccountFinding::Allowed ||
                       GetParam().finding == AccountFinding::CannotSeeOutcome;
    // The trial failed at once, whoever was told of it ...
    EXPECT_EQ(watch.WaitForBlock({"Event: OriginateResponse", "Response: Failure", "Channel: Telquorin/check",
                                  "Reason: 0"},
                                 tried ? 5000 : 300) != "",
              tried);
    // ... and no channel came of it.
    EXPECT_EQ(watch.WaitForBlock({"Event: Newchannel"}, 500), "");
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, AccountCheckRealPbx,
    ::testing::ValuesIn(std::vector<AccountRow>{
        {"dialer_may_originate", "dialer", "s3cret", ManagerAuth::Plain, AccountFinding::Allowed},
        {"wrong_secret", "dialer", "not-the-secret", ManagerAuth::Plain, AccountFinding::LoginRefused},
        {"unknown_user", "nobody", "s3cret", ManagerAuth::Plain, AccountFinding::LoginRefused},
        {"account_without_originate", "nooriginate", "s3cret", ManagerAuth::Plain, AccountFinding::MayNotOriginate},
        {"account_without_read_call", "noread", "s3cret", ManagerAuth::Plain, AccountFinding::CannotSeeOutcome},
        {"challenge_login", "dialer", "s3cret", ManagerAuth::Md5, AccountFinding::Allowed},
        {"challenge_login_wrong_secret", "dialer", "not-the-secret", ManagerAuth::Md5, AccountFinding::LoginRefused},
        {"challenge_login_without_read_call", "noread", "s3cret", ManagerAuth::Md5, AccountFinding::CannotSeeOutcome},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The settings window's button with the values typed, not saved: what the user reads.
TEST(AccountCheckRealPbxWindow, TheButtonTellsTheTypedAccountMayPlaceCalls) {
    SKIP_WITHOUT_PBX();
    TempDir dir;
    fresh_program(dir / "telquorin");
    auto app = std::make_unique<TApplication>();
    app->SetTitle("Telquorin");
    auto program = std::make_unique<Program>(*app);  // no settings file: the first run opens the window
    ASSERT_NE(RunningProgram->SettingsForm, nullptr);
    TSettingsForm& w = *RunningProgram->SettingsForm;
    const std::string port = std::to_string(shared_pbx()->port());
    headless().Type(*w.FieldOf("asterisk_host")->edit, "127.0.0.1");
    headless().Type(*w.FieldOf("asterisk_port")->edit, port);
    headless().Type(*w.FieldOf("user")->edit, "dialer");
    headless().Type(*w.Secret, "s3cret");
    headless().Click(*w.TestButton);
    // The window stays usable while the test runs; the button comes back when it has ended.
    EXPECT_FALSE(headless().Shown(w.TestButton->Handle())->enabled);
    EXPECT_TRUE(headless().PumpUntil([&] { return headless().Shown(w.TestButton->Handle())->enabled; }, 20000));
    EXPECT_EQ(headless().Shown(w.TestResult->Handle())->text,
              "Angemeldet als dialer an 127.0.0.1 Port " + port + ": das Konto darf Anrufe aufbauen (Originate).");
    headless().Type(*w.Secret, "wrong");
    headless().Click(*w.TestButton);
    // The window stays usable while the test runs; the button comes back when it has ended.
    EXPECT_FALSE(headless().Shown(w.TestButton->Handle())->enabled);
    EXPECT_TRUE(headless().PumpUntil([&] { return headless().Shown(w.TestButton->Handle())->enabled; }, 20000));
    EXPECT_EQ(headless().Shown(w.TestResult->Handle())->text,
              "Die Telefonanlage hat die Anmeldung als dialer abgelehnt: Benutzer (user) und Passwort (secret) pr\xC3\xBC" "fen.");
    EXPECT_FALSE(file_exists(dir / "telquorin.INI"));
    program.reset();
    app.reset();
}

// Over TLS to the PBX's own certificate: the first test finds no CA that vouches for it and
// offers to trust it; said yes to, the second logs in through TLS with that pin.
TEST(AccountCheckRealPbxWindow, OverTlsTheBoxOffersThePbxsCertificateAndThePinLogsIn) {
    SKIP_WITHOUT_PBX();
    TempDir dir;
    fresh_program(dir / "telquorin");
    auto app = std::make_unique<TApplication>();
    app->SetTitle("Telquorin");
    auto program = std::make_unique<Program>(*app);
    ASSERT_NE(RunningProgram->SettingsForm, nullptr);
    TSettingsForm& w = *RunningProgram->SettingsForm;
    headless().Type(*w.FieldOf("asterisk_host")->edit, "127.0.0.1");
    // The port at its default follows the tick to the manager's TLS port.
    EXPECT_EQ(w.FieldOf("asterisk_port")->edit->Text(), "5038");
    headless().Toggle(*w.FieldOf("tls")->check);
    EXPECT_EQ(w.FieldOf("asterisk_port")->edit->Text(), "5039");
    const std::string port = std::to_string(shared_pbx()->tls_port());
    headless().Type(*w.FieldOf("asterisk_port")->edit, port);
    headless().Type(*w.FieldOf("user")->edit, "dialer");
    headless().Type(*w.Secret, "s3cret");
    headless().answer_yes = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        headless().Click(*w.TestButton);
        EXPECT_TRUE(headless().PumpUntil([&] { return headless().Shown(w.TestButton->Handle())->enabled; }, 20000));
    }
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    EXPECT_NE(headless().error_boxes[0].text.find(shared_pbx()->tls_fingerprint()), std::string::npos)
        << headless().error_boxes[0].text;
    EXPECT_EQ(w.FieldOf("tls_fingerprint")->edit->Text(), shared_pbx()->tls_fingerprint());
    EXPECT_EQ(headless().Shown(w.TestResult->Handle())->text,
              "Angemeldet als dialer an 127.0.0.1 Port " + port + ": das Konto darf Anrufe aufbauen (Originate).");
    program.reset();
    app.reset();
}

}  // namespace

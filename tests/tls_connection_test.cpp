// The manager connection over TLS on 127.0.0.1: the manager listener behind a TLS front with a
// certificate made for the test, and the servers a client must refuse. A refused server is sent
// nothing: the front counts what came through TLS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "calls/account_check.h"
#include "common/fingerprint.h"
#include "conversation_run.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

using std::chrono::milliseconds;

// A self-signed certificate for `name` in `dir` (cert.pem, key.pem), made by the TLS front; its
// SHA-256 fingerprint as 32 bytes.
std::string make_certificate(const std::string& dir, const std::string& name, bool expired = false) {
    const std::string command = tls_front_exe() + " --make-cert " + dir + " --name " + name +
                                (expired ? " --expired" : "");
    std::FILE* out = ::popen(command.c_str(), "r");
    char line[256] = "";
    const bool read = out && std::fgets(line, sizeof line, out);
    if (out) ::pclose(out);
    std::string text = read ? line : "";
    const std::string prefix = "Fingerprint ";
    std::string bytes;
    if (text.rfind(prefix, 0) != 0 || !parse_fingerprint(text.substr(prefix.size(), 95), bytes))
        ADD_FAILURE() << "no certificate from " << command << ": " << text;
    return bytes;
}

TlsSettings pinned(const std::string& fingerprint) {
    TlsSettings tls;
    tls.on = true;
    tls.pin = fingerprint;
    return tls;
}

// The system's CAs, for a test: OpenSSL takes the file SSL_CERT_FILE names in their place.
class TrustedCa {
public:
    explicit TrustedCa(const std::string& file) { ::setenv("SSL_CERT_FILE", file.c_str(), 1); }
    ~TrustedCa() { ::unsetenv("SSL_CERT_FILE"); }
};

TEST(TlsConnection, AManagerWithThePinnedCertificateIsSpokenToThroughTls) {
    TempDir dir, front_dir;
    const std::string fingerprint = make_certificate(dir.path(), "127.0.0.1");
    ListenerProcess manager(manager_listener_exe(), dir.path());
    ListenerProcess front(tls_front_exe(), front_dir.path(),
                          {"--cert", dir / "cert.pem", "--key", dir / "key.pem", "--to", std::to_string(manager.port())});
    AccountCheck check("demo", "demo-secret");
    EXPECT_EQ(run_over_tls(front.port(), check, pinned(fingerprint)).trouble, ManagerTrouble::None);
    ASSERT_TRUE(check.Known());
    EXPECT_EQ(check.Finding(), AccountFinding::Allowed);
    EXPECT_EQ(manager.Received(1).rfind("Action: Login\r\n", 0), 0u);
    EXPECT_TRUE(front.WaitForLine("[1] TLS TLSv1.3")) << front.Output();
}

// However the server cuts its bytes, the greeting that comes with the handshake is read at once:
// one connection, logged in. A manager behind TLS often sends its greeting in the same packet as
// its last handshake record, and no further read would ever come for it.
struct GreetingRow {
    const char* name;
    std::vector<std::string> front_mode;
    const char* version;  // as the front tells it
};
void PrintTo(const GreetingRow& r, std::ostream* os) { *os << r.name; }

class TlsGreeting : public ::testing::TestWithParam<GreetingRow> {};

TEST_P(TlsGreeting, IsReadAndTheLoginGoesThrough) {
    const GreetingRow& row = GetParam();
    TempDir dir, front_dir;
    const std::string fingerprint = make_certificate(dir.path(), "127.0.0.1");
    ListenerProcess manager(manager_listener_exe(), dir.path());
    std::vector<std::string> args{"--cert", dir / "cert.pem", "--key", dir / "key.pem", "--to",
                                  std::to_string(manager.port())};
    args.insert(args.end(), row.front_mode.begin(), row.front_mode.end());
    ListenerProcess front(tls_front_exe(), front_dir.path(), args);
    AccountCheck check("demo", "demo-secret");
    EXPECT_EQ(run_over_tls(front.port(), check, pinned(fingerprint)).trouble, ManagerTrouble::None);
    EXPECT_EQ(check.Finding(), AccountFinding::Allowed);
    EXPECT_TRUE(front.WaitForLine(std::string("[1] TLS ") + row.version)) << front.Output();
    EXPECT_TRUE(front.Lines("[2]").empty()) << front.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TlsGreeting,
    ::testing::ValuesIn(std::vector<GreetingRow>{
        {"tls_1_2_greeting_after_the_handshake", {"--tls1.2"}, "TLSv1.2"},
        {"tls_1_2_greeting_in_the_write_of_the_servers_finished", {"--tls1.2", "--greeting-with-handshake"},
         "TLSv1.2"},
        // The server speaks before the client's Finished has come, in the same write as its own.
        {"tls_1_3_greeting_in_the_write_of_the_servers_finished", {"--greeting-with-handshake"}, "TLSv1.3"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// Without a pin the system's CAs decide, and the certificate must name the host.
TEST(TlsConnection, WithoutAPinACertificateTheSystemTrustsForThatAddressIsTaken) {
    TempDir dir, front_dir;
    make_certificate(dir.path(), "127.0.0.1");
    TrustedCa ca(dir / "cert.pem");
    ListenerProcess manager(manager_listener_exe(), dir.path());
    ListenerProcess front(tls_front_exe(), front_dir.path(),
                          {"--cert", dir / "cert.pem", "--key", dir / "key.pem", "--to", std::to_string(manager.port())});
    AccountCheck check("demo", "demo-secret");
    TlsSettings tls;
    tls.on = true;
    EXPECT_EQ(run_over_tls(front.port(), check, tls).trouble, ManagerTrouble::None);
    EXPECT_EQ(check.Finding(), AccountFinding::Allowed);
}

struct RefusalRow {
    const char* name;
    std::string certificate_name;  // the name the server's certificate is made out for
    bool expired;
    std::vector<std::string> front_mode;
    bool pin_another;   // pin another certificate's fingerprint
    bool trust_as_ca;   // the server's certificate stands among the system's CAs
    TlsProblem problem;
    bool fingerprint_told;  // the server's fingerprint comes with the refusal
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

class TlsRefusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(TlsRefusal, IsToldAndNothingIsSent) {
    const RefusalRow& row = GetParam();
    TempDir dir, other, front_dir;
    const std::string fingerprint = make_certificate(dir.path(), row.certificate_name, row.expired);
    std::unique_ptr<TrustedCa> ca;
    if (row.trust_as_ca) ca = std::make_unique<TrustedCa>(dir / "cert.pem");
    TlsSettings tls;
    tls.on = true;
    if (row.pin_another) tls.pin = make_certificate(other.path(), row.certificate_name);
    ListenerProcess manager(manager_listener_exe(), dir.path());
    std::vector<std::string> args{"--cert", dir / "cert.pem", "--key", dir / "key.pem", "--to",
                                  std::to_string(manager.port())};
    args.insert(args.end(), row.front_mode.begin(), row.front_mode.end());
    ListenerProcess front(tls_front_exe(), front_dir.path(), args);
    AccountCheck check("demo", "demo-secret");
    const ManagerResult result = run_over_tls(front.port(), check, tls);
    EXPECT_EQ(result.trouble, ManagerTrouble::Tls);
    EXPECT_EQ(static_cast<int>(result.tls.problem), static_cast<int>(row.problem)) << result.tls.detail;
    if (row.fingerprint_told) {
        EXPECT_EQ(fingerprint_text(result.tls.fingerprint), fingerprint_text(fingerprint));
    }
    EXPECT_FALSE(check.Known());
    EXPECT_TRUE(front.WaitForLine("[1] closed after")) << front.Output();
    EXPECT_FALSE(front.Lines("[1] closed after 0 bytes").empty()) << front.Output();
    const std::string received = manager.Received(1, 1000);
    EXPECT_TRUE(received.empty() || received == "<missing>") << received;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TlsRefusal,
    ::testing::ValuesIn(std::vector<RefusalRow>{
        {"another_certificate_than_the_pinned_one", "127.0.0.1", false, {}, true, false,
         TlsProblem::WrongFingerprint, true},
        // A PBX's own certificate without a pin: the settings window offers to trust it.
        {"self_signed_without_a_pin", "127.0.0.1", false, {}, false, false, TlsProblem::Untrusted, true},
        {"made_out_for_another_name", "pbx.example", false, {}, false, true, TlsProblem::NameMismatch, true},
        {"expired", "127.0.0.1", true, {}, false, true, TlsProblem::Expired, true},
        {"plain_text_on_the_tls_port", "127.0.0.1", false, {"--plain"}, true, false, TlsProblem::PlainText, false},
        {"nothing_newer_than_tls_1_1", "127.0.0.1", false, {"--tls1.1"}, true, false, TlsProblem::OldVersion, false},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// A server that takes the connection and never answers the handshake holds it for 5 seconds,
// no longer.
TEST(TlsConnection, AStalledHandshakeEndsAfterFiveSeconds) {
    TempDir dir, front_dir;
    const std::string fingerprint = make_certificate(dir.path(), "127.0.0.1");
    ListenerProcess front(tls_front_exe(), front_dir.path(),
                          {"--cert", dir / "cert.pem", "--key", dir / "key.pem", "--stall"});
    AccountCheck check("demo", "demo-secret");
    const auto start = std::chrono::steady_clock::now();
    const ManagerResult result = run_over_tls(front.port(), check, pinned(fingerprint));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.trouble, ManagerTrouble::Tls);
    EXPECT_EQ(static_cast<int>(result.tls.problem), static_cast<int>(TlsProblem::Stalled));
    EXPECT_GE(waited, ManagerConnection::kConnectWait - milliseconds(50));
    EXPECT_LT(waited, ManagerConnection::kConnectWait + milliseconds(1500));
}

// Test connection meets a certificate nobody vouches for: it asks, and a yes puts the
// fingerprint into the window's field, which a second test then logs in with.
TEST(TlsConnection, TestConnectionOffersToTrustAnUnknownCertificate) {
    TempDir dir, front_dir;
    const std::string fingerprint = make_certificate(dir.path(), "127.0.0.1");
    ListenerProcess manager(manager_listener_exe(), dir.path());
    ListenerProcess front(tls_front_exe(), front_dir.path(),
                          {"--cert", dir / "cert.pem", "--key", dir / "key.pem", "--to", std::to_string(manager.port())});
    fresh_program(dir / "telquorin");
    write_file(dir / "telquorin.INI", "[Zorvek]\nlanguage=english\nasterisk_host=127.0.0.1\ntls=1\n");
    auto app = std::make_unique<TApplication>();
    app->SetTitle("Telquorin");
    auto program = std::make_unique<Program>(*app);
    RunningProgram->OpenSettings();
    TSettingsForm& w = *RunningProgram->SettingsForm;
    // Without the key asterisk_port the window shows the TLS port.
    EXPECT_EQ(w.FieldOf("asterisk_port")->edit->Text(), "5039");
    headless().Type(*w.FieldOf("asterisk_port")->edit, std::to_string(front.port()));
    headless().answer_yes = true;
    const auto test_once = [&] {
        headless().Click(*w.TestButton);
        EXPECT_TRUE(headless().PumpUntil([&] { return headless().Shown(w.TestButton->Handle())->enabled; }, 20000));
    };
    test_once();
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    EXPECT_TRUE(headless().error_boxes[0].question);
    // One Enter answers No: nobody pins a certificate unread.
    EXPECT_FALSE(headless().error_boxes[0].yes_is_default);
    EXPECT_NE(headless().error_boxes[0].text.find(fingerprint_text(fingerprint)), std::string::npos);
    EXPECT_EQ(w.FieldOf("tls_fingerprint")->edit->Text(), fingerprint_text(fingerprint));
    test_once();
    EXPECT_EQ(headless().Shown(w.TestResult->Handle())->text.rfind("Logged in as Telquorin", 0), 0u)
        << headless().Shown(w.TestResult->Handle())->text;
    EXPECT_EQ(headless().error_boxes.size(), 1u);
    program.reset();
    app.reset();
}

}  // namespace

// The connection test over a real connection on 127.0.0.1, carried by the program's own
// connection: a closed port, a listener that never answers, and a peer that is no manager. What
// the real PBX answers is in tests/pbx.
#include <gtest/gtest.h>

#include <memory>

#include "app/main_form.h"
#include "conversation_run.h"
#include "dial/connection_test.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

TEST(ConnectionTestSocket, AClosedPortIsRefusedAtOnce) {
    ConnectionTest test("dialer", "s3cret");
    EXPECT_STREQ(run_conversation("127.0.0.1", free_loopback_port(), test), "Refused");
    EXPECT_FALSE(test.Known());
}

TEST(ConnectionTestSocket, AManagerThatNeverAnswersEndsAfterTheWait) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), {"--never-answer"});
    ConnectionTest test("dialer", "s3cret");
    auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ(run_conversation("127.0.0.1", listener.port(), test), "NoAnswer");
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, ConnectionTest::kAnswerWait - std::chrono::milliseconds(50));
    EXPECT_LT(waited, ConnectionTest::kAnswerWait + std::chrono::seconds(2));
}

TEST(ConnectionTestSocket, APeerWithoutTheManagersLinesIsNoManager) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), {"--flood"});
    ConnectionTest test("dialer", "s3cret");
    EXPECT_STREQ(run_conversation("127.0.0.1", listener.port(), test), "NotManager");
}

// The settings window's button, carried by the program's own connection: what the label then
// says, and the button usable again.
struct ButtonRow {
    const char* name;
    std::string host;
    int port;  // 0: a closed one
    std::string result;
};
void PrintTo(const ButtonRow& r, std::ostream* os) { *os << r.name; }

class ConnectionTestButton : public ::testing::TestWithParam<ButtonRow> {};

TEST_P(ConnectionTestButton, ShowsWhatTheTestFound) {
    TempDir dir;
    fresh_program(dir / "telquorin");
    write_file(dir / "telquorin.INI", "[Zorvek]\nlanguage=english\nasterisk_host=10.0.0.5\n");
    auto app = std::make_unique<TApplication>();
    app->SetTitle("Telquorin");
    app->CreateForm(Form1);
    Form1->OpenSettings();
    TSettingsForm& w = *Form1->SettingsForm;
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
    app.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Connections, ConnectionTestButton,
    ::testing::ValuesIn(std::vector<ButtonRow>{
        {"closed_port", "127.0.0.1", 0,
         "Nothing answers at 127.0.0.1 port PORT (connection refused): check the address (asterisk_host), the port "
         "(asterisk_port) and that the PBX's manager is enabled."},
        // A name, looked up without asking the network's name service.
        {"localhost", "localhost", 0,
         "Nothing answers at localhost port PORT (connection refused): check the address (asterisk_host), the port "
         "(asterisk_port) and that the PBX's manager is enabled."},
        {"port_out_of_range", "127.0.0.1", 22, "Enter a whole number from 23 to 65535; 22 would be read as 5038."},
    }));

}  // namespace

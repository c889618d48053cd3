// The manager connection over Schannel, in the Windows builds under Wine: the manager listener
// behind the TLS front, both POSIX tools that run beside Wine (tests/wine/tls_front_beside.sh
// starts them, from the Linux build that TELQUORIN_LINUX_TOOLS names). Schannel is offered
// nothing newer than TLS 1.2, so TLS 1.3 is the Linux tests' alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/account_check.h"
#include "manager/manager_connection.h"
#include "platform/headless/headless_desktop.h"
#include "conversation_run.h"
#include "test_support.h"
#include "wine/front_beside_wine.h"

namespace {

struct GreetingRow {
    const char* name;
    std::vector<std::string> front_mode;
};
void PrintTo(const GreetingRow& r, std::ostream* os) { *os << r.name; }

class SchannelGreeting : public ::testing::TestWithParam<GreetingRow> {};

// However the server cuts its bytes, the greeting that comes with the handshake is read at once:
// one connection, logged in.
TEST_P(SchannelGreeting, IsReadAndTheLoginGoesThrough) {
    if (linux_tools().empty()) GTEST_SKIP() << "TELQUORIN_LINUX_TOOLS names no Linux build's tools";
    TempDir dir;
    FrontBesideWine front(dir / "front.txt", GetParam().front_mode);
    int port = 0;
    std::string fingerprint;
    ASSERT_TRUE(front.Listening(port, fingerprint)) << front.Output();
    AccountCheck check("demo", "demo-secret");
    TlsSettings tls;
    tls.on = true;
    tls.pin = fingerprint;
    const ManagerResult result = run_over_tls(port, check, tls);
    EXPECT_EQ(result.trouble, ManagerTrouble::None) << result.tls.detail << result.system_text;
    EXPECT_EQ(check.Finding(), AccountFinding::Allowed);
    EXPECT_TRUE(front.WaitForLine("[1] TLS TLSv1.2")) << front.Output();
    EXPECT_FALSE(front.HasLine("[2]")) << front.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SchannelGreeting,
    ::testing::ValuesIn(std::vector<GreetingRow>{
        {"tls_1_2_greeting_after_the_handshake", {}},
        {"tls_1_2_greeting_in_the_write_of_the_servers_finished", {"--tls1.2", "--greeting-with-handshake"}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

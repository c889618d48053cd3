// The settings window's connection test against the real PBX's accounts (tests/pbx/config):
// what it finds for the right secret, a wrong one, and an account without originate.
#include <gtest/gtest.h>

#include "blocking_conversation.h"
#include "dial/connection_test.h"
#include "pbx/pbx_process.h"

namespace {

struct AccountRow {
    const char* name;
    const char* user;
    const char* secret;
    ConnectionFinding finding;
};
void PrintTo(const AccountRow& r, std::ostream* os) { *os << r.name; }

class ConnectionTestRealPbx : public ::testing::TestWithParam<AccountRow> {};

TEST_P(ConnectionTestRealPbx, FindsWhatTheAccountMayDo) {
    SKIP_WITHOUT_PBX();
    ConnectionTest test(GetParam().user, GetParam().secret);
    std::string sent;
    EXPECT_STREQ(to_string(run_blocking_conversation("127.0.0.1", shared_pbx()->port(), test, &sent)), "Finished") << sent;
    EXPECT_TRUE(test.Known());
    EXPECT_EQ(test.Finding(), GetParam().finding) << test.ManagerMessage();
    // A test never places a call.
    EXPECT_EQ(shared_pbx()->Calls(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, ConnectionTestRealPbx,
    ::testing::ValuesIn(std::vector<AccountRow>{
        {"dialer_may_originate", "dialer", "s3cret", ConnectionFinding::Allowed},
        {"wrong_secret", "dialer", "not-the-secret", ConnectionFinding::LoginRefused},
        {"unknown_user", "nobody", "s3cret", ConnectionFinding::LoginRefused},
        {"account_without_originate", "nooriginate", "s3cret", ConnectionFinding::MayNotOriginate},
    }));

}  // namespace

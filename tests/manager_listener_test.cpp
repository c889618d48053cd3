/*
 * Talks to the manager listener over loopback TCP and compares its whole reply, byte for byte,
 * with the one a row expects. A row's text goes out in one piece through exchange, which gathers
 * the reply; the listener's own record of that connection must then equal what was sent. Each row
 * gets a fresh listener and directory, so no login or challenge carries over to the next. The last
 * test asks the same program for a free port and checks that connecting to it is refused.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "test_support.h"
#include "tools/listener_process.h"

namespace {

// Sends `text` to the listener and reads until it closes (or five seconds pass).
std::string exchange(int port, const std::string& text) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    // Stays empty when connecting or sending fails; the caller expects at least the greeting, so
    // such a failure shows up as a mismatch.
    std::string reply;
    // A short send counts as a failure too. MSG_NOSIGNAL makes a closed peer an error return
    // instead of a SIGPIPE that would end the test process.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
        // The five seconds limit each wait for data, not the whole exchange. A close gives 0 and
        // an error -1, so n is positive whenever it is used as a length.
        pollfd p{fd, POLLIN, 0};
        char buffer[4096];
        ssize_t n;
        while (::poll(&p, 1, 5000) == 1 && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, n);
    }
    ::close(fd);
    return reply;
}

const std::string greeting = "Asterisk Call Manager/11.0.0\r\n";

struct ListenerRow {
    const char* name;
    // Ends in a logoff or a refused login, so that the exchange ends by the listener closing and
    // not by the timeout.
    std::string sent;
    // Without the greeting, which the test puts in front.
    std::string answered;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type.
void PrintTo(const ListenerRow& r, std::ostream* os) { *os << r.name; }

class ManagerListener : public ::testing::TestWithParam<ListenerRow> {};

TEST_P(ManagerListener, AnswersLikeAManager) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), {"--user", "dialer", "--secret", "s3cret"});
    EXPECT_EQ(exchange(listener.port(), GetParam().sent), greeting + GetParam().answered);
    // Holds for text after a refused login as well: in wrong_secret_ends_the_session the Logoff
    // gets no answer but must still be recorded.
    EXPECT_EQ(listener.Received(1), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ManagerListener,
    ::testing::ValuesIn(std::vector<ListenerRow>{
        {"line_feeds_and_names_in_any_case",
         "action: LOGIN\nusername: dialer\nSECRET: s3cret\n\nACTION: logoff\n\n",
         "Response: Success\r\nMessage: Authentication accepted\r\n\r\n"
         "Response: Goodbye\r\nMessage: Thanks for all the fish.\r\n\r\n"},
        {"wrong_secret_ends_the_session",
         "Action: Login\r\nUsername: dialer\r\nSecret: guess\r\n\r\nAction: Logoff\r\n\r\n",
         "Response: Error\r\nMessage: Authentication failed\r\n\r\n"},
        // A login that asks for no call events is sent no outcome.
        {"events_off_gets_no_outcome",
         "Action: Login\r\nUsername: dialer\r\nSecret: s3cret\r\nEvents: off\r\n\r\n"
         "Action: Originate\r\nActionID: a\r\nChannel: Local/201@phones\r\nAsync: true\r\n\r\nAction: Logoff\r\n\r\n",
         "Response: Success\r\nMessage: Authentication accepted\r\n\r\n"
         "Response: Success\r\nActionID: a\r\nMessage: Originate successfully queued\r\n\r\n"
         "Response: Goodbye\r\nMessage: Thanks for all the fish.\r\n\r\n"},
        // A channel of a technology it does not have fails at once, and nothing is rung.
        {"no_such_technology_fails_at_once",
         "Action: Login\r\nUsername: dialer\r\nSecret: s3cret\r\nEvents: system,call\r\n\r\n"
         "Action: Originate\r\nActionID: t\r\nChannel: Telquorin/check\r\nAsync: true\r\n\r\nAction: Logoff\r\n\r\n",
         "Response: Success\r\nMessage: Authentication accepted\r\n\r\n"
         "Response: Success\r\nActionID: t\r\nMessage: Originate successfully queued\r\n\r\n"
         "Event: OriginateResponse\r\nPrivilege: call,all\r\nActionID: t\r\nResponse: Failure\r\n"
         "Channel: Telquorin/check\r\nContext: \r\nExten: \r\nReason: 0\r\nUniqueid: <unknown>\r\n"
         "CallerIDNum: <unknown>\r\nCallerIDName: <unknown>\r\n\r\n"
         "Response: Goodbye\r\nMessage: Thanks for all the fish.\r\n\r\n"},
        {"challenge_needs_its_auth_type", "Action: Challenge\r\nActionID: c\r\n\r\nAction: Logoff\r\n\r\n",
         "Response: Error\r\nActionID: c\r\nMessage: Must specify AuthType\r\n\r\n"
         "Response: Goodbye\r\nMessage: Thanks for all the fish.\r\n\r\n"},
        // A key without a challenge of this session proves nothing.
        {"key_without_a_challenge_is_refused",
         "Action: Login\r\nAuthType: MD5\r\nUsername: dialer\r\nKey: 11ed2964348c878559b9c63810f46031\r\n\r\n",
         "Response: Error\r\nMessage: Authentication failed\r\n\r\n"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The shell tests' closed port: one the system hands out, which then refuses a connection
// (a well-known port such as the manager's own may have a PBX behind it on a developer's desk).
TEST(ManagerListenerFreePort, PrintsAPortThatRefuses) {
    // The quotes keep a path with blanks in one piece for the shell.
    FILE* out = ::popen(("\"" + manager_listener_exe() + "\" --free-port").c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[32] = {};
    // Kept in a variable and asserted only after pclose, since a failing ASSERT returns at once
    // and would leave the pipe open.
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    EXPECT_EQ(::pclose(out), 0);
    ASSERT_TRUE(read);
    // Text that is no number gives 0, which the next check rejects.
    const int port = std::atoi(line);
    EXPECT_GT(port, 0);
    EXPECT_LE(port, 65535);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // Tells a closed port from other failures, such as a timeout; errno is read before close can
    // change it.
    EXPECT_EQ(errno, ECONNREFUSED);
    ::close(fd);
}

}  // namespace

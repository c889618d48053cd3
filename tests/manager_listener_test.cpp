#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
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
    std::string sent;
    std::string answered;
};
void PrintTo(const ListenerRow& r, std::ostream* os) { *os << r.name; }

class ManagerListener : public ::testing::TestWithParam<ListenerRow> {};

TEST_P(ManagerListener, AnswersLikeAManager) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), {"--user", "dialer", "--secret", "s3cret"});
    EXPECT_EQ(exchange(listener.port(), GetParam().sent), greeting + GetParam().answered);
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
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

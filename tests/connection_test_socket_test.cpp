// The connection test over a real connection on 127.0.0.1: a closed port, a listener that never
// answers, and a peer that is no manager. What the real PBX answers is in tests/pbx.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "blocking_conversation.h"
#include "dial/connection_test.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

// A port on 127.0.0.1 that was free a moment ago and that nothing listens on now.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST(ConnectionTestSocket, AClosedPortIsRefusedAtOnce) {
    ConnectionTest test("dialer", "s3cret");
    EXPECT_STREQ(to_string(run_blocking_conversation("127.0.0.1", closed_port(), test)), "Refused");
    EXPECT_FALSE(test.Known());
}

TEST(ConnectionTestSocket, AManagerThatNeverAnswersEndsAfterTheWait) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), {"--never-answer"});
    ConnectionTest test("dialer", "s3cret");
    auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ(to_string(run_blocking_conversation("127.0.0.1", listener.port(), test)), "NoAnswer");
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, ConnectionTest::kAnswerWait - std::chrono::milliseconds(50));
    EXPECT_LT(waited, ConnectionTest::kAnswerWait + std::chrono::seconds(2));
}

TEST(ConnectionTestSocket, APeerWithoutTheManagersLinesIsNoManager) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), {"--flood"});
    ConnectionTest test("dialer", "s3cret");
    EXPECT_STREQ(to_string(run_blocking_conversation("127.0.0.1", listener.port(), test)), "NotManager");
}

}  // namespace

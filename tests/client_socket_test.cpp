#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/client_socket.h"

namespace {

// A listening socket on a free port of 127.0.0.1 that never accepts: the system completes
// connections to it on its own, and closing it resets them.
class Backlog {
public:
    Backlog() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), len) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len) != 0)
            ADD_FAILURE() << "no listening socket";
        port_ = ntohs(at.sin_port);
    }
    ~Backlog() { Close(); }
    int port() const { return port_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The component's events as they fire, each with the Active state the handler saw.
class ClientSocket : public ::testing::Test {
protected:
    void SetUp() override {
        socket.OnConnecting = [this](TObject*) { events.push_back(Seen("connecting")); };
        socket.OnConnect = [this](TObject*) { events.push_back(Seen("connect")); };
        socket.OnDisconnect = [this](TObject*) { events.push_back(Seen("disconnect")); };
        socket.SetAddress("127.0.0.1");
    }
    std::string Seen(const char* event) const { return std::string(event) + (socket.Active() ? "+" : "-"); }

    TClientSocket socket{nullptr};
    std::vector<std::string> events;
};

TEST_F(ClientSocket, IsActiveFromJustBeforeConnectUntilJustBeforeDisconnect) {
    Backlog server;
    socket.SetPort(server.port());
    socket.Open();
    EXPECT_TRUE(socket.Active());
    socket.Open();  // already open: nothing happens
    socket.Close();
    EXPECT_FALSE(socket.Active());
    socket.Close();
    EXPECT_EQ(events, (std::vector<std::string>{"connecting-", "connect+", "disconnect-"}));
}

TEST_F(ClientSocket, FailedSendClosesFirstThenRaisesNamingSend) {
    Backlog server;
    socket.SetPort(server.port());
    socket.Open();
    server.Close();  // resets the connection still waiting to be accepted
    try {
        socket.SendText("Action: login\r\n\r\n");
        ADD_FAILURE() << "the send did not fail";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.Message.rfind("Windows-Socket-Fehler: ", 0), 0u) << e.Message;
        EXPECT_NE(e.Message.find("), auf API 'send'"), std::string::npos) << e.Message;
    }
    EXPECT_FALSE(socket.Active());
    EXPECT_EQ(events, (std::vector<std::string>{"connecting-", "connect+", "disconnect-"}));
    // The component is ready for the next connection.
    Backlog next;
    socket.SetPort(next.port());
    socket.Open();
    EXPECT_TRUE(socket.Active());
}

TEST_F(ClientSocket, ReceiveReportsTheEndOfTheWaitAndThePeersClose) {
    Backlog server;
    socket.SetPort(server.port());
    socket.Open();
    std::string text;
    EXPECT_EQ(socket.ReceiveText(text, 20), TReceiveResult::rrTimedOut);
    server.Close();
    TReceiveResult r = socket.ReceiveText(text, 5000);
    EXPECT_TRUE(r == TReceiveResult::rrClosed || r == TReceiveResult::rrFailed);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(socket.Active());  // receiving never closes by itself
}

}  // namespace

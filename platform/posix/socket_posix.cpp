#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/socket_api.h"

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

namespace {

int fd_of(SocketHandle s) { return static_cast<int>(s); }

// poll() with the time counted down across interruptions by signals.
int poll_one(int fd, short events, int timeout_ms, short& revents) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, timeout_ms);
        if (n >= 0) {
            revents = p.revents;
            return n;
        }
        if (errno != EINTR) return -1;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            timeout_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
    }
}

}  // namespace

int socket_last_error() { return errno; }

std::string socket_error_text(int code) { return std::strerror(code); }

SocketHandle socket_create_tcp() {
    int type = SOCK_STREAM;
#ifdef SOCK_CLOEXEC
    type |= SOCK_CLOEXEC;  // a program started from ours does not inherit the connection
#endif
    int fd = ::socket(AF_INET, type, IPPROTO_TCP);
    return fd < 0 ? kNoSocket : fd;
}

std::uint32_t socket_ipv4_address(const std::string& text) { return ::inet_addr(text.c_str()); }

bool socket_connect(SocketHandle s, std::uint32_t address, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = address;
    if (::connect(fd_of(s), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    if (errno != EINTR) return false;
    // An interrupted connect goes on in the background; wait for its outcome.
    short revents = 0;
    if (poll_one(fd_of(s), POLLOUT, -1, revents) < 0) return false;
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd_of(s), SOL_SOCKET, SO_ERROR, &error, &len) != 0) return false;
    if (error == 0) return true;
    errno = error;
    return false;
}

bool socket_send_all(SocketHandle s, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd_of(s), data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

SocketWait socket_wait_readable(SocketHandle s, int timeout_ms) {
    short revents = 0;
    int n = poll_one(fd_of(s), POLLIN, timeout_ms, revents);
    if (n < 0) return SocketWait::Failed;
    return n == 0 ? SocketWait::TimedOut : SocketWait::Readable;
}

long socket_receive(SocketHandle s, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::recv(fd_of(s), buffer, size, 0);
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

void socket_close(SocketHandle s) {
    if (s != kNoSocket) ::close(fd_of(s));
}

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>

#include "platform/socket_api.h"

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

namespace {

int fd_of(SocketHandle s) { return static_cast<int>(s); }

}  // namespace

int socket_last_error() { return errno; }

std::string socket_error_text(int code) { return std::strerror(code); }

void socket_close(SocketHandle s) {
    if (s != kNoSocket) ::close(fd_of(s));
}

// ---------------------------------------------------------------- the manager connection

SocketLookup socket_lookup(const std::string& host, int port, std::vector<SocketAddress>& out,
                           std::string& error_text) {
    out.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_ADDRCONFIG;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), service, &hints, &found);
    if (rc == EAI_ADDRFAMILY || (rc == EAI_NONAME && found == nullptr)) {
        // AI_ADDRCONFIG drops loopback-only answers on a machine without any other address;
        // asked again without it, "localhost" and "::1" still work there.
        hints.ai_flags = 0;
        rc = ::getaddrinfo(host.c_str(), service, &hints, &found);
    }
    if (rc != 0) {
        error_text = ::gai_strerror(rc);
        return rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_ADDRFAMILY ? SocketLookup::NotFound
                                                                               : SocketLookup::Failed;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(SocketAddress::bytes)) continue;
        SocketAddress s;
        s.family = a->ai_family;
        s.length = static_cast<int>(a->ai_addrlen);
        std::memcpy(s.bytes, a->ai_addr, a->ai_addrlen);
        char text[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
            s.text = text;
        out.push_back(s);
    }
    ::freeaddrinfo(found);
    if (out.empty()) {
        error_text = "no usable address";
        return SocketLookup::NotFound;
    }
    return SocketLookup::Found;
}

// A datagram socket's connect only fixes the peer and chooses the route and the source address;
// no packet leaves, so this asks nothing of the network.
bool socket_local_address_towards(const SocketAddress& to, std::string& address) {
    int fd = ::socket(to.family, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_storage own{};
    socklen_t own_length = sizeof own;
    char text[NI_MAXHOST];
    const bool found =
        ::connect(fd, reinterpret_cast<const sockaddr*>(to.bytes), static_cast<socklen_t>(to.length)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_length) == 0 &&
        ::getnameinfo(reinterpret_cast<const sockaddr*>(&own), own_length, text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) == 0;
    ::close(fd);
    if (found) address = text;
    return found;
}

SocketHandle socket_create_nonblocking(int family) {
    int type = SOCK_STREAM | SOCK_NONBLOCK;
#ifdef SOCK_CLOEXEC
    type |= SOCK_CLOEXEC;
#endif
    int fd = ::socket(family, type, IPPROTO_TCP);
    return fd < 0 ? kNoSocket : fd;
}

int socket_connect_start(SocketHandle s, const SocketAddress& to) {
    if (::connect(fd_of(s), reinterpret_cast<const sockaddr*>(to.bytes), static_cast<socklen_t>(to.length)) == 0)
        return 1;
    return errno == EINPROGRESS || errno == EINTR ? 0 : -1;
}

int socket_connect_error(SocketHandle s) {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd_of(s), SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    return error;
}

long socket_send_some(SocketHandle s, const char* data, std::size_t size) {
    for (;;) {
        ssize_t n = ::send(fd_of(s), data, size, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

long socket_receive_some(SocketHandle s, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::recv(fd_of(s), buffer, size, MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
    }
}

SocketErrorKind socket_error_kind(int code) {
    switch (code) {
    case ECONNREFUSED:
        return SocketErrorKind::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT:
        return SocketErrorKind::Unreachable;
    case ETIMEDOUT:
        return SocketErrorKind::TimedOut;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENOTCONN:
        return SocketErrorKind::Lost;
    default:
        return SocketErrorKind::Other;
    }
}

SocketWaker::SocketWaker() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        read_ = fds[0];
        write_ = fds[1];
    }
}

SocketWaker::~SocketWaker() {
    if (read_ != kNoSocket) ::close(fd_of(read_));
    if (write_ != kNoSocket) ::close(fd_of(write_));
}

bool SocketWaker::Ok() const { return read_ != kNoSocket; }

void SocketWaker::Wake() {
    char one = 1;
    // A full pipe already wakes the reader.
    if (write_ != kNoSocket) (void)!::write(fd_of(write_), &one, 1);
}

void SocketWaker::Drain() {
    char buffer[64];
    while (read_ != kNoSocket && ::read(fd_of(read_), buffer, sizeof buffer) > 0) {
    }
}

SocketReady socket_wait_on(SocketHandle s, bool want_read, bool want_write, SocketWaker& waker, int timeout_ms) {
    SocketReady ready;
    pollfd p[2] = {{fd_of(waker.ReadHandle()), POLLIN, 0}, {-1, 0, 0}};
    nfds_t n = 1;
    if (s != kNoSocket) {
        p[1].fd = fd_of(s);
        p[1].events = static_cast<short>((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0));
        n = 2;
    }
    int rc = ::poll(p, n, timeout_ms);
    if (rc < 0) {
        ready.failed = errno != EINTR;
        return ready;
    }
    ready.woken = (p[0].revents & POLLIN) != 0;
    if (n == 2) {
        short r = p[1].revents;
        ready.readable = want_read && (r & (POLLIN | POLLHUP | POLLERR)) != 0;
        ready.writable = want_write && (r & (POLLOUT | POLLHUP | POLLERR)) != 0;
    }
    return ready;
}

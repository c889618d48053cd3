#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/socket_api.h"

namespace {

SOCKET sock_of(SocketHandle s) { return static_cast<SOCKET>(s); }

// Winsock must be started once per process before the first socket; it stays up until exit.
bool winsock_started() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace

int socket_last_error() { return WSAGetLastError(); }

// https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-formatmessagea
// The system's texts end in a full stop and CR LF; inside the error box's sentence they read
// better without them.
std::string socket_error_text(int code) {
    char buffer[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (static_cast<unsigned char>(buffer[n - 1]) <= ' ' || buffer[n - 1] == '.')) --n;
    return std::string(buffer, n);
}

void socket_close(SocketHandle s) {
    if (s != kNoSocket) ::closesocket(sock_of(s));
}

// ---------------------------------------------------------------- the manager connection

SocketLookup socket_lookup(const std::string& host, int port, std::vector<SocketAddress>& out,
                           std::string& error_text) {
    out.clear();
    if (!winsock_started()) {
        error_text = "Winsock could not be started";
        return SocketLookup::Failed;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), service, &hints, &found);
    if (rc != 0) {
        error_text = socket_error_text(rc);
        return rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA ? SocketLookup::NotFound : SocketLookup::Failed;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(SocketAddress::bytes)) continue;
        SocketAddress s;
        s.family = a->ai_family;
        s.length = static_cast<int>(a->ai_addrlen);
        std::memcpy(s.bytes, a->ai_addr, a->ai_addrlen);
        char text[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), text, sizeof text, nullptr, 0,
                          NI_NUMERICHOST) == 0)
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
    if (!winsock_started()) return false;
    SOCKET fd = ::socket(to.family, SOCK_DGRAM, 0);
    if (fd == INVALID_SOCKET) return false;
    sockaddr_storage own{};
    int own_length = sizeof own;
    char text[NI_MAXHOST];
    const bool found =
        ::connect(fd, reinterpret_cast<const sockaddr*>(to.bytes), to.length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_length) == 0 &&
        ::getnameinfo(reinterpret_cast<const sockaddr*>(&own), static_cast<socklen_t>(own_length), text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) == 0;
    ::closesocket(fd);
    if (found) address = text;
    return found;
}

SocketHandle socket_create_nonblocking(int family) {
    if (!winsock_started()) return kNoSocket;
    SOCKET s = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kNoSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    u_long on = 1;
    if (::ioctlsocket(s, FIONBIO, &on) != 0) {
        ::closesocket(s);
        return kNoSocket;
    }
    return static_cast<SocketHandle>(s);
}

int socket_connect_start(SocketHandle s, const SocketAddress& to) {
    if (::connect(sock_of(s), reinterpret_cast<const sockaddr*>(to.bytes), to.length) == 0) return 1;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

int socket_connect_error(SocketHandle s) {
    int error = 0;
    int len = sizeof error;
    if (::getsockopt(sock_of(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
        return WSAGetLastError();
    return error;
}

long socket_send_some(SocketHandle s, const char* data, std::size_t size) {
    int chunk = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
    int n = ::send(sock_of(s), data, chunk, 0);
    if (n != SOCKET_ERROR) return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

long socket_receive_some(SocketHandle s, char* buffer, std::size_t size) {
    int chunk = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
    int n = ::recv(sock_of(s), buffer, chunk, 0);
    if (n != SOCKET_ERROR) return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? -2 : -1;
}

SocketErrorKind socket_error_kind(int code) {
    switch (code) {
    case WSAECONNREFUSED:
        return SocketErrorKind::Refused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN:
    case WSAEADDRNOTAVAIL:
    case WSAEAFNOSUPPORT:
        return SocketErrorKind::Unreachable;
    case WSAETIMEDOUT:
        return SocketErrorKind::TimedOut;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENOTCONN:
    case WSAESHUTDOWN:
        return SocketErrorKind::Lost;
    default:
        return SocketErrorKind::Other;
    }
}

// select() waits on sockets only, so the waker is a UDP socket on 127.0.0.1 that sends itself a
// byte.
SocketWaker::SocketWaker() {
    if (!winsock_started()) return;
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof at;
    u_long on = 1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &len) != 0 || ::ioctlsocket(s, FIONBIO, &on) != 0) {
        ::closesocket(s);
        return;
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    read_ = write_ = static_cast<SocketHandle>(s);
    std::memcpy(self_.bytes, &at, sizeof at);
    self_.length = sizeof at;
    self_.family = AF_INET;
}

SocketWaker::~SocketWaker() {
    if (read_ != kNoSocket) ::closesocket(sock_of(read_));
}

bool SocketWaker::Ok() const { return read_ != kNoSocket; }

void SocketWaker::Wake() {
    char one = 1;
    if (write_ != kNoSocket)
        ::sendto(sock_of(write_), &one, 1, 0, reinterpret_cast<const sockaddr*>(self_.bytes), self_.length);
}

void SocketWaker::Drain() {
    char buffer[64];
    while (read_ != kNoSocket && ::recv(sock_of(read_), buffer, sizeof buffer, 0) > 0) {
    }
}

// A connect that failed shows in the exception set, not the write set.
// https://learn.microsoft.com/windows/win32/api/winsock2/nf-winsock2-select
SocketReady socket_wait_on(SocketHandle s, bool want_read, bool want_write, SocketWaker& waker, int timeout_ms) {
    SocketReady ready;
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    if (waker.ReadHandle() != kNoSocket) FD_SET(sock_of(waker.ReadHandle()), &readable);
    if (s != kNoSocket) {
        if (want_read) FD_SET(sock_of(s), &readable);
        if (want_write) {
            FD_SET(sock_of(s), &writable);
            FD_SET(sock_of(s), &failed);
        }
    }
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    int n = ::select(0, &readable, &writable, &failed, timeout_ms < 0 ? nullptr : &tv);
    if (n == SOCKET_ERROR) {
        ready.failed = true;
        return ready;
    }
    ready.woken = waker.ReadHandle() != kNoSocket && FD_ISSET(sock_of(waker.ReadHandle()), &readable);
    if (s != kNoSocket) {
        ready.readable = want_read && FD_ISSET(sock_of(s), &readable);
        ready.writable = want_write && (FD_ISSET(sock_of(s), &writable) || FD_ISSET(sock_of(s), &failed));
    }
    return ready;
}

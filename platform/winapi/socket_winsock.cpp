#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>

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

SocketHandle socket_create_tcp() {
    if (!winsock_started()) return kNoSocket;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kNoSocket;
    // A program started from ours does not inherit the connection.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<SocketHandle>(s);
}

std::uint32_t socket_ipv4_address(const std::string& text) {
    // inet_addr needs a started Winsock on old systems; a failed start leaves INADDR_NONE.
    if (!winsock_started()) return INADDR_NONE;
    return ::inet_addr(text.c_str());
}

bool socket_connect(SocketHandle s, std::uint32_t address, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = address;
    return ::connect(sock_of(s), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
}

bool socket_send_all(SocketHandle s, const char* data, std::size_t size) {
    while (size > 0) {
        int chunk = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
        int n = ::send(sock_of(s), data, chunk, 0);
        if (n == SOCKET_ERROR) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

SocketWait socket_wait_readable(SocketHandle s, int timeout_ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(sock_of(s), &readable);
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    int n = ::select(0, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &tv);
    if (n == SOCKET_ERROR) return SocketWait::Failed;
    return n == 0 ? SocketWait::TimedOut : SocketWait::Readable;
}

long socket_receive(SocketHandle s, char* buffer, std::size_t size) {
    int chunk = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
    int n = ::recv(sock_of(s), buffer, chunk, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

void socket_close(SocketHandle s) {
    if (s != kNoSocket) ::closesocket(sock_of(s));
}

// The few socket calls the manager connection makes, one implementation per operating system
// (POSIX sockets, Winsock). Failures are reported by the result; socket_last_error() and
// socket_error_text() then say why, in the system's own numbers and words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;  // also Winsock's INVALID_SOCKET

// The error of the last failed call on this thread: errno, or WSAGetLastError() on Windows.
int socket_last_error();
// The system's text for an error number, without a trailing line break or full stop.
std::string socket_error_text(int code);

// Closes the socket; nothing is reported.
void socket_close(SocketHandle s);

// Names are looked up, and nothing is waited for without a deadline.

// One address a name was found at, as connect() takes it.
struct SocketAddress {
    int family = 0;
    unsigned char bytes[128] = {};  // the sockaddr, as long as `length` says
    int length = 0;
    std::string text;  // numeric, for the user ("127.0.0.1", "::1")
};

enum class SocketLookup { Found, NotFound, Failed };
// Every TCP address of `host` (a name, dotted IPv4 or IPv6 text) with `port`, in the order the
// system prefers. Blocks as long as the system's resolver takes: call it off the GUI thread.
// On failure `error_text` holds the resolver's own words.
SocketLookup socket_lookup(const std::string& host, int port, std::vector<SocketAddress>& out,
                           std::string& error_text);

// The numeric address ("192.168.0.23", "fd00::23") this computer sends from when it speaks to
// `to`: the system picks it by its routes, and nothing is sent. False when there is no route.
bool socket_local_address_towards(const SocketAddress& to, std::string& address);

// A new non-blocking TCP socket of that address family; kNoSocket when none can be created.
SocketHandle socket_create_nonblocking(int family);
// Starts a connect on a non-blocking socket: 1 when it is already done, 0 while it goes on
// (wait until writable, then ask socket_connect_error), -1 when it failed at once.
int socket_connect_start(SocketHandle s, const SocketAddress& to);
// The outcome of a connect that was going on: 0, or the system's error number.
int socket_connect_error(SocketHandle s);
// Sends what the connection takes now: the number of bytes, 0 when it takes none yet, -1 when
// the connection failed. Never raises a signal.
long socket_send_some(SocketHandle s, const char* data, std::size_t size);
// Reads what has arrived without waiting: bytes, 0 at the peer's close, -1 on failure, -2 when
// nothing is there yet.
long socket_receive_some(SocketHandle s, char* buffer, std::size_t size);

// How an error number is meant, for texts that say what to check.
enum class SocketErrorKind { Refused, Unreachable, TimedOut, Lost, Other };
SocketErrorKind socket_error_kind(int code);

// Wakes a thread waiting in socket_wait_on from another thread.
class SocketWaker {
public:
    SocketWaker();
    ~SocketWaker();
    SocketWaker(const SocketWaker&) = delete;
    SocketWaker& operator=(const SocketWaker&) = delete;
    bool Ok() const;
    void Wake();
    // Takes back every wake so far.
    void Drain();
    SocketHandle ReadHandle() const { return read_; }

private:
    SocketHandle read_ = kNoSocket;
    SocketHandle write_ = kNoSocket;
    SocketAddress self_;
};

struct SocketReady {
    bool readable = false;  // bytes, the peer's close or an error can be read
    bool writable = false;  // a connect finished (well or not), or a send would go
    bool woken = false;
    bool failed = false;  // the wait itself failed
};
// Waits at most `timeout_ms` (-1: no limit) for `s` (kNoSocket: only the waker) and the waker.
SocketReady socket_wait_on(SocketHandle s, bool want_read, bool want_write, SocketWaker& waker, int timeout_ms);

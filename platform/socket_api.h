// The few socket calls the client component makes, one implementation per operating system
// (POSIX sockets, Winsock). Failures are reported by the result; socket_last_error() and
// socket_error_text() then say why, in the system's own numbers and words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;  // also Winsock's INVALID_SOCKET

// The error of the last failed call on this thread: errno, or WSAGetLastError() on Windows.
int socket_last_error();
// The system's text for an error number, without a trailing line break or full stop.
std::string socket_error_text(int code);

// A new blocking TCP/IPv4 socket; kNoSocket when none can be created.
SocketHandle socket_create_tcp();
// Dotted text converted exactly as inet_addr() converts it, in network byte order: no name is
// looked up, and anything it cannot convert gives all ones (INADDR_NONE).
std::uint32_t socket_ipv4_address(const std::string& text);
// Connects to `address` (network byte order) and `port`; false when the connect fails.
bool socket_connect(SocketHandle s, std::uint32_t address, int port);
// Writes all `size` bytes; false when the connection fails. A connection closed by the peer
// gives an error, never a signal.
bool socket_send_all(SocketHandle s, const char* data, std::size_t size);

enum class SocketWait { Readable, TimedOut, Failed };
// Waits at most `timeout_ms` until bytes, the peer's close or an error can be read.
SocketWait socket_wait_readable(SocketHandle s, int timeout_ms);
// Reads what has arrived, up to `size` bytes: their number, 0 when the peer has closed the
// connection, -1 on failure.
long socket_receive(SocketHandle s, char* buffer, std::size_t size);
// Closes the socket; nothing is reported.
void socket_close(SocketHandle s);

// The per-user local socket through which a later start of the Linux program hands a number to
// the one that runs: $XDG_RUNTIME_DIR/telquorin.socket, mode 0600, in a folder that is the
// user's alone. The sender writes the number and shuts its side; the runner answers one byte,
// "1" taken or "0" not.
#pragma once

#include <string>

// Bytes a hand-over may carry; more and the connection is dropped unread.
constexpr int kNumberSocketMaxBytes = 64;

// The socket's path, or "" when there is no runtime folder.
std::string number_socket_path();
// Listens at the path; -1 when there is no runtime folder or a running program listens there
// already. A socket file that nobody listens at any more (a crash) is replaced.
int number_socket_listen();
// Hands `number` over and waits at most `timeout_ms` for the answer; false when nobody listens,
// the listener is another user's, or the answer is not "1".
bool number_socket_send(const std::string& number, int timeout_ms);
// Takes one waiting connection: -1 (and nothing read) when the peer is not this user or sends
// more than kNumberSocketMaxBytes or nothing within `timeout_ms`; otherwise the connection, to
// be answered with number_socket_answer.
int number_socket_accept(int listen_fd, std::string& bytes, int timeout_ms);
void number_socket_answer(int connection, bool taken);
// Stops listening and removes the socket file.
void number_socket_close(int listen_fd);

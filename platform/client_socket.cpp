/*
 * Runs one blocking TCP connection over the socket_* calls. SetActive turns changes of state into
 * Connect or Disconnect, and SendText and ReceiveText work on the socket held between the two. A
 * failed connect or send gives up the socket through Disconnect, so that OnDisconnect runs before
 * ESocketError reaches the caller. ReceiveText reports through its result and closes nothing.
 */
#include "platform/client_socket.h"

#include <cstdio>
#include <vector>

namespace {

std::string socket_error_message(int code, const char* api) {
    std::string text = socket_error_text(code);
    // 96 bytes hold the fixed words, the longest int (11 characters), a short API name and the
    // terminating zero; snprintf cuts anything longer.
    std::vector<char> out(text.size() + 96);
    std::snprintf(out.data(), out.size(), "Windows-Socket-Fehler: %s (%d), auf API '%s'",
                  text.c_str(), code, api);
    return out.data();
}

}  // namespace

TClientSocket::~TClientSocket() {
    socket_close(socket_);
}

void TClientSocket::SetActive(bool v) {
    if (v == active_) return;
    if (v)
        Connect();
    else
        Disconnect();
}

// The order is what the handlers rely on: no event when no socket can be had, a disconnect
// event for a socket given up before connecting (no address), and connecting, then connected or
// disconnected around the connect itself.
void TClientSocket::Connect() {
    if (socket_ != kNoSocket) Disconnect();
    SocketHandle s = socket_create_tcp();
    if (s == kNoSocket) throw ESocketError("Es kann kein neuer Socket erzeugt werden");
    socket_ = s;
    try {
        if (address_.empty()) throw ESocketError("Keine Adresse angegeben");
        std::uint32_t address = socket_ipv4_address(address_);
        if (OnConnecting) OnConnecting(this);
        // The error code is read before the catch block closes the socket, since closing may
        // overwrite it.
        if (!socket_connect(socket_, address, port_)) Fail(socket_last_error(), "connect");
    } catch (...) {
        Disconnect();
        throw;
    }
    // Set before the event, so that a handler sees Active() as true. An exception from OnConnect
    // leaves the connection open, as it is raised outside the try block.
    active_ = true;
    if (OnConnect) OnConnect(this);
}

void TClientSocket::Disconnect() {
    if (socket_ == kNoSocket) return;
    // Cleared first, so that a Close() from within OnDisconnect finds nothing to do.
    active_ = false;
    // The socket is closed even when the handler raises.
    struct Closer {
        SocketHandle& s;
        ~Closer() {
            socket_close(s);
            s = kNoSocket;
        }
    } closer{socket_};
    if (OnDisconnect) OnDisconnect(this);
}

void TClientSocket::Fail(int code, const char* api) {
    throw ESocketError(socket_error_message(code, api));
}

int TClientSocket::SendText(const std::string& text) {
    if (socket_ == kNoSocket) return 0;
    if (!socket_send_all(socket_, text.data(), text.size())) {
        int code = socket_last_error();
        Disconnect();
        Fail(code, "send");
    }
    return static_cast<int>(text.size());
}

TReceiveResult TClientSocket::ReceiveText(std::string& text, int timeout_ms) {
    if (socket_ == kNoSocket) return TReceiveResult::rrFailed;
    // A negative timeout counts as 0, a mere look at whether data is there.
    switch (socket_wait_readable(socket_, timeout_ms < 0 ? 0 : timeout_ms)) {
    case SocketWait::TimedOut:
        return TReceiveResult::rrTimedOut;
    case SocketWait::Failed:
        return TReceiveResult::rrFailed;
    case SocketWait::Readable:
        break;
    }
    char buffer[4096];
    long n = socket_receive(socket_, buffer, sizeof buffer);
    if (n < 0) return TReceiveResult::rrFailed;
    if (n == 0) return TReceiveResult::rrClosed;
    // One call takes at most 4096 bytes; the rest waits for the next call. The explicit length
    // keeps zero bytes in the data.
    text.append(buffer, static_cast<std::size_t>(n));
    return TReceiveResult::rrData;
}

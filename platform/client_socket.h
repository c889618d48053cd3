// A blocking TCP client component: open, send, receive and close on the calling thread, with
// events for connecting, connected and disconnected. Failures of the open and the send raise
// ESocketError.
#pragma once

#include <string>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/socket_api.h"

class ESocketError : public Exception {
public:
    using Exception::Exception;
};

enum class TReceiveResult { rrData, rrClosed, rrFailed, rrTimedOut };

class TClientSocket : public TComponent {
public:
    explicit TClientSocket(TComponent* AOwner) : TComponent(AOwner) {}
    // Closes a connection still open, without events: the owner is going away.
    ~TClientSocket() override;

    // The server's IPv4 address as dotted text; converted as inet_addr() does, never looked up.
    const std::string& Address() const { return address_; }
    void SetAddress(const std::string& a) { address_ = a; }
    int Port() const { return port_; }
    void SetPort(int p) { port_ = p; }
    // True from just before OnConnect until just before OnDisconnect.
    bool Active() const { return active_; }
    // Opening connects (raising ESocketError on failure); closing disconnects.
    void SetActive(bool v);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    // Writes all of `text`; on failure closes the connection and raises ESocketError.
    int SendText(const std::string& text);
    // Waits at most `timeout_ms` for the server and appends what it sent to `text`. Reports the
    // server's close, a failed read and the end of the wait as results; raises nothing and
    // leaves the connection as it is.
    TReceiveResult ReceiveText(std::string& text, int timeout_ms);

    TNotifyEvent OnConnecting;
    TNotifyEvent OnConnect;
    TNotifyEvent OnDisconnect;

private:
    void Connect();
    void Disconnect();
    [[noreturn]] void Fail(int code, const char* api);

    std::string address_;
    int port_ = 0;
    bool active_ = false;
    SocketHandle socket_ = kNoSocket;
};

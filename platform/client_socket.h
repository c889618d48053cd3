// A blocking TCP client component: open, send, close on the calling thread, with events for
// connecting, connected and disconnected. Failures raise ESocketError.
#pragma once

#include <string>

#include "platform/application.h"
#include "platform/forms.h"

class ESocketError : public Exception {
public:
    using Exception::Exception;
};

class TClientSocket : public TComponent {
public:
    explicit TClientSocket(TComponent* AOwner) : TComponent(AOwner) {}
    ~TClientSocket() override;

    const std::string& Address() const { return address_; }
    void SetAddress(const std::string& a) { address_ = a; }
    int Port() const { return port_; }
    void SetPort(int p) { port_ = p; }
    bool Active() const { return active_; }
    // Opening connects (raising ESocketError on failure); closing disconnects.
    void SetActive(bool v);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    TNotifyEvent OnConnecting;
    TNotifyEvent OnConnect;
    TNotifyEvent OnDisconnect;

private:
    std::string address_;
    int port_ = 0;
    bool active_ = false;
    long long socket_ = -1;
};

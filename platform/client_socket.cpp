#include "platform/client_socket.h"

TClientSocket::~TClientSocket() = default;

void TClientSocket::SetActive(bool v) {
    if (v == active_) return;
    if (!v) {
        active_ = false;
        if (OnDisconnect) OnDisconnect(this);
        return;
    }
    throw ESocketError("Es kann kein neuer Socket erzeugt werden");
}

// A TCP client that never holds up the GUI thread. A worker thread of its own looks the name up,
// connects, sends and reads, each with a deadline; every report comes back as a call on the GUI
// thread (Desktop::PostCall), and every request is made from there. One client carries one
// connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/tls_engine.h"

enum class ClientTrouble {
    NameNotFound,    // the resolver knows no address for the name
    LookupFailed,    // the resolver itself failed
    NoSocket,        // the system gave no socket
    Refused,         // every address refused the connection
    ConnectTimeout,  // no address answered the connection within the connect wait
    Unreachable,     // no route to any address
    ConnectFailed,   // another error of the connect
    Lost,            // the connection broke (reset, or a failed read or send)
    SendTimeout,     // the peer took nothing of what was sent within the send wait
};

class AsyncClient {
public:
    struct Events {
        std::function<void(const std::string& address)> OnConnected;  // the address that answered
        std::function<void(const std::string& bytes)> OnData;
        std::function<void()> OnPeerClosed;
        // `code` and `text` are the system's error number and words, where there are any.
        std::function<void(ClientTrouble trouble, int code, const std::string& text)> OnTrouble;
        // The answer wait `wait_id` ran out (see Send).
        std::function<void(unsigned wait_id)> OnWaitOver;
        // A TLS connection was not taken: the handshake failed, stalled or found the server's
        // certificate wanting. Nothing was sent over it.
        std::function<void(const TlsFailure& failure)> OnTlsTrouble;
    };

    explicit AsyncClient(Events events);
    // Reports nothing more. Waits briefly for a close asked for with Close() (so a last text gets
    // out at exit); a worker still busy after that, in a name lookup for one, is left to finish
    // on its own.
    ~AsyncClient();
    AsyncClient(const AsyncClient&) = delete;
    AsyncClient& operator=(const AsyncClient&) = delete;

    // The most received bytes handed to the GUI thread and not yet taken by OnData. Beyond it the
    // worker reads nothing more, so the peer is held back by the connection's own flow control
    // instead of by the program's memory.
    static constexpr std::size_t kMaxUntaken = 256 * 1024;

    // After `start_delay`, looks up `host` and connects to the first of its addresses that
    // answers, all within `connect_wait`. A send must go out within `send_wait`. With `tls` on,
    // the TLS handshake follows within another `connect_wait`, and OnConnected comes only once
    // the server's certificate is accepted; every byte then goes through TLS.
    void Start(const std::string& host, int port, std::chrono::milliseconds connect_wait,
               std::chrono::milliseconds send_wait,
               std::chrono::milliseconds start_delay = std::chrono::milliseconds(0),
               const TlsSettings& tls = TlsSettings());
    // Queues `text` (may be empty) and sets the answer wait: OnWaitOver(wait_id) once `wait` has
    // passed since the last text went out completely, unless another Send or Rewait came first.
    // Without a wait (std::nullopt) none runs until the next Send or Rewait sets one.
    void Send(const std::string& text, std::optional<std::chrono::milliseconds> wait, unsigned wait_id);
    void Rewait(std::optional<std::chrono::milliseconds> wait, unsigned wait_id) { Send(std::string(), wait, wait_id); }
    // Sends what is queued, then closes; nothing more is reported.
    void Close();

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared, std::string host, int port, std::chrono::milliseconds connect_wait,
                    std::chrono::milliseconds send_wait, std::chrono::milliseconds start_delay, TlsSettings tls);
    static TlsFailure Handshake(Shared& shared, std::intptr_t socket, TlsEngine& engine,
                                std::chrono::steady_clock::time_point deadline);
    std::shared_ptr<Shared> shared_;
    Events events_;
    bool started_ = false;
};

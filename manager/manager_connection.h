// One connection to the PBX's manager port that carries one conversation (the dial, the
// account check): the name looked up and connected to within 5 s, every text sent within 5 s,
// the manager's greeting and blocks taken apart and handed to the conversation, its answer wait
// kept (or none, while it awaits nothing), its ticks given. A connection that is not greeted
// within 2 s is made once more, inside the same wait.
// Nothing here waits: the work runs beside the GUI thread, and the listener hears of it on the
// GUI thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "manager/manager_blocks.h"
#include "manager/manager_conversation.h"
#include "platform/tls_engine.h"

class AsyncClient;

// What ended a connection before its conversation had finished. The conversation's own
// refusals (a login, an originate) are the conversation's to tell.
enum class ManagerTrouble {
    None,            // the conversation finished
    NoAddress,       // the host is empty
    NameNotFound,    // the name has no address
    Refused,         // nothing listens at the port
    ConnectTimeout,  // no answer to the connection within kConnectWait
    Unreachable,     // no route to the address
    ConnectionLost,  // the connection broke, or could not be made for another reason
    NotManager,      // what answered does not speak the manager's protocol
    NoAnswer,        // the conversation's answer wait ran out, or a send did not go out
    Tls,             // the TLS connection was not taken: ManagerResult::tls says why
};

struct ManagerResult {
    ManagerTrouble trouble = ManagerTrouble::None;
    int system_code = 0;      // the system's error number, where there is one
    std::string system_text;  // the system's own words for it
    TlsFailure tls;           // Tls: what the handshake or the certificate check found
};

class ManagerListener {
public:
    // The connection stands (before the manager has greeted).
    virtual void ManagerConnected() {}
    // The conversation took a block; what it answered is on its way.
    virtual void ManagerBlockTaken() {}
    // The connection is closed: the conversation finished, or `result` says what went wrong.
    // Called once per Start, never after Cancel.
    virtual void ManagerClosed(const ManagerResult& result) = 0;

protected:
    ~ManagerListener() = default;
};

class ManagerConnection {
public:
    static constexpr std::chrono::milliseconds kConnectWait{5000};
    static constexpr std::chrono::milliseconds kSendWait{5000};
    // A manager greets at once. One that has not after this long most likely never took the
    // connection from its full accept queue (the kernel completes the handshake for it), so a
    // fresh connection, made after a random pause that spreads the many clients of a busy
    // moment, stands a better chance.
    static constexpr std::chrono::milliseconds kGreetingWait{2000};
    static constexpr std::chrono::milliseconds kRetryPauseMin{500};
    static constexpr std::chrono::milliseconds kRetryPauseMax{2000};

    ManagerConnection();
    // As Cancel.
    ~ManagerConnection();
    ManagerConnection(const ManagerConnection&) = delete;
    ManagerConnection& operator=(const ManagerConnection&) = delete;

    // Starts a connection to `host` (a name, IPv6 or dotted IPv4) and `port` for `conversation`;
    // both it and `listener` must outlive the connection. Returns at once. With `tls` on, the
    // manager is spoken to over TLS, its handshake within kConnectWait of the connection.
    void Start(const std::string& host, int port, ManagerConversation& conversation, ManagerListener& listener,
               const TlsSettings& tls = TlsSettings());
    // Ends a running connection at once: what the conversation sends when cut short (a logoff
    // once logged in) goes out, then the connection closes. The listener hears nothing more.
    void Cancel();
    bool Running() const { return running_; }
    // Sends `text` now, beside the conversation's own texts (an action another part of the
    // program makes on a session that stands); the conversation's answer wait counts from it.
    // False unless the connection runs and the manager has greeted.
    bool SendNow(const std::string& text);

private:
    void Open(std::chrono::milliseconds connect_wait, std::chrono::milliseconds start_delay);
    void Connected();
    void WaitOver(unsigned id);
    void ConnectAgain();
    void Data(const std::string& bytes);
    void Block(const ManagerBlock& block);
    void Say(const std::string& text);
    void Answer(const std::string& reply);
    void ScheduleTick();
    void TickNow(unsigned run);
    void Finish(ManagerResult result);
    void Abandon(ManagerTrouble trouble, int code = 0, const std::string& text = std::string());

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for calls posted to ourselves
    std::unique_ptr<AsyncClient> client_;
    ManagerConversation* conversation_ = nullptr;
    ManagerListener* listener_ = nullptr;
    bool running_ = false;
    unsigned run_id_ = 0;  // one per Start: a tick of an earlier run does nothing
    unsigned wait_id_ = 0;
    std::optional<std::chrono::milliseconds> wait_;
    ManagerBlocks blocks_;
    bool greeted_ = false;  // the conversation has been started
    std::string host_;
    int port_ = 0;
    TlsSettings tls_;
    bool connected_once_ = false;
    bool connecting_again_ = false;  // the one more connection after an ungreeted one
    // Until the greeting, the conversation's wait counts from the first connection.
    std::chrono::steady_clock::time_point greeting_deadline_{};
};

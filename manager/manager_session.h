// A session with the manager that stands while the program runs: it logs in to read call events,
// keeps itself alive with a Ping, hands every event to its listener, carries actions others send
// on it (a dial's originate), and after a loss connects again after a growing pause.
//
// Many desks share one PBX, and after a PBX restart they would all come back at the same
// instant. The manager admits only a few sessions that are still logging in and keeps a short
// listen queue, so every first attempt (at start and after a loss) waits a random pause, and the
// pauses between failed attempts double up to a limit, each with a random share added.
//
// Nothing here waits: the connection's work runs beside the GUI thread, and the listener hears
// of everything on the GUI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "manager/manager_connection.h"
#include "manager/manager_conversation.h"

// The session's times. The defaults are the program's; tests make them short.
struct SessionTimes {
    std::chrono::milliseconds ping_every{30000};  // a Ping this often while logged in
    std::chrono::milliseconds ping_wait{10000};   // its answer must come within this
    std::chrono::milliseconds login_wait{10000};  // the login's answer must come within this
    // The first attempt at start and after a loss waits a random pause of up to this.
    std::chrono::milliseconds first_spread{10000};
    // The pause after the first failed attempt; it doubles with each further one, up to
    // backoff_max, and a random share of up to half of it is added.
    std::chrono::milliseconds backoff_first{1000};
    std::chrono::milliseconds backoff_max{60000};
    // A session that ends sooner than this after its login counts as a failed attempt: a
    // manager that takes the login and then closes gets the growing pauses too, not a new
    // login every few seconds.
    std::chrono::milliseconds steady_after{60000};
    // The session's clock; none: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> now;
    // A whole number from 0 to `most`, evenly spread; none: the program's own generator.
    std::function<long long(long long most)> random;
};

// Where the session logs in, and as whom.
struct SessionAccount {
    std::string host;
    int port = 0;
    std::string user;
    std::string secret;
    // Every ActionID the session makes starts with this, so that a filter in the PBX's
    // manager.conf can pass this desk's answers alone; "" gives one of the program's own.
    std::string action_prefix;
    // Set for the challenge login: the key the manager expects for its challenge. The secret is
    // then never sent.
    std::function<std::string(const std::string& challenge)> key_for_challenge;
    TlsSettings tls;  // off: plain TCP
};

class SessionListener {
public:
    // The session is logged in: events come from now on, and actions may be sent.
    virtual void SessionUp() {}
    // The connection closed; `was_up` when the session had logged in on it. Another attempt
    // follows after `pause`.
    virtual void SessionDown(const ManagerResult& why, bool was_up, std::chrono::milliseconds pause) {
        (void)why, (void)was_up, (void)pause;
    }
    // The manager refused the login, in its words; another attempt follows all the same, in
    // case the account is put right.
    virtual void SessionLoginRefused(const std::string& message) { (void)message; }
    // Each event, and each answer to an action sent with Send, in the order they came.
    virtual void SessionBlock(const ManagerBlock& block) = 0;

protected:
    ~SessionListener() = default;
};

// Counts of what the session has taken, for the log and the benchmarks.
struct SessionCounts {
    unsigned long long events = 0;    // events handed to the listener
    unsigned long long skipped = 0;   // blocks that were neither an event nor an answer
    unsigned attempts = 0;            // connections started
    unsigned logins = 0;              // of which logged in
};

class ManagerSession : private ManagerListener {
public:
    explicit ManagerSession(SessionTimes times = SessionTimes());
    // As Stop.
    ~ManagerSession();
    ManagerSession(const ManagerSession&) = delete;
    ManagerSession& operator=(const ManagerSession&) = delete;

    // The times of the next Start on.
    void SetTimes(SessionTimes times) { times_ = std::move(times); }
    // Starts the session for `account`; the first attempt waits a random pause. `listener` must
    // outlive the session. A session already running is stopped first.
    void Start(const SessionAccount& account, SessionListener& listener);
    // Logs off when logged in and closes; no more attempts, and the listener hears nothing more.
    void Stop();
    bool Running() const { return running_; }
    // Logged in: actions may be sent.
    bool Up() const;

    // A fresh ActionID of this session (the account's prefix and a count).
    std::string NextActionId();
    // Sends one action block (ending in its empty line) on the logged-in session; false when the
    // session is not up. Its answer comes to SessionBlock; it should carry an ActionID from
    // NextActionId, since answers and events of others come on the same session.
    bool Send(const std::string& action);

    // Runs `fn` on the GUI thread after `pause`, unless the session is gone by then: the waits
    // of an action sent on the session (its answer, an event it awaits) count on the same loop.
    void Later(std::chrono::milliseconds pause, std::function<void()> fn);

    const SessionCounts& Counts() const { return counts_; }
    // The pause before the attempt after `failed` failed attempts in a row (1 for the first
    // failure; a session that ended soon after its login counts as one), without its random
    // share.
    std::chrono::milliseconds Backoff(unsigned failed) const;

private:
    class Conversation;

    void Attempt(unsigned run);
    void Schedule(std::chrono::milliseconds pause);
    std::chrono::milliseconds Random(std::chrono::milliseconds most);
    std::chrono::steady_clock::time_point Now() const;
    void ManagerClosed(const ManagerResult& result) override;
    void LoggedIn();
    void Taken(const ManagerBlock& block);

    SessionTimes times_;
    SessionAccount account_;
    SessionListener* listener_ = nullptr;
    bool running_ = false;
    unsigned run_ = 0;        // one per Start: a pause of an earlier run does nothing
    unsigned failed_ = 0;     // attempts in a row that did not log in, or not for long
    std::chrono::steady_clock::time_point logged_in_at_{};
    unsigned long long action_count_ = 0;
    SessionCounts counts_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for calls the desktop runs later
    std::unique_ptr<Conversation> conversation_;
    ManagerConnection connection_;  // after conversation_: goes first, as it may still speak for it
};

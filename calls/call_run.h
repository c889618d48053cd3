// One outgoing dial from the click to its outcome: it builds the manager script, carries the
// dial's conversation over a manager connection of its own, and tells its listener each step
// (the log's lines, the caption's steps), the call queued, and at the end the call's record.
// What the user then sees of it, and in which words, is the listener's to decide.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "calls/call_record.h"
#include "calls/dial_conversation.h"
#include "calls/dial_script.h"
#include "manager/manager_connection.h"
#include "manager/manager_session.h"
#include "settings/settings.h"

// What one dial needs, taken from the settings and the window at the click.
struct CallRequest {
    std::string host;        // asterisk_host
    int port = 0;            // asterisk_port
    ManagerAccount account;  // the manager account and the dial-plan context
    std::string secret;      // the account's secret: on the wire only, masked in the log
    Profile profile;         // the own phone that rings first; an empty one when none is selected
    int profile_index = 0;   // its 1-based number, 0 for none
    std::string number;      // as dialled
    TlsSettings tls;         // tls, tls_fingerprint
};

// Why a dial that the PBX never queued failed.
struct CallTrouble {
    std::string challenge_refusal;  // the manager's words when it refused the md5 login's challenge, else ""
    std::string login_refusal;      // the manager's words when it refused the login, else ""
    std::string originate_refusal;  // the same for the originate
    ManagerResult connection;       // what the connection ran into; None when it finished
};

// A step of the dial's connection, as the window's caption may show it.
enum class DialStep { Connecting, Connected, Disconnected };

class CallListener {
public:
    // The dial has begun: from here until CallEnded it runs.
    virtual void CallStarted() = 0;
    // A line for the event log, in its fixed form.
    virtual void CallLogLine(const std::string& line) = 0;
    // A step of the connection; its words are the listener's.
    virtual void CallStep(DialStep step) = 0;
    // The PBX has queued the call; its outcome is still to come.
    virtual void CallQueued(const CallRecord& record) = 0;
    // The dial is over and its connection closed. `trouble` says why a call that was not queued
    // failed (all empty when nothing went wrong).
    virtual void CallEnded(const CallRecord& record, const CallTrouble& trouble) = 0;

protected:
    ~CallListener() = default;
};

class CallRun : private ManagerListener {
public:
    // `listener` must outlive the run.
    explicit CallRun(CallListener& listener);
    ~CallRun();
    CallRun(const CallRun&) = delete;
    CallRun& operator=(const CallRun&) = delete;

    // Starts a dial and returns at once; the listener hears the rest. A dial already running is
    // cut short first.
    void Start(const CallRequest& request);
    // Starts a dial on a session that stands and is logged in: the originate goes out on it,
    // with an ActionID of that session, and no login of its own. False, with nothing started,
    // when the session cannot take it; Start then dials on a connection of its own.
    bool StartOn(ManagerSession& session, const CallRequest& request);
    // Every block of that session while a dial runs on it; its loss ends the dial.
    void SessionBlock(const ManagerBlock& block);
    void SessionLost(const ManagerResult& why);
    // The dial that runs, or ran last, went out on a standing session.
    bool OnSession() const { return on_session_; }

    // Cuts a running dial short, unheard: a logoff once logged in, then the connection closes.
    // The run still counts as running, so that no new dial starts while the program ends.
    void Cancel();
    // From Start until the listener heard CallEnded.
    bool Running() const { return running_; }
    // The dial that runs, or ran last.
    const CallRequest& Request() const { return request_; }

    // How long a queued call's outcome is waited for; shorter in tests.
    std::chrono::milliseconds outcome_wait = DialConversation::kOutcomeWait;

private:
    void ManagerConnected() override;
    void ManagerBlockTaken() override;
    void ManagerClosed(const ManagerResult& result) override;
    void Prepare(const CallRequest& request, const std::string& action_id);
    void WaitOnSession(std::chrono::milliseconds wait);
    void EndOnSession(const ManagerResult& result);

    CallListener& listener_;
    bool running_ = false;
    CallRequest request_;
    CallRecord record_;
    std::string log_copy_;      // the script as the log shows it, the secret masked
    bool copy_logged_ = false;  // the copy and the "Dial from" line are in the log
    bool queued_told_ = false;
    unsigned count_ = 0;        // dials so far, for unique ActionIDs (make_action_id)
    bool on_session_ = false;
    ManagerSession* session_ = nullptr;  // the session the dial runs on
    unsigned turn_ = 0;         // one per dial: a wait of an earlier dial does nothing
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for calls the desktop runs later
    std::unique_ptr<DialConversation> dial_;
    ManagerConnection manager_;  // after dial_: goes first, as it may still speak for it
};

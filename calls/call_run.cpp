#include "calls/call_run.h"

#include "calls/action_id.h"

CallRun::CallRun(CallListener& listener) : listener_(listener) {}

CallRun::~CallRun() = default;

void CallRun::Prepare(const CallRequest& request, const std::string& action_id) {
    request_ = request;
    const auto now = std::chrono::system_clock::now();
    const bool md5 = request.account.auth == ManagerAuth::Md5;
    std::string login, originate;
    // With the challenge login the script's plain login is never sent, so it is made without the secret.
    split_dial_script(build_dial_script(request.account, request.profile, request.number,
                                        md5 ? std::string() : request.secret, action_id),
                      login, originate);
    dial_ = std::make_unique<DialConversation>(md5 ? std::string() : login, originate, action_id, outcome_wait);
    if (md5) dial_->UseChallenge(request.account.user, request.secret);
    // The log's copy never shows the secret, nor the key made from it.
    log_copy_ = logged_dial_script(request.account, request.profile, request.number, !request.secret.empty(), action_id);
    record_ = CallRecord();
    record_.number = request.number;
    record_.profile = request.profile_index;
    record_.profile_label = request.profile.label;
    record_.channel = request.profile.channel;
    record_.time = now;
    record_.direction = CallDirection::Outgoing;
    copy_logged_ = false;
    queued_told_ = false;
    ++turn_;
}

// Until the dial ends, Running() holds, so a click made meanwhile cannot queue a second call.
void CallRun::Start(const CallRequest& request) {
    manager_.Cancel();
    // Unique enough that another program's originate on the same PBX never carries it: without
    // a filter on the account, the outcome events of every call reach every session that reads
    // calls. The desk's prefix lets a filter pass this desk's own outcomes only.
    const std::string action_id =
        make_action_id(request.account.user, action_serial(std::chrono::system_clock::now(), ++count_));
    Prepare(request, action_id);
    on_session_ = false;
    running_ = true;
    listener_.CallStarted();
    if (!request_.host.empty()) {
        listener_.CallLogLine("Connecting " + request_.host);
        listener_.CallStep(DialStep::Connecting);
    }
    manager_.Start(request_.host, request_.port, *dial_, *this, request_.tls);
}

bool CallRun::StartOn(ManagerSession& session, const CallRequest& request) {
    if (!session.Up()) return false;
    manager_.Cancel();
    Prepare(request, session.NextActionId());
    dial_->OnLoggedInSession();
    if (!session.Send(dial_->Originate())) return false;
    // The session's login is no part of this dial: the log shows the originate alone.
    std::string login, originate;
    split_dial_script(log_copy_, login, originate);
    log_copy_ = originate;
    on_session_ = true;
    running_ = true;
    listener_.CallStarted();
    ManagerBlockTaken();
    session_ = &session;
    WaitOnSession(DialConversation::kAnswerWait);
    return true;
}

// The same waits as on a connection of its own: the answer within its wait, then the outcome.
void CallRun::WaitOnSession(std::chrono::milliseconds wait) {
    const unsigned turn = turn_;
    const bool queued = dial_->Queued();
    std::weak_ptr<int> alive = alive_;
    session_->Later(wait, [this, turn, queued, alive] {
        if (!alive.lock() || turn != turn_ || !running_ || !on_session_ || dial_->Queued() != queued) return;
        EndOnSession({queued ? ManagerTrouble::None : ManagerTrouble::NoAnswer, 0, std::string(), TlsFailure()});
    });
}

void CallRun::SessionBlock(const ManagerBlock& block) {
    if (!running_ || !on_session_) return;
    // Other actions' answers come on the same session: only this dial's counts.
    if (block.IsResponse() && block.Get("ActionID") != dial_->ActionId()) return;
    const bool was_queued = dial_->Queued();
    dial_->OnBlock(block);
    ManagerBlockTaken();
    if (dial_->Finished()) return EndOnSession({});
    if (dial_->Queued() && !was_queued) WaitOnSession(outcome_wait);
}

void CallRun::SessionLost(const ManagerResult& why) {
    if (running_ && on_session_) EndOnSession(why);
}

void CallRun::EndOnSession(const ManagerResult& result) {
    running_ = false;
    ++turn_;
    record_.queued = dial_->Queued();
    record_.outcome = dial_->Outcome();
    record_.reason = dial_->Reason();
    CallTrouble trouble;
    trouble.originate_refusal = dial_->OriginateRefusal();
    trouble.connection = result;
    listener_.CallEnded(record_, trouble);
}

void CallRun::Cancel() {
    manager_.Cancel();
    // The session stays; its dial is simply no longer followed.
    if (on_session_) ++turn_;
}

void CallRun::ManagerConnected() {
    listener_.CallLogLine("Connected to " + request_.host);
    listener_.CallStep(DialStep::Connected);
}

void CallRun::ManagerBlockTaken() {
    if (dial_->OriginateSent() && !copy_logged_) {
        copy_logged_ = true;
        listener_.CallLogLine(log_copy_);
        listener_.CallLogLine("Dial from " + record_.channel + " to " + record_.number);
    }
    if (dial_->Queued() && !queued_told_) {
        queued_told_ = true;
        record_.queued = true;
        listener_.CallQueued(record_);
    }
}

// The order of the reports is that of a dial that only sent: the connection's lines and the
// script, "Disconnected", and only then what became of it.
void CallRun::ManagerClosed(const ManagerResult& result) {
    ManagerBlockTaken();
    listener_.CallLogLine("Disconnected");
    listener_.CallStep(DialStep::Disconnected);
    running_ = false;
    record_.queued = dial_->Queued();
    record_.outcome = dial_->Outcome();
    record_.reason = dial_->Reason();
    CallTrouble trouble;
    trouble.challenge_refusal = dial_->ChallengeRefusal();
    trouble.login_refusal = dial_->LoginRefusal();
    trouble.originate_refusal = dial_->OriginateRefusal();
    trouble.connection = result;
    listener_.CallEnded(record_, trouble);
}

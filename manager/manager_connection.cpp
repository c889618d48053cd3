#include "manager/manager_connection.h"

#include <algorithm>
#include <random>

#include "platform/async_client.h"
#include "platform/desktop.h"

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds ManagerConnection::kConnectWait;
constexpr milliseconds ManagerConnection::kSendWait;
constexpr milliseconds ManagerConnection::kGreetingWait;
constexpr milliseconds ManagerConnection::kRetryPauseMin;
constexpr milliseconds ManagerConnection::kRetryPauseMax;

namespace {

ManagerTrouble from_client(ClientTrouble t) {
    switch (t) {
    case ClientTrouble::NameNotFound:
    case ClientTrouble::LookupFailed:
        return ManagerTrouble::NameNotFound;
    case ClientTrouble::Refused:
        return ManagerTrouble::Refused;
    case ClientTrouble::ConnectTimeout:
        return ManagerTrouble::ConnectTimeout;
    case ClientTrouble::Unreachable:
        return ManagerTrouble::Unreachable;
    case ClientTrouble::SendTimeout:
        return ManagerTrouble::NoAnswer;
    case ClientTrouble::NoSocket:
    case ClientTrouble::ConnectFailed:
    case ClientTrouble::Lost:
        break;
    }
    return ManagerTrouble::ConnectionLost;
}

milliseconds until(Clock::time_point deadline) {
    // Rounded up: a wait that ends a fraction of a millisecond before its deadline ends too early.
    return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(deadline - Clock::now()));
}

milliseconds retry_pause() {
    static std::mt19937 random(std::random_device{}() ^
                               static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    return milliseconds(std::uniform_int_distribution<long long>(ManagerConnection::kRetryPauseMin.count(),
                                                                 ManagerConnection::kRetryPauseMax.count())(random));
}

}  // namespace

ManagerConnection::ManagerConnection() = default;

ManagerConnection::~ManagerConnection() { Cancel(); }

void ManagerConnection::Start(const std::string& host, int port, ManagerConversation& conversation,
                              ManagerListener& listener, const TlsSettings& tls) {
    Cancel();
    client_.reset();
    conversation_ = &conversation;
    listener_ = &listener;
    running_ = true;
    ++run_id_;
    blocks_ = ManagerBlocks();
    greeted_ = false;
    host_ = host;
    port_ = port;
    tls_ = tls;
    connected_once_ = false;
    connecting_again_ = false;
    ++wait_id_;
    if (host.empty()) {
        // Told from the loop like every other outcome, never from inside Start.
        const unsigned id = wait_id_;
        std::weak_ptr<int> alive = alive_;
        desktop().PostCall([this, id, alive] {
            if (alive.lock() && running_ && wait_id_ == id) Finish({ManagerTrouble::NoAddress, 0, std::string(), TlsFailure()});
        });
        return;
    }
    Open(kConnectWait, milliseconds(0));
}

void ManagerConnection::Open(milliseconds connect_wait, milliseconds start_delay) {
    AsyncClient::Events events;
    events.OnConnected = [this](const std::string&) { Connected(); };
    events.OnData = [this](const std::string& bytes) { Data(bytes); };
    events.OnPeerClosed = [this] { Abandon(ManagerTrouble::ConnectionLost); };
    events.OnTrouble = [this](ClientTrouble t, int code, const std::string& text) {
        // The second connection's wait is what was left of the first's answer wait.
        if (connecting_again_ && t == ClientTrouble::ConnectTimeout) return Abandon(ManagerTrouble::NoAnswer);
        Abandon(from_client(t), code, text);
    };
    events.OnWaitOver = [this](unsigned id) { WaitOver(id); };
    events.OnTlsTrouble = [this](const TlsFailure& failure) {
        if (!running_) return;
        // Nothing was said over it, so nothing is left to say.
        client_->Close();
        ManagerResult result;
        result.trouble = ManagerTrouble::Tls;
        result.tls = failure;
        Finish(result);
    };
    client_ = std::make_unique<AsyncClient>(std::move(events));
    client_->Start(host_, port_, connect_wait, kSendWait, start_delay, tls_);
}

void ManagerConnection::Cancel() {
    if (!running_) return;
    running_ = false;
    ++wait_id_;
    if (client_) {
        client_->Send(conversation_->Abort(), milliseconds(0), wait_id_);
        client_->Close();
    }
}

bool ManagerConnection::SendNow(const std::string& text) {
    if (!running_ || !greeted_ || !client_) return false;
    Say(text);
    return true;
}

void ManagerConnection::Connected() {
    if (!running_) return;
    wait_ = conversation_->AnswerWait();
    if (!connected_once_) {
        connected_once_ = true;
        // The greeting is awaited even by a conversation that awaits nothing yet.
        greeting_deadline_ = Clock::now() + wait_.value_or(kConnectWait);
        if (listener_) listener_->ManagerConnected();
    }
    const milliseconds left = until(greeting_deadline_);
    client_->Rewait(connecting_again_ ? left : std::min(left, kGreetingWait), ++wait_id_);
}

void ManagerConnection::WaitOver(unsigned id) {
    if (id != wait_id_) return;
    if (!greeted_ && !connecting_again_ && until(greeting_deadline_) > milliseconds(0)) return ConnectAgain();
    if (greeted_) {
        if (const std::optional<std::string> reply = conversation_->Silence()) {
            if (reply->empty() && !conversation_->Finished()) {
                // Nothing to say yet: the wait begins anew from here.
                wait_ = conversation_->AnswerWait();
                client_->Rewait(wait_, ++wait_id_);
                return;
            }
            Answer(*reply);
            if (conversation_->Finished()) Finish({});
            return;
        }
    }
    Abandon(ManagerTrouble::NoAnswer);
}

// Nothing was said on the ungreeted connection, so it is dropped without a word; what it may
// have sent of a greeting counts for nothing on the next.
void ManagerConnection::ConnectAgain() {
    connecting_again_ = true;
    client_.reset();
    blocks_ = ManagerBlocks();
    const milliseconds pause = retry_pause();
    const milliseconds left = until(greeting_deadline_);
    if (left <= pause) return Abandon(ManagerTrouble::NoAnswer);
    Open(std::min(kConnectWait, left - pause), pause);
}

void ManagerConnection::Say(const std::string& text) {
    wait_ = conversation_->AnswerWait();
    client_->Send(text, wait_, ++wait_id_);
}

void ManagerConnection::Data(const std::string& bytes) {
    blocks_.Feed(bytes);
    // A manager's lines are short, and it greets as one; a peer that does otherwise is no
    // manager, and its bytes are not kept.
    if (blocks_.NotManager()) return Abandon(ManagerTrouble::NotManager);
    if (blocks_.Greeted() && !greeted_) {
        greeted_ = true;
        Say(conversation_->Start());
        ScheduleTick();
    }
    while (running_ && blocks_.HasBlock()) Block(blocks_.TakeBlock());
}

void ManagerConnection::Block(const ManagerBlock& block) {
    const std::string reply = conversation_->OnBlock(block);
    const bool finished = conversation_->Finished();
    Answer(reply);
    if (listener_) listener_->ManagerBlockTaken();
    if (finished) Finish({});
}

// What the conversation said to a block or at a tick goes out; a finished conversation's
// connection closes after it.
void ManagerConnection::Answer(const std::string& reply) {
    if (conversation_->Finished()) {
        if (!reply.empty()) client_->Send(reply, milliseconds(0), ++wait_id_);
        client_->Close();
        return;
    }
    if (!reply.empty()) {
        Say(reply);
    } else if (conversation_->AnswerWait() != wait_) {
        // A new wait counts from the text last sent, as every wait does.
        wait_ = conversation_->AnswerWait();
        client_->Rewait(wait_, ++wait_id_);
    }
}

// Ticks come on the GUI thread like every report, each one after the last; none after the run
// that asked for them has ended.
void ManagerConnection::ScheduleTick() {
    const std::optional<milliseconds> every = conversation_->TickEvery();
    if (!every) return;
    const unsigned run = run_id_;
    std::weak_ptr<int> alive = alive_;
    desktop().CallLater(static_cast<int>(std::min<long long>(every->count(), 0x7fffffff)), [this, run, alive] {
        if (alive.lock()) TickNow(run);
    });
}

void ManagerConnection::TickNow(unsigned run) {
    if (!running_ || run != run_id_) return;
    const std::string text = conversation_->Tick();
    Answer(text);
    if (conversation_->Finished()) return Finish({});
    ScheduleTick();
}

void ManagerConnection::Abandon(ManagerTrouble trouble, int code, const std::string& text) {
    if (!running_) return;
    if (client_) {
        // Cut short: a conversation still logged in says goodbye.
        client_->Send(conversation_->Abort(), milliseconds(0), ++wait_id_);
        client_->Close();
    }
    Finish({trouble, code, text, TlsFailure()});
}

void ManagerConnection::Finish(ManagerResult result) {
    running_ = false;
    ++wait_id_;
    ManagerListener* listener = listener_;
    if (listener) listener->ManagerClosed(result);
}

#include "dial/manager_connection.h"

#include "platform/async_client.h"
#include "platform/desktop.h"

using std::chrono::milliseconds;

constexpr milliseconds ManagerConnection::kConnectWait;
constexpr milliseconds ManagerConnection::kSendWait;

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

}  // namespace

ManagerConnection::ManagerConnection() = default;

ManagerConnection::~ManagerConnection() { Cancel(); }

void ManagerConnection::Start(const std::string& host, int port, ManagerConversation& conversation,
                              ManagerListener& listener) {
    Cancel();
    client_.reset();
    conversation_ = &conversation;
    listener_ = &listener;
    running_ = true;
    blocks_ = ManagerBlocks();
    greeted_ = false;
    ++wait_id_;
    if (host.empty()) {
        // Told from the loop like every other outcome, never from inside Start.
        const unsigned id = wait_id_;
        std::weak_ptr<int> alive = alive_;
        desktop().PostCall([this, id, alive] {
            if (alive.lock() && running_ && wait_id_ == id) Finish({ManagerTrouble::NoAddress, 0, std::string()});
        });
        return;
    }
    AsyncClient::Events events;
    events.OnConnected = [this](const std::string&) { Connected(); };
    events.OnData = [this](const std::string& bytes) { Data(bytes); };
    events.OnPeerClosed = [this] { Abandon(ManagerTrouble::ConnectionLost); };
    events.OnTrouble = [this](ClientTrouble t, int code, const std::string& text) {
        Abandon(from_client(t), code, text);
    };
    events.OnWaitOver = [this](unsigned id) {
        if (id == wait_id_) Abandon(ManagerTrouble::NoAnswer);
    };
    client_ = std::make_unique<AsyncClient>(std::move(events));
    client_->Start(host, port, kConnectWait, kSendWait);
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

void ManagerConnection::Connected() {
    if (!running_) return;
    // Until the greeting, the wait counts from the connect.
    wait_ = conversation_->AnswerWait();
    client_->Rewait(wait_, ++wait_id_);
    if (listener_) listener_->ManagerConnected();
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
    }
    while (running_ && blocks_.HasBlock()) Block(blocks_.TakeBlock());
}

void ManagerConnection::Block(const ManagerBlock& block) {
    std::string reply = conversation_->OnBlock(block);
    if (conversation_->Finished()) {
        if (!reply.empty()) client_->Send(reply, milliseconds(0), ++wait_id_);
        client_->Close();
        if (listener_) listener_->ManagerBlockTaken();
        return Finish({});
    }
    if (!reply.empty()) {
        Say(reply);
    } else if (conversation_->AnswerWait() != wait_) {
        // A new wait counts from the text last sent, as every wait does.
        wait_ = conversation_->AnswerWait();
        client_->Rewait(wait_, ++wait_id_);
    }
    if (listener_) listener_->ManagerBlockTaken();
}

void ManagerConnection::Abandon(ManagerTrouble trouble, int code, const std::string& text) {
    if (!running_) return;
    if (client_) {
        // Cut short: a conversation still logged in says goodbye.
        client_->Send(conversation_->Abort(), milliseconds(0), ++wait_id_);
        client_->Close();
    }
    Finish({trouble, code, text});
}

void ManagerConnection::Finish(ManagerResult result) {
    running_ = false;
    ++wait_id_;
    ManagerListener* listener = listener_;
    if (listener) listener->ManagerClosed(result);
}

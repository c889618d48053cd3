#include "dial/manager_connection.h"

#include "dial/manager_answers.h"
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
    partial_.clear();
    greeted_ = false;
    block_ = ManagerBlock();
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
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size() && running_; ++i) {
        if (bytes[i] != '\n') continue;
        partial_.append(bytes, start, i - start);
        start = i + 1;
        std::string line;
        line.swap(partial_);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Line(std::move(line));
    }
    if (!running_) return;
    partial_.append(bytes, start, std::string::npos);
    // A manager's lines are short; a peer that sends more without a line break is no manager,
    // and its bytes are not kept.
    if (partial_.size() > ManagerAnswers::kMaxLine) Abandon(ManagerTrouble::NotManager);
}

void ManagerConnection::Line(std::string line) {
    if (line.size() > ManagerAnswers::kMaxLine) return Abandon(ManagerTrouble::NotManager);
    if (!greeted_) {
        greeted_ = true;
        return Say(conversation_->Start());
    }
    if (!line.empty()) {
        std::size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        std::string value;
        if (colon != std::string::npos) {
            std::size_t begin = line.find_first_not_of(' ', colon + 1);
            if (begin != std::string::npos) value = line.substr(begin);
        }
        block_.fields.emplace_back(std::move(name), std::move(value));
        return;
    }
    if (block_.fields.empty()) return;
    ManagerBlock block;
    std::swap(block, block_);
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

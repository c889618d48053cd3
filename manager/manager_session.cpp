#include "manager/manager_session.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "manager/login_blocks.h"
#include "platform/desktop.h"

using std::chrono::milliseconds;

namespace {

long long own_random(long long most) {
    static std::mt19937_64 generator(std::random_device{}() ^
                                     static_cast<unsigned long long>(
                                         std::chrono::steady_clock::now().time_since_epoch().count()));
    if (most <= 0) return 0;
    return std::uniform_int_distribution<long long>(0, most)(generator);
}

}  // namespace

// The session's own part of the talk: the login, the keep-alive and, when cut short, the logoff.
// Every other block goes to the session, which hands it on.
class ManagerSession::Conversation : public ManagerConversation {
public:
    Conversation(ManagerSession& session, std::string login) : session_(session), login_(std::move(login)) {}

    // With the challenge login, the challenge is asked for first and the login follows with
    // the key made from it; the secret itself is never sent.
    std::string Start() override {
        if (!session_.account_.key_for_challenge) return login_;
        awaiting_challenge_ = true;
        return challenge_block(session_.NextActionId());
    }

    std::string OnBlock(const ManagerBlock& block) override {
        if (finished_) return std::string();
        if (!logged_in_) {
            // Nothing but the login's answer counts before it: a manager sends no events to a
            // session that has not logged in.
            if (!block.IsResponse()) return std::string();
            if (awaiting_challenge_) {
                awaiting_challenge_ = false;
                const std::string& challenge = block.Get("Challenge");
                if (!ManagerBlock::same_name(block.Get("Response"), "Success") || challenge.empty()) {
                    const std::string& message = block.Get("Message");
                    refusal_ = "Challenge refused" + (message.empty() ? std::string() : ": " + message);
                    finished_ = true;
                    return std::string();
                }
                const SessionAccount& a = session_.account_;
                return md5_login_block("Login", session_.NextActionId(), a.user, a.key_for_challenge(challenge),
                                       "Events: call\r\n");
            }
            if (!ManagerBlock::same_name(block.Get("Response"), "Success")) {
                const std::string& message = block.Get("Message");
                refusal_ = message.empty() ? "Response: " + block.Get("Response") : message;
                finished_ = true;
                return std::string();
            }
            logged_in_ = true;
            session_.LoggedIn();
            return std::string();
        }
        if (block.IsResponse() && Answered(block.Get("ActionID"))) return std::string();
        heard_since_ping_ = true;
        session_.Taken(block);
        return std::string();
    }

    bool Finished() const override { return finished_; }

    // Only the login and a Ping are awaited: events come when calls happen, and a quiet PBX is
    // no fault.
    std::optional<milliseconds> AnswerWait() const override {
        if (!logged_in_) return session_.times_.login_wait;
        if (!ping_ids_.empty()) return session_.times_.ping_wait;
        return std::nullopt;
    }
    // The Ping's wait ran out. Whatever the manager sent meanwhile shows it alive: after a burst
    // of events the answer stands behind them, on the manager's side or on ours. Another Ping
    // then starts the wait anew, and only a manager that sent nothing at all is given up.
    std::optional<std::string> Silence() override {
        if (!logged_in_ || finished_ || ping_ids_.empty() || !heard_since_ping_) return std::nullopt;
        return Ping();
    }
    std::optional<milliseconds> TickEvery() const override { return session_.times_.ping_every; }
    std::string Tick() override {
        if (!logged_in_ || finished_ || !ping_ids_.empty()) return std::string();
        return Ping();
    }
    std::string Abort() override {
        if (!logged_in_ || logged_off_) return std::string();
        logged_off_ = true;
        return "Action: Logoff\r\n\r\n";
    }

    bool LoggedIn() const { return logged_in_ && !finished_; }
    bool WasLoggedIn() const { return logged_in_; }
    const std::string& Refusal() const { return refusal_; }

private:
    // The Pings kept for their answers: a manager that keeps sending but never answers gets a
    // Ping per wait, and the answer to a much older one may as well reach the listener.
    static constexpr std::size_t kPingsKept = 16;

    std::string Ping() {
        if (ping_ids_.size() >= kPingsKept) ping_ids_.erase(ping_ids_.begin());
        ping_ids_.push_back(session_.NextActionId());
        heard_since_ping_ = false;
        return "Action: Ping\r\nActionID: " + ping_ids_.back() + "\r\n\r\n";
    }
    // Whether `id` is a Ping's that awaits its answer. The manager answers in order, so the Pings
    // before it need no answer either.
    bool Answered(const std::string& id) {
        const auto it = std::find(ping_ids_.begin(), ping_ids_.end(), id);
        if (it == ping_ids_.end()) return false;
        ping_ids_.erase(ping_ids_.begin(), it + 1);
        return true;
    }

    ManagerSession& session_;
    std::string login_;
    bool awaiting_challenge_ = false;
    bool logged_in_ = false;
    bool finished_ = false;
    bool logged_off_ = false;
    std::vector<std::string> ping_ids_;  // the Pings that await their answer, oldest first
    bool heard_since_ping_ = false;      // the manager sent something since the last Ping
    std::string refusal_;
};

ManagerSession::ManagerSession(SessionTimes times) : times_(std::move(times)) {}

ManagerSession::~ManagerSession() { Stop(); }

void ManagerSession::Start(const SessionAccount& account, SessionListener& listener) {
    Stop();
    account_ = account;
    if (account_.action_prefix.empty()) {
        // Apart from every other program's and every other start's on the same PBX.
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "telquorin-%08llx-",
                      static_cast<unsigned long long>(own_random(0xffffffffLL)));
        account_.action_prefix = prefix;
    }
    listener_ = &listener;
    running_ = true;
    ++run_;
    failed_ = 0;
    Schedule(Random(times_.first_spread));
}

void ManagerSession::Stop() {
    if (!running_) return;
    running_ = false;
    ++run_;
    connection_.Cancel();
}

bool ManagerSession::Up() const { return running_ && conversation_ && conversation_->LoggedIn() && connection_.Running(); }

std::string ManagerSession::NextActionId() { return account_.action_prefix + std::to_string(++action_count_); }

bool ManagerSession::Send(const std::string& action) {
    if (!Up()) return false;
    return connection_.SendNow(action);
}

milliseconds ManagerSession::Backoff(unsigned failed) const {
    milliseconds pause = times_.backoff_first;
    for (unsigned i = 1; i < failed && pause < times_.backoff_max; ++i) pause *= 2;
    return std::min(pause, times_.backoff_max);
}

milliseconds ManagerSession::Random(milliseconds most) {
    const long long value = times_.random ? times_.random(most.count()) : own_random(most.count());
    return milliseconds(std::clamp<long long>(value, 0, std::max<long long>(most.count(), 0)));
}

void ManagerSession::Schedule(milliseconds pause) {
    const unsigned run = run_;
    std::weak_ptr<int> alive = alive_;
    desktop().CallLater(static_cast<int>(std::min<long long>(pause.count(), 0x7fffffff)), [this, run, alive] {
        if (alive.lock()) Attempt(run);
    });
}

void ManagerSession::Later(milliseconds pause, std::function<void()> fn) {
    std::weak_ptr<int> alive = alive_;
    desktop().CallLater(static_cast<int>(std::min<long long>(pause.count(), 0x7fffffff)),
                        [alive, fn = std::move(fn)] {
                            if (alive.lock()) fn();
                        });
}

void ManagerSession::Attempt(unsigned run) {
    if (!running_ || run != run_) return;
    const std::string login = account_.key_for_challenge
                                  ? std::string()
                                  : "Action: Login\r\nActionID: " + NextActionId() + "\r\nUsername: " + account_.user +
                                        "\r\nSecret: " + account_.secret + "\r\nEvents: call\r\n\r\n";
    // The connection that carried the last conversation has finished with it.
    connection_.Cancel();
    conversation_ = std::make_unique<Conversation>(*this, login);
    ++counts_.attempts;
    connection_.Start(account_.host, account_.port, *conversation_, *this, account_.tls);
}

std::chrono::steady_clock::time_point ManagerSession::Now() const {
    return times_.now ? times_.now() : std::chrono::steady_clock::now();
}

void ManagerSession::LoggedIn() {
    logged_in_at_ = Now();
    ++counts_.logins;
    if (listener_) listener_->SessionUp();
}

void ManagerSession::Taken(const ManagerBlock& block) {
    if (!block.IsEvent() && !block.IsResponse()) {
        ++counts_.skipped;
        return;
    }
    if (block.IsEvent()) ++counts_.events;
    if (listener_) listener_->SessionBlock(block);
}

// A session that stood for a while starts over as at start, with a random pause; attempts that
// keep failing wait longer each time, and so do sessions that keep ending soon after their login.
void ManagerSession::ManagerClosed(const ManagerResult& result) {
    if (!running_) return;
    const bool was_up = conversation_ && conversation_->WasLoggedIn();
    milliseconds pause;
    if (was_up && Now() - logged_in_at_ >= times_.steady_after) {
        failed_ = 0;
        pause = Random(times_.first_spread);
    } else {
        const milliseconds backoff = Backoff(++failed_);
        pause = backoff + Random(backoff / 2);
    }
    const unsigned run = run_;
    if (conversation_ && !conversation_->Refusal().empty() && listener_)
        listener_->SessionLoginRefused(conversation_->Refusal());
    if (!running_ || run != run_) return;
    if (listener_) listener_->SessionDown(result, was_up, pause);
    if (!running_ || run != run_) return;
    Schedule(pause);
}

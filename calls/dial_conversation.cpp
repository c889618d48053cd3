/*
 * Runs one dial as a state machine: Start gives the first text to send, and OnBlock takes each
 * block from the manager and returns the next text, empty for nothing. Responses lead through the
 * optional challenge, the login and the originate, with flags telling which one is being answered.
 * The outcome event is kept apart from that chain, and the dial ends once the call is queued and
 * its outcome known, in either order. A refusal ends it early.
 */
#include "calls/dial_conversation.h"

#include <climits>

#include "calls/dial_script.h"
#include "calls/manager_login.h"

constexpr std::chrono::milliseconds DialConversation::kOutcomeWait;
constexpr std::chrono::milliseconds DialConversation::kAnswerWait;

bool parse_reason(const std::string& text, int& reason) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    if (text.size() == first) return false;
    // Summed as a negative number, whose range reaches INT_MIN.
    long long value = 0;
    for (std::size_t i = first; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 - (text[i] - '0');
        if (value < INT_MIN) return false;
    }
    // INT_MIN has no positive counterpart: "2147483648" passes the loop as -2147483648 and is
    // refused here, while "-2147483648" is accepted.
    if (!negative && -value > INT_MAX) return false;
    reason = static_cast<int>(negative ? value : -value);
    return true;
}

CallOutcome outcome_of_reason(const std::string& text) {
    int reason = 0;
    if (!parse_reason(text, reason)) return CallOutcome::Failed;
    switch (reason) {
    case 4:
        return CallOutcome::Answered;
    case 5:
        return CallOutcome::Busy;
    case 1:
    case 3:
        return CallOutcome::NoAnswer;
    default:
        return CallOutcome::Failed;
    }
}

DialConversation::DialConversation(std::string login, std::string originate, std::string action_id,
                                   std::chrono::milliseconds outcome_wait)
    : login_(std::move(login)),
      originate_(std::move(originate)),
      action_id_(std::move(action_id)),
      outcome_wait_(outcome_wait) {}

void DialConversation::UseChallenge(std::string user, std::string secret) {
    challenge_ = true;
    user_ = std::move(user);
    secret_ = std::move(secret);
}

std::string DialConversation::Start() { return challenge_ ? challenge_block(std::string()) : login_; }

std::optional<std::chrono::milliseconds> DialConversation::AnswerWait() const {
    // Until the call is queued the manager itself owes an answer; afterwards the wait is for the
    // phone, by default 40 s instead of 10 s.
    return queued_ ? outcome_wait_ : kAnswerWait;
}

std::string DialConversation::Finish(bool logoff) {
    finished_ = true;
    // OnLoggedInSession sets logged_off_ beforehand, so a dial on such a session ends without a
    // logoff.
    if (!logoff || !logged_in_ || logged_off_) return std::string();
    logged_off_ = true;
    return kLogoffScript;
}

std::string DialConversation::Abort() { return Finish(true); }

static std::string refusal(const ManagerBlock& block) {
    const std::string& message = block.Get("Message");
    return message.empty() ? "Response: " + block.Get("Response") : message;
}

// Answers come in the order of the actions, but events come whenever the PBX has them: a busy
// PBX may send another call's outcome first, and a quick one may tell this call's outcome before
// its "queued". Only the event carrying our ActionID counts.
std::string DialConversation::OnBlock(const ManagerBlock& block) {
    if (finished_) return std::string();
    if (block.IsResponse()) {
        const bool success = ManagerBlock::same_name(block.Get("Response"), "Success");
        if (challenge_ && !challenged_) {
            const std::string& challenge = block.Get("Challenge");
            if (!success || challenge.empty()) {
                challenge_refusal_ = refusal(block);
                return Finish(false);
            }
            challenged_ = true;
            return md5_login_block("login", std::string(), user_, challenge_key(challenge, secret_));
        }
        if (!logged_in_) {
            if (!success) {
                login_refusal_ = refusal(block);
                return Finish(false);
            }
            logged_in_ = true;
            originate_sent_ = true;
            return originate_;
        }
        const std::string& id = block.Get("ActionID");
        // An answer without an ActionID counts as ours, one with another id is passed over.
        if (queued_ || (!id.empty() && id != action_id_)) return std::string();
        if (!success) {
            originate_refusal_ = refusal(block);
            return Finish(true);
        }
        queued_ = true;
        // The outcome may have come before this answer, and then nothing is left to wait for.
        return outcome_ != CallOutcome::Pending ? Finish(true) : std::string();
    }
    if (block.IsEvent() && ManagerBlock::same_name(block.Get("Event"), "OriginateResponse") &&
        block.Get("ActionID") == action_id_ && outcome_ == CallOutcome::Pending) {
        reason_ = block.Get("Reason");
        outcome_ = outcome_of_reason(reason_);
        // Not queued yet: the outcome is kept, and the originate's answer finishes the dial.
        if (queued_) return Finish(true);
    }
    return std::string();
}

#include "calls/account_check.h"

#include "calls/action_id.h"
#include "texts/catalogue.h"

constexpr std::chrono::milliseconds AccountCheck::kAnswerWait;
constexpr std::chrono::milliseconds AccountCheck::kOutcomeWait;

AccountCheck::AccountCheck(std::string user, std::string secret, ManagerAuth auth,
                           std::chrono::system_clock::time_point started)
    : user_(std::move(user)), secret_(std::move(secret)), auth_(auth), started_(started) {}

std::string AccountCheck::NextId() {
    last_id_ = make_action_id(user_, "check-" + action_serial(started_, ++count_));
    return last_id_;
}

// Every action carries its own ActionID, so an answer is told from an event or a late answer to
// something else.
std::string AccountCheck::Action(const char* name, const std::string& more) {
    return std::string("Action: ") + name + "\r\nActionID: " + NextId() + "\r\n" + more + "\r\n";
}

// Only call events are asked for: the trial's outcome is one, and the rest of a busy PBX's
// events stay away.
std::string AccountCheck::Login(const std::string& challenge) {
    step_ = Step::Login;
    if (auth_ == ManagerAuth::Md5)
        return md5_login_block("Login", NextId(), user_, challenge_key(challenge, secret_), "Events: call\r\n");
    return Action("Login", "Username: " + user_ + "\r\nSecret: " + secret_ + "\r\nEvents: call\r\n");
}

std::string AccountCheck::Start() {
    if (auth_ == ManagerAuth::Md5) {
        step_ = Step::Challenge;
        return challenge_block(NextId());
    }
    return Login(std::string());
}

std::string AccountCheck::Found(AccountFinding finding) {
    finding_ = finding;
    known_ = true;
    step_ = Step::Logoff;
    return Action("Logoff");
}

std::string AccountCheck::TrialOver() {
    return Found(outcome_seen_ ? AccountFinding::Allowed : AccountFinding::CannotSeeOutcome);
}

std::optional<std::chrono::milliseconds> AccountCheck::AnswerWait() const {
    if (step_ == Step::Trial && trial_taken_) return kOutcomeWait;
    return kAnswerWait;
}

std::string AccountCheck::OnBlock(const ManagerBlock& block) {
    if (finished_) return std::string();
    if (block.IsEvent()) {
        // The trial's outcome: its ActionID, whatever it says (it fails, as it should).
        if (step_ == Step::Trial && !trial_id_.empty() &&
            ManagerBlock::same_name(block.Get("Event"), "OriginateResponse") && block.Get("ActionID") == trial_id_) {
            outcome_seen_ = true;
            if (trial_taken_) return TrialOver();
        }
        return std::string();
    }
    if (!block.IsResponse()) return std::string();
    // An answer to an earlier action of ours (or to none) is not the one waited for.
    const std::string& id = block.Get("ActionID");
    if (!id.empty() && id != last_id_) return std::string();
    const bool success = !ManagerBlock::same_name(block.Get("Response"), "Error");
    switch (step_) {
        case Step::Challenge:
            if (!success || block.Get("Challenge").empty()) {
                // The session stays open, but unauthenticated: nothing to log off from.
                finding_ = AccountFinding::ChallengeRefused;
                message_ = block.Get("Message");
                known_ = finished_ = true;
                step_ = Step::Done;
                return std::string();
            }
            return Login(block.Get("Challenge"));
        case Step::Login:
            if (!success) {
                // The manager ends the session after a refused login: nothing to log off from.
                finding_ = AccountFinding::LoginRefused;
                message_ = block.Get("Message");
                known_ = finished_ = true;
                step_ = Step::Done;
                return std::string();
            }
            logged_in_ = true;
            step_ = Step::Actions;
            // The manager lists only the actions the account's write permissions allow.
            return Action("ListCommands");
        case Step::Actions:
            if (!success || !block.Has("Originate")) return Found(AccountFinding::MayNotOriginate);
            // Which events an account may read no action tells. So the account originates on a
            // channel that cannot exist: the manager queues it, fails at once, and tells the
            // failure as an OriginateResponse of the call class, which reaches the account only
            // if it reads calls.
            step_ = Step::Trial;
            {
                std::string trial = Action("Originate", "Channel: " + std::string(kTrialChannel) + "\r\nAsync: true\r\n");
                trial_id_ = last_id_;
                return trial;
            }
        case Step::Trial:
            if (!success) return Found(AccountFinding::MayNotOriginate);
            trial_taken_ = true;
            // The outcome may have come before the answer, as a busy manager sends them.
            return outcome_seen_ ? TrialOver() : std::string();
        case Step::Logoff:
            // "Response: Goodbye": the manager closes the connection after it.
            finished_ = true;
            step_ = Step::Done;
            return std::string();
        case Step::Done:
            break;
    }
    return std::string();
}

std::optional<std::string> AccountCheck::Silence() {
    if (step_ != Step::Trial || !trial_taken_) return std::nullopt;
    return TrialOver();
}

std::string AccountCheck::Abort() {
    if (!logged_in_ || step_ == Step::Logoff || step_ == Step::Done) return std::string();
    step_ = Step::Logoff;
    return Action("Logoff");
}

std::string account_finding_text(AccountFinding finding, const AccountCheckContext& c) {
    TextId id = TextId::AccountNoAnswer;
    switch (finding) {
        case AccountFinding::Allowed: id = TextId::AccountMayOriginate; break;
        case AccountFinding::LoginRefused: id = TextId::AccountLoginRefused; break;
        case AccountFinding::ChallengeRefused: id = TextId::AccountChallengeRefused; break;
        case AccountFinding::MayNotOriginate: id = TextId::AccountMayNotOriginate; break;
        case AccountFinding::CannotSeeOutcome: id = TextId::AccountCannotSeeOutcome; break;
        case AccountFinding::Refused: id = TextId::AccountNothingListens; break;
        case AccountFinding::NoAnswer: id = TextId::AccountNoAnswer; break;
        case AccountFinding::NameNotFound: id = TextId::AccountNameNotFound; break;
        case AccountFinding::NotManager: id = TextId::AccountNotManager; break;
    }
    return user_text(id, c.language, {c.user, c.host, std::to_string(c.port), c.settings_file});
}

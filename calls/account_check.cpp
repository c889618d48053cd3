#include "calls/account_check.h"

#include "calls/action_id.h"
#include "texts/catalogue.h"

AccountCheck::AccountCheck(std::string user, std::string secret)
    : user_(std::move(user)), secret_(std::move(secret)) {}

// Every action carries its own ActionID, so an answer is told from an event or a late answer to
// something else; events are switched off at the login anyway.
std::string AccountCheck::Action(const char* name, const std::string& more) {
    return std::string("Action: ") + name + "\r\nActionID: " + CurrentId(++action_id_) + "\r\n" + more + "\r\n";
}

std::string AccountCheck::CurrentId(int n) const { return make_action_id(user_, "check-" + std::to_string(n)); }

std::string AccountCheck::Start() {
    step_ = Step::Login;
    return Action("Login", "Username: " + user_ + "\r\nSecret: " + secret_ + "\r\nEvents: off\r\n");
}

std::string AccountCheck::OnBlock(const ManagerBlock& block) {
    if (!block.IsResponse() || finished_) return std::string();
    // An answer to an earlier action of ours (or to none) is not the one waited for.
    const std::string& id = block.Get("ActionID");
    if (!id.empty() && id != CurrentId(action_id_)) return std::string();
    const bool success = !ManagerBlock::same_name(block.Get("Response"), "Error");
    switch (step_) {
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
            finding_ = success && block.Has("Originate") ? AccountFinding::Allowed : AccountFinding::MayNotOriginate;
            known_ = true;
            step_ = Step::Logoff;
            return Action("Logoff");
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
        case AccountFinding::MayNotOriginate: id = TextId::AccountMayNotOriginate; break;
        case AccountFinding::Refused: id = TextId::AccountNothingListens; break;
        case AccountFinding::NoAnswer: id = TextId::AccountNoAnswer; break;
        case AccountFinding::NameNotFound: id = TextId::AccountNameNotFound; break;
        case AccountFinding::NotManager: id = TextId::AccountNotManager; break;
    }
    return user_text(id, c.language, {c.user, c.host, std::to_string(c.port)});
}

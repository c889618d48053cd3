// The settings window's account check as a conversation with the manager: log in with the
// values the window holds, ask which actions the account may use, log off. It places no call.
// What it found, together with what the connection itself ran into, becomes a plain-words text.
#pragma once

#include <chrono>
#include <string>

#include "manager/manager_conversation.h"
#include "texts/language.h"

enum class AccountFinding {
    Allowed,          // logged in, and Originate is among the account's actions
    LoginRefused,     // the manager refused the user and secret
    MayNotOriginate,  // logged in, but the account may not place calls
    // Found by the connection, not the conversation:
    Refused,          // nothing listens at that address and port
    NoAnswer,         // no connection, or no answer, within the wait
    NameNotFound,     // the address is a name that does not resolve
    NotManager,       // what answered does not speak the manager's protocol
};

class AccountCheck : public ManagerConversation {
public:
    // Five seconds for each answer, as for the connection: a manager answers at once, and the
    // user is waiting in front of the window.
    static constexpr std::chrono::milliseconds kAnswerWait{5000};

    AccountCheck(std::string user, std::string secret);

    std::string Start() override;
    std::string OnBlock(const ManagerBlock& block) override;
    bool Finished() const override { return finished_; }
    std::optional<std::chrono::milliseconds> AnswerWait() const override { return kAnswerWait; }
    // Cut short: a logoff once logged in, so the manager does not keep a session open.
    std::string Abort() override;

    // What the conversation found; NoAnswer until the manager has answered what it needs. Once
    // the findings are known, a connection that then breaks changes nothing.
    AccountFinding Finding() const { return finding_; }
    bool Known() const { return known_; }
    // The manager's words when it refused the login (its Message), else "".
    const std::string& ManagerMessage() const { return message_; }

private:
    enum class Step { Login, Actions, Logoff, Done };
    std::string Action(const char* name, const std::string& more = std::string());
    // The ActionID of the check's action number `n`.
    std::string CurrentId(int n) const;

    std::string user_;
    std::string secret_;
    Step step_ = Step::Login;
    int action_id_ = 0;
    bool logged_in_ = false;
    bool finished_ = false;
    bool known_ = false;
    AccountFinding finding_ = AccountFinding::NoAnswer;
    std::string message_;
};

// What the user reads in the settings window for a finding.
struct AccountCheckContext {
    std::string host;
    int port = 0;
    std::string user;
    Language language = Language::English;
};
std::string account_finding_text(AccountFinding finding, const AccountCheckContext& c);

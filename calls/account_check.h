// The settings window's account check as a conversation with the manager: log in with the
// values the window holds, ask which actions the account may use, see whether the account is
// told what becomes of its calls, log off. It places no call and rings nothing.
// What it found, together with what the connection itself ran into, becomes a plain-words text.
#pragma once

#include <chrono>
#include <string>

#include "calls/manager_login.h"
#include "manager/manager_conversation.h"
#include "texts/language.h"

enum class AccountFinding {
    Allowed,           // logged in, may originate, and is told the outcome of its calls
    LoginRefused,      // the manager refused the user and secret
    ChallengeRefused,  // the manager would not give a challenge for the md5 login
    MayNotOriginate,   // logged in, but the account may not place calls
    CannotSeeOutcome,  // may place calls, but is never told what became of them (no read = call)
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
    // How long, once the manager has taken the trial originate, its outcome event is waited for.
    // The manager raises it at once, as no channel is ever made for it; an account that may not
    // read call events is never sent it.
    static constexpr std::chrono::milliseconds kOutcomeWait{3000};
    // The channel of the trial originate: a technology no PBX has, so the manager's request for
    // the channel fails before anything is created or rung, and it reports that failure as it
    // reports a dial's outcome.
    static constexpr const char* kTrialChannel = "Telquorin/check";

    // `started` tags the check's actions (make_action_id).
    AccountCheck(std::string user, std::string secret, ManagerAuth auth = ManagerAuth::Plain,
                 std::chrono::system_clock::time_point started = std::chrono::system_clock::now());

    std::string Start() override;
    std::string OnBlock(const ManagerBlock& block) override;
    bool Finished() const override { return finished_; }
    std::optional<std::chrono::milliseconds> AnswerWait() const override;
    // The trial's outcome did not come: the account does not read call events.
    std::optional<std::string> Silence() override;
    // Cut short: a logoff once logged in, so the manager does not keep a session open.
    std::string Abort() override;

    // What the conversation found; NoAnswer until the manager has answered what it needs. Once
    // the findings are known, a connection that then breaks changes nothing.
    AccountFinding Finding() const { return finding_; }
    bool Known() const { return known_; }
    // The manager's words when it refused the login or the challenge (its Message), else "".
    const std::string& ManagerMessage() const { return message_; }

private:
    enum class Step { Challenge, Login, Actions, Trial, Logoff, Done };
    std::string NextId();
    std::string Action(const char* name, const std::string& more = std::string());
    std::string Login(const std::string& challenge);
    std::string Found(AccountFinding finding);
    std::string TrialOver();

    std::string user_;
    std::string secret_;
    ManagerAuth auth_;
    std::chrono::system_clock::time_point started_;
    Step step_ = Step::Login;
    unsigned count_ = 0;
    std::string last_id_;   // of the action whose answer is awaited
    std::string trial_id_;  // of the trial originate
    bool trial_taken_ = false;  // the manager answered the trial originate
    bool outcome_seen_ = false;  // ... and its outcome event came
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
    std::string settings_file;  // the settings file's full path
};
std::string account_finding_text(AccountFinding finding, const AccountCheckContext& c);

// One dial as a conversation with the manager: log in, ask for the call with an ActionID, and
// stay until the PBX tells what became of the call (the OriginateResponse event with that
// ActionID), then log off.
#pragma once

#include <chrono>
#include <string>

#include "calls/call_record.h"
#include "manager/manager_conversation.h"

// The event's Reason as a number: only an optional minus and decimal digits whose value fits an
// int. False for anything else, which names no outcome.
bool parse_reason(const std::string& text, int& reason);
// The outcome for the event's Reason as the PBX wrote it: 4 answered, 5 busy, 1 and 3 no answer,
// anything else (an unknown number, or what parse_reason refuses) failed.
CallOutcome outcome_of_reason(const std::string& reason);

class DialConversation : public ManagerConversation {
public:
    // Longer than the 30 s the PBX rings the own phone by default, so an event that comes at all
    // comes within it. An account without read permission for calls never gets one.
    static constexpr std::chrono::milliseconds kOutcomeWait{40000};
    // The manager answers an action at once; one that has not after this long is gone.
    static constexpr std::chrono::milliseconds kAnswerWait{10000};

    // `login` and `originate` are the script's two blocks; `action_id` is the originate's.
    DialConversation(std::string login, std::string originate, std::string action_id,
                     std::chrono::milliseconds outcome_wait = kOutcomeWait);

    // Logs in with the challenge instead of the script's login: `user` and the key made from
    // `secret`, so that the secret does not cross the network.
    void UseChallenge(std::string user, std::string secret);

    std::string Start() override;
    std::string OnBlock(const ManagerBlock& block) override;
    bool Finished() const override { return finished_; }
    std::optional<std::chrono::milliseconds> AnswerWait() const override;
    std::string Abort() override;

    // The originate goes out on a session that is already logged in: only its answer and its
    // outcome are awaited, and nothing is sent at the end.
    void OnLoggedInSession() { logged_in_ = originate_sent_ = logged_off_ = true; }
    const std::string& Originate() const { return originate_; }
    const std::string& ActionId() const { return action_id_; }

    bool LoggedIn() const { return logged_in_; }
    // The originate was sent (and the login before it).
    bool OriginateSent() const { return originate_sent_; }
    // The PBX has queued the call.
    bool Queued() const { return queued_; }
    // The manager's message for a refused challenge, login or originate; empty while nothing was
    // refused.
    const std::string& ChallengeRefusal() const { return challenge_refusal_; }
    const std::string& LoginRefusal() const { return login_refusal_; }
    const std::string& OriginateRefusal() const { return originate_refusal_; }
    CallOutcome Outcome() const { return outcome_; }
    // The outcome event's Reason as the PBX wrote it.
    const std::string& Reason() const { return reason_; }

private:
    std::string Finish(bool logoff);

    std::string login_, originate_, action_id_;
    bool challenge_ = false;  // logging in with the challenge
    bool challenged_ = false;  // ... and the challenge has come
    std::string user_, secret_;
    std::chrono::milliseconds outcome_wait_;
    bool logged_in_ = false;
    bool originate_sent_ = false;
    bool queued_ = false;
    bool finished_ = false;
    bool logged_off_ = false;
    std::string challenge_refusal_, login_refusal_, originate_refusal_;
    CallOutcome outcome_ = CallOutcome::Pending;
    std::string reason_;
};
